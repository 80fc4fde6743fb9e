#include "platform/desktop/frame_clock.h"

#include <gtest/gtest.h>

namespace {

using tapes::desktop::FrameClock;

TEST(FrameClock, HandsOnRealFrameTimeClampedAfterAStall) {
    FrameClock clock(1000);
    EXPECT_DOUBLE_EQ(clock.step(5000), 0.0) << "the first frame has no time before it";
    EXPECT_DOUBLE_EQ(clock.step(5016), 0.016);
    EXPECT_DOUBLE_EQ(clock.step(5050), 0.034);
    EXPECT_DOUBLE_EQ(clock.step(9050), FrameClock::kMaxStep) << "four seconds stalled";
    EXPECT_DOUBLE_EQ(clock.step(9050), 0.0);
}

TEST(FrameClock, TimeSpentPausedNeverReachesTheGame) {
    FrameClock clock(1000);
    clock.step(0);
    clock.step(20);
    clock.setPaused(true);
    EXPECT_DOUBLE_EQ(clock.step(120), 0.0);
    EXPECT_DOUBLE_EQ(clock.step(60000), 0.0);
    clock.setPaused(false);
    EXPECT_DOUBLE_EQ(clock.step(60010), 0.01) << "only the time since the last paused frame";
}

} // namespace
