#include "platform/desktop/frame_clock.h"

#include <algorithm>

namespace tapes::desktop {

double FrameClock::step(std::uint64_t now) {
    const std::uint64_t previous = m_last;
    const bool first = !m_started;
    m_last = now;
    m_started = true;
    if (first || m_paused || now <= previous || m_ticksPerSecond == 0)
        return 0.0;
    return std::min(kMaxStep, static_cast<double>(now - previous) / static_cast<double>(m_ticksPerSecond));
}

FrameWait nextFrameWait(double since, std::optional<double> untilPicture, std::optional<double> untilDue) {
    FrameWait wait{kFrameInterval - since, false};
    // While a clip plays, the loop wakes at its next picture's own time (a tick would show it up to a tick early
    // or late), and for the game's next due work if that comes first.
    if (untilPicture) {
        wait.seconds = *untilPicture - since;
        if (untilDue && *untilDue - since < wait.seconds)
            wait.seconds = *untilDue - since;
        else
            wait.forPicture = true;
    }
    if (wait.seconds > kLongestWait - since) {
        wait.seconds = kLongestWait - since;
        wait.forPicture = false;
    }
    return wait;
}

} // namespace tapes::desktop
