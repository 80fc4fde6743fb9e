// `tapes explore` and `tapes graph`: the scenes explored on the caller's fresh engines, the report, the route
// script, the graph, and the picture drawn by Graphviz.
#include "author/explore_command.h"

#include "author/graphviz.h"
#include "platform/engine/data_error.h"
#include "platform/engine/output_file.h"
#include "platform/engine/shown_value.h"

#include <cstdio>
#include <memory>
#include <ostream>

namespace tapes::author {

namespace {

/// A line on the error stream about a walk that has taken a while.
void printProgress(const ExploreProgress& progress, std::ostream& err) {
    // The wall seconds are rounded to whole ones, so 12.6 prints as "13 s"; snprintf cuts the text
    // at the buffer's size rather than run past it.
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.0f s", progress.work.seconds);
    // The stream is flushed after each line because the walk goes on working for a long time after
    // it, and a buffered line would reach the person too late to be of use.
    err << "tapes: " << (progress.timing ? "timing the routes of scene " : "exploring scene ") << progress.scene << ' '
        << engine::shownValue(progress.sceneName) << ": " << progress.states << " states so far ("
        << progress.unexplored << " with moves left to try), " << progress.work.steps << " engine steps, " << seconds
        << '\n'
        << std::flush;
}

/// `tapes explore --scene N --route`: the shortest route to the end of `scene`, as a script.
int printRoute(const ExploreCommand& command, const ExploreLimits& limits, int scene, std::ostream& out,
               std::ostream& err) {
    try {
        // Both walks and the script writer below draw on this one source of engines. It wants the
        // engine handed out before to be gone, so they run one after another, never side by side.
        const FreshEngine& fresh = command.freshEngine;
        const ExploreGraph graph = exploreScene(fresh, scene, limits);
        const ExploreTiming timing = timingOf(graph);
        const ExploreGraph timed = exploreTimes(fresh, scene, timing, limits);
        const ExploreReport report = analyseExploration(graph, &timed);
        // This comes before the look at `shortest`: a walk cut short by a limit may still have
        // found a route, but a quicker one could lie in what was left untried. When both walks
        // stopped, the first one's reason is printed.
        if (!graph.complete || !timed.complete) {
            err << "tapes: exploring scene " << scene << ' ' << engine::shownValue(graph.sceneName) << " stopped ("
                << (graph.complete ? timed.stopped : graph.stopped)
                << "): not every route was explored, so the shortest is not known\n";
            return 1;
        }
        if (!report.shortest) {
            err << "tapes: no route reaches the end of scene " << scene << ' ' << engine::shownValue(graph.sceneName)
                << " (tapes explore --scene " << scene << " tells where the routes go)\n";
            return 1;
        }
        // The script comes back as one string, so if writing it throws, `out` has received nothing
        // and no half script is left behind.
        out << exploreRouteScript(fresh, command.scriptPlayer, graph, *report.shortest, limits);
        return 0;
    } catch (const engine::DataError& error) {
        err << "tapes: " << engine::shownValue(error.what(), engine::kShownLineLimit) << '\n';
        // Bad data gives 2, while other exceptions give 1 below, the same code as an end that no
        // route reaches.
        return 2;
    } catch (const std::exception& error) {
        err << "tapes: the route of scene " << scene << ": "
            << engine::shownValue(error.what(), engine::kShownLineLimit) << '\n';
        return 1;
    }
}

} // namespace

int runExploreCommand(const ExploreCommand& command, std::ostream& out, std::ostream& err) {
    if (command.scenes.empty()) {
        err << "tapes: no scene to explore\n";
        return 2;
    }
    // A copy, since the command is const and the default progress printer may have to be filled
    // in. That printer holds `err` by reference, which is fine as the copy dies with this call.
    ExploreLimits limits = command.limits;
    if (!limits.progress)
        limits.progress = [&err](const ExploreProgress& progress) { printProgress(progress, err); };
    // A route is written for the first scene only, and this choice comes ahead of the graph and
    // JSON ones, which are then not looked at.
    if (command.route)
        return printRoute(command, limits, command.scenes.front(), out, err);
    // A picture that could not be written is refused before anything is explored or drawn.
    if (command.graph && command.svg)
        if (const auto refused = engine::refusedOutputPath(*command.svg)) {
            err << "tapes: cannot write " << engine::quotedValue(*command.svg) << ": " << *refused << '\n';
            return 2;
        }
    std::vector<ExploreGraph> graphs;
    std::vector<ExploreReport> reports;
    // Nothing is written to `out` inside this block, so a scene that throws leaves no partial
    // report of the scenes before it.
    try {
        const FreshEngine& fresh = command.freshEngine;
        for (const int scene : command.scenes) {
            graphs.push_back(exploreScene(fresh, scene, limits));
            if (command.graph) { // the picture has no routes: no need to time them
                reports.push_back(analyseExploration(graphs.back()));
                continue;
            }
            const ExploreTiming timing = timingOf(graphs.back());
            const ExploreGraph timed = exploreTimes(fresh, scene, timing, limits);
            // A second walk that stopped early marks the first graph as incomplete too.
            // ExploreReport::ok reads only that graph, so without this the scene could pass
            // although its routes were not all timed.
            if (!timed.complete) {
                graphs.back().complete = false;
                graphs.back().stopped = "timing its routes, " + timed.stopped;
            }
            reports.push_back(analyseExploration(graphs.back(), &timed));
        }
    } catch (const std::exception& error) {
        err << "tapes: exploring scene " << command.scenes.at(graphs.size()) << ": "
            << engine::shownValue(error.what(), engine::kShownLineLimit) << '\n';
        return 2;
    }

    // One scene that is not ok makes the whole run not ok. Only the text and JSON outputs turn
    // this into the exit code; the graph branch returns 0 once its picture is out.
    bool allOk = true;
    for (std::size_t i = 0; i < graphs.size(); ++i)
        allOk = allOk && reports[i].ok(graphs[i]);

    if (command.graph) {
        std::vector<std::pair<const ExploreGraph*, const ExploreReport*>> parts;
        // These pointers stay valid because neither vector grows after the exploring loop.
        for (std::size_t i = 0; i < graphs.size(); ++i)
            parts.emplace_back(&graphs[i], &reports[i]);
        const std::string dot = exploreDot(parts);
        if (!command.svg) {
            out << dot;
            return 0;
        }
        std::string error;
        const auto svg = drawWithDot(dot, error);
        if (!svg) {
            err << "tapes: " << error << '\n';
            return 2;
        }
        // Writing can still be refused here although the path was checked at the start, since the
        // exploring and drawing came in between.
        if (const auto refused = engine::writeOutputFile(*command.svg, *svg)) {
            err << "tapes: cannot write " << engine::quotedValue(*command.svg) << ": " << *refused << '\n';
            return 2;
        }
        out << "graph of " << graphs.size() << (graphs.size() == 1 ? " scene" : " scenes") << " drawn in "
            << engine::shownValue(*command.svg) << '\n';
        return 0;
    }

    if (command.json) {
        out << "{\"scenes\": [";
        // The separator goes before each scene, a comma only from the second on: two scenes give
        // "[", A, ",", B, "]", with no comma left trailing.
        for (std::size_t i = 0; i < graphs.size(); ++i)
            out << (i ? ",\n" : "\n") << exploreJson(graphs[i], reports[i]);
        out << "\n], \"ok\": " << (allOk ? "true" : "false") << "}\n";
    } else {
        for (std::size_t i = 0; i < graphs.size(); ++i) {
            if (i)
                out << '\n';
            printExploreText(graphs[i], reports[i], out);
        }
    }
    return allOk ? 0 : 1;
}

} // namespace tapes::author
