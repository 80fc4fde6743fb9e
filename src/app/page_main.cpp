// The browser page's WebAssembly module: the engine, game, ads and dialogs behind a small interface that the
// page's JavaScript (src/platform/web/page/tapes.js) drives once a frame. The data folder is packaged with the
// module (/data); clip durations and caption cues come from the media folder's manifests, which the page fetches.
#include "app/app.h"
#include "app/registration.h"
#include "app/start_at.h"
#include "platform/engine/data_set.h"
#include "platform/engine/data_source.h"
#include "platform/engine/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_clock.h"
#include "platform/engine/media_manifest.h"
#include "platform/engine/registry.h"
#include "platform/engine/shown_value.h"
#include "platform/engine/trace.h"
#include "platform/web/browser_link_opener.h"
#include "platform/web/page.h"

#include <emscripten/bind.h>

#include <iostream>
#include <memory>
#include <string>

namespace tapes::app {

namespace {

constexpr const char* kDataDir = "/data";

/// One run of the game in the page.
class PageGame {
public:
    /// Empty when the game started; otherwise the reason it cannot (bad data, a bad manifest, a bad seed).
    /// `captionsText`: the media folder's captions manifest, or empty where it has none (clips then show their
    /// whole subtitle). `seedText`: the page's ?seed= as typed, empty for the default; it follows the rule of the
    /// command line's --seed. `at`: the page's ?at=, a prompt to start at as --at does (empty: none); `scene` is then
    /// the story's scene ("0": the one episode that has the prompt).
    std::string start(const std::string& manifestText, const std::string& captionsText, const std::string& seedText,
                      bool online, const std::string& scene, const std::string& at) {
        unsigned seed = kDefaultSeed;
        if (!seedText.empty()) {
            const std::optional<unsigned> parsed = parseSeed(seedText);
            if (!parsed)
                return "?seed= needs " + std::string(kSeedRule) + ", got " + engine::quotedValue(seedText);
            seed = *parsed;
        }
        try {
            m_probe = std::make_unique<engine::ManifestMediaProbe>("media", manifestText, "media/durations.json");
            m_services = makeInteractiveServices(kDataDir, m_clock, m_trace);
            registerAllTypes(m_registry, m_services);
            m_data = std::make_shared<engine::DataSet>(
                m_registry, std::make_shared<engine::DirectoryDataSource>(kDataDir), "media", m_probe.get());
            m_data->setCaptionCues(captionsText.empty() ? std::string("{\"clips\": {}}") : captionsText,
                                   "media/captions.json");
            m_data->loadBuildList();
            m_data->checkAll();
            const int first = m_data->findScene(scene);
            if (first < 0)
                return "no scene named or numbered " + engine::quotedValue(scene);
            std::optional<author::StartRoute> startRoute;
            if (!at.empty()) {
                StartAtRequest request;
                request.data = m_data;
                request.services = m_services;
                request.clock = &m_clock;
                request.trace = &m_trace;
                request.seed = seed;
                request.offline = !online;
                if (scene != "0")
                    request.scene = first;
                request.at = at;
                startRoute = findStartAt(request);
            }
            m_engine = std::make_unique<engine::Engine>(m_data, m_clock, m_trace);
            m_engine->random().seed(seed);
            m_engine->device().setNetworkReachable(online);
            m_engine->device().setWebLinkOpener(std::make_shared<web::BrowserLinkOpener>());
            m_engine->log().lines().add([](engine::LogLevel level, std::string_view line) {
                (level == engine::LogLevel::Error ? std::cerr : std::cout) << line << std::endl;
            });
            m_page = std::make_unique<web::Page>(*m_engine, sandboxScreen(m_services));
            if (startRoute) {
                startAt(*m_engine, *startRoute); // the way there unseen: the first frame the page draws is the prompt's
                std::cout << describeStartAt(*startRoute) << std::endl;
            } else {
                m_engine->start(first);
            }
        } catch (const std::exception& error) {
            m_page.reset();
            return error.what();
        }
        return {};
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
    // The run's clock and trace come first: the services post and trace on them, then the engine runs them.
    engine::GameClock m_clock;
    engine::Trace m_trace;
    engine::Registry m_registry;
    std::unique_ptr<engine::ManifestMediaProbe> m_probe;
    std::shared_ptr<Services> m_services;
    std::shared_ptr<engine::DataSet> m_data;
    std::unique_ptr<engine::Engine> m_engine;
    std::unique_ptr<web::Page> m_page;
};

} // namespace

} // namespace tapes::app

EMSCRIPTEN_BINDINGS(tapes_page) {
    emscripten::class_<tapes::app::PageGame>("Game")
        .constructor<>()
        .function("start", &tapes::app::PageGame::start)
        .function("frame", &tapes::app::PageGame::frame)
        .function("click", &tapes::app::PageGame::click)
        .function("scroll", &tapes::app::PageGame::scroll)
        .function("submit", &tapes::app::PageGame::submit)
        .function("closeAd", &tapes::app::PageGame::closeAd)
        .function("setOnline", &tapes::app::PageGame::setOnline);
}
