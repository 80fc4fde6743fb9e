// The desktop player's frame time: real time between frames, clamped, and none while the game is paused.
#pragma once

#include <cstdint>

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

} // namespace tapes::desktop
