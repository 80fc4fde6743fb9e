// Frontends of the full desktop build: the FFmpeg media probe, the whole-file clip check and the SDL2
// desktop player.
#include "app/frontends.h"
#include "app/frontends_media.h"

#include "app/registration.h"
#include "app/reload.h"
#include "app/runner.h"
#include "app/start_at.h"
#include "platform/desktop/desktop_player.h"
#include "platform/engine/engine.h"
#include "platform/engine/shown_value.h"

#include <limits>
#include <memory>
#include <ostream>
#include <string>

namespace tapes::app {

namespace {

/// Starts the engine as the request asks: at its first scene, or at the prompt of --at (the way there unseen).
void startEngine(engine::Engine& engine, const PlayRequest& request) {
    if (request.startAt)
        startAt(engine, *request.startAt);
    else
        engine.start(request.firstScene);
}

/// A script given to `tapes play` drives the window as the runner drives the engine headless: `wait` plays the
/// time in real time, `screenshot FILE.png` saves the window's pixels, `key NAME` presses a key in the window
/// (F11, C, M, ...) and `quit` closes the window. At the end of a script without `quit` the game goes on in the
/// window.
int playScript(desktop::DesktopPlayer& player, engine::Engine& engine, const services::SandboxScreen& screen,
               const PlayRequest& request, std::ostream& out, std::ostream& err) {
    Runner runner(engine, out);
    attachServices(engine, runner, request.services);
    runner.setWait([&player](double seconds) {
        if (!player.play(seconds))
            throw ScriptError("the window was closed");
    });
    runner.addCommand("screenshot", "screenshot FILE.png (the window's pixels)", [&player](const std::string& path) {
        if (path.empty())
            throw ScriptError("screenshot: expected the name of a .png file");
        try {
            player.screenshot(path);
        } catch (const std::runtime_error& error) {
            throw ScriptError(std::string("screenshot: ") + error.what());
        }
    });
    runner.addCommand("key", "key NAME (a key pressed in the window: F11, C, M, Return, ...)",
                      [&player](const std::string& name) {
                          if (name.empty() || !player.pressKey(name))
                              throw ScriptError("key: expected the name of a key (F11, C, M, Return, ...), not " +
                                                engine::quotedValue(name));
                          // Handled by the frame it is played in, before the next command.
                          if (!player.play(0.0))
                              throw ScriptError("the window was closed");
                      });
    try {
        startEngine(engine, request);
    } catch (const std::exception& error) {
        err << "tapes: " << engine::shownValue(error.what(), engine::kShownLineLimit) << '\n';
        return 2;
    }
    player.attach(engine, screen, err);
    const int status = runner.run(*request.script, request.scriptName, false);
    if (status != 0 || runner.quitRequested())
        return status;
    while (player.play(std::numeric_limits<double>::infinity())) {
    }
    return 0;
}

/// How often a watched play looks at its files (seconds of play between two looks).
constexpr double kLookEvery = 0.15;

/// `tapes play --watch`: the first run as the request asks, then the files looked at between stretches of play; a
/// save replaces the run (the window lets go of the old engine and takes the new one), a fault is drawn over the game.
int playWatched(desktop::DesktopPlayer& player, const PlayRequest& request, std::ostream& out, std::ostream& err) {
    const services::SandboxScreen screen = sandboxScreen(request.services);
    WatchSetup setup = *request.watch;
    setup.run.started = [&out, &err](engine::Engine& engine) {
        engine.log().lines().add([&out, &err](engine::LogLevel level, std::string_view line) {
            (level == engine::LogLevel::Error ? err : out) << engine::shownValue(line, engine::kShownLineLimit) << '\n';
        });
    };
    std::unique_ptr<Run> first;
    try {
        first = makeRun(setup.run, request.data,
                        request.startAt ? RunStart(*request.startAt) : RunStart(request.firstScene));
    } catch (const std::exception& error) {
        err << "tapes: " << engine::shownValue(error.what(), engine::kShownLineLimit) << '\n';
        return 2;
    }
    if (request.startAt)
        out << describeStartAt(*request.startAt) << '\n';
    player.attach(*first->engine, screen, err);
    out << "tapes: watching " << engine::shownValue(setup.data.dataDir)
        << (setup.storyFile ? " and " + engine::shownValue(*setup.storyFile) : std::string())
        << ": a save reloads the data" << (setup.makeMedia ? " (and makes the clips whose words changed)" : "") << '\n';
    PlayWatch watch(
        std::move(setup), std::move(first), [&player] { player.detach(); },
        [&player, &screen, &err](Run& run) { player.attach(*run.engine, screen, err); });
    while (player.play(kLookEvery)) {
        for (const std::string& line : watch.look())
            (watch.notice().kind == WatchNotice::Kind::Faults ? err : out) << "tapes: " << line << '\n';
        out.flush();
        const WatchNotice& notice = watch.notice();
        player.setNotice(notice.lines, notice.kind == WatchNotice::Kind::Faults);
    }
    return 0;
}

/// `tapes play`: the window opens first, so that without a display nothing starts.
int play(const PlayRequest& request, std::ostream& out, std::ostream& err) {
    std::unique_ptr<desktop::DesktopPlayer> player;
    try {
        desktop::PlayerOptions playerOptions;
        playerOptions.fullscreen = request.fullscreen;
        player = std::make_unique<desktop::DesktopPlayer>(playerOptions);
    } catch (const std::exception& error) {
        err << "tapes: " << engine::shownValue(error.what(), engine::kShownLineLimit)
            << "\n(tapes run --headless plays without a window)\n";
        return 2;
    }
    if (request.watch)
        return playWatched(*player, request, out, err);
    engine::Engine engine(request.data, *request.clock, *request.trace);
    engine.random().seed(request.seed);
    engine.device().setNetworkReachable(!request.offline);
    followDeviceNetwork(engine, *request.services);
    const services::SandboxScreen screen = sandboxScreen(request.services);
    if (request.script)
        return playScript(*player, engine, screen, request, out, err);
    try {
        startEngine(engine, request);
    } catch (const std::exception& error) {
        err << "tapes: " << engine::shownValue(error.what(), engine::kShownLineLimit) << '\n';
        return 2;
    }
    if (request.startAt)
        out << describeStartAt(*request.startAt) << '\n';
    return player->run(engine, screen, out, err);
}

} // namespace

Frontends builtFrontends() {
    Frontends frontends;
    addMediaFrontends(frontends);
    frontends.play = play;
    return frontends;
}

} // namespace tapes::app
