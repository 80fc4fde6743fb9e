// A run of the game made again on data loaded again (a watched play after a save): the new run is taken up where the
// old one was, at the prompt it had reached (the route --at plays, unseen), so that a writer who changes a question
// or an answer sees it at once where they were.
#pragma once

#include "author/start_route.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tapes::engine {
class DataSet;
class Engine;
class GameClock;
class Trace;
} // namespace tapes::engine

namespace tapes::app {

struct Services;

/// Where a run is, to take it up again: its scene's name and the objects it showed since that scene loaded, newest
/// first, each once.
struct RunPlace {
    std::string scene;
    std::vector<std::string> shown;
};

/// Follows a trace and keeps the run's place: the scene last loaded, the objects shown since (at most kKept, the
/// newest).
class PlaceTracker {
public:
    static constexpr std::size_t kKept = 256;

    explicit PlaceTracker(engine::Trace& trace);
    ~PlaceTracker();
    PlaceTracker(const PlaceTracker&) = delete;
    PlaceTracker& operator=(const PlaceTracker&) = delete;

    [[nodiscard]] RunPlace place() const;

private:
    engine::Trace& m_trace;
    std::size_t m_listener = 0;
    std::string m_scene;
    std::vector<std::string> m_shown; ///< oldest first
};

/// One run: its clock, trace and engine on one load of the data, gone in the right order (the engine first).
struct Run {
    std::unique_ptr<engine::GameClock> clock;
    std::unique_ptr<engine::Trace> trace;
    std::unique_ptr<PlaceTracker> place;
    std::shared_ptr<engine::DataSet> data;
    std::unique_ptr<engine::Engine> engine;
    ~Run();
};

/// What every run of one play shares: the services (the registry of every load was registered with them), the seed
/// and the network.
struct RunSetup {
    std::shared_ptr<Services> services;
    unsigned seed = 5489u;
    bool offline = false;
    /// Called with each new engine before it starts (its link opener, a page's frame reader).
    std::function<void(engine::Engine&)> prepare;
    /// Called once it has started: at the prompt when it was taken up there (the frontend's log, which the way
    /// there, played unseen, does not print to).
    std::function<void(engine::Engine&)> started;
};

/// How a run starts: at a build index, or at the prompt a route reaches.
using RunStart = std::variant<int, author::StartRoute>;

/// A fresh run on `data` (loaded and checked): a clock and trace of its own, the services given fresh sandboxes on
/// them (restartSandboxes), the engine seeded and on the network as set up, then started. The run that used the
/// services before must be gone. Throws what starting throws.
[[nodiscard]] std::unique_ptr<Run> makeRun(const RunSetup& setup, std::shared_ptr<engine::DataSet> data,
                                           const RunStart& start);

/// Where a run taken up again on other data starts, and how it reads: "at PROMPT of SCENE, S s into it after: ...",
/// "at the start of SCENE (no prompt it showed is one of that scene's now)", "at the start (no scene is named
/// SCENE now)".
struct Resumption {
    RunStart start = 0;
    std::string described;
};

/// Where to take a run up again on `data` (loaded and checked) from `place`: the newest prompt it showed that the scene
/// of that name still has, when it is an episode (found on fresh runs of `data`, author::findRouteBack), else the start
/// of that scene, else scene 0. Call it once the old run is gone: the fresh runs give the services sandboxes of their
/// own, and makeRun gives the new run fresh ones.
[[nodiscard]] Resumption findResumption(const RunSetup& setup, const std::shared_ptr<engine::DataSet>& data,
                                        const RunPlace& place);

} // namespace tapes::app
