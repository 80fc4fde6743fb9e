// Lifecycle of scene objects and components: hook order, start-up hooks, deferred scene loads and
// destruction, instantiation of templates.
#include "recorder.h"

#include "platform/engine/controls.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tapes::testing::Recorder;
using tapes::testing::World;
using Lines = std::vector<std::string>;

/// Throws from the one hook named by its `in` field ("create", "enable", "start", "disable", "destroy").
class Thrower : public tapes::engine::Component {
public:
    // Binds the field to the scene data, so the JSON of a test chooses which hook throws.
    static void describe(tapes::engine::TypeBuilder<Thrower>& b) { b.field("in", &Thrower::in); }
    std::string in;

protected:
    void onCreate() override { fail("create"); }
    void onEnable() override { fail("enable"); }
    void onStart() override { fail("start"); }
    void onDisable() override { fail("disable"); }
    void onDestroy() override { fail("destroy"); }

private:
    // The five hooks pass their own name here and do nothing unless it equals `in`, so one class
    // covers the five cases and a single object fails in just one place.
    void fail(const std::string& hook) const {
        if (in == hook)
            throw std::runtime_error(hook + " failed");
    }
};

/// Returns the journal lines from `from` on, so that each step of a test checks only what it caused.
Lines since(const Lines& journal, std::size_t from) {
    return Lines(journal.begin() + static_cast<long>(from), journal.end());
}

// Registers the Recorder before any scene is added. The journal is declared ahead of the world and
// so outlives it, which keeps it valid for hooks that run while the world is taken down.
class Lifecycle : public ::testing::Test {
protected:
    Lifecycle() { Recorder::registerWith(world.registry, journal); }

    Lines journal;
    World world;
};

// Scene 0: A (two recorders) with child B, and a hidden C. Scene 1: one recorder on D.
void addTwoScenes(World& world) {
    // A scene's index is its place in the order of these calls, so "first" is scene 0 and "second"
    // is scene 1.
    world.addScene("first", R"([
        {"name": "A", "components": [{"type": "Recorder", "tag": "a1"}, {"type": "Recorder", "tag": "a2"}],
         "children": [{"name": "B", "components": [{"type": "Recorder", "tag": "b"}]}]},
        {"name": "C", "shown": false, "components": [{"type": "Recorder", "tag": "c"}]}
    ])");
    world.addScene("second", R"([{"name": "D", "components": [{"type": "Recorder", "tag": "d"}]}])");
}

TEST_F(Lifecycle, SceneLoadCreatesAndEnablesInDataOrderThenStartsBeforeTheFirstFrame) {
    addTwoScenes(world);
    int startupRuns = 0;
    // Has to be registered before world.start(), which runs the start-up hooks and then builds
    // scene 0.
    world.registry.addStartupHook("test hook", [&] {
        ++startupRuns;
        journal.push_back("startup");
    });
    std::vector<std::uint64_t> startFrames;
    auto& engine = world.start();

    // Parents come before children and components keep their order on the object. The hidden C has
    // a create line and nothing more, because enabling depends on being shown.
    EXPECT_EQ(journal, (Lines{"startup", "create a1", "enable a1", "create a2", "enable a2", "create b", "enable b",
                              "create c", "start a1", "start a2", "start b"}));
    EXPECT_EQ(engine.frame(), 0u) << "start hooks run before the first frame";
    EXPECT_EQ(world.trace, (Lines{"scene: 0 first"}));

    // The hidden object's component is created, and enabled and started only once shown.
    std::size_t mark = journal.size();
    // show() runs the enable hook within the call, whereas the start hook waits for the next
    // frame.
    world.object("C").show();
    EXPECT_EQ(since(journal, mark), (Lines{"enable c"}));
    engine.runFrame();
    EXPECT_EQ(since(journal, mark), (Lines{"enable c", "start c"}));

    // Hiding an ancestor disables everything below it; showing it again enables, but never starts again.
    mark = journal.size();
    world.object("A").hide();
    EXPECT_EQ(since(journal, mark), (Lines{"disable a1", "disable a2", "disable b"}));
    // The two flags differ here: isShown() is B's own setting, which hiding A leaves alone, and
    // isActive() also takes the ancestors into account.
    EXPECT_FALSE(world.object("A/B").isActive());
    EXPECT_TRUE(world.object("A/B").isShown());
    world.object("A").show();
    engine.runFrame();
    EXPECT_EQ(since(journal, mark),
              (Lines{"disable a1", "disable a2", "disable b", "enable a1", "enable a2", "enable b"}));

    // A scene change disables everything, then destroys everything, then builds the next scene.
    mark = journal.size();
    engine.loadScene(1);
    engine.runFrame();
    // The disable lines form a complete pass of their own, so no component is destroyed while
    // another one is still enabled. C is among them because it was shown earlier in this test.
    EXPECT_EQ(since(journal, mark), (Lines{"disable a1", "disable a2", "disable b", "disable c", "destroy a1",
                                           "destroy a2", "destroy b", "destroy c", "create d", "enable d", "start d"}));
    EXPECT_EQ(startupRuns, 1) << "start-up hooks run once, before scene 0 only";
    EXPECT_EQ(world.trace.back(), "scene: 1 second");
}

TEST_F(Lifecycle, DisablingAComponentRunsItsDisableHookOnly) {
    world.addScene("one", R"([{"name": "A", "components": [{"type": "Recorder", "tag": "a"},
                                                          {"type": "Recorder", "tag": "other"}]}])");
    world.start();
    // The object has two recorders and this returns the first, as the journal shows. The second
    // one checks that switching a component off leaves its neighbours alone.
    auto& a = world.component<Recorder>("A");
    const std::size_t mark = journal.size();
    a.setEnabled(false);
    EXPECT_FALSE(a.isActiveAndEnabled());
    a.setEnabled(true);
    EXPECT_TRUE(a.isActiveAndEnabled());
    // Both hooks ran inside setEnabled, as no frame has passed since the mark.
    EXPECT_EQ(since(journal, mark), (Lines{"disable a", "enable a"}));
}

TEST_F(Lifecycle, AComponentDisabledInDataIsCreatedButNotEnabled) {
    world.addScene("one", R"([{"name": "A", "components": [{"type": "Recorder", "tag": "a", "enabled": false}]}])");
    world.start();
    EXPECT_EQ(journal, (Lines{"create a"}));
    // The switch enables at once, and the start hook, which the component has not had yet, follows
    // in the next frame.
    world.component<Recorder>("A").setEnabled(true);
    world.engine().runFrame();
    EXPECT_EQ(journal, (Lines{"create a", "enable a", "start a"}));
}

TEST_F(Lifecycle, ComponentsShownDuringAFrameStartAtTheEndOfThatFrame) {
    world.addScene("one", R"([{"name": "A", "shown": false, "components": [{"type": "Recorder", "tag": "a"}]}])");
    auto& engine = world.start();
    // Starts at 0, the frame number before the first frame. A start hook that ran too early or not
    // at all would therefore leave 0 instead of the expected 1.
    std::uint64_t startedIn = 0;
    // Can be set at this point because the component of a hidden object already exists; it just
    // has not been started.
    world.component<Recorder>("A").whenStarted = [&](Recorder& self) { startedIn = self.engine().frame(); };
    // The handler runs inside a frame of its own, so no runFrame() is needed: the start hooks come
    // after the input handling of that same frame.
    engine.dispatchInput([&] { world.object("A").show(); });
    EXPECT_EQ(startedIn, 1u);
    EXPECT_EQ(journal, (Lines{"create a", "enable a", "start a"}));
}

TEST_F(Lifecycle, SceneLoadIsCarriedOutAtTheEndOfTheFrameAndTheLastRequestWins) {
    world.addScene("zero", R"([{"name": "Z", "components": [{"type": "Button"}]}])");
    world.addScene("one", R"([{"name": "O"}])");
    world.addScene("two", R"([{"name": "T"}])");
    auto& engine = world.start();

    bool oldSceneStillThere = false;
    // A value that no scene has, so a handler that never ran cannot pass for one that saw scene 0.
    int indexDuringHandler = -1;
    world.component<tapes::engine::Button>("Z").onClick().add([&] {
        // Both calls only note what is wanted, and the second replaces the first. The button and
        // its object must stay intact while their own listener is running, which is why the checks
        // that follow are made inside the handler.
        engine.loadScene(1);
        engine.loadScene(2);
        oldSceneStillThere = engine.find("Z") != nullptr && !engine.find("Z")->isDestroyed();
        indexDuringHandler = engine.sceneIndex();
    });
    world.click("Z");
    EXPECT_TRUE(oldSceneStillThere);
    EXPECT_EQ(indexDuringHandler, 0);
    EXPECT_EQ(engine.sceneIndex(), 2);
    EXPECT_EQ(engine.sceneName(), "two");
    EXPECT_NE(engine.find("T"), nullptr);
    EXPECT_EQ(engine.find("Z"), nullptr);
    EXPECT_EQ(world.trace, (Lines{"scene: 0 zero", "scene: 2 two"})) << "scene 1 is never built";
}

TEST_F(Lifecycle, SceneLoadedIsRaisedOncePerLoadAfterCreationAndBeforeStart) {
    addTwoScenes(world);
    // Scene 2 names a type that is not registered, so it cannot be built. checkData is turned off
    // for this world, which holds bad data on purpose.
    world.addScene("broken", R"([{"name": "X", "components": [{"type": "NoSuchType"}]}])");
    world.checkData = false;
    std::vector<int> loads;
    world.start();
    auto& engine = world.engine();
    // Subscribed after scene 0 loaded: a frontend joining late sees the loads that follow.
    engine.sceneLoaded().add([&](int index) {
        loads.push_back(index);
        journal.push_back("loaded " + std::to_string(index));
    });
    engine.loadScene(1);
    engine.runFrame();
    EXPECT_EQ(loads, (std::vector<int>{1}));
    // The last four lines show where the event falls: the objects of the new scene exist and are
    // enabled, but a listener can still act before their start hooks.
    EXPECT_EQ(since(journal, journal.size() - 4), (Lines{"create d", "enable d", "loaded 1", "start d"}));

    engine.loadScene(2); // cannot be built: the current scene stays, and nothing is raised
    engine.runFrame();
    EXPECT_EQ(loads, (std::vector<int>{1}));
    // The failed load costs one error line and no exception, and scene 1 is still there for the
    // next request.
    EXPECT_EQ(world.errorLines().size(), 1u);
    engine.loadScene(1); // the same scene again is a load of its own
    engine.runFrame();
    EXPECT_EQ(loads, (std::vector<int>{1, 1}));
}

TEST_F(Lifecycle, AHeldSceneLoadLeavesTheSceneAsItIsUntilTheHoldIsLetGo) {
    addTwoScenes(world);
    auto& engine = world.start();
    std::vector<int> asked;
    // The callback is given the index of the requested scene and returns true to hold the load
    // back.
    engine.setSceneLoadHold([&](int index) {
        asked.push_back(index);
        return true;
    });
    const std::size_t before = journal.size();
    engine.loadScene(1);
    engine.runFrame();
    EXPECT_EQ(asked, (std::vector<int>{1}));
    EXPECT_EQ(engine.sceneIndex(), 0);
    EXPECT_EQ(since(journal, before), Lines{}) << "nothing of the scene is disabled, destroyed or built";
    EXPECT_EQ(world.trace, (Lines{"scene: 0 first"})) << "and no load is raised";
    // A waiting request would count as work due, so an empty result shows that the held one was
    // dropped. Letting go of the hold does not bring it back, and the test has to ask again below.
    EXPECT_FALSE(engine.nextDueTime().has_value()) << "the request is gone, not waiting";

    // An empty function removes the hold. The list of asked indexes then stays at one entry, since
    // nobody is consulted for the second load.
    engine.setSceneLoadHold({});
    engine.loadScene(1);
    engine.runFrame();
    EXPECT_EQ(asked, (std::vector<int>{1}));
    EXPECT_EQ(engine.sceneIndex(), 1);
    EXPECT_EQ(world.trace, (Lines{"scene: 0 first", "scene: 1 second"}));
}

TEST_F(Lifecycle, LoadingASceneOutsideTheBuildListIsLoggedAndIgnored) {
    world.addScene("zero", R"([{"name": "Z"}])");
    world.addScene("one", R"([{"name": "O"}])");
    auto& engine = world.start();
    engine.loadScene(1);
    // With two scenes the valid indexes are 0 and 1. A bad index is reported and dropped without
    // touching the pending request, so scene 1 is loaded even though two calls came after it.
    engine.loadScene(7); // ignored: the earlier good request stays
    engine.loadScene(-1);
    engine.runFrame();
    EXPECT_EQ(world.errorLines(), (Lines{"Cannot load scene 7: the build list has 2 scenes",
                                         "Cannot load scene -1: the build list has 2 scenes"}));
    EXPECT_EQ(engine.sceneIndex(), 1);
}

TEST_F(Lifecycle, DestroyFromAClickHandlerTakesEffectWhenTheClickHasBeenHandled) {
    world.addScene("one", R"([
        {"name": "Dialog", "components": [{"type": "Recorder", "tag": "dialog"}],
         "children": [{"name": "Close", "components": [{"type": "Button"}, {"type": "Recorder", "tag": "close"}]}]},
        {"name": "Other", "components": [{"type": "Recorder", "tag": "other"}]}
    ])");
    auto& engine = world.start();
    auto& dialog = world.object("Dialog");
    // Holds shared ownership, so the component can still be queried after the engine has let go of
    // it. The plain reference to the dialog is used only inside the handler, before the
    // destruction is carried out.
    auto closeButton = world.object("Dialog/Close").getComponentShared<tapes::engine::Button>();

    Lines seen;
    closeButton->onClick().add([&] {
        // Destroys the parent of the very button that is calling. The call just puts the object in
        // line: until the click has been handled it can be found and does not read as destroyed.
        engine.destroy(dialog);
        seen.push_back(std::string("after destroy: ") + (engine.find("Dialog/Close") ? "reachable" : "gone") +
                       (dialog.isDestroyed() ? ", destroyed" : ", alive"));
    });
    // Proves that the button's list of listeners survives the first one, even though that one
    // asked for the button's destruction.
    closeButton->onClick().add([&] { seen.push_back("second listener runs"); });

    const std::size_t mark = journal.size();
    world.click("Dialog/Close");
    EXPECT_EQ(seen, (Lines{"after destroy: reachable, alive", "second listener runs"}));
    // No runFrame() comes first, as the click runs a frame by itself and the destruction belongs
    // to its end.
    EXPECT_EQ(engine.find("Dialog"), nullptr);
    EXPECT_EQ(engine.find("Dialog/Close"), nullptr);
    EXPECT_NE(engine.find("Other"), nullptr);
    EXPECT_TRUE(closeButton->isDestroyed()) << "a kept pointer reads as destroyed";
    // Destroying the dialog takes its child along, parent first, and here too the disable hooks
    // are through before the first destroy hook. The recorder on Other gets no line.
    EXPECT_EQ(since(journal, mark), (Lines{"disable dialog", "disable close", "destroy dialog", "destroy close"}));
}

TEST_F(Lifecycle, TheSceneRootCannotBeDestroyed) {
    world.addScene("one", R"([{"name": "A"}])");
    auto& engine = world.start();
    // The refusal is an error line instead of an exception, and the scene stays as it was.
    engine.destroy(engine.sceneRoot());
    engine.runFrame();
    EXPECT_NE(engine.find("A"), nullptr);
    EXPECT_EQ(world.errorLines(), (Lines{"A scene's root cannot be destroyed; load another scene instead"}));
}

TEST_F(Lifecycle, AnExceptionEscapingAHookIsLoggedAndEverythingElseGoesOn) {
    world.registry.add<Thrower>("Thrower");
    std::string objects = "[";
    // Builds one object per hook, named after the hook that will throw on it. The array text
    // starts as "[", so a size above 1 means an object is already there and a comma is due. The
    // Thrower stands before the Recorder, so its exception comes first and would cut off the
    // Recorder's hook if it were not contained.
    for (const char* hook : {"create", "enable", "start", "disable", "destroy"})
        objects += std::string(objects.size() > 1 ? "," : "") + R"({"name": ")" + hook +
                   R"(", "components": [{"type": "Thrower", "in": ")" + hook + R"("}, {"type": "Recorder"}]})";
    world.addScene("throwing", objects + "]");
    world.addScene("calm", R"([{"name": "Calm", "components": [{"type": "Recorder"}]}])");
    // Loading this scene sets off the create, enable and start failures; leaving it for the calm
    // one sets off disable and destroy. That gives the order of the five error lines.
    auto& engine = world.start();
    engine.loadScene(1);
    engine.runFrame();

    EXPECT_EQ(world.errorLines(), (Lines{"Exception in onCreate of Thrower on create: create failed",
                                         "Exception in onEnable of Thrower on enable: enable failed",
                                         "Exception in onStart of Thrower on start: start failed",
                                         "Exception in onDisable of Thrower on disable: disable failed",
                                         "Exception in onDestroy of Thrower on destroy: destroy failed"}));
    for (const char* hook : {"create", "enable", "start", "disable", "destroy"}) {
        SCOPED_TRACE(hook);
        // These recorders have no tag, and their lines carry the object's name. The pair "start "
        // and "disable" thus stands for the start hook on the object whose Thrower fails in
        // onDisable. With five hooks on five objects, 25 lines are each expected once.
        for (const char* seen : {"create ", "enable ", "start ", "disable ", "destroy "})
            EXPECT_EQ(std::count(journal.begin(), journal.end(), seen + std::string(hook)), 1)
                << "the recorder beside the thrower got every hook";
    }
    EXPECT_EQ(engine.sceneIndex(), 1);
    EXPECT_EQ(journal.back(), "start Calm");
}

TEST_F(Lifecycle, AnExceptionEscapingAClickListenerIsLoggedAndTheNextFrameRuns) {
    world.addScene("one", R"([{"name": "B", "components": [{"type": "Button"}, {"type": "Recorder", "tag": "b"}]}])");
    auto& engine = world.start();
    world.component<tapes::engine::Button>("B").onClick().add([] { throw std::runtime_error("listener failed"); });
    bool later = false;
    // A delay of 0 is due in the next frame, which is the frame of the click below, so it shows
    // whether the timers still ran after the listener had thrown.
    world.component<Recorder>("B").callAfter(0.0, [&] { later = true; });
    world.click("B");
    EXPECT_EQ(world.errorLines(), (Lines{"Exception in input handling: listener failed"}));
    EXPECT_TRUE(later) << "the frame of the click went on with its timers";
    // The listener is still subscribed after its failure, so a second click logs a second error.
    // Each click took one frame, hence frame 2.
    world.click("B");
    EXPECT_EQ(world.errorLines().size(), 2u);
    EXPECT_EQ(engine.frame(), 2u);
}

// Reuses the journal and the world of Lifecycle and adds a template and two parents, one shown and
// one hidden.
class Instantiate : public Lifecycle {
protected:
    void SetUp() override {
        // References in a template are paths from its root: "Body" leads from Popup to its child,
        // and "." on Body leads back to Popup.
        world.addFile("templates/popup.json", R"({"root":
            {"name": "Popup", "components": [{"type": "Recorder", "tag": "popup", "buddy": "Body"}],
             "children": [{"name": "Body", "components": [{"type": "Recorder", "tag": "body", "buddy": "."}]}]}})");
        world.addScene("one", R"([{"name": "Holder"}, {"name": "Hidden", "shown": false}])");
        world.start();
        // Loaded once and shared as const, so the copies of a test come from the same unchanged
        // template.
        popup = world.data().loadTemplate("templates/popup.json");
    }
    std::shared_ptr<const tapes::engine::Template> popup;
};

TEST_F(Instantiate, ReturnsTheRootsComponentAndRunsCreationHooksDuringTheCall) {
    auto& engine = world.engine();
    const std::size_t mark = journal.size();
    auto root = engine.instantiate<Recorder>(*popup, world.object("Holder"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->tag, "popup");
    // No frame has run yet, so create and enable happen inside the call, parent before child. A
    // caller may use the returned component at once, but its start hook is still to come.
    EXPECT_EQ(since(journal, mark), (Lines{"create popup", "enable popup", "create body", "enable body"}));
    EXPECT_EQ(root->object(), engine.find("Holder/Popup"));
    EXPECT_EQ(root->buddy.get(), engine.find("Holder/Popup/Body")) << "references resolve inside the copy";
    // The child's reference leads to the new Popup, so links inside a copy work in both
    // directions.
    EXPECT_EQ(world.component<Recorder>("Holder/Popup/Body").buddy.get(), engine.find("Holder/Popup"));

    engine.runFrame();
    EXPECT_EQ(since(journal, mark),
              (Lines{"create popup", "enable popup", "create body", "enable body", "start popup", "start body"}));
}

TEST_F(Instantiate, EachCopyIsSeparate) {
    auto& engine = world.engine();
    auto first = engine.instantiate<Recorder>(*popup, world.object("Holder"));
    auto second = engine.instantiate<Recorder>(*popup, world.object("Hidden"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The second copy points to its own Body and not to that of the first, so references are
    // resolved anew for each copy.
    EXPECT_EQ(second->buddy.get(), engine.find("Hidden/Popup/Body"));
    EXPECT_TRUE(first->isActiveAndEnabled());
    EXPECT_FALSE(second->isActiveAndEnabled()) << "a copy under a hidden parent is created, not enabled";
    engine.runFrame();
    // Both copies are created, but the one under Hidden is never enabled and so never starts.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "start popup"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "create popup"), 2);
}

TEST_F(Instantiate, CopiesUnderOneParentAreNumberedOnwardsAndANumberIsNotHandedOutTwice) {
    auto& engine = world.engine();
    auto& holder = world.object("Holder");
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i)
        paths.push_back(engine.instantiate(*popup, holder)->path());
    // The first copy keeps the plain name and numbering begins with #2, so the number equals the
    // count of copies made under that parent.
    EXPECT_EQ(paths, (std::vector<std::string>{"Holder/Popup", "Holder/Popup#2", "Holder/Popup#3"}));

    // Leaves a gap in the middle once the frame has carried it out. Handing out #2 again would let
    // an old path lead to a different object.
    engine.destroy(*engine.find("Holder/Popup#2"));
    engine.runFrame();
    EXPECT_EQ(engine.instantiate(*popup, holder)->path(), "Holder/Popup#4") << "#2 is gone but not reused";
    EXPECT_EQ(engine.instantiate(*popup, world.object("Hidden"))->path(), "Hidden/Popup") << "numbers are per parent";

    // Thousands of copies: each is named without searching the numbers before it.
    for (int i = 0; i < 5000; ++i)
        (void)engine.instantiate(*popup, holder);
    // Four copies were made under Holder before the loop, the destroyed one included, so 5000 more
    // take the numbers 5 to 5004.
    EXPECT_NE(engine.find("Holder/Popup#5004"), nullptr);
}

TEST_F(Instantiate, AskingForATypeTheRootLacksReturnsNullAndKeepsTheCopy) {
    // The root of the template has a Recorder but no Label. The null result speaks for the
    // component alone: the copy has been built and stays in the scene, so a caller who does not
    // want it has to destroy it.
    auto label = world.engine().instantiate<tapes::engine::Label>(*popup, world.object("Holder"));
    EXPECT_EQ(label, nullptr);
    EXPECT_NE(world.engine().find("Holder/Popup/Body"), nullptr);
}

} // namespace
