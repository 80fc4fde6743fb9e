#include "platform/desktop/desktop_player.h"

#include "platform/desktop/clip_sound.h"
#include "platform/desktop/frame_clock.h"
#include "platform/desktop/input_router.h"
#include "platform/desktop/system_web_link_opener.h"
#include "platform/desktop/window_manager.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/engine.h"
#include "platform/engine/output_file.h"
#include "platform/engine/programmer_error.h"
#include "platform/engine/shown_value.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <png.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string_view>
#include <thread>

namespace tapes::desktop {

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;
/// How long before a clip picture's time the frame loop wakes to draw it (less than a quarter frame, how early
/// a picture may be taken).
constexpr double kPrepareAhead = 0.004;

/// Whether an OpenGL renderer's name is that of a driver drawing in software on the processor.
bool isSoftwareRasteriser(const std::string& name) {
    for (const char* known : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader"})
        if (name.find(known) != std::string::npos)
            return true;
    return false;
}

/// SDL's accelerated renderer when there is a GPU; its own software renderer when the accelerated one would
/// draw in software anyway (an OpenGL driver such as llvmpipe is much slower at it). A renderer named in
/// SDL_RENDER_DRIVER is taken as asked.
SDL_Renderer* makeRenderer(SDL_Window* window, std::string& note) {
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (asked && *asked)
        return SDL_CreateRenderer(window, -1, 0);
    // Without a GPU device at all (Linux: no /dev/dri), OpenGL could only draw in software: not worth loading
    // it to find out.
    bool gpu = true;
#ifdef __linux__
    std::error_code ignored;
    gpu = std::filesystem::exists("/dev/dri", ignored) || std::filesystem::exists("/dev/nvidia0", ignored);
#endif
    SDL_Renderer* renderer =
        gpu ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (!gpu)
        note = "no GPU device (/dev/dri): using SDL's software renderer";
    if (renderer) {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer, &info);
        using GetString = const unsigned char* (*)(unsigned);
        const auto getString = std::string_view(info.name ? info.name : "").rfind("opengl", 0) == 0
                                   ? reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"))
                                   : nullptr;
        const unsigned char* glName = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
        const std::string name = glName ? reinterpret_cast<const char*>(glName) : "";
        if (isSoftwareRasteriser(name)) {
            note = "OpenGL draws in software here (" + name + "): using SDL's software renderer";
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
        }
    }
    if (!renderer) {
        // Straight into the window (X11 shared memory), not through an OpenGL texture that the software
        // rasteriser would draw again on every present.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    return renderer;
}

/// Writes 0xAARRGGBB pixels as a PNG file. Throws std::runtime_error naming the file.
void writePng(const std::string& path, const std::vector<std::uint32_t>& pixels, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA; // 0xAARRGGBB in memory on a little-endian machine
    if (SDL_BYTEORDER == SDL_BIG_ENDIAN)
        image.format = PNG_FORMAT_ARGB;
    // Made in memory, then written as every output file is (engine/output_file.h).
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), width * 4, nullptr))
        throw std::runtime_error("cannot make the screenshot " + engine::quotedValue(path) + ": " + image.message);
    std::string png(size, '\0');
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), width * 4, nullptr))
        throw std::runtime_error("cannot make the screenshot " + engine::quotedValue(path) + ": " + image.message);
    png.resize(size);
    if (const auto refused = engine::writeOutputFile(path, png))
        throw std::runtime_error("cannot write the screenshot " + engine::quotedValue(path) + ": " + *refused);
}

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

    std::string rendererNote; ///< why the renderer in use was chosen, when it is not the first choice

    engine::Engine* engine = nullptr;
    SandboxScreen sandbox;
    std::ostream* err = nullptr;
    std::unique_ptr<FrameClock> clock;
    Uint64 lastFrame = 0;
    std::optional<std::uint64_t> shownSignature; ///< of the picture on screen
    std::optional<Uint64> presentAt;             ///< when the frame being made is to be shown (performance counter)
    std::vector<std::string> errors;
    std::vector<std::string> notice;
    bool noticeIsFault = false;
    bool told = false; ///< the renderer's and the sound's notes were printed (at the first attach)

    bool fullscreen = false;
    bool managed = true;                    ///< a window manager honours full-screen requests
    int windowedX = SDL_WINDOWPOS_CENTERED; ///< where the window was before going full screen
    int windowedY = SDL_WINDOWPOS_CENTERED;
    int windowedW = kWindowWidth; ///< and its size
    int windowedH = kWindowHeight;
    bool paused = false; ///< the window is in the background
    bool captions = true;
    /// Where the finger on the screen was when it last scrolled a list (canvas y); a drag of kDragRow canvas
    /// pixels is a row.
    float dragFrom = 0.0f;
    static constexpr float kDragRow = 60.0f;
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
    /// Where a finger is, in canvas pixels (SDL gives it as a share of the window).
    CanvasPoint fingerPoint(const SDL_TouchFingerEvent& finger) const {
        int ww = 0;
        int wh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        return toCanvas(static_cast<int>(finger.x * static_cast<float>(ww)),
                        static_cast<int>(finger.y * static_cast<float>(wh)));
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
        if (fullscreen) {
            SDL_GetWindowPosition(window, &windowedX, &windowedY);
            SDL_GetWindowSize(window, &windowedW, &windowedH);
        }
        if (managed) {
            SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        } else if (SDL_Rect bounds{};
                   fullscreen && SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &bounds) == 0) {
            // Nobody honours a full-screen request without a window manager (SDL would draw for the display's
            // size into the window as it was, shifted and cut, with clicks landing beside the buttons): the
            // window itself goes borderless over the whole display, and back.
            SDL_SetWindowBordered(window, SDL_FALSE);
            SDL_SetWindowPosition(window, bounds.x, bounds.y);
            SDL_SetWindowSize(window, bounds.w, bounds.h);
        } else {
            SDL_SetWindowSize(window, windowedW, windowedH);
            SDL_SetWindowPosition(window, windowedX, windowedY);
            SDL_SetWindowBordered(window, SDL_TRUE);
        }
        shownSignature.reset();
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
        if (code == SDLK_TAB) {
            router.key((key.keysym.mod & KMOD_SHIFT) ? EditKey::BackTab : EditKey::Tab);
            return;
        }
        if (router.focusedField())
            return; // letters go to the field as typed text
        if (code == SDLK_PAGEDOWN || code == SDLK_DOWN || code == SDLK_PAGEUP || code == SDLK_UP) {
            const int rows = code == SDLK_PAGEDOWN ? 3 : code == SDLK_DOWN ? 1 : code == SDLK_PAGEUP ? -3 : -1;
            if (engine)
                router.scroll(*engine, router.mouse(), rows, sandbox.state ? sandbox.state() : ShownAds{});
            return;
        }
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

    /// Waits for the next frame's time (or an event), handles the events, runs the engine's frame and shows
    /// the picture if it changed. `gameTimeLeft`: the frame takes at most that much game time and subtracts
    /// what it took (real time while an ad covers the game, whose clock stands still).
    void frame(double& gameTimeLeft) {
        const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
        if (!clock)
            clock = std::make_unique<FrameClock>(SDL_GetPerformanceFrequency());
        waitForFrame(frequency);
        const ShownAds ads = sandbox.state ? sandbox.state() : ShownAds{};
        SDL_Event event;
        while (SDL_PollEvent(&event))
            handleEvent(event, ads, sandbox, *engine);

        const Uint64 now = SDL_GetPerformanceCounter();
        const double real = lastFrame == 0 ? 0.0 : static_cast<double>(now - lastFrame) / frequency;
        lastFrame = now;
        clock->setPaused(paused);
        // A full-screen ad covers the game as the phone's ad screen does: the game's clock stands still (a hint
        // keeps its four seconds for after the ad) and its sound pauses, while frames still run so that the
        // ad's close reaches the game.
        const bool covered = ads.coversGame();
        double dt = clock->step(now);
        if (covered)
            dt = 0.0;
        dt = std::min(dt, std::max(0.0, gameTimeLeft));
        if (!paused)
            router.runFrame(*engine, dt);
        gameTimeLeft -= covered || paused ? real : dt;
        if (gameTimeLeft > 0.0 && gameTimeLeft < 1e-9)
            gameTimeLeft = 0.0;
        // A clip's picture follows its sound being heard; its sound starts once its first picture is there.
        if (scene->trackClips(*engine, [this](const engine::ClipPlayer& clip) { return sound->heardPosition(clip); })) {
            // The wait for a starting clip's first picture is not the game's time: counted, the clip would be
            // some way in (and hurry through its first pictures) by the time it shows.
            lastFrame = SDL_GetPerformanceCounter();
            clock->step(lastFrame);
        }
        sound->update(*engine, paused || covered, errors);
        if (!paused)
            draw(false);
        for (auto& error : scene->takeErrors())
            errors.push_back(std::move(error));
        for (const auto& error : errors)
            *err << "tapes: " << engine::shownValue(error, engine::kShownLineLimit) << '\n';
        errors.clear();
    }

    /// Sleeps until a frame is due: about 60 a second, sooner when an event comes in. In the background,
    /// nothing moves: it waits for the window to come back.
    void waitForFrame(double frequency) {
        SDL_Event event;
        const ShownAds ads = sandbox.state ? sandbox.state() : ShownAds{};
        if (paused) {
            if (SDL_WaitEventTimeout(&event, 100))
                handleEvent(event, ads, sandbox, *engine);
            return;
        }
        if (lastFrame == 0)
            return;
        const double since = static_cast<double>(SDL_GetPerformanceCounter() - lastFrame) / frequency;
        presentAt.reset();
        std::optional<double> picture;
        std::optional<double> due;
        if (!ads.coversGame()) {
            picture = scene->untilNextPicture(*engine);
            if (const auto at = engine->nextDueTime())
                due = *at - engine->now();
        }
        // The rule (frame_clock.h) wakes the loop at a clip's next picture, and keeps game time with the frame
        // clock: never so long asleep that a frame would be handed less game time than has passed.
        const FrameWait next = nextFrameWait(since, picture, due);
        double wait = next.seconds;
        if (next.forPicture && wait > 0.0) {
            // Woken a little before the picture's time, the frame is drawn by then and shown on time: how long
            // drawing takes (and whether the processor is busy) then moves the picture no more.
            presentAt = lastFrame + static_cast<Uint64>(*picture * frequency);
            wait -= kPrepareAhead;
        }
        if (wait <= 0.0005)
            return;
        // Rounded up: woken early, the frame would find its picture not yet due.
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::ceil(wait * 1000.0))))
            handleEvent(event, ads, sandbox, *engine);
    }

    /// Sleeps until the picture's own time when the frame was woken ahead of it (the drawing is carried out
    /// first: a renderer may hold its commands back until the present).
    void waitToPresent() {
        if (!presentAt)
            return;
        SDL_RenderFlush(renderer);
        const auto frequency = static_cast<double>(SDL_GetPerformanceFrequency());
        const Uint64 now = SDL_GetPerformanceCounter();
        if (*presentAt <= now)
            return;
        const double left = static_cast<double>(*presentAt - now) / frequency;
        if (left < kPrepareAhead * 2.0)
            std::this_thread::sleep_for(std::chrono::duration<double>(left));
    }

    /// Draws and presents the frame when its picture differs from the one on screen (or when `force`d).
    void draw(bool force) {
        DrawState state;
        state.ads = sandbox.state ? sandbox.state() : ShownAds{};
        state.captions = captions;
        state.notice = notice;
        state.noticeIsFault = noticeIsFault;
        router.describe(*engine, state.ads, state);
        const CanvasView canvas = view();
        const std::uint64_t signature = scene->signature(*engine, canvas, state);
        if (!force && shownSignature == signature)
            return;
        scene->draw(*engine, canvas, state);
        if (!force) {
            waitToPresent();
            SDL_RenderPresent(renderer);
        }
        presentAt.reset();
        shownSignature = signature;
    }

    void handleEvent(const SDL_Event& event, const ShownAds& ads, const SandboxScreen& sandbox,
                     engine::Engine& engine) {
        // A click or a key may answer: what it brings is shown as soon as it is drawn, not held back to the time
        // of the picture the loop was woken ahead of (up to kPrepareAhead twice over).
        if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP || event.type == SDL_KEYDOWN ||
            event.type == SDL_TEXTINPUT)
            presentAt.reset();
        switch (event.type) {
        case SDL_QUIT:
            quit = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                shownSignature.reset(); // the window needs its picture again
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
                router.press(engine, toCanvas(event.button.x, event.button.y), ads);
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT)
                router.release(engine, toCanvas(event.button.x, event.button.y), ads, sandbox);
            break;
        case SDL_MOUSEWHEEL: {
            // A notch a row; the wheel's "up" scrolls towards the first row.
            const int rows = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? event.wheel.y : -event.wheel.y;
            router.scroll(engine, router.mouse(), rows, ads);
            break;
        }
        case SDL_FINGERDOWN:
            dragFrom = fingerPoint(event.tfinger).y;
            break;
        case SDL_FINGERMOTION: {
            // A finger dragged up by kDragRow canvas pixels scrolls one row down, as a touch screen's list follows
            // the finger.
            const CanvasPoint at = fingerPoint(event.tfinger);
            const int rows = static_cast<int>((dragFrom - at.y) / kDragRow);
            if (rows != 0) {
                router.scroll(engine, at, rows, ads);
                dragFrom -= static_cast<float>(rows) * kDragRow;
            }
            break;
        }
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
#ifdef __GLIBC__
    // Large blocks (decoders' pictures and tables, the window's textures) are mapped on their own and given back
    // when freed. By default the allocator raises that threshold each time such a block is freed, and later large
    // blocks come from the heap, where freeing leaves holes the process keeps: a played episode then holds the
    // memory of every decoder it ever had.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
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
    // Full screen (--fullscreen) once the window is there, the way F11 does it: whether a window manager
    // looks after it can only be asked then.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    p.window =
        SDL_CreateWindow("Tapes", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowWidth, kWindowHeight, flags);
    if (!p.window)
        throw NoDisplayError(std::string("cannot open a window: ") + SDL_GetError());
    p.managed = hasWindowManager(p.window);
    if (p.options.fullscreen)
        p.toggleFullscreen();
    p.renderer = makeRenderer(p.window, p.rendererNote);
    if (!p.renderer)
        throw NoDisplayError(std::string("cannot draw in the window: ") + SDL_GetError());
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    p.scene = std::make_unique<SceneRenderer>(p.renderer, p.options.fontPath);
    p.sound = std::make_unique<ClipSound>();
    SDL_StopTextInput();
}

DesktopPlayer::~DesktopPlayer() = default;

void DesktopPlayer::attach(engine::Engine& engine, const SandboxScreen& sandbox, std::ostream& err) {
    Impl& p = *m_impl;
    p.engine = &engine;
    // The engine is made after the player and goes first, so the listener never outlives what it calls.
    engine.sceneLoaded().add([&p](int) { p.scene->sceneChanged(); });
    p.sandbox = sandbox;
    p.err = &err;
    engine.device().setWebLinkOpener(std::make_shared<SystemWebLinkOpener>());
    if (p.told)
        return;
    p.told = true;
    if (!p.rendererNote.empty())
        err << "tapes: " << engine::shownValue(p.rendererNote, engine::kShownLineLimit) << '\n';
    if (!p.sound->problem().empty())
        err << "tapes: " << engine::shownValue(p.sound->problem(), engine::kShownLineLimit) << '\n';
}

void DesktopPlayer::detach() {
    Impl& p = *m_impl;
    if (!p.engine)
        return;
    p.router = InputRouter([](bool on) {
        if (on)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    });
    SDL_StopTextInput();
    p.sound->forget();
    p.scene = std::make_unique<SceneRenderer>(p.renderer, p.options.fontPath);
    p.shownSignature.reset();
    // The next engine's first frame takes no time: the one before it is another run's.
    p.clock.reset();
    p.lastFrame = 0;
    p.engine = nullptr;
}

void DesktopPlayer::setNotice(std::vector<std::string> lines, bool fault) {
    Impl& p = *m_impl;
    p.notice = std::move(lines);
    p.noticeIsFault = fault;
}

bool DesktopPlayer::play(double seconds) {
    Impl& p = *m_impl;
    if (!p.engine) {
        engine::programmerError(nullptr, "the desktop player plays only once attached to an engine");
        return false;
    }
    double left = seconds;
    do {
        p.frame(left);
    } while (!p.quit && left > 0.0);
    return !p.quit;
}

int DesktopPlayer::run(engine::Engine& engine, const SandboxScreen& sandbox, std::ostream& out, std::ostream& err) {
    attach(engine, sandbox, err);
    const auto logListener = engine.log().lines().add([&](engine::LogLevel level, std::string_view line) {
        // The game's log holds what the player typed and names from data: shown as every message is.
        (level == engine::LogLevel::Error ? err : out) << engine::shownValue(line, engine::kShownLineLimit) << '\n';
    });
    while (play(std::numeric_limits<double>::infinity())) {
    }
    engine.log().lines().remove(logListener);
    return 0;
}

void DesktopPlayer::screenshot(const std::string& path) {
    Impl& p = *m_impl;
    if (!p.engine) {
        engine::programmerError(nullptr, "the desktop player takes screenshots only once attached to an engine");
        return;
    }
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(p.renderer, &w, &h);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    p.scene->trackClips(*p.engine);
    p.draw(true);
    const int read = SDL_RenderReadPixels(p.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4);
    SDL_RenderPresent(p.renderer);
    if (read != 0)
        throw std::runtime_error(std::string("cannot read the window's pixels: ") + SDL_GetError());
    writePng(path, pixels, w, h);
}

bool DesktopPlayer::pressKey(const std::string& name) {
    Impl& p = *m_impl;
    const SDL_Keycode code = SDL_GetKeyFromName(name.c_str());
    if (code == SDLK_UNKNOWN)
        return false;
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(p.window);
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = code;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(code);
    SDL_PushEvent(&event);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    SDL_PushEvent(&event);
    return true;
}

OffscreenTarget::OffscreenTarget(int width, int height) : m_width(width), m_height(height) {
    m_surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!m_surface)
        throw std::runtime_error(std::string("cannot make an offscreen surface: ") + SDL_GetError());
    m_renderer = SDL_CreateSoftwareRenderer(m_surface);
    if (!m_renderer) {
        SDL_FreeSurface(m_surface);
        throw std::runtime_error(std::string("cannot draw offscreen: ") + SDL_GetError());
    }
}

OffscreenTarget::~OffscreenTarget() {
    SDL_DestroyRenderer(m_renderer);
    SDL_FreeSurface(m_surface);
}

std::vector<std::uint32_t> OffscreenTarget::pixels() const {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height));
    SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), m_width * 4);
    return out;
}

std::vector<std::uint32_t> renderOffscreen(engine::Engine& engine, int width, int height, const DrawState& state,
                                           const std::string& fontPath, int frames,
                                           std::vector<std::string>* problems) {
    OffscreenTarget target(width, height);
    {
        SceneRenderer scene(target.renderer(), fontPath, target.surface());
        for (int frame = 0; frame < std::max(frames, 1); ++frame) {
            scene.trackClips(engine);
            scene.draw(engine, CanvasView(width, height), state);
            SDL_RenderPresent(target.renderer());
        }
        if (problems)
            for (auto& problem : scene.takeErrors())
                problems->push_back(std::move(problem));
    }
    return target.pixels();
}

} // namespace tapes::desktop
