// `tapes explore` and `tapes graph`: fresh engines for the explorer, the scenes to explore, the report, and the
// picture drawn by Graphviz.
#include "app/explore_command.h"

#include "app/explore.h"
#include "app/graphviz.h"
#include "app/listing.h"
#include "app/registration.h"
#include "platform/engine/data_error.h"
#include "platform/engine/data_set.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_clock.h"
#include "platform/engine/shown_value.h"
#include "platform/engine/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace tapes::app {

namespace {

/// The ad services' behaviour while exploring: every load fills (after the settings' latencies), a shown ad
/// closes by itself after the headless closing time. Fixed, whatever the data's settings say, so that every
/// replay of a route plays the same way and routes do not depend on luck.
constexpr const char* kExploreAdsProfile = "fill";

/// One fresh engine after another on the one registry and data set; the services are renewed for each.
class FreshRuns {
public:
    FreshRuns(std::shared_ptr<engine::DataSet> data, std::shared_ptr<Services> services, unsigned seed, bool offline)
        : m_data(std::move(data)), m_services(std::move(services)), m_seed(seed), m_offline(offline) {}
    ~FreshRuns() { m_engine.reset(); }
    FreshRuns(const FreshRuns&) = delete;
    FreshRuns& operator=(const FreshRuns&) = delete;

    engine::Engine& next() {
        m_engine.reset();
        auto clock = std::make_unique<engine::GameClock>();
        auto trace = std::make_unique<engine::Trace>();
        // The sandboxes of the last run go here, before the clock and trace they used.
        renewSandboxes(*m_services, *clock, *trace, kExploreAdsProfile);
        m_trace = std::move(trace);
        m_clock = std::move(clock);
        m_engine = std::make_unique<engine::Engine>(m_data, *m_clock, *m_trace);
        m_engine->random().seed(m_seed);
        m_engine->device().setNetworkReachable(!m_offline);
        followDeviceNetwork(*m_engine, *m_services);
        return *m_engine;
    }

private:
    std::shared_ptr<engine::DataSet> m_data;
    std::shared_ptr<Services> m_services;
    unsigned m_seed;
    bool m_offline;
    std::unique_ptr<engine::GameClock> m_clock;
    std::unique_ptr<engine::Trace> m_trace;
    std::unique_ptr<engine::Engine> m_engine;
};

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
int printRoute(FreshRuns& runs, int scene, std::ostream& out, std::ostream& err) {
    try {
        const FreshEngine fresh = [&runs]() -> engine::Engine& { return runs.next(); };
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
        out << exploreRouteScript(fresh, graph, *report.shortest);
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

int runExploreCommand(const ExploreRequest& request, std::ostream& out, std::ostream& err) {
    std::vector<std::pair<int, std::vector<std::string>>> scenes;
    try {
        if (request.scene) {
            scenes.emplace_back(*request.scene, std::vector<std::string>{});
        } else {
            // The episodes as the listing finds them (tapes list): the scenes holding a component whose type the
            // registry tags as playing an episode.
            for (const SceneListing* scene : listData(*request.data).episodes())
                scenes.emplace_back(static_cast<int>(scene->index),
                                    std::vector<std::string>{scene->episode->type + " on " + scene->episode->object});
            if (scenes.empty()) {
                err << "tapes: no episode in " << engine::shownValue(request.dataDir)
                    << ": no scene holds an episode controller (tapes list shows which scenes are episodes); "
                       "--scene N explores any scene\n";
                return 2;
            }
        }
    } catch (const std::exception& error) {
        err << "tapes: " << engine::shownValue(error.what(), engine::kShownLineLimit) << '\n';
        return 2;
    }

    FreshRuns runs(request.data, request.services, request.seed, request.offline);
    if (request.route)
        return printRoute(runs, scenes.front().first, out, err);
    std::vector<ExploreGraph> graphs;
    std::vector<ExploreReport> reports;
    try {
        const FreshEngine fresh = [&runs]() -> engine::Engine& { return runs.next(); };
        for (const auto& [scene, components] : scenes) {
            graphs.push_back(exploreScene(fresh, scene));
            if (request.graph) { // the picture has no routes: no need to time them
                reports.push_back(analyseExploration(graphs.back()));
                continue;
            }
            ExploreTiming timing;
            timing.leftOut = sideControlPaths(graphs.back());
            const ExploreGraph timed = exploreTimes(fresh, scene, timing);
            reports.push_back(analyseExploration(graphs.back(), &timed));
        }
    } catch (const std::exception& error) {
        err << "tapes: exploring scene " << scenes.at(graphs.size()).first << ": "
            << engine::shownValue(error.what(), engine::kShownLineLimit) << '\n';
        return 2;
    }

    bool allOk = true;
    for (std::size_t i = 0; i < graphs.size(); ++i)
        allOk = allOk && reports[i].ok(graphs[i]);

    if (request.graph) {
        std::vector<std::pair<const ExploreGraph*, const ExploreReport*>> parts;
        for (std::size_t i = 0; i < graphs.size(); ++i)
            parts.emplace_back(&graphs[i], &reports[i]);
        const std::string dot = exploreDot(parts);
        if (!request.svg) {
            out << dot;
            return 0;
        }
        std::string error;
        const auto svg = drawWithDot(dot, error);
        if (!svg) {
            err << "tapes: " << error << '\n';
            return 2;
        }
        if (!writeWhole(*request.svg, *svg, error)) {
            err << "tapes: cannot write " << engine::quotedValue(*request.svg) << ": " << error << '\n';
            return 2;
        }
        out << "graph of " << graphs.size() << (graphs.size() == 1 ? " scene" : " scenes") << " drawn in "
            << engine::shownValue(*request.svg) << '\n';
        return 0;
    }

    if (request.json) {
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

} // namespace tapes::app
