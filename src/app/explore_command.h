// `tapes explore [--scene N] [--json]` and `tapes graph [--scene N] [--svg FILE]`.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace tapes::engine {
class DataSet;
} // namespace tapes::engine

namespace tapes::app {

struct Services;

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

/// Explores and prints the report (exit status 0 when every explored scene is fine, 1 when one has a loose end,
/// a clip that cannot be reached, an error logged on some route or no route to its end), or the graph (0).
/// 2 when something cannot be done at all (no episode, Graphviz missing, a file not written). With `route`, prints
/// the script of the shortest route (exploreRouteScript) and returns 0, or says on `err` why there is none and
/// returns 1.
int runExploreCommand(const ExploreRequest& request, std::ostream& out, std::ostream& err);

} // namespace tapes::app
