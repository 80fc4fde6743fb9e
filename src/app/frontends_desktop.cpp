// Frontends of the full desktop build: the FFmpeg media probe and the SDL2 desktop player.
#include "app/frontends.h"

#include "app/registration.h"
#include "platform/desktop/desktop_player.h"
#include "platform/engine/engine.h"
#include "platform/media/ffmpeg_media_probe.h"

#include <memory>
#include <ostream>

namespace tapes::app {

namespace {

desktop::SandboxScreen sandboxScreen(const std::shared_ptr<Services>& services) {
    desktop::SandboxScreen screen;
    screen.state = [services] {
        const ShownAds shown = shownAds(*services);
        desktop::AdScreenState state;
        state.fullScreenAd = shown.fullScreenAd;
        state.banners = shown.banners;
        state.mediationDebuggerOpen = shown.mediationDebuggerOpen;
        return state;
    };
    screen.closeAd = [services] { closeShownAd(*services); };
    screen.closeMediationDebugger = [services] { closeMediationDebugger(*services); };
    return screen;
}

/// `tapes play`: the window opens first, so that without a display nothing starts.
int play(const PlayRequest& request, std::ostream& out, std::ostream& err) {
    std::unique_ptr<desktop::DesktopPlayer> player;
    try {
        desktop::PlayerOptions playerOptions;
        playerOptions.fullscreen = request.fullscreen;
        player = std::make_unique<desktop::DesktopPlayer>(playerOptions);
    } catch (const std::exception& error) {
        err << "tapes: " << error.what() << "\n(tapes run --headless plays without a window)\n";
        return 2;
    }
    engine::Engine engine(request.data);
    engine.random().seed(request.seed);
    engine.device().setNetworkReachable(!request.offline);
    attachServicesToEngine(engine, request.services);
    const desktop::SandboxScreen screen = sandboxScreen(request.services);
    try {
        engine.start(request.firstScene);
    } catch (const std::exception& error) {
        err << "tapes: " << error.what() << '\n';
        return 2;
    }
    return player->run(engine, screen, out, err);
}

} // namespace

Frontends builtFrontends() {
    Frontends frontends;
    frontends.makeProbe = [] { return std::make_unique<media::FfmpegMediaProbe>(); };
    frontends.play = play;
    return frontends;
}

} // namespace tapes::app
