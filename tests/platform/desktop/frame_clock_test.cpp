#include "platform/desktop/frame_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>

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

namespace {

using tapes::desktop::FrameWait;
using tapes::desktop::kFrameInterval;
using tapes::desktop::kLongestWait;
using tapes::desktop::nextFrameWait;

TEST(FrameWait, WakesAtAClipsNextPictureOrTheGamesDueWorkOrTheNextTick) {
    const FrameWait tick = nextFrameWait(0.004, std::nullopt, 0.001);
    EXPECT_DOUBLE_EQ(tick.seconds, kFrameInterval - 0.004) << "no picture waiting: the next tick";
    EXPECT_FALSE(tick.forPicture);
    const FrameWait picture = nextFrameWait(0.004, 0.040, std::nullopt);
    EXPECT_DOUBLE_EQ(picture.seconds, 0.036) << "a clip of 25 pictures a second: at its next picture";
    EXPECT_TRUE(picture.forPicture);
    const FrameWait due = nextFrameWait(0.004, 0.040, 0.010);
    EXPECT_DOUBLE_EQ(due.seconds, 0.006) << "the game's due work comes first";
    EXPECT_FALSE(due.forPicture);
}

// A clip of one picture a second (or with a long gap between two pictures): the loop sleeping until the picture
// handed the game a tenth of each second (a 3 s wait took 15.7 s). Played by the rule, frame after frame, game
// time keeps with the frame clock.
TEST(FrameWait, GameTimeKeepsWithTheClockWhilePicturesAreFarApart) {
    for (const double gap : {1.0, 0.3, 2.5}) {
        SCOPED_TRACE(gap);
        FrameClock clock(1'000'000);
        std::uint64_t now = 5'000'000;
        clock.step(now);
        double nextPicture = gap; // seconds from the start
        double game = 0.0;
        double lastFrame = 0.0;
        int frames = 0;
        while (lastFrame < 3.0) {
            const FrameWait wait = nextFrameWait(0.0005, nextPicture - lastFrame, std::nullopt);
            EXPECT_LE(wait.seconds, kLongestWait);
            const double slept = 0.0005 + std::max(0.0, wait.seconds); // the frame's own work, then the sleep
            now += static_cast<std::uint64_t>(slept * 1'000'000);
            lastFrame += slept;
            game += clock.step(now);
            if (lastFrame + 1e-9 >= nextPicture)
                nextPicture += gap;
            ++frames;
        }
        EXPECT_NEAR(game, lastFrame, 1e-3) << "game time is the time that passed";
        EXPECT_LE(frames, 3.0 / kLongestWait * 1.2 + 3.0 / gap + 2) << "and a slow clip costs few frames";
    }
}

} // namespace
