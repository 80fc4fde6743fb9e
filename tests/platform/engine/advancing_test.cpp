// Components that advance with the clock, through the engine's general hook (no clip involved): when they
// advance, how the headless jump finds their due time, when the engine lets go of them, and a failing step.
#include "platform/engine/component.h"
#include "platform/engine/engine.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/registry.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace engine = tapes::engine;
using tapes::testing::World;

/// Runs for `seconds` of game time from its start, noting each step; throws on the step that passes `failAt`.
class Countdown : public engine::Component {
public:
    static void describe(engine::TypeBuilder<Countdown>& b) {
        b.field("seconds", &Countdown::seconds);
        b.field("failAt", &Countdown::failAt);
    }
    double seconds = 0.0;
    double failAt = -1.0;
    double left = 0.0;
    std::vector<std::uint64_t> stepFrames;

    void begin() {
        left = seconds;
        startAdvancing();
    }

protected:
    void onStart() override { begin(); }
    [[nodiscard]] std::optional<double> secondsUntilDue() const override {
        return left > 0.0 ? std::optional<double>(left) : std::nullopt;
    }
    void advance(double dt) override {
        stepFrames.push_back(engine().frame());
        const double before = seconds - left;
        left = std::max(0.0, left - dt);
        if (failAt >= 0.0 && before <= failAt && seconds - left > failAt)
            throw std::runtime_error("the countdown broke");
    }
};

class Advancing : public ::testing::Test {
protected:
    Advancing() { TAPES_REGISTER(world.registry, Countdown); }
    Countdown& start(const std::string& fields) {
        world.addScene("s", R"([{"name": "T", "components": [{"type": "Countdown")" + fields + "}]}]");
        world.start();
        return world.component<Countdown>("T");
    }
    World world;
};

TEST_F(Advancing, StepsFromTheFrameAfterItStartsAndTheJumpLandsOnItsDueTime) {
    Countdown& countdown = start(R"(, "seconds": 2.5)");
    auto& eng = world.engine();
    EXPECT_TRUE(countdown.stepFrames.empty()) << "it started before the first frame and waits for it";
    ASSERT_TRUE(eng.nextDueTime().has_value());
    EXPECT_DOUBLE_EQ(*eng.nextDueTime(), 2.5);
    EXPECT_EQ(eng.advancingComponents().size(), 1u);

    eng.advance(10.0);
    EXPECT_DOUBLE_EQ(eng.now(), 10.0);
    EXPECT_EQ(countdown.stepFrames.front(), 1u);
    EXPECT_DOUBLE_EQ(countdown.left, 0.0);
    // One frame at its due time and one for the rest: idle time costs nothing.
    EXPECT_EQ(countdown.stepFrames.size(), 1u);
    EXPECT_TRUE(eng.advancingComponents().empty()) << "let go once it has nothing left";
    EXPECT_FALSE(eng.nextDueTime().has_value());
}

TEST_F(Advancing, HiddenItStandsStillAndStartingAgainCountsFromTheNextFrame) {
    Countdown& countdown = start(R"(, "seconds": 1)");
    auto& eng = world.engine();
    eng.runFrame(0.25);
    world.object("T").hide();
    eng.advance(5.0);
    EXPECT_DOUBLE_EQ(countdown.left, 0.75) << "no step while its object is hidden";
    EXPECT_FALSE(eng.nextDueTime().has_value()) << "a hidden component is nothing to wait for";

    world.object("T").show();
    countdown.begin(); // again while still in the engine's list: one entry, steps from the next frame
    const std::uint64_t startedIn = eng.frame();
    EXPECT_EQ(eng.advancingComponents().size(), 1u);
    eng.runFrame(0.5);
    eng.runFrame(0.5);
    EXPECT_EQ(countdown.stepFrames.back(), startedIn + 2);
    EXPECT_DOUBLE_EQ(countdown.left, 0.0);
}

TEST_F(Advancing, AFailingStepIsLoggedAndTheFrameGoesOn) {
    Countdown& countdown = start(R"(, "seconds": 1, "failAt": 0.5)");
    world.engine().advance(2.0);
    EXPECT_EQ(world.errorLines(),
              std::vector<std::string>{"Exception in advancing Countdown on T: the countdown broke"});
    EXPECT_DOUBLE_EQ(countdown.left, 0.0) << "later steps still run";
}

} // namespace
