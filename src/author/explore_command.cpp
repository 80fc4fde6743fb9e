// `tapes explore` and `tapes graph`: the scenes explored on the caller's fresh engines, the report, the route
// script, the graph, and the picture drawn by Graphviz.
#include "author/explore_command.h"

#include "author/graphviz.h"
#include "platform/engine/data_error.h"
#include "platform/engine/shown_value.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace tapes::author {

namespace {

/// Writes `content` to `file` whole or not at all: into a new file beside it, then renamed over it.
bool writeWhole(const std::string& file, const std::string& content, std::string& error) {
    std::filesystem::path target(file);
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = true;
    for (std::size_t written = 0; ok && written < content.size();) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = std::strerror(errno);
            ok = false;
        } else {
            written += static_cast<std::size_t>(n);
        }
    }
    // Readable like any file the user makes (mkstemp makes it private).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ok && ::fchmod(fd, 0666 & ~mask) == 0;
    if (::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    if (ok && std::rename(temporary.c_str(), file.c_str()) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

/// `tapes explore --scene N --route`: the shortest route to the end of `scene`, as a script.
int printRoute(const ExploreCommand& command, int scene, std::ostream& out, std::ostream& err) {
    try {
        const FreshEngine& fresh = command.freshEngine;
        const ExploreGraph graph = exploreScene(fresh, scene);
        ExploreTiming timing;
        timing.leftOut = sideControlPaths(graph);
        const ExploreGraph timed = exploreTimes(fresh, scene, timing);
        const ExploreReport report = analyseExploration(graph, &timed);
        if (!report.shortest) {
            err << "tapes: no route reaches the end of scene " << scene << ' ' << engine::shownValue(graph.sceneName)
                << " (tapes explore --scene " << scene << " tells where the routes go)\n";
            return 1;
        }
        out << exploreRouteScript(fresh, command.scriptPlayer, graph, *report.shortest);
        return 0;
    } catch (const engine::DataError& error) {
        err << "tapes: " << engine::shownValue(error.what(), engine::kShownLineLimit) << '\n';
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
    if (command.route)
        return printRoute(command, command.scenes.front(), out, err);
    std::vector<ExploreGraph> graphs;
    std::vector<ExploreReport> reports;
    try {
        const FreshEngine& fresh = command.freshEngine;
        for (const int scene : command.scenes) {
            graphs.push_back(exploreScene(fresh, scene));
            if (command.graph) { // the picture has no routes: no need to time them
                reports.push_back(analyseExploration(graphs.back()));
                continue;
            }
            ExploreTiming timing;
            timing.leftOut = sideControlPaths(graphs.back());
            const ExploreGraph timed = exploreTimes(fresh, scene, timing);
            reports.push_back(analyseExploration(graphs.back(), &timed));
        }
    } catch (const std::exception& error) {
        err << "tapes: exploring scene " << command.scenes.at(graphs.size()) << ": "
            << engine::shownValue(error.what(), engine::kShownLineLimit) << '\n';
        return 2;
    }

    bool allOk = true;
    for (std::size_t i = 0; i < graphs.size(); ++i)
        allOk = allOk && reports[i].ok(graphs[i]);

    if (command.graph) {
        std::vector<std::pair<const ExploreGraph*, const ExploreReport*>> parts;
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
        if (!writeWhole(*command.svg, *svg, error)) {
            err << "tapes: cannot write " << engine::quotedValue(*command.svg) << ": " << error << '\n';
            return 2;
        }
        out << "graph of " << graphs.size() << (graphs.size() == 1 ? " scene" : " scenes") << " drawn in "
            << engine::shownValue(*command.svg) << '\n';
        return 0;
    }

    if (command.json) {
        out << "{\"scenes\": [";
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
