// Objects kept across scene loads: what a scene load leaves alone under the kept root, their paths, input and
// drawing order, and a scene with kept objects loaded a second time.
#include "recorder.h"

#include "platform/engine/controls.h"
#include "platform/engine/engine.h"
#include "platform/engine/event.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene_object.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tapes::testing::Recorder;
using tapes::testing::World;
using Lines = std::vector<std::string>;

// Gives the journal lines from index `from` to the end; `from` must not exceed the journal's size.
// Tests take the size before a step and compare only what that step added.
Lines since(const Lines& journal, std::size_t from) {
    return Lines(journal.begin() + static_cast<long>(from), journal.end());
}

/// Ticks: a routine that writes "tick N" every second, a delayed call after 5 s, and a listener on an event
/// that outlives scenes. All three must go on for a kept component.
class Ticker : public tapes::engine::Component {
public:
    explicit Ticker(Lines* journal, tapes::engine::Event<>* ping) : m_journal(journal), m_ping(ping) {}
    static void describe(tapes::engine::TypeBuilder<Ticker>&) {}

protected:
    void onStart() override {
        // This line comes first, so a second start would show up in the journal even before the
        // routine, the call or the listener had done anything.
        m_journal->push_back("start ticker");
        startRoutine(tick());
        callAfter(5.0, [this] { m_journal->push_back("delayed call"); });
        m_ping->add([this] { m_journal->push_back("ping"); });
    }
    void onDestroy() override { m_journal->push_back("destroy ticker"); }

private:
    tapes::engine::Routine tick() {
        // The loop has no end of its own, and n lives in the routine. A routine that was restarted
        // would write "tick 1" again, so rising numbers show that the same one went on.
        for (int n = 1;; ++n) {
            co_await tapes::engine::WaitForSeconds{1.0};
            m_journal->push_back("tick " + std::to_string(n));
        }
    }
    Lines* m_journal;
    tapes::engine::Event<>* m_ping;
};

class KeptObjects : public ::testing::Test {
protected:
    KeptObjects() {
        Recorder::registerWith(world.registry, journal);
        // The factory below needs constructor arguments for Ticker and captures plain pointers by
        // value, so it depends on the journal and the event but not on the fixture itself.
        Lines* target = &journal;
        tapes::engine::Event<>* event = &ping;
        world.registry.add<Ticker>("Ticker", [target, event] { return std::make_shared<Ticker>(target, event); });
        // Scene 0: the kept Keeper (a ticker and a recorder, a child with a button) between two scene objects.
        world.addScene("launch", R"([
            {"name": "Before", "components": [{"type": "Recorder", "tag": "before"}]},
            {"name": "Keeper", "kept": true, "components": [{"type": "Ticker"}, {"type": "Recorder", "tag": "keeper"}],
             "children": [{"name": "Pad", "rect": [0, 0, 10, 10],
                           "components": [{"type": "Recorder", "tag": "pad"}, {"type": "Button",
                                          "onClick": {"target": "Keeper/Pad", "op": "Note"}}]}]},
            {"name": "After", "components": [{"type": "Recorder", "tag": "after"}]}
        ])");
        world.addScene("menu", R"([{"name": "Menu", "components": [{"type": "Recorder", "tag": "menu"}]}])");
    }

    tapes::engine::Event<> ping; // outlives the engine: declared before the world
    // Declared before the world, so it is destroyed after it, and an onDestroy hook that runs
    // while the world goes down still has a journal to write to.
    Lines journal;
    World world;
};

// Creation walks the scene data from top to bottom, with each component enabled right after it is
// created; the start hooks follow in a second pass. Keeper holds its place between Before and
// After in both, although it ends up under another root.
TEST_F(KeptObjects, AreCreatedInDataOrderUnderTheKeptPrefix) {
    auto& engine = world.start();
    EXPECT_EQ(journal, (Lines{"create before", "enable before", "create keeper", "enable keeper", "create pad",
                              "enable pad", "create after", "enable after", "start before", "start ticker",
                              "start keeper", "start pad", "start after"}));
    EXPECT_EQ(world.trace, (Lines{"scene: 0 launch", "kept: kept/Keeper"}));
    EXPECT_EQ(engine.find("Keeper"), nullptr) << "a kept object is not one of the scene's";
    ASSERT_NE(engine.find("kept/Keeper/Pad"), nullptr);
    EXPECT_EQ(engine.find("kept/Keeper/Pad")->path(), "kept/Keeper/Pad");
    EXPECT_TRUE(engine.find("kept/Keeper/Pad")->isActive());
    EXPECT_TRUE(engine.find("kept/Keeper")->isKept());
    EXPECT_FALSE(engine.find("Before")->isKept());
    EXPECT_EQ(engine.find("kept"), &engine.keptRoot());
    // The scene's root comes before the kept root in this list.
    EXPECT_EQ(engine.roots()[0], &engine.sceneRoot());
    EXPECT_EQ(engine.roots()[1], &engine.keptRoot());
}

TEST_F(KeptObjects, SurviveSceneLoadsWithTheirRoutinesDelayedCallsAndSubscriptions) {
    auto& engine = world.start();
    // Passes the first tick at 1 s and stops halfway to the second, so the scene load below falls
    // in the middle of a wait.
    engine.advance(1.5);
    EXPECT_EQ(journal.back(), "tick 1");

    std::size_t before = journal.size();
    // This only files the request; the load is carried out by the frame that follows.
    engine.loadScene(1);
    engine.runFrame();
    // The scene's own objects go; the kept ones get no hook at all, and are not started again.
    EXPECT_EQ(since(journal, before), (Lines{"disable before", "disable after", "destroy before", "destroy after",
                                             "create menu", "enable menu", "start menu"}));
    EXPECT_EQ(engine.find("Before"), nullptr);
    ASSERT_NE(engine.find("kept/Keeper"), nullptr);

    before = journal.size();
    engine.loadScene(1); // and once more, for good measure
    // From 1.5 s on, four more seconds go past 5, which leaves room for ticks 2 to 5 and the
    // delayed call. The call and tick 5 are both due at 5 s, and the call comes first, having been
    // posted at the start while the wait for tick 5 began at 4 s.
    engine.advance(4.0);
    ping.invoke();
    EXPECT_EQ(since(journal, before), (Lines{"disable menu", "destroy menu", "create menu", "enable menu", "start menu",
                                             "tick 2", "tick 3", "tick 4", "delayed call", "tick 5", "ping"}));
}

TEST_F(KeptObjects, TakeInputAndAreShownAndHiddenLikeAnyOther) {
    auto& engine = world.start();
    engine.loadScene(1);
    engine.runFrame();

    const std::size_t before = journal.size();
    // Scene 0 is gone by now, yet the button still reaches its target. The scene data names that
    // target "Keeper/Pad", without the prefix that find() needs.
    world.click("kept/Keeper/Pad");
    EXPECT_EQ(since(journal, before), (Lines{"note pad"}));

    world.trace.clear();
    // Hiding the parent traces one line, for Keeper alone; that Pad went with it shows in its
    // inactive state and in the recorder's disable hook.
    engine.find("kept/Keeper")->hide();
    EXPECT_EQ(world.trace, (Lines{"hidden: kept/Keeper"}));
    EXPECT_FALSE(engine.find("kept/Keeper/Pad")->isActive());
    EXPECT_EQ(journal.back(), "disable pad");
}

TEST_F(KeptObjects, ASceneLoadedAgainKeepsASecondCopyBesideTheFirst) {
    auto& engine = world.start();
    engine.loadScene(1);
    engine.runFrame();
    // Scene 0 builds its Keeper afresh without looking for the one already kept. The newcomer
    // takes the next free name, Keeper#2, and the first keeps its path.
    engine.loadScene(0);
    engine.runFrame();

    ASSERT_NE(engine.find("kept/Keeper"), nullptr);
    ASSERT_NE(engine.find("kept/Keeper#2/Pad"), nullptr);
    EXPECT_EQ(engine.keptRoot().children().size(), 2u);
    int tickerStarts = 0;
    for (const auto& line : journal)
        tickerStarts += line == "start ticker" ? 1 : 0;
    // One start per copy: a count of 3 would mean that a load had started the first one again.
    EXPECT_EQ(tickerStarts, 2);
}

TEST_F(KeptObjects, AreDestroyedWithTheEngineOrByHand) {
    {
        auto& engine = world.start();
        // Destruction is deferred like a scene load, so a frame has to run before the object is
        // gone. The kept root itself stays and is merely left empty.
        engine.destroy(*engine.find("kept/Keeper"));
        engine.runFrame();
        EXPECT_EQ(engine.find("kept/Keeper"), nullptr);
        EXPECT_TRUE(engine.keptRoot().children().empty());
    }
    EXPECT_NE(std::find(journal.begin(), journal.end(), "destroy ticker"), journal.end());
}

} // namespace
