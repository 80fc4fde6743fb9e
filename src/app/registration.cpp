#include "app/registration.h"

#include "app/runner.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_types.h"
#include "platform/engine/registry.h"
#include "platform/services/sandbox_services.h"
#include "platform/services/service_settings.h"

#include "ads/ad_services.h"
#include "ads/ads_manger.h"
#include "author/story_scene.h"
#include "game/game_types.h"
#include "ui/modal/modal_types.h"
#include "ui/modal/open_dialogs.h"

#include <filesystem>
#include <stdexcept>

namespace tapes::app {

namespace {

/// Headless, nobody closes a shown ad by hand unless a script says `close-ad`: ads close after this long
/// when the settings give no time of their own.
constexpr double kHeadlessAutoClose = 3.0;

} // namespace

struct Services {
    services::ServiceSettings settings;
    services::SandboxServices sandboxes;
    /// What the registered ad types hand to the ad managers (set by registerAllTypes).
    std::shared_ptr<ads::AdServices> adServices;
    /// The timing the sandboxes were made with (the settings', with the headless closing time).
    services::SandboxTiming timing;
    /// The profile they were made with (the settings'), for sandboxes made again as they were (restartSandboxes).
    std::optional<services::SandboxProfile> profile;
};

namespace {

std::shared_ptr<Services> makeServicesFor(const std::string& dataDir, engine::GameClock& clock, engine::Trace& trace,
                                          bool headless) {
    auto bundle = std::make_shared<Services>();
    bundle->settings = services::loadServiceSettings(dataDir, services::processEnvironment);
    auto timing = bundle->settings.sandbox.timing;
    if (headless && !timing.autoCloseAfter)
        timing.autoCloseAfter = kHeadlessAutoClose;
    // A profile file named in the settings is, like every file the data names, a file inside the data folder
    // (not relative to wherever the command was started, and never outside).
    const std::string& profileName = bundle->settings.sandbox.profile;
    auto profile = profileName.ends_with(".json") ? services::loadProfileFileInside(dataDir, profileName, timing)
                                                  : services::parseProfile(profileName, timing);
    if (!profile.profile)
        throw std::runtime_error(profile.error);
    bundle->timing = timing;
    bundle->profile = profile.profile;
    bundle->sandboxes = services::makeSandboxServices(clock, trace, *profile.profile, timing.initLatency);
    return bundle;
}

} // namespace

std::shared_ptr<Services> makeServices(const std::string& dataDir, engine::GameClock& clock, engine::Trace& trace) {
    return makeServicesFor(dataDir, clock, trace, true);
}

void registerAllTypes(engine::Registry& registry, const std::shared_ptr<Services>& services) {
    engine::registerEngineTypes(registry);
    const services::SandboxServices& sandboxes = services->sandboxes;
    services->adServices =
        ads::makeAdServices(sandboxes.primary, sandboxes.secondary, sandboxes.push, services->settings);
    ads::registerAdsTypes(registry, services->adServices);
    modal::registerModalTypes(registry);
    game::registerGameTypes(registry);
    author::registerStoryFormat(registry);
}

void followDeviceNetwork(engine::Engine& engine, Services& services) {
    services.sandboxes.followNetwork([&engine] { return engine.device().isNetworkReachable(); });
}

void renewSandboxes(Services& services, engine::GameClock& clock, engine::Trace& trace,
                    const std::string& profileName) {
    auto profile = services::loadProfile(profileName, services.timing);
    if (!profile.profile)
        throw std::runtime_error(profile.error);
    services.sandboxes = services::makeSandboxServices(clock, trace, *profile.profile, services.timing.initLatency);
    if (services.adServices) // the bundle the ad types share, changed in place: a fresh one, repeats and all
        *services.adServices = *ads::makeAdServices(services.sandboxes.primary, services.sandboxes.secondary,
                                                    services.sandboxes.push, services.settings);
}

void restartSandboxes(Services& services, engine::GameClock& clock, engine::Trace& trace) {
    services.sandboxes = services::makeSandboxServices(clock, trace, *services.profile, services.timing.initLatency);
    if (services.adServices)
        *services.adServices = *ads::makeAdServices(services.sandboxes.primary, services.sandboxes.secondary,
                                                    services.sandboxes.push, services.settings);
}

void attachServices(engine::Engine& engine, Runner& runner, const std::shared_ptr<Services>& services) {
    auto timing = services->sandboxes.primary->profile().timing;

    runner.addCommand("ads", "ads PROFILE (fill, nofill, flaky:SEED, ...; or a profile .json file)",
                      [services, timing](const std::string& args) {
                          auto result = services::loadProfile(args, timing);
                          if (!result.profile)
                              throw ScriptError("ads: " + result.error);
                          services->sandboxes.setProfile(*result.profile);
                      });
    runner.addCommand("close-ad", "close-ad (close the ad on screen)", [services, &engine](const std::string&) {
        bool closed = false;
        engine.dispatchInput([&] { closed = services->sandboxes.closeShownAd(); });
        if (!closed)
            throw ScriptError("close-ad: no ad is on screen");
    });
    runner.addStateSection([&engine] { return modal::describeOpenDialogs(engine); });
    runner.addStateSection([services] {
        std::vector<std::string> lines;
        if (const auto& shown = services->sandboxes.primary->shownAd())
            lines.push_back("ad on screen: primary " + shown->adUnitId);
        if (const auto& placement = services->sandboxes.secondary->shownPlacement())
            lines.push_back("ad on screen: secondary " + *placement);
        for (const auto& banner : services->sandboxes.primary->shownBanners())
            lines.push_back("banner shown: " + banner);
        if (services->sandboxes.primary->isMediationDebuggerOpen())
            lines.push_back("mediation debugger open");
        return lines;
    });
}

// ---- Frontends that draw the ads themselves ----

std::shared_ptr<Services> makeInteractiveServices(const std::string& dataDir, engine::GameClock& clock,
                                                  engine::Trace& trace) {
    return makeServicesFor(dataDir, clock, trace, false);
}

services::SandboxScreen sandboxScreen(const std::shared_ptr<Services>& services) {
    // The view shares ownership of the whole bundle, so the services live as long as the frontend holds it.
    return services::SandboxServices::screenOf(
        std::shared_ptr<const services::SandboxServices>(services, &services->sandboxes));
}

} // namespace tapes::app
