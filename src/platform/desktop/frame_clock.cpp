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

} // namespace tapes::desktop
