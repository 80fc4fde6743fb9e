// The browser page's WebAssembly module: the engine, game, ads and dialogs behind a small interface that the
// page's JavaScript (src/platform/web/page/tapes.js) drives once a frame. The data folder comes in the page's data
// pack (tapes_page.data, fetched beside the module and written to /data); clip durations and caption cues come from
// the media folder's manifests, which the page fetches too.
#include "app/app.h"
#include "app/data_pack.h"
#include "app/registration.h"
#include "app/reload.h"
#include "app/start_at.h"
#include "platform/engine/data_set.h"
#include "platform/engine/data_source.h"
#include "platform/engine/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_clock.h"
#include "platform/engine/json_file.h"
#include "platform/engine/media_manifest.h"
#include "platform/engine/registry.h"
#include "platform/engine/shown_value.h"
#include "platform/engine/trace.h"
#include "platform/web/browser_link_opener.h"
#include "platform/web/page.h"

#include <emscripten/bind.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace tapes::app {

namespace {

constexpr const char* kDataDir = "/data";
constexpr const char* kPackName = "tapes_page.data";

/// One line to the page's console (stdout: console.log, stderr: console.error), at once. Through C's stdio: the
/// module links no iostreams, which bring the whole of the C++ locale machinery with them.
void printLine(std::FILE* to, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

/// One run of the game in the page, and the runs that replace it when the page watches the data (tools/web.sh
/// --watch): each a fresh game object, taken up where the one before was.
class PageGame {
public:
    /// The page's data pack (tapes_page.data, data_pack.h), written into the module's file system as the data folder
    /// (what was there goes). Empty when written; otherwise what is wrong with it.
    std::string loadData(const std::string& packText) {
        try {
            writeDataFolder(readDataPack(packText, kPackName), kDataDir);
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }

    /// Empty when the game started; otherwise the reason it cannot (bad data, a bad manifest, a bad seed).
    /// `captionsText`: the media folder's captions manifest, or empty where it has none (clips then show their
    /// whole subtitle). `seedText`: the page's ?seed= as typed, empty for the default; it follows the rule of the
    /// command line's --seed. `at`: the page's ?at=, a prompt to start at as --at does (empty: none); `scene` is then
    /// the story's scene ("0": the one episode that has the prompt).
    std::string start(const std::string& manifestText, const std::string& captionsText, const std::string& seedText,
                      bool online, const std::string& scene, const std::string& at) {
        return begin(manifestText, captionsText, seedText, online, [&]() -> RunStart {
            const int first = m_data->findScene(scene);
            if (first < 0)
                throw std::runtime_error("no scene named or numbered " + engine::quotedValue(scene));
            if (at.empty())
                return first;
            StartAtRequest request;
            request.data = m_data;
            request.services = m_services;
            request.clock = &m_clock;
            request.trace = &m_trace;
            request.seed = m_setup.seed;
            request.offline = m_setup.offline;
            if (scene != "0")
                request.scene = first;
            request.at = at;
            author::StartRoute route = findStartAt(request);
            printLine(stdout, describeStartAt(route));
            return route;
        });
    }

    /// Starts as start() does, on the data written last, where the game that gave `placeText` (its place()) was: at
    /// the newest prompt it showed that its scene still has (reload.h). Empty when it started; otherwise why not.
    std::string resume(const std::string& manifestText, const std::string& captionsText, const std::string& seedText,
                       bool online, const std::string& placeText) {
        return begin(manifestText, captionsText, seedText, online, [&]() -> RunStart {
            RunPlace place;
            const nlohmann::json given = engine::parseJson(placeText, "the place of the game before");
            if (given.is_object() && given.contains("scene") && given["scene"].is_string())
                place.scene = given["scene"].get<std::string>();
            if (given.is_object() && given.contains("shown") && given["shown"].is_array())
                for (const auto& path : given["shown"])
                    if (path.is_string())
                        place.shown.push_back(path.get<std::string>());
            const Resumption resumption = findResumption(m_setup, m_data, place);
            printLine(stdout, "reloaded the data: " + resumption.described);
            return resumption.start;
        });
    }

    /// Where the game is, for the one that replaces it (resume): {"scene": NAME, "shown": [PATH, ...]}.
    std::string place() const {
        if (!m_run)
            return "{}";
        const RunPlace place = m_run->place->place();
        return nlohmann::json{{"scene", place.scene}, {"shown", place.shown}}.dump();
    }

    std::string frame(double dt) { return m_page ? m_page->frame(dt) : std::string("{}"); }
    void click(const std::string& path) {
        if (m_page)
            m_page->click(path);
    }
    bool scroll(const std::string& path, int rows) { return m_page && m_page->scroll(path, rows); }
    void submit(const std::string& path, const std::string& text) {
        if (m_page)
            m_page->submit(path, text);
    }
    void closeAd() {
        if (m_page)
            m_page->closeAd();
    }
    void setOnline(bool online) {
        if (m_page)
            m_page->setNetworkReachable(online);
    }

private:
    std::string begin(const std::string& manifestText, const std::string& captionsText, const std::string& seedText,
                      bool online, const std::function<RunStart()>& where) {
        m_setup.seed = kDefaultSeed;
        if (!seedText.empty()) {
            const std::optional<unsigned> parsed = parseSeed(seedText);
            if (!parsed)
                return "?seed= needs " + std::string(kSeedRule) + ", got " + engine::quotedValue(seedText);
            m_setup.seed = *parsed;
        }
        m_setup.offline = !online;
        try {
            m_probe = std::make_unique<engine::ManifestMediaProbe>("media", manifestText, "media/durations.json");
            m_services = makeInteractiveServices(kDataDir, m_clock, m_trace);
            registerAllTypes(m_registry, m_services);
            m_data = std::make_shared<engine::DataSet>(
                m_registry, std::make_shared<engine::DirectoryDataSource>(kDataDir), "media", m_probe.get());
            m_data->setCaptionCues(captionsText.empty() ? std::string("{\"clips\": {}}") : captionsText,
                                   "media/captions.json");
            m_data->loadBuildList();
            m_data->checkAll(true);
            m_setup.services = m_services;
            m_setup.started = [](engine::Engine& engine) {
                engine.log().lines().add([](engine::LogLevel level, std::string_view line) {
                    printLine(level == engine::LogLevel::Error ? stderr : stdout, line);
                });
            };
            m_setup.prepare = [this](engine::Engine& engine) {
                engine.device().setWebLinkOpener(std::make_shared<web::BrowserLinkOpener>());
                // Before the run starts: the way to a prompt is played unseen, and the first frame the page draws is
                // the prompt's.
                m_page = std::make_unique<web::Page>(engine, sandboxScreen(m_services));
            };
            const RunStart start = where();
            m_run = makeRun(m_setup, m_data, start);
        } catch (const std::exception& error) {
            m_page.reset();
            m_run.reset();
            return error.what();
        }
        return {};
    }

    // The set-up's clock and trace come first: the services are made on them, and each run gives them its own.
    engine::GameClock m_clock;
    engine::Trace m_trace;
    engine::Registry m_registry;
    std::unique_ptr<engine::ManifestMediaProbe> m_probe;
    std::shared_ptr<Services> m_services;
    std::shared_ptr<engine::DataSet> m_data;
    RunSetup m_setup;
    std::unique_ptr<Run> m_run;
    std::unique_ptr<web::Page> m_page; ///< goes before the run's engine
};

} // namespace

} // namespace tapes::app

EMSCRIPTEN_BINDINGS(tapes_page) {
    emscripten::class_<tapes::app::PageGame>("Game")
        .constructor<>()
        .function("loadData", &tapes::app::PageGame::loadData)
        .function("start", &tapes::app::PageGame::start)
        .function("resume", &tapes::app::PageGame::resume)
        .function("place", &tapes::app::PageGame::place)
        .function("frame", &tapes::app::PageGame::frame)
        .function("click", &tapes::app::PageGame::click)
        .function("scroll", &tapes::app::PageGame::scroll)
        .function("submit", &tapes::app::PageGame::submit)
        .function("closeAd", &tapes::app::PageGame::closeAd)
        .function("setOnline", &tapes::app::PageGame::setOnline);
}
