// The work of `tapes explore [--scene N] [--json] [--route]` and `tapes graph [--scene N] [--svg FILE]` on engines
// that the caller makes: the scenes explored, the report, the route script or the graph printed, the picture drawn.
#pragma once

#include "author/explore.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tapes::author {

struct ExploreCommand {
    FreshEngine freshEngine;        ///< a fresh engine for every run (see FreshEngine)
    MakeScriptPlayer scriptPlayer;  ///< plays the route's lines (route only)
    std::vector<int> scenes;        ///< build indexes, explored in this order; the route is of the first
    bool json = false;              ///< explore: the report as JSON
    bool route = false;             ///< explore: the shortest route to the end of the scene as a runner script
    bool graph = false;             ///< graph instead of explore
    std::optional<std::string> svg; ///< graph: draw it into this file through Graphviz instead of printing DOT
    /// The bounds of each walk; without a progress function of its own, a walk that takes more than
    /// `limits.progressAfter` seconds says how far it has got on `err`.
    ExploreLimits limits;
};

/// Explores and prints the report (exit status 0 when every explored scene is fine, 1 when one has a loose end,
/// a clip that cannot be reached, an error logged on some route, no route to its end or a walk stopped at one of
/// its bounds), or the graph (0).
/// 2 when something cannot be done at all (Graphviz missing, a file not written, bad data met on a run). With
/// `route`, prints the script of the shortest route (exploreRouteScript) and returns 0, or says on `err` why there
/// is none and returns 1.
int runExploreCommand(const ExploreCommand& command, std::ostream& out, std::ostream& err);

} // namespace tapes::author
