// `tapes play`: the game in an SDL window with video, sound, mouse and keyboard; the sandbox ad services'
// test ads drawn over it.
#pragma once

#include "platform/desktop/scene_renderer.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tapes::engine {
class Engine;
}

struct SDL_Renderer;
struct SDL_Surface;

namespace tapes::desktop {

struct PlayerOptions {
    bool fullscreen = false;
    std::string fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
};

/// Thrown when there is no display to open a window on.
class NoDisplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DesktopPlayer {
public:
    /// Opens the window (and the sound device, if there is one). Throws NoDisplayError when SDL cannot start
    /// its video.
    explicit DesktopPlayer(PlayerOptions options);
    ~DesktopPlayer();
    DesktopPlayer(const DesktopPlayer&) = delete;
    DesktopPlayer& operator=(const DesktopPlayer&) = delete;

    /// Plays until the window is closed. The engine must have been started. Returns the exit status (0).
    /// The engine's log goes to `out` (errors to `err`).
    int run(engine::Engine& engine, const SandboxScreen& sandbox, std::ostream& out, std::ostream& err);

    // Scripted play: attach once, then play stretches of game time and take screenshots in between.

    /// Ties the player to a started engine; the player's own problems go to `err`.
    void attach(engine::Engine& engine, const SandboxScreen& sandbox, std::ostream& err);
    /// Lets go of the engine, before it goes (a watched play replaces it): what the player held of its scene (clip
    /// decoders, the sound, the focus and the pressed button) is dropped, and the window keeps its last picture
    /// until an engine is attached again, which then plays as a fresh one (clips it ended before the window saw
    /// them hold their last picture).
    void detach();
    /// A note drawn over everything at the top of the window until it is set again (empty: none); `fault`: drawn
    /// as an error.
    void setNotice(std::vector<std::string> lines, bool fault);
    /// Plays in real time until `seconds` of game time have passed (0: one frame; while an ad covers the game,
    /// whose clock stands still, real time counts instead). False once the window has been closed.
    bool play(double seconds);
    /// Writes the window's picture to a PNG file. Throws std::runtime_error naming the file.
    void screenshot(const std::string& path);
    /// Sends a key to the window as if it were pressed and released there, by SDL's name of it ("F11",
    /// "Return", "C"); the next frame handles it. False when SDL knows no key of that name.
    bool pressKey(const std::string& name);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// A software renderer drawing into a memory surface of `width` x `height`: no window, no display (offscreen
/// frames, tests of the scene renderer). Throws std::runtime_error if SDL cannot make it.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;
    [[nodiscard]] SDL_Renderer* renderer() const { return m_renderer; }
    /// The memory the renderer draws into.
    [[nodiscard]] SDL_Surface* surface() const { return m_surface; }
    /// What was drawn: 0xAARRGGBB, row by row.
    [[nodiscard]] std::vector<std::uint32_t> pixels() const;

private:
    SDL_Surface* m_surface = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    int m_width;
    int m_height;
};

/// Renders the engine's scene into a `width` x `height` image without a window (software renderer on a memory
/// surface), `frames` times over, as the window draws frame after frame. Pixels are 0xAARRGGBB, row by row. The
/// problems the drawing met (what the window prints: a font that does not open, a text cut) are added to
/// `problems` when given. Throws std::runtime_error if SDL cannot make the surface.
std::vector<std::uint32_t> renderOffscreen(engine::Engine& engine, int width, int height, const DrawState& state,
                                           const std::string& fontPath = PlayerOptions{}.fontPath, int frames = 1,
                                           std::vector<std::string>* problems = nullptr);

} // namespace tapes::desktop
