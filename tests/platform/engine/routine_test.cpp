// Routines and delayed calls against the game clock: frames, exact due times, order, errors, and dying with
// their component.
#include "platform/engine/component.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/engine/routine.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace engine = tapes::engine;
using tapes::testing::World;
using Lines = std::vector<std::string>;

// A component with no fields or hooks of its own; it serves only as an owner for routines and
// delayed calls.
class Worker : public engine::Component {
public:
    static void describe(engine::TypeBuilder<Worker>&) {}
};

// Four fixed decimals let times be compared as text without tiny rounding differences showing.
std::string at(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", seconds);
    return text;
}

/// Waits each of `waits` in turn, noting "TAG at TIME" after each.
engine::Routine waitAndNote(engine::Engine* eng, Lines* out, std::string tag, std::vector<double> waits) {
    // Each wait counts from the moment the previous one ended, so {3.0, 1.0, 0.5} started at 0
    // notes 3, 4 and 4.5. The tag and the waits are taken by value because the coroutine outlives
    // the call that made it; the engine and the output list are pointers and must outlive the
    // routine.
    for (double wait : waits) {
        co_await engine::WaitForSeconds{wait};
        out->push_back(tag + " at " + at(eng->now()));
    }
}

// Placed as a local in a coroutine, it counts the destruction of that coroutine's frame, even when
// the body never reaches its end.
struct FrameGuard {
    int* freed;
    ~FrameGuard() { ++*freed; }
};

class Routines : public ::testing::Test {
protected:
    Routines() {
        // The type is registered before the world starts, since the scene refers to it by name.
        // Two objects carry it so that tests can tell work apart by owner.
        world.registry.add<Worker>("Worker");
        world.addScene("work", R"([{"name": "W", "components": [{"type": "Worker"}]},
                                    {"name": "V", "components": [{"type": "Worker"}]}])");
        world.start();
    }
    engine::Engine& eng() { return world.engine(); }
    Worker& worker(const char* path = "W") { return world.component<Worker>(path); }

    World world;
    Lines notes;
};

TEST_F(Routines, AWaitOfZeroResumesOnTheNextFrameNeverTheSameOne) {
    std::vector<std::uint64_t> frames;
    // The pointers are parameters, not captures: parameters are copied into the coroutine frame,
    // while captures would stay in the lambda object, which the suspended routine can outlive.
    auto loop = [](engine::Engine* e, std::vector<std::uint64_t>* out) -> engine::Routine {
        for (;;) {
            out->push_back(e->frame());
            co_await engine::WaitForSeconds{0};
        }
    };
    // Started inside a frame (input handling): the first step runs at once, the next in the next frame.
    eng().dispatchInput([&] { worker().startRoutine(loop(&eng(), &frames)); });
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{1}));
    eng().runFrame();
    eng().runFrame();
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{1, 2, 3}));

    // advance() keeps frames a frame step apart, so a wait-0 loop costs one step per resume, not a hang.
    frames.clear();
    eng().advance(1.0);
    // One game second gives 60 resumes, one for each frame; the endless loop still counts as one
    // running routine.
    EXPECT_EQ(frames.size(), 60u);
    EXPECT_EQ(worker().routineCount(), 1u);
}

TEST_F(Routines, ANegativeWaitIsAZeroWait) {
    // startRoutine runs the body up to its first wait, so even a wait of -3 suspends and nothing
    // is noted until the next frame.
    worker().startRoutine(waitAndNote(&eng(), &notes, "negative", {-3.0}));
    EXPECT_TRUE(notes.empty());
    eng().runFrame();
    EXPECT_EQ(notes, (Lines{"negative at " + at(engine::Engine::kFrameStep)}));
}

TEST_F(Routines, WaitsResumeExactlyAtTheirDueGameTime) {
    std::vector<double> resumedAt;
    auto timed = [](engine::Engine* e, std::vector<double>* out) -> engine::Routine {
        co_await engine::WaitForSeconds{2.5};
        out->push_back(e->now());
        co_await engine::WaitForSeconds{0.1};
        out->push_back(e->now());
        co_await engine::WaitForSeconds{7.0};
        out->push_back(e->now());
    };
    eng().runFrame(); // start from an awkward time: one frame step in
    const double t0 = eng().now();
    worker().startRoutine(timed(&eng(), &resumedAt));

    eng().advance(2.4);
    EXPECT_TRUE(resumedAt.empty()) << "not due yet";
    eng().advance(20.0);
    ASSERT_EQ(resumedAt.size(), 3u);
    // Compared exactly, with the sums built in the order the waits are added. Floating-point
    // addition depends on grouping, so t0 + 2.6 might differ from (t0 + 2.5) + 0.1 in the last
    // bit. Each wait thus starts from the previous due time, not from a rounded frame time.
    EXPECT_EQ(resumedAt[0], t0 + 2.5);
    EXPECT_EQ(resumedAt[1], (t0 + 2.5) + 0.1);
    EXPECT_EQ(resumedAt[2], ((t0 + 2.5) + 0.1) + 7.0);
    EXPECT_DOUBLE_EQ(eng().now(), t0 + 22.4) << "advance ends on its target";
}

TEST_F(Routines, SeveralRoutinesInterleaveByDueTime) {
    // Due times are 3, 4 and 4.5 for a, 2 and 5 for b, 4.5 for c and 3.5 for the call. At 4.5, a's
    // last wait was scheduled only at 4, long after c's.
    worker("W").startRoutine(waitAndNote(&eng(), &notes, "a", {3.0, 1.0, 0.5}));
    worker("V").startRoutine(waitAndNote(&eng(), &notes, "b", {2.0, 3.0}));
    worker("W").startRoutine(waitAndNote(&eng(), &notes, "c", {4.5}));
    bool delayedRan = false;
    worker("V").callAfter(3.5, [&] {
        delayedRan = true;
        notes.push_back("call at " + at(eng().now()));
    });
    eng().advance(10.0);
    EXPECT_TRUE(delayedRan);
    EXPECT_EQ(notes, (Lines{"b at 2.0000", "a at 3.0000", "call at 3.5000", "a at 4.0000", "c at 4.5000", "a at 4.5000",
                            "b at 5.0000"}))
        << "same due time: the one scheduled first (c, at 0) runs first";
    EXPECT_EQ(worker("W").routineCount(), 0u);
    EXPECT_EQ(worker("V").routineCount(), 0u);
}

TEST_F(Routines, ManyRoutinesOnOneComponentFinishInDueOrder) {
    // The longest wait starts first, so running them in starting order would give exactly the
    // reverse of the expected notes.
    for (int i = 40; i >= 1; --i)
        worker().startRoutine(waitAndNote(&eng(), &notes, std::to_string(i), {static_cast<double>(i)}));
    EXPECT_EQ(worker().routineCount(), 40u);
    // At 30.5 the waits of 1 to 30 have ended and those of 31 to 40 remain; 20 more seconds pass
    // the last of them.
    eng().advance(30.5);
    EXPECT_EQ(worker().routineCount(), 10u);
    eng().advance(20.0);
    EXPECT_EQ(worker().routineCount(), 0u);
    ASSERT_EQ(notes.size(), 40u);
    for (int i = 1; i <= 40; ++i)
        EXPECT_EQ(notes[static_cast<std::size_t>(i - 1)], std::to_string(i) + " at " + at(i));
}

TEST_F(Routines, ARoutineThatThrowsIsLoggedAndTheFrameGoesOn) {
    auto failing = [](bool atOnce) -> engine::Routine {
        if (atOnce)
            throw std::runtime_error("failed at once");
        co_await engine::WaitForSeconds{1.0};
        throw std::runtime_error("failed after a wait");
    };
    worker("W").startRoutine(failing(true)); // the first step runs inside startRoutine: logged, not thrown
    worker("W").startRoutine(failing(false));
    bool laterRan = false;
    // Due at the same moment as the second failure and scheduled after it, so it runs only if that
    // exception does not stop the frame.
    worker("V").callAfter(1.0, [&] { laterRan = true; });
    eng().advance(2.0);
    EXPECT_TRUE(laterRan) << "work due in the same frame still runs";
    EXPECT_EQ(worker("W").routineCount(), 0u);
    EXPECT_EQ(world.errorLines(), (Lines{"Exception in a routine of Worker on W: failed at once",
                                         "Exception in a routine of Worker on W: failed after a wait"}));
}

TEST_F(Routines, AComponentCountsItsRoutinesAndDelayedCallsUntilEachHasRun) {
    worker().startRoutine(waitAndNote(&eng(), &notes, "r", {2.0}));
    worker().callAfter(1.0, [&] { notes.push_back("call 1"); });
    worker().callAfter(3.0, [&] { throw std::runtime_error("call 3 failed"); });
    // Routines and delayed calls are counted separately, and for each component on its own.
    EXPECT_EQ(worker().routineCount(), 1u);
    EXPECT_EQ(worker().waitingCallCount(), 2u);
    EXPECT_EQ(worker("V").waitingCallCount(), 0u);
    // Second by second: call 1 runs at 1, the routine ends at 2, and the call that throws runs at
    // 3.
    eng().advance(1.0);
    EXPECT_EQ(worker().waitingCallCount(), 1u);
    eng().advance(1.0);
    EXPECT_EQ(worker().routineCount(), 0u);
    eng().advance(1.0);
    EXPECT_EQ(worker().waitingCallCount(), 0u) << "a call that threw has run all the same";
    EXPECT_EQ(world.errorLines(), (Lines{"Exception in a timed call: call 3 failed"}));
    EXPECT_EQ(notes, (Lines{"call 1", "r at 2.0000"}));
}

TEST_F(Routines, TheClockTellsWhatWaitsOnItWhenAndForWhom) {
    // What a tool that tells moments apart reads (tapes explore): every piece still waiting, its due time and the
    // component it is for; a service's own work (posted without one) with none; work of a destroyed component, which
    // will not run, not at all.
    worker().startRoutine(waitAndNote(&eng(), &notes, "r", {2.0}));
    worker().callAfter(1.5, [] {});
    worker("V").callAfter(4.0, [] {});
    // Posted straight to the clock, so it has no owner and is listed as "-".
    eng().clock().postAfter(3.0, [] {});
    // Due times are given relative to now and sorted, so the order in which the clock visits its
    // work does not matter. The times used are multiples of one half, which doubles hold exactly,
    // so equality is fair.
    const auto waiting = [&] {
        std::vector<std::pair<double, std::string>> out;
        eng().clock().forEachWaiting([&](double due, const engine::Component* owner) {
            out.emplace_back(due - eng().now(), owner ? owner->object()->path() : std::string("-"));
        });
        std::sort(out.begin(), out.end());
        return out;
    };
    using Waiting = std::vector<std::pair<double, std::string>>;
    EXPECT_EQ(waiting(), (Waiting{{1.5, "W"}, {2.0, "W"}, {3.0, "-"}, {4.0, "V"}}));
    eng().advance(1.5);
    EXPECT_EQ(waiting(), (Waiting{{0.5, "W"}, {1.5, "-"}, {2.5, "V"}})) << "what has run is gone";
    eng().destroy(world.object("V"));
    // A frame of zero length lets the destruction take effect without moving the clock, so W's
    // call is still 0.5 away.
    eng().runFrame(0.0);
    EXPECT_EQ(waiting(), (Waiting{{0.5, "W"}, {1.5, "-"}})) << "a destroyed component's work is dropped unrun";
}

TEST_F(Routines, ADelayedCallThatThrowsIsLogged) {
    // The logged line for a delayed call names no component, unlike the one for a routine.
    worker().callAfter(1.0, [] { throw std::runtime_error("call failed"); });
    eng().advance(1.0);
    EXPECT_EQ(world.errorLines(), (Lines{"Exception in a timed call: call failed"}));
}

TEST_F(Routines, RoutinesAndDelayedCallsDieWithTheirObject) {
    int freed = 0;
    auto held = [](int* counter, Lines* out) -> engine::Routine {
        FrameGuard guard{counter};
        co_await engine::WaitForSeconds{2.0};
        out->push_back("routine ran");
    };
    // Scheduled first, so it runs first at t=2: the work of W due in that same frame must not run after it.
    worker("V").callAfter(2.0, [&] {
        notes.push_back("destroying W");
        eng().destroy(world.object("W"));
    });
    worker("W").startRoutine(held(&freed, &notes));
    worker("W").callAfter(2.0, [&] { notes.push_back("delayed call ran"); });
    worker("W").callAfter(3.0, [&] { notes.push_back("later call ran"); });
    // This shared pointer keeps the component's memory alive after its object is gone, so its
    // state can still be checked below.
    auto kept = world.object("W").getComponentShared<Worker>();

    // Runs past 2 and 3, the due times of all of W's work, so anything that survived the
    // destruction would have left a note.
    eng().advance(5.0);
    EXPECT_EQ(notes, (Lines{"destroying W"}));
    EXPECT_EQ(eng().find("W"), nullptr);
    EXPECT_TRUE(kept->isDestroyed());
    EXPECT_EQ(kept->routineCount(), 0u);
    // The routine was suspended at its wait, so its guard can only have run because the frame was
    // destroyed, and exactly once.
    EXPECT_EQ(freed, 1) << "the unfinished routine's frame is freed";
}

} // namespace
