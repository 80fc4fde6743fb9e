// The author's tools (tapes explore, tapes graph) on this run's data and services: fresh engines with renewed
// sandboxes, the episodes as the listing finds them, and the headless runner to play route scripts.
#pragma once

#include "author/explore.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace tapes::engine {
class DataSet;
class GameClock;
class Trace;
} // namespace tapes::engine

namespace tapes::app {

struct Services;

/// One fresh engine after another on one registry and data set, each on a clock and trace of its own, with the
/// services renewed for each (renewSandboxes) and playing the ads profile `fill`: every load fills after the
/// settings' latencies and a shown ad closes by itself, whatever the data's settings say, so that every replay of
/// a route plays the same way and routes do not depend on luck. An engine handed out lives until the next one.
class FreshRuns {
public:
    FreshRuns(std::shared_ptr<engine::DataSet> data, std::shared_ptr<Services> services, unsigned seed, bool offline);
    ~FreshRuns();
    FreshRuns(const FreshRuns&) = delete;
    FreshRuns& operator=(const FreshRuns&) = delete;

    engine::Engine& next();
    /// next() as the explorer takes it. The FreshRuns must outlive it.
    [[nodiscard]] author::FreshEngine fresh();

private:
    std::shared_ptr<engine::DataSet> m_data;
    std::shared_ptr<Services> m_services;
    unsigned m_seed;
    bool m_offline;
    std::unique_ptr<engine::GameClock> m_clock;
    std::unique_ptr<engine::Trace> m_trace;
    std::unique_ptr<engine::Engine> m_engine;
};

/// Script players backed by the headless runner (Runner::execute, Runner::findControl), printing nowhere.
[[nodiscard]] author::MakeScriptPlayer runnerScriptPlayers();

struct ExploreRequest {
    std::shared_ptr<engine::DataSet> data; ///< loaded and checked
    std::string dataDir;                   ///< for messages
    std::shared_ptr<Services> services;    ///< the ones the data set's registry was registered with
    std::optional<int> scene;              ///< the scene to explore; none: every episode
    unsigned seed = 5489u;
    bool offline = false;
    bool json = false;              ///< explore: the report as JSON
    bool route = false;             ///< explore: the shortest route to the end of `scene` as a runner script
    bool graph = false;             ///< graph instead of explore
    std::optional<std::string> svg; ///< graph: draw it into this file through Graphviz instead of printing DOT
};

/// `tapes explore` and `tapes graph`: the scenes to explore (`scene`, or every episode of the listing), then
/// author::runExploreCommand on fresh runs of `data`. Its exit status, or 2 when there is no episode to explore.
int runExploreCommand(const ExploreRequest& request, std::ostream& out, std::ostream& err);

} // namespace tapes::app
