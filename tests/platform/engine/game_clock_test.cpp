// The game clock on its own, without an engine: due order, the frame rule, and work that dies with its owner.
#include "platform/engine/game_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tapes::engine::GameClock;
using Lines = std::vector<std::string>;

// Work carries a due time, and runDue goes from the earliest upwards, with ties kept in posting
// order.
TEST(GameClock, RunsDueWorkByTimeThenPostingOrderAndWorkPostedInAFrameWaitsForTheNext) {
    GameClock clock;
    Lines ran;
    clock.postAfter(2.0, [&] { ran.push_back("b at 2"); });
    clock.postAfter(1.0, [&] { ran.push_back("a at 1"); });
    clock.postAfter(2.0, [&] { ran.push_back("c at 2"); });
    // post() makes the work due at the current time, 0 here, ahead of the delayed pieces. What it
    // posts in turn is also due at 0, yet has to wait for the second frame.
    clock.post([&] {
        ran.push_back("next frame");
        clock.post([&] { ran.push_back("posted in frame 1"); });
    });
    EXPECT_EQ(clock.nextDue(), 0.0);

    clock.beginFrame(0.0);
    clock.runDue({});
    EXPECT_EQ(ran, (Lines{"next frame"})) << "work posted during a frame never runs in it";
    // The clock moves from 0 to 2, so due times 0, 1, 2 and 2 are reached in one frame.
    clock.beginFrame(2.0);
    clock.runDue({});
    EXPECT_EQ(ran, (Lines{"next frame", "posted in frame 1", "a at 1", "b at 2", "c at 2"})) << "by due time";
    EXPECT_FALSE(clock.nextDue().has_value());
    EXPECT_EQ(clock.frame(), 2u);
    EXPECT_DOUBLE_EQ(clock.now(), 2.0);
}

TEST(GameClock, AFailingPieceIsReportedAndTheRestRuns) {
    GameClock clock;
    int after = 0;
    std::vector<std::string> failures;
    bool second = false;
    clock.post([] { throw std::runtime_error("no"); });
    clock.post([&] { second = true; });
    clock.beginFrame(0.1);
    GameClock::RunHooks hooks;
    hooks.failed = [&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            failures.emplace_back(e.what());
        }
    };
    // The hook runs after the piece that threw as well as after the one that returned, hence 2.
    hooks.after = [&] { ++after; };
    clock.runDue(hooks);
    EXPECT_EQ(failures, (Lines{"no"}));
    EXPECT_TRUE(second);
    EXPECT_EQ(after, 2);
}

TEST(GameClock, SettlesOnADueTimeOnlyWhenWithinTheEpsilon) {
    GameClock clock;
    for (int i = 0; i < 10; ++i)
        clock.beginFrame(0.1); // 0.1 ten times does not sum to 1.0 exactly
    // Ten steps of 0.1 leave the clock just short of 1.0, near enough to be set to exactly 1.0,
    // while 1.5 is half a second off and changes nothing.
    clock.settleOn(1.0);
    EXPECT_EQ(clock.now(), 1.0);
    clock.settleOn(1.5);
    EXPECT_EQ(clock.now(), 1.0) << "a time further off is not a rounding";
    // At time 1.0 a delay of -3 would give -2, but the due time comes out as 1.0.
    clock.postAfter(-3.0, [] {});
    EXPECT_EQ(clock.nextDue(), 1.0) << "a delay below 0 is the next frame";
    EXPECT_EQ(clock.waitingCount(), 1u);
    clock.clear();
    EXPECT_EQ(clock.waitingCount(), 0u);
    // mostWaiting is a high-water mark, which clear() leaves standing.
    EXPECT_EQ(clock.mostWaiting(), 1u);
}

} // namespace
