// The desktop player's frame time: real time between frames, clamped, and none while the game is paused; and how
// long the frame loop sleeps before its next frame.
#pragma once

#include <cstdint>
#include <optional>

namespace tapes::desktop {

class FrameClock {
public:
    /// Longest frame handed to the game: after a stall (a dragged window, a slow disk) the game skips ahead
    /// by this much at most.
    static constexpr double kMaxStep = 0.1;

    /// `ticksPerSecond`: the rate of the counter passed to step() (SDL's performance counter).
    explicit FrameClock(std::uint64_t ticksPerSecond) : m_ticksPerSecond(ticksPerSecond) {}

    /// Seconds of game time for the frame ending at `now`: the time since the previous step, clamped to
    /// kMaxStep; 0 on the first step and while paused. Time spent paused never reaches the game.
    double step(std::uint64_t now);

    void setPaused(bool paused) { m_paused = paused; }
    [[nodiscard]] bool isPaused() const { return m_paused; }

private:
    std::uint64_t m_ticksPerSecond;
    std::uint64_t m_last = 0;
    bool m_started = false;
    bool m_paused = false;
};

/// How long the frame loop sleeps before its next frame, and whether it wakes for a clip's picture.
struct FrameWait {
    double seconds = 0.0;
    /// Woken for the picture itself (not for a tick, nor for the game's due work): the frame is to be shown at
    /// the picture's own time.
    bool forPicture = false;
};

/// The seconds between frames when no clip picture is waiting: about 60 a second.
inline constexpr double kFrameInterval = 1.0 / 60.0;
/// The longest the frame loop sleeps, in seconds. Game time follows the frame clock, which hands the game at most
/// FrameClock::kMaxStep a frame: a loop that slept until the next picture of a clip of one picture a second
/// would let the game have a tenth of each second. Frames whose picture does not change are not drawn.
inline constexpr double kLongestWait = FrameClock::kMaxStep / 2.0;

/// The frame loop's next sleep, `since` seconds after the previous frame: until the next tick, or, while a clip
/// plays, until its next picture (`untilPicture`, seconds from the previous frame) or the game's next due work
/// (`untilDue`, from the previous frame) when that comes first; never longer than kLongestWait.
[[nodiscard]] FrameWait nextFrameWait(double since, std::optional<double> untilPicture, std::optional<double> untilDue);

} // namespace tapes::desktop
