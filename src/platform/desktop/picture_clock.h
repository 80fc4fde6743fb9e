// Where in a clip its picture is shown: the clip's position in game time while none of its sound is heard;
// while its sound plays, the position of the sound heard, so that picture and sound stay together although
// the sound device plays at its own rate. The game keeps its own clock: only the picture chosen follows.
#pragma once

#include <optional>

namespace tapes::desktop {

class PictureClock {
public:
    /// Seconds of clip over which the picture catches up with the sound: its drift from the game clock is
    /// slow, and following it smoothly keeps the pictures evenly spaced (the heard position is re-read each
    /// time the device takes a buffer).
    static constexpr double kFollow = 0.5;
    /// Apart by more than this (the sound restarted or jumped), the picture jumps to the sound at once.
    static constexpr double kJump = 0.1;

    /// The position to show the picture of, for a clip at `gamePosition` whose sound is heard at `heard`
    /// (nothing: not heard now; the picture keeps the last distance it had from the game position).
    double update(double gamePosition, std::optional<double> heard);
    /// The clip started again (or another clip took its place): the sound is followed afresh.
    void reset();

private:
    double m_offset = 0.0; ///< picture position - game position
    double m_lastGame = 0.0;
    bool m_following = false;
};

} // namespace tapes::desktop
