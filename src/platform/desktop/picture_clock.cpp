#include "platform/desktop/picture_clock.h"

#include <algorithm>
#include <cmath>

namespace tapes::desktop {

double PictureClock::update(double gamePosition, std::optional<double> heard) {
    // A position that went back is another pass of the clip (a loop, a restart): its sound starts afresh.
    if (m_following && gamePosition + 1e-9 < m_lastGame)
        reset();
    const double advanced = std::max(0.0, gamePosition - m_lastGame);
    m_lastGame = gamePosition;
    if (heard) {
        const double distance = *heard - gamePosition;
        if (!m_following || std::abs(distance - m_offset) > kJump)
            m_offset = distance;
        else
            m_offset += (distance - m_offset) * std::min(1.0, advanced / kFollow);
        m_following = true;
    }
    return std::max(0.0, gamePosition + m_offset);
}

void PictureClock::reset() {
    m_offset = 0.0;
    m_lastGame = 0.0;
    m_following = false;
}

} // namespace tapes::desktop
