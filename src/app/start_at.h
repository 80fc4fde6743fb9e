// `--at PROMPT` for `tapes run --headless`, `tapes play` and the page's `?at=`: the route to the prompt found on
// fresh runs of the run's own data (author/start_route.h), the run's services given back sandboxes of their own on
// its clock, then the route played on the run's engine before its frontend draws, sounds or prints anything.
#pragma once

#include "author/start_route.h"

#include <memory>
#include <optional>
#include <string>

namespace tapes::engine {
class DataSet;
class Engine;
class GameClock;
class Trace;
} // namespace tapes::engine

namespace tapes::app {

struct Services;

struct StartAtRequest {
    std::shared_ptr<engine::DataSet> data; ///< loaded and checked
    std::shared_ptr<Services> services;    ///< the run's (the data set's registry was registered with them)
    engine::GameClock* clock = nullptr;    ///< the run's
    engine::Trace* trace = nullptr;
    unsigned seed = 5489u;
    bool offline = false;
    std::optional<int> scene; ///< the story's scene; none: the one episode that has the prompt
    std::string at;           ///< the prompt's path or name
};

/// Finds the route (exploring on runs of their own, whose sandboxes replace the run's for a while), then gives the
/// run's services fresh sandboxes on the run's clock and trace, as the run had them before any of it. Call it
/// before the run's engine is made. Throws std::runtime_error saying what is wrong with `at`.
[[nodiscard]] author::StartRoute findStartAt(const StartAtRequest& request);

/// Starts `engine` at scene 0 and plays `route` to the moment the prompt comes up.
void startAt(engine::Engine& engine, const author::StartRoute& route);

/// What a run prints when it takes over there: "at Episode/Prompts/riddle of episode1, 39.157 s into it after: wait,
/// type \"yes\", wait, click \"Right door\", wait".
[[nodiscard]] std::string describeStartAt(const author::StartRoute& route);

} // namespace tapes::app
