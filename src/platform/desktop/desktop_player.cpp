#include "platform/desktop/desktop_player.h"

#include "platform/desktop/clip_sound.h"
#include "platform/desktop/frame_clock.h"
#include "platform/desktop/input_router.h"
#include "platform/desktop/system_web_link_opener.h"
#include "platform/engine/engine.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <ostream>

namespace tapes::desktop {

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;

} // namespace

struct DesktopPlayer::Impl {
    PlayerOptions options;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<SceneRenderer> scene;
    std::unique_ptr<ClipSound> sound;
    InputRouter router{[](bool on) {
        if (on)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }};

    bool fullscreen = false;
    bool paused = false; ///< the window is in the background
    bool captions = true;
    bool quit = false;

    ~Impl() {
        scene.reset();
        sound.reset();
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (window)
            SDL_DestroyWindow(window);
        if (TTF_WasInit())
            TTF_Quit();
        SDL_Quit();
    }

    CanvasView view() const {
        int w = 0;
        int h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        return CanvasView(w, h);
    }
    CanvasPoint toCanvas(int windowX, int windowY) const {
        // The renderer's output can be larger than the window in points (high-density screens).
        int ww = 0;
        int wh = 0;
        int ow = 0;
        int oh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        SDL_GetRendererOutputSize(renderer, &ow, &oh);
        const int x = ww > 0 ? windowX * ow / ww : windowX;
        const int y = wh > 0 ? windowY * oh / wh : windowY;
        return view().toCanvas(x, y);
    }

    void toggleFullscreen() {
        fullscreen = !fullscreen;
        SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }

    void onKey(const SDL_KeyboardEvent& key) {
        const SDL_Keycode code = key.keysym.sym;
        if (code == SDLK_F11) {
            toggleFullscreen();
            return;
        }
        if (code == SDLK_RETURN || code == SDLK_KP_ENTER) {
            router.key(EditKey::Enter);
            return;
        }
        if (code == SDLK_BACKSPACE) {
            router.key(EditKey::Backspace);
            return;
        }
        if (code == SDLK_ESCAPE) {
            router.key(EditKey::Escape);
            return;
        }
        if (router.focusedField())
            return; // letters go to the field as typed text
        if (code == SDLK_c) {
            captions = !captions;
        } else if (code == SDLK_m && sound) {
            sound->setMuted(!sound->muted());
        } else if ((code == SDLK_PLUS || code == SDLK_EQUALS || code == SDLK_KP_PLUS) && sound) {
            sound->setVolume(sound->volume() + 0.1);
        } else if ((code == SDLK_MINUS || code == SDLK_KP_MINUS) && sound) {
            sound->setVolume(sound->volume() - 0.1);
        }
    }

    void handleEvent(const SDL_Event& event, const AdScreenState& ads, const SandboxScreen& sandbox,
                     engine::Engine& engine) {
        switch (event.type) {
        case SDL_QUIT:
            quit = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST || event.window.event == SDL_WINDOWEVENT_MINIMIZED)
                paused = true;
            else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                     event.window.event == SDL_WINDOWEVENT_RESTORED)
                paused = false;
            break;
        case SDL_MOUSEMOTION:
            router.move(toCanvas(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT)
                router.press(engine.sceneRoot(), toCanvas(event.button.x, event.button.y), ads);
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT)
                router.release(engine.sceneRoot(), toCanvas(event.button.x, event.button.y), ads, sandbox);
            break;
        case SDL_TEXTINPUT:
            router.type(event.text.text);
            break;
        case SDL_KEYDOWN:
            onKey(event.key);
            break;
        default:
            break;
        }
    }
};

DesktopPlayer::DesktopPlayer(PlayerOptions options) : m_impl(std::make_unique<Impl>()) {
    Impl& p = *m_impl;
    p.options = std::move(options);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        throw NoDisplayError(std::string("cannot open a window (no display?): ") + SDL_GetError());
    // Without a display SDL falls back to drawing into memory; that is only wanted when asked for by name.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(requested && driver == requested)) {
        SDL_Quit();
        throw NoDisplayError("cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is usable)");
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (p.options.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    p.fullscreen = p.options.fullscreen;
    p.window =
        SDL_CreateWindow("Tapes", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowWidth, kWindowHeight, flags);
    if (!p.window)
        throw NoDisplayError(std::string("cannot open a window: ") + SDL_GetError());
    p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!p.renderer)
        p.renderer = SDL_CreateRenderer(p.window, -1, SDL_RENDERER_SOFTWARE);
    if (!p.renderer)
        throw NoDisplayError(std::string("cannot draw in the window: ") + SDL_GetError());
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    p.scene = std::make_unique<SceneRenderer>(p.renderer, p.options.fontPath);
    p.sound = std::make_unique<ClipSound>();
    SDL_StopTextInput();
}

DesktopPlayer::~DesktopPlayer() = default;

int DesktopPlayer::run(engine::Engine& engine, const SandboxScreen& sandbox, std::ostream& out, std::ostream& err) {
    Impl& p = *m_impl;
    engine.device().setWebLinkOpener(std::make_shared<SystemWebLinkOpener>());
    const auto logListener = engine.log().lines().add([&](engine::LogLevel level, std::string_view line) {
        (level == engine::LogLevel::Error ? err : out) << line << '\n';
    });
    if (!p.sound->problem().empty())
        err << "tapes: " << p.sound->problem() << '\n';

    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    FrameClock clock(SDL_GetPerformanceFrequency());
    std::vector<std::string> errors;
    while (!p.quit) {
        const AdScreenState ads = sandbox.state ? sandbox.state() : AdScreenState{};
        SDL_Event event;
        if (p.paused) {
            // Nothing moves while the window is in the background: wait for it to come back.
            if (SDL_WaitEventTimeout(&event, 100))
                p.handleEvent(event, ads, sandbox, engine);
        }
        while (SDL_PollEvent(&event))
            p.handleEvent(event, ads, sandbox, engine);

        const Uint64 now = SDL_GetPerformanceCounter();
        clock.setPaused(p.paused);
        // A full-screen ad covers the game as the phone's ad screen does: the game's clock stands still (a hint
        // keeps its four seconds for after the ad) and its sound pauses, while frames still run so that the
        // ad's close reaches the game.
        const bool covered = ads.coversGame();
        const double dt = covered ? 0.0 : clock.step(now);
        if (covered)
            clock.step(now); // keep the clock's last tick current, so no jump follows the ad
        if (!p.paused)
            p.router.runFrame(engine, dt);
        p.scene->trackClips(engine);
        p.sound->update(engine, p.paused || covered, errors);

        DrawState state;
        state.ads = sandbox.state ? sandbox.state() : AdScreenState{};
        state.captions = p.captions;
        p.router.describe(engine.sceneRoot(), state.ads, state);
        p.scene->draw(engine, p.view(), state);
        SDL_RenderPresent(p.renderer);
        for (auto& error : p.scene->takeErrors())
            errors.push_back(std::move(error));
        for (const auto& error : errors)
            err << "tapes: " << error << '\n';
        errors.clear();

        // Without vsync (software drawing) keep to about 60 frames a second.
        const double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / frequency;
        if (spent < 1.0 / 60.0)
            SDL_Delay(static_cast<Uint32>((1.0 / 60.0 - spent) * 1000.0));
    }
    engine.log().lines().remove(logListener);
    return 0;
}

std::vector<std::uint32_t> renderOffscreen(engine::Engine& engine, int width, int height, const DrawState& state,
                                           const std::string& fontPath) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        throw std::runtime_error(std::string("cannot make an offscreen surface: ") + SDL_GetError());
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        SDL_FreeSurface(surface);
        throw std::runtime_error(std::string("cannot draw offscreen: ") + SDL_GetError());
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    {
        SceneRenderer scene(renderer, fontPath);
        scene.trackClips(engine);
        scene.draw(engine, CanvasView(width, height), state);
        SDL_RenderPresent(renderer);
    }
    SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return pixels;
}

} // namespace tapes::desktop
