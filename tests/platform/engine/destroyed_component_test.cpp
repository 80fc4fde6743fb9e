// A component referenced past its scene (a static instance pointer) stays valid memory, reads as destroyed,
// and none of its routines or delayed calls runs again. Run this file under the asan preset too.
#include "platform/engine/component.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/engine/routine.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

namespace engine = tapes::engine;
using tapes::testing::World;

/// Counts coroutine frames freed: a routine frame holds one, destroyed with the frame.
struct FrameGuard {
    int* freed;
    ~FrameGuard() { ++*freed; }
};

class Keeper : public engine::Component {
public:
    static void describe(engine::TypeBuilder<Keeper>&) {}

    /// Set on creation, never cleared by the engine: the kind of static instance game code keeps.
    static inline std::shared_ptr<Keeper> s_instance;

    int delayedRuns = 0;
    int memberCallRuns = 0;
    int routineSteps = 0;
    int framesFreed = 0;

    void Tick() { ++memberCallRuns; }

    static engine::Routine waitLong(Keeper* self, double seconds) {
        FrameGuard guard{&self->framesFreed};
        co_await engine::WaitForSeconds{seconds};
        ++self->routineSteps;
    }
    /// Holds `token` in its frame: the token's use count shows whether the frame still exists.
    static engine::Routine waitHolding(Keeper* self, double seconds, std::shared_ptr<int> token) {
        co_await engine::WaitForSeconds{seconds};
        ++self->routineSteps;
        ++*token;
    }

protected:
    void onCreate() override { s_instance = std::static_pointer_cast<Keeper>(shared_from_this()); }
    void onStart() override {
        callAfter(5.0, [this] { ++delayedRuns; });
        callAfter(5.0, &Keeper::Tick);
        startRoutine(waitLong(this, 5.0));
    }
};

TEST(DestroyedComponent, StaysUsableThroughAStaticPointerAndNothingOfItRunsAgain) {
    auto world = std::make_unique<World>();
    world->registry.add<Keeper>("Keeper");
    world->addScene("keep", R"([{"name": "K", "components": [{"type": "Keeper"}]}])");
    world->addScene("next", R"([{"name": "N"}])");
    auto& eng = world->start();

    std::shared_ptr<Keeper> keeper = Keeper::s_instance;
    ASSERT_NE(keeper, nullptr);
    EXPECT_EQ(keeper->routineCount(), 1u);

    eng.advance(1.0);
    eng.loadScene(1);
    eng.runFrame();

    EXPECT_EQ(eng.sceneIndex(), 1);
    EXPECT_TRUE(keeper->isDestroyed());
    EXPECT_FALSE(keeper->isActiveAndEnabled());
    EXPECT_EQ(keeper->object(), nullptr) << "its object went with the old scene";
    EXPECT_EQ(keeper->routineCount(), 0u);
    EXPECT_EQ(keeper->framesFreed, 1) << "the waiting routine's frame is freed with the component's destruction";
    EXPECT_EQ(keeper.use_count(), 2) << "held only by the static pointer and this test";

    eng.advance(100.0); // far past every due time
    EXPECT_EQ(keeper->delayedRuns, 0);
    EXPECT_EQ(keeper->memberCallRuns, 0);
    EXPECT_EQ(keeper->routineSteps, 0);
    EXPECT_FALSE(eng.nextDueTime().has_value()) << "the dead timers left the queue without running";

    // New work for a destroyed component is dropped at once.
    bool ran = false;
    keeper->callAfter(0.0, [&] { ran = true; });
    auto token = std::make_shared<int>(0);
    keeper->startRoutine(Keeper::waitHolding(keeper.get(), 0.0, token));
    EXPECT_EQ(keeper->routineCount(), 0u);
    EXPECT_EQ(token.use_count(), 1) << "the routine's frame was freed without running";
    eng.advance(10.0);
    EXPECT_FALSE(ran);
    EXPECT_EQ(keeper->routineSteps, 0);
    EXPECT_EQ(keeper->displayName(), "Keeper");

    // Past its engine and registry too: it says so instead of following a dangling pointer.
    world.reset();
    EXPECT_FALSE(keeper->hasEngine());
    EXPECT_THROW((void)keeper->engine(), std::logic_error);
    EXPECT_EQ(keeper->displayName(), "component") << "the registry went with the world: its type is not read";
    keeper->callAfter(1.0, [&] { ran = true; });
    keeper->startRoutine(Keeper::waitHolding(keeper.get(), 1.0, token));
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(*token, 0);
    EXPECT_FALSE(ran);

    Keeper::s_instance.reset();
    keeper.reset();
}

TEST(DestroyedComponent, ALaterInstanceReplacesTheStaticPointerOfAnEarlierOne) {
    World world;
    world.registry.add<Keeper>("Keeper");
    world.addScene("keep", R"([{"name": "K", "components": [{"type": "Keeper"}]}])");
    auto& eng = world.start();
    std::shared_ptr<Keeper> first = Keeper::s_instance;
    eng.loadScene(0); // the same scene again: a new Keeper
    eng.runFrame();
    ASSERT_NE(Keeper::s_instance, nullptr);
    EXPECT_NE(Keeper::s_instance, first);
    EXPECT_TRUE(first->isDestroyed());
    EXPECT_FALSE(Keeper::s_instance->isDestroyed());

    eng.advance(6.0);
    EXPECT_EQ(first->delayedRuns, 0);
    EXPECT_EQ(Keeper::s_instance->delayedRuns, 1) << "the live one's call runs";
    EXPECT_EQ(Keeper::s_instance->memberCallRuns, 1);
    EXPECT_EQ(Keeper::s_instance->routineSteps, 1);
    Keeper::s_instance.reset();
}

} // namespace
