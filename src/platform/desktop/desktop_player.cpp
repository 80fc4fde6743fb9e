#include "platform/desktop/desktop_player.h"

#include "platform/desktop/clip_decoder.h"
#include "platform/desktop/frame_clock.h"
#include "platform/desktop/hit_test.h"
#include "platform/desktop/system_web_link_opener.h"
#include "platform/desktop/text_edit.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/controls.h"
#include "platform/engine/data.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>

namespace tapes::desktop {

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;
constexpr double kAudioLead = 0.2;   ///< seconds of sound kept queued ahead
constexpr double kAudioDrift = 0.25; ///< further apart than this, the sound jumps to the clip's position
constexpr int kBytesPerSecond = AudioDecoder::kSampleRate * 2 * 2;

/// Plays the sound of the most recently started clip that has any, following its position.
class ClipSound {
public:
    ClipSound() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            m_problem = std::string("no sound: ") + SDL_GetError();
            return;
        }
        SDL_AudioSpec wanted{};
        wanted.freq = AudioDecoder::kSampleRate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 2;
        wanted.samples = 1024;
        m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
        if (m_device == 0)
            m_problem = std::string("no sound: ") + SDL_GetError();
    }
    ~ClipSound() {
        if (m_device != 0)
            SDL_CloseAudioDevice(m_device);
    }
    ClipSound(const ClipSound&) = delete;
    ClipSound& operator=(const ClipSound&) = delete;

    [[nodiscard]] const std::string& problem() const { return m_problem; }
    [[nodiscard]] bool muted() const { return m_muted; }
    void setMuted(bool muted) {
        m_muted = muted;
        restart();
    }
    /// 0 to 1.
    [[nodiscard]] double volume() const { return m_volume; }
    void setVolume(double volume) {
        m_volume = std::clamp(volume, 0.0, 1.0);
        restart();
    }

    void update(engine::Engine& engine, bool paused, std::vector<std::string>& errors) {
        if (m_device == 0)
            return;
        SDL_PauseAudioDevice(m_device, paused ? 1 : 0);
        if (paused)
            return;
        std::shared_ptr<engine::ClipPlayer> target;
        const auto playing = engine.playingClips();
        for (auto it = playing.rbegin(); it != playing.rend(); ++it) {
            if (hasSound(engine, (*it)->source())) {
                target = *it;
                break;
            }
        }
        if (!target || m_muted || m_volume <= 0.0) {
            if (m_decoder) {
                SDL_ClearQueuedAudio(m_device);
                m_decoder.reset();
                m_clip.reset();
            }
            return;
        }
        if (target != m_clip.lock() || !m_decoder || m_source != target->source()) {
            SDL_ClearQueuedAudio(m_device);
            m_decoder.reset();
            m_clip = target;
            m_source = target->source();
            try {
                m_decoder = std::make_unique<AudioDecoder>(engine.data().mediaFile(m_source));
            } catch (const std::exception& error) {
                m_silent[m_source] = true;
                errors.push_back(error.what());
                return;
            }
            m_decoder->seek(target->position());
            m_ended = false;
        }
        const double queued = static_cast<double>(SDL_GetQueuedAudioSize(m_device)) / kBytesPerSecond;
        const double heard = m_decoder->position() - queued;
        if (std::abs(heard - target->position()) > kAudioDrift &&
            !(m_ended && queued <= 0.0 && heard < target->position())) {
            SDL_ClearQueuedAudio(m_device);
            m_decoder->seek(target->position());
            m_ended = false;
        }
        while (!m_ended && static_cast<double>(SDL_GetQueuedAudioSize(m_device)) / kBytesPerSecond < kAudioLead) {
            m_buffer.clear();
            if (!m_decoder->decode(m_buffer)) {
                m_ended = true;
                break;
            }
            const double gain = m_volume * m_volume; // a gentler curve for the +/- steps
            for (auto& sample : m_buffer)
                sample = static_cast<std::int16_t>(std::lround(sample * gain));
            SDL_QueueAudio(m_device, m_buffer.data(), static_cast<Uint32>(m_buffer.size() * sizeof(std::int16_t)));
        }
    }

private:
    bool hasSound(engine::Engine& engine, const std::string& source) {
        auto found = m_silent.find(source);
        if (found == m_silent.end())
            found = m_silent.emplace(source, !hasAudioStream(engine.data().mediaFile(source))).first;
        return !found->second;
    }
    void restart() {
        if (m_device != 0)
            SDL_ClearQueuedAudio(m_device);
        m_decoder.reset();
        m_clip.reset();
    }

    SDL_AudioDeviceID m_device = 0;
    std::string m_problem;
    std::map<std::string, bool> m_silent;
    std::weak_ptr<engine::ClipPlayer> m_clip;
    std::string m_source;
    std::unique_ptr<AudioDecoder> m_decoder;
    std::vector<std::int16_t> m_buffer;
    bool m_ended = false;
    bool m_muted = false;
    double m_volume = 0.8;
};

bool onBanner(CanvasPoint point, const AdScreenState& ads) {
    return !ads.banners.empty() && point.y >= engine::kCanvasHeight - kBannerHeight;
}

bool insideClose(CanvasPoint point) {
    return point.x >= kCloseButtonRect[0] && point.x < kCloseButtonRect[0] + kCloseButtonRect[2] &&
           point.y >= kCloseButtonRect[1] && point.y < kCloseButtonRect[1] + kCloseButtonRect[3];
}

} // namespace

struct DesktopPlayer::Impl {
    PlayerOptions options;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<SceneRenderer> scene;
    std::unique_ptr<ClipSound> sound;

    bool fullscreen = false;
    bool paused = false; ///< the window is in the background
    bool captions = true;
    bool quit = false;
    CanvasPoint mouse{-1.0f, -1.0f};
    std::weak_ptr<engine::Component> pressed; ///< the button the mouse went down on
    bool closePressed = false;
    std::weak_ptr<engine::Component> focused; ///< a TextField
    std::string editText;
    std::vector<std::function<void()>> input; ///< runs at the start of the next frame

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

    engine::TextField* focusedField() const {
        auto component = focused.lock();
        if (!component || component->isDestroyed() || !component->object() || !component->object()->isActive())
            return nullptr;
        return dynamic_cast<engine::TextField*>(component.get());
    }

    /// Leaves the focused field, keeping what was typed in it.
    void leaveField() {
        if (auto field = std::dynamic_pointer_cast<engine::TextField>(focused.lock())) {
            if (!field->isDestroyed() && field->text() != editText)
                input.push_back([field, text = editText] { field->setText(text); });
        }
        focused.reset();
        editText.clear();
        SDL_StopTextInput();
    }

    void toggleFullscreen() {
        fullscreen = !fullscreen;
        SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }

    void onMouseDown(CanvasPoint point, const AdScreenState& ads, engine::Engine& engine) {
        pressed.reset();
        closePressed = false;
        if (ads.fullScreenAd || ads.mediationDebuggerOpen) {
            closePressed = insideClose(point);
            return;
        }
        const HitTarget hit = onBanner(point, ads) ? HitTarget{} : hitTest(engine.sceneRoot(), point);
        engine::TextField* field = focusedField();
        if (hit.textField) {
            if (hit.textField != field) {
                leaveField();
                focused = hit.textField->shared_from_this();
                editText = hit.textField->text();
                SDL_StartTextInput();
            }
            return;
        }
        if (field)
            leaveField();
        if (hit.button && hit.button->m_interactable)
            pressed = hit.button->shared_from_this();
    }

    void onMouseUp(CanvasPoint point, const AdScreenState& ads, const SandboxScreen& sandbox, engine::Engine& engine) {
        if (ads.fullScreenAd || ads.mediationDebuggerOpen) {
            if (closePressed && insideClose(point)) {
                if (ads.fullScreenAd && sandbox.closeAd)
                    input.push_back(sandbox.closeAd);
                else if (sandbox.closeMediationDebugger)
                    input.push_back(sandbox.closeMediationDebugger);
            }
            closePressed = false;
            return;
        }
        auto down = pressed.lock();
        pressed.reset();
        if (!down)
            return;
        const HitTarget hit = onBanner(point, ads) ? HitTarget{} : hitTest(engine.sceneRoot(), point);
        if (hit.button != down.get())
            return;
        auto button = std::static_pointer_cast<engine::Button>(down);
        input.push_back([button] {
            if (!button->isDestroyed() && button->m_interactable && button->object() && button->object()->isActive())
                button->click();
        });
    }

    void onKey(const SDL_KeyboardEvent& key) {
        const SDL_Keycode code = key.keysym.sym;
        if (code == SDLK_F11) {
            toggleFullscreen();
            return;
        }
        if (engine::TextField* field = focusedField()) {
            if (code == SDLK_BACKSPACE) {
                removeLastCodePoint(editText);
            } else if (code == SDLK_RETURN || code == SDLK_KP_ENTER) {
                auto shared = std::static_pointer_cast<engine::TextField>(field->shared_from_this());
                input.push_back([shared, text = editText] {
                    if (shared->isDestroyed())
                        return;
                    shared->setText(text);
                    shared->submit();
                });
                focused.reset();
                editText.clear();
                SDL_StopTextInput();
            } else if (code == SDLK_ESCAPE) {
                leaveField();
            }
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
            mouse = toCanvas(event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                mouse = toCanvas(event.button.x, event.button.y);
                onMouseDown(mouse, ads, engine);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) {
                mouse = toCanvas(event.button.x, event.button.y);
                onMouseUp(mouse, ads, sandbox, engine);
            }
            break;
        case SDL_TEXTINPUT:
            if (focusedField())
                editText += event.text.text;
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
        const bool covered = static_cast<bool>(ads.fullScreenAd) || ads.mediationDebuggerOpen;
        const double dt = covered ? 0.0 : clock.step(now);
        if (covered)
            clock.step(now); // keep the clock's last tick current, so no jump follows the ad
        if (!p.paused) {
            if (p.input.empty()) {
                engine.runFrame(dt);
            } else {
                auto queued = std::move(p.input);
                p.input.clear();
                engine.dispatchInput(
                    [&queued] {
                        for (auto& work : queued)
                            work();
                    },
                    dt);
            }
        }
        p.scene->trackClips(engine);
        p.sound->update(engine, p.paused || covered, errors);

        DrawState state;
        state.ads = sandbox.state ? sandbox.state() : AdScreenState{};
        state.captions = p.captions;
        if (!state.ads.fullScreenAd && !state.ads.mediationDebuggerOpen) {
            const HitTarget hover = onBanner(p.mouse, state.ads) ? HitTarget{} : hitTest(engine.sceneRoot(), p.mouse);
            state.hovered = hover.button;
        } else {
            state.closeHovered = insideClose(p.mouse);
        }
        if (engine::TextField* field = p.focusedField()) {
            state.focused = field;
            state.editText = p.editText;
        } else if (!p.focused.expired()) {
            p.focused.reset();
            SDL_StopTextInput();
        }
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
