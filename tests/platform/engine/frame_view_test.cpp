// The frame's description: which objects it lists and in what order, what it says of each, and which counters
// each kind of change moves (and that nothing moves when nothing changed).
#include "platform/engine/frame_view.h"

#include "platform/engine/clip_player.h"
#include "platform/engine/controls.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/engine/scene_object.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using tapes::engine::FrameView;
using tapes::testing::World;

/// Names the clips at the paths in `ahead` as the ones its state can start next (a controller's answers).
class Ahead : public tapes::engine::Component {
public:
    static void describe(tapes::engine::TypeBuilder<Ahead>&) {}
    // The list is shared with the test, not copied, so a test can change which clips are ahead
    // after the scene has created this component.
    explicit Ahead(std::shared_ptr<std::vector<std::string>> ahead) : m_ahead(std::move(ahead)) {}
    // Looks the paths up anew on each call, so the answer follows both the list and the current
    // scene. A path with no object, or an object with no ClipPlayer, is skipped without an error.
    // Hidden objects are found too: the tests name the hidden Next.
    void addClipsAhead(std::vector<std::shared_ptr<tapes::engine::ClipPlayer>>& out) const override {
        for (const auto& path : *m_ahead)
            if (auto* object = engine().find(path))
                if (auto* clip = object->getComponent<tapes::engine::ClipPlayer>())
                    out.push_back(std::static_pointer_cast<tapes::engine::ClipPlayer>(clip->shared_from_this()));
    }

private:
    std::shared_ptr<std::vector<std::string>> m_ahead;
};

// An episode's screen in small: a backdrop, a clip with words, a prompt of a question, a button with its label and
// a field, a clip that is ahead, and an object kept across loads. A second scene shares a path with the first.
constexpr const char* kScene = R"([
  {"name": "Controller", "components": [{"type": "Ahead"}]},
  {"name": "Backdrop", "role": "backdrop", "components": [{"type": "Image", "colour": [0, 0, 0, 1]}]},
  {"name": "Clip", "role": "picture", "rect": [0, 0, 1280, 720],
   "components": [{"type": "ClipPlayer", "source": "told.mp4", "duration": 4}]},
  {"name": "Prompt", "role": "prompt", "rect": [200, 500, 880, 140], "children": [
    {"name": "Question", "rect": [200, 500, 880, 40], "components": [{"type": "Label", "text": "Which door?"}]},
    {"name": "Left", "rect": [200, 560, 300, 60], "components": [{"type": "Button"}], "children": [
      {"name": "Text", "rect": [200, 560, 300, 60], "components": [{"type": "Label", "text": "Left door"}]}]},
    {"name": "Answer", "rect": [600, 560, 300, 60], "components": [{"type": "TextField", "placeholder": "a word"}]}
  ]},
  {"name": "Next", "shown": false, "rect": [0, 0, 1280, 720],
   "components": [{"type": "ClipPlayer", "source": "next.mp4", "duration": 3}]},
  {"name": "Keeper", "kept": true, "components": [{"type": "Label", "text": "kept"}]}
])";
// Reuses the path Clip with another source and length, so that a scene load can show whether the
// view tells objects apart by identity or merely by path.
constexpr const char* kOtherScene = R"([
  {"name": "Clip", "components": [{"type": "ClipPlayer", "source": "other.mp4", "duration": 2}]}
])";

// Starts a world with the first scene loaded and gives the tests short ways to read its frame
// view. The helpers ask the engine for the view on each call, so their results reflect the moment
// of the call. A test that compares before and after must therefore copy the counter or digest it
// needs as a number first.
class FrameViews : public ::testing::Test {
protected:
    // Everything the scene needs is registered before start, which loads the first scene: the
    // Ahead type it names, the captions and the files. The two sentences meet at 1.5 s, and
    // told.mp4 has no caption before 0.5 s or after 3.0 s; the timings in the tests below rest on
    // this.
    FrameViews() {
        world.captionsManifest = R"({"clips": {"told.mp4": [{"start": 0.5, "end": 1.5, "text": "Tape one."},
                                                           {"start": 1.5, "end": 3.0, "text": "The house is dark."}]}})";
        // The factory holds its own reference to the fixture's list, so an Ahead it creates reads
        // whatever the test last wrote there.
        world.registry.add<Ahead>("Ahead", [list = ahead] { return std::make_shared<Ahead>(list); });
        world.addFile("templates/card.json",
                      R"({"root": {"name": "Card", "components": [{"type": "Label", "text": "card"}],
            "children": [{"name": "Face", "components": [{"type": "Image", "colour": [1, 1, 1, 1]}]}]}})");
        world.addFile("templates/blank.json", R"({"root": {"name": "Blank"}})");
        world.addScene("first", kScene);
        world.addScene("second", kOtherScene);
        world.start();
    }

    const FrameView& view() { return world.engine().frameView(); }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& object : view().objects())
            out.push_back(object.path);
        return out;
    }
    const FrameView::Object& at(const std::string& path) {
        const auto index = view().indexOf(path);
        // Throwing makes the test fail with the path that was missing, where reading an empty
        // optional would be undefined behaviour.
        if (!index)
            throw std::runtime_error("not shown: " + path);
        return view().objects()[*index];
    }
    /// The paths whose counter is above `version`.
    std::set<std::string> changedSince(std::uint64_t version) {
        // Looks at shown objects alone: one that left the list since the given version is not
        // reported.
        std::set<std::string> out;
        for (const auto& object : view().objects())
            if (object.changed > version)
                out.insert(object.path);
        return out;
    }

    std::shared_ptr<std::vector<std::string>> ahead = std::make_shared<std::vector<std::string>>();
    World world;
};

TEST_F(FrameViews, ListsTheShownObjectsInDrawOrderWithWhatIsDrawnOfEach) {
    // Prompt's children follow it at once, before the next object of the scene. Next is left out
    // because it starts hidden, and the kept object is listed under the prefix kept/ after the
    // scene's own.
    EXPECT_EQ(paths(), (std::vector<std::string>{"Controller", "Backdrop", "Clip", "Prompt", "Prompt/Question",
                                                 "Prompt/Left", "Prompt/Left/Text", "Prompt/Answer", "kept/Keeper"}))
        << "the scene's shown objects, parents before children, then the kept ones; not the hidden clip";
    EXPECT_EQ(at("Backdrop").role, tapes::engine::ScreenRole::Backdrop);
    // Text has no role itself; its region is the path of the nearest object above it that has one.
    // Controller has no role and nothing above it, hence the empty region below.
    EXPECT_EQ(at("Prompt/Left/Text").region, "Prompt") << "the role comes from its holder";
    EXPECT_EQ(at("Controller").region, "");
    ASSERT_TRUE(at("Backdrop").image);
    EXPECT_EQ(at("Backdrop").image->a, 1.0f);
    ASSERT_TRUE(at("Prompt/Left").button);
    // The button component has no text in the scene: its label is taken from the Label on its
    // child Text. A change to that child therefore counts as a change to the button too.
    EXPECT_EQ(at("Prompt/Left").button->label, "Left door");
    EXPECT_TRUE(at("Prompt/Left").button->enabled);
    ASSERT_TRUE(at("Prompt/Answer").field);
    EXPECT_EQ(at("Prompt/Answer").field->placeholder, "a word");
    ASSERT_TRUE(at("Prompt/Question").label);
    EXPECT_EQ(at("Prompt/Question").label->text, "Which door?");
    EXPECT_EQ(at("Prompt/Question").rect, (tapes::engine::Rect{200, 500, 880, 40}));
    ASSERT_TRUE(at("Clip").clip);
    EXPECT_EQ(at("Clip").clip->source, "told.mp4");
    EXPECT_EQ(at("Clip").clip->duration, 4.0);
    EXPECT_FALSE(at("Clip").clip->playing);
    // Prompt has a role and a place but no component, so it is listed with none of the drawable
    // parts filled in.
    EXPECT_FALSE(at("Prompt").image || at("Prompt").clip || at("Prompt").button || at("Prompt").label);
    EXPECT_EQ(view().sceneName(), "first");
    // These are the sources of the scene's clips, whether shown or not. Next stands after Clip in
    // the scene but its source comes first here, so the list does not follow scene order.
    EXPECT_EQ(view().sceneClips(), (std::vector<std::string>{"next.mp4", "told.mp4"})) << "hidden ones too";
    EXPECT_TRUE(view().ahead().empty());
    EXPECT_TRUE(view().playing().empty());
}

TEST_F(FrameViews, EachChangeMovesExactlyItsObjectsCounters) {
    using tapes::engine::ClipPlayer;
    using tapes::engine::Image;
    using tapes::engine::Label;
    // One change and what it may move. Whatever a case does not name must stay still, since the
    // loop compares the full set of moved objects and the order, captions and ahead counters. The
    // three flags default to false, so a case names them just where it needs them.
    struct Case {
        const char* what;
        std::function<void(World&)> change;
        std::set<std::string> moved; ///< the objects whose counter moves
        bool order = false;          ///< the list of shown objects changes
        bool captions = false;
        bool aheadMoves = false;
    };
    // Some changes go through setters and others write members such as m_text or m_fontSize
    // directly. Both kinds must be noticed, so the view cannot depend on a setter announcing the
    // change.
    const std::vector<Case> cases = {
        {"a frame with nothing changed", [](World&) {}, {}},
        {"a label's text",
         [](World& w) { w.component<Label>("Prompt/Question").setText("Which way?"); },
         {"Prompt/Question"}},
        {"a button's label: the label and the button",
         [](World& w) { w.component<Label>("Prompt/Left/Text").m_text = "West"; },
         {"Prompt/Left", "Prompt/Left/Text"}},
        {"a label's colour",
         [](World& w) {
             w.component<Label>("Prompt/Question").m_colour = {1, 0, 0, 1};
         },
         {"Prompt/Question"}},
        {"a label's size",
         [](World& w) { w.component<Label>("Prompt/Question").m_fontSize = 40; },
         {"Prompt/Question"}},
        {"an image's colour",
         [](World& w) {
             w.component<Image>("Backdrop").setColour({0.2f, 0, 0, 1});
         },
         {"Backdrop"}},
        {"the same colour again",
         [](World& w) {
             // The same values as the Backdrop has in the scene. The setter is called but nothing
             // differs, so no counter may move.
             w.component<Image>("Backdrop").setColour({0, 0, 0, 1});
         },
         {}},
        {"a button disabled",
         [](World& w) { w.component<tapes::engine::Button>("Prompt/Left").m_interactable = false; },
         {"Prompt/Left"}},
        {"typed text",
         [](World& w) { w.component<tapes::engine::TextField>("Prompt/Answer").setText("yes"); },
         {"Prompt/Answer"}},
        {"a placeholder",
         [](World& w) { w.component<tapes::engine::TextField>("Prompt/Answer").m_placeholder = "?"; },
         {"Prompt/Answer"}},
        {"a place: the object and what moves with it",
         [](World& w) { w.object("Prompt/Left").moveBy(10, 0); },
         {"Prompt/Left", "Prompt/Left/Text"}},
        {"a parent hidden: its subtree leaves the list, nothing else moves",
         [](World& w) { w.object("Prompt").hide(); },
         {},
         true},
        {"a clip started", [](World& w) { w.component<ClipPlayer>("Clip").Play(); }, {"Clip"}},
        {"a clip object shown: it comes in with its own counter",
         [](World& w) { w.object("Next").show(); },
         {"Next"},
         true},
        {"a clip named ahead", [](World&) {}, {}, false, false, true},
        {"a kept object's text",
         [](World& w) { w.engine().find("kept/Keeper")->getComponent<Label>()->setText("k"); },
         {"kept/Keeper"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A world of its own keeps the cases independent: a change made by one cannot reach the
        // next, and their order does not matter. The list of clips ahead is separate for the same
        // reason.
        World fresh;
        fresh.captionsManifest = world.captionsManifest;
        auto list = std::make_shared<std::vector<std::string>>();
        fresh.registry.add<Ahead>("Ahead", [list] { return std::make_shared<Ahead>(list); });
        fresh.addScene("first", kScene);
        auto& engine = fresh.start();
        // Lets the scene settle and takes a first look before the counters are copied, so that
        // what moves afterwards comes from the change under test.
        engine.runFrame(0.1);
        // A reference to the engine's own view, which later calls to frameView bring up to date in
        // place. The counters are copied into plain numbers below because reading them through v
        // after the change gives the new values.
        const FrameView& v = engine.frameView();
        const std::uint64_t version = v.version();
        const std::uint64_t order = v.orderVersion();
        const std::uint64_t captions = v.captionsVersion();
        const std::uint64_t aheadVersion = v.aheadVersion();
        std::map<std::string, std::uint64_t> before;
        for (const auto& object : v.objects())
            before[object.path] = object.changed;

        c.change(fresh);
        // The list of clips ahead lives outside the world that a change receives, so this case has
        // an empty change and is carried out here instead.
        if (c.aheadMoves)
            *list = {"Next"};
        engine.runFrame(0.1);
        // Called for its effect: it brings the view behind v up to date with the frame just run.
        engine.frameView();

        std::set<std::string> moved;
        for (const auto& object : v.objects()) {
            auto was = before.find(object.path);
            // An object counts as moved if it was not listed before or its counter differs. One
            // that left the list is not visited at all, which is why hiding Prompt expects an
            // empty set and just the order flag.
            if (was == before.end() || was->second != object.changed)
                moved.insert(object.path);
            if (object.changed > version) {
                // There was one look since the copy was taken, so a counter above the old version
                // must equal the new one. A reader can thus remember a version and later ask for
                // the objects above it.
                EXPECT_EQ(object.changed, v.version()) << object.path << ": stamped with the version that saw it";
            }
        }
        EXPECT_EQ(moved, c.moved);
        // The frame's version is the sum of the parts: it has to move if any of them did, and stay
        // put if none did.
        const bool anything = !c.moved.empty() || c.order || c.captions || c.aheadMoves;
        EXPECT_EQ(v.version() != version, anything) << "the frame's counter";
        EXPECT_EQ(v.orderVersion() != order, c.order);
        EXPECT_EQ(v.captionsVersion() != captions, c.captions);
        EXPECT_EQ(v.aheadVersion() != aheadVersion, c.aheadMoves);
        if (c.aheadMoves) {
            ASSERT_EQ(v.ahead().size(), 1u);
            EXPECT_EQ(v.ahead()[0].source, "next.mp4");
        }

        // And then a frame in which nothing changes moves nothing.
        const std::uint64_t settled = v.version();
        // Also holds for the started clip: it goes from 0.1 s to 0.2 s here, still before its
        // first caption at 0.5 s, and a new position alone is no change.
        engine.runFrame(0.1);
        EXPECT_EQ(engine.frameView().version(), settled) << "a frame after it";
        EXPECT_EQ(engine.frameView().version(), settled) << "read twice";
        fresh.errorLines();
    }
}

TEST_F(FrameViews, APlayingClipMovesOnWithoutCountersUntilItsCaptionOrItsPlayingChanges) {
    auto& clip = world.component<tapes::engine::ClipPlayer>("Clip");
    clip.Play();
    world.engine().runFrame(0.1);
    ASSERT_EQ(view().playing().size(), 1u);
    // The playing list holds indices into objects(), not paths or objects, so it has to be read
    // together with the objects of the same look.
    EXPECT_EQ(view().objects()[view().playing()[0]].path, "Clip");
    const std::uint64_t started = at("Clip").changed;
    EXPECT_EQ(view().captions(), "");

    world.engine().runFrame(0.2); // 0.3 s: still before the first sentence
    EXPECT_EQ(at("Clip").changed, started) << "moving on is not a change";
    EXPECT_NEAR(at("Clip").clip->position, 0.3, 1e-9) << "but the position is the clip's";

    world.engine().runFrame(0.3); // 0.6 s: "Tape one."
    EXPECT_EQ(view().captions(), "Tape one.");
    EXPECT_EQ(at("Clip").clip->caption, "Tape one.");
    EXPECT_GT(at("Clip").changed, started);
    // The captions counter carries the version of the look that saw the new sentence, as an
    // object's counter does.
    EXPECT_EQ(view().captionsVersion(), view().version());

    const std::uint64_t speaking = view().version();
    world.engine().runFrame(0.5); // 1.1 s: the same sentence
    // The clip went from 0.6 s to 1.1 s within the sentence that runs from 0.5 s to 1.5 s, so the
    // whole view keeps its version.
    EXPECT_EQ(view().version(), speaking);

    // 1.1 s plus 3.0 s passes the clip's length of 4 s. Stopping is a change even though nobody
    // called stop, and both the playing list and the captions must be empty afterwards.
    world.engine().advance(3.0); // the end: it stops there
    EXPECT_FALSE(at("Clip").clip->playing);
    EXPECT_EQ(at("Clip").changed, view().version());
    EXPECT_TRUE(view().playing().empty());
    EXPECT_EQ(view().captions(), "");

    // Started again from its start: a change, though it plays as before.
    clip.Play();
    world.engine().runFrame(0.1);
    const std::uint64_t again = at("Clip").changed;
    EXPECT_TRUE(at("Clip").clip->playing);
    EXPECT_NEAR(at("Clip").clip->position, 0.1, 1e-9);
    // Before and after this the clip is seen playing, at 0.1 s and then at 0.05 s. Comparing the
    // playing flag would miss the restart, so the view has to notice it in another way.
    clip.stop();
    clip.Play(); // stopped and started within one frame: back at its start, which is drawn anew
    world.engine().runFrame(0.05);
    EXPECT_GT(at("Clip").changed, again);
}

TEST_F(FrameViews, ShowingAParentBringsItsSubtreeBackAsNewObjects) {
    world.object("Prompt").hide();
    world.engine().runFrame(0.1);
    EXPECT_FALSE(view().indexOf("Prompt/Left"));
    // Taken while the subtree is hidden, so the objects that return must be stamped above it.
    const std::uint64_t hidden = view().version();
    world.object("Prompt").show();
    world.engine().runFrame(0.1);
    // None of these objects changed while hidden, yet they must be stamped as new: a reader that
    // dropped them when they left the list needs their full description again.
    EXPECT_EQ(changedSince(hidden),
              (std::set<std::string>{"Prompt", "Prompt/Question", "Prompt/Left", "Prompt/Left/Text", "Prompt/Answer"}));
    EXPECT_EQ(view().orderVersion(), view().version());
    // Answer is the last object of Prompt's subtree and Next is still hidden, so the kept object
    // must follow directly. Returning objects go back to their old place and are not appended at
    // the end.
    EXPECT_EQ(*view().indexOf("Prompt/Answer") + 1, *view().indexOf("kept/Keeper")) << "in its place in draw order";
}

TEST_F(FrameViews, ASceneLoadListsTheNewScenesObjectsAndKeepsTheKeptOnesCounters) {
    world.engine().runFrame(0.1);
    const std::uint64_t keeperBefore = at("kept/Keeper").changed;
    const std::uint64_t clipBefore = at("Clip").changed;
    // The new scene is checked after the next frame. Both scenes have an object at the path Clip,
    // which separates two rules: a kept object carries its counter across the load, while a new
    // object at an old path starts with a higher one.
    world.engine().loadScene(1);
    world.engine().runFrame(0.1);
    EXPECT_EQ(paths(), (std::vector<std::string>{"Clip", "kept/Keeper"}));
    EXPECT_EQ(view().sceneName(), "second");
    EXPECT_EQ(view().sceneIndex(), 1);
    EXPECT_EQ(view().sceneClips(), (std::vector<std::string>{"other.mp4"}));
    EXPECT_EQ(view().sceneVersion(), view().version());
    EXPECT_EQ(at("kept/Keeper").changed, keeperBefore) << "the same object, unchanged";
    EXPECT_GT(at("Clip").changed, clipBefore) << "the same path, another object: new";
    EXPECT_EQ(at("Clip").clip->source, "other.mp4");
}

TEST_F(FrameViews, DigestFollowsWhatTheGameShowsNotWhatIsTypedOrWhereAClipIs) {
    world.engine().runFrame(0.1);
    // The digest is derived from content, unlike the version, which moves on with each change. It
    // can therefore return to an earlier value, and the end of this test relies on that.
    const std::uint64_t shown = view().digest();
    world.component<tapes::engine::TextField>("Prompt/Answer").setText("typing");
    world.engine().runFrame(0.1);
    EXPECT_EQ(view().digest(), shown) << "typed text";

    world.component<tapes::engine::ClipPlayer>("Clip").Play();
    world.engine().runFrame(0.1);
    const std::uint64_t playing = view().digest();
    EXPECT_NE(playing, shown) << "a clip playing";
    world.engine().runFrame(0.3);
    EXPECT_EQ(view().digest(), playing) << "the clip further on";
    // The clip is now at 0.1 + 0.3 + 0.3 = 0.7 s, inside its first sentence. The caption has
    // changed since the last digest, which must not show it.
    world.engine().runFrame(0.3);
    EXPECT_EQ(view().digest(), playing) << "its caption";

    world.component<tapes::engine::Label>("Prompt/Question").setText("Which way?");
    world.engine().runFrame(0.1);
    EXPECT_NE(view().digest(), playing) << "a label";
    world.component<tapes::engine::Label>("Prompt/Question").setText("Which door?");
    world.component<tapes::engine::ClipPlayer>("Clip").stop();
    world.engine().runFrame(0.1);
    // The typed text is still in the field at this point. Equality with the first digest therefore
    // confirms both that undone changes leave no mark and that typing is left out.
    EXPECT_EQ(view().digest(), shown) << "back as it was";
}

// The description is kept up to date from what changed (the list of shown objects is taken again only when the
// engine showed, hid, added or took out something): after every way of changing what is shown, with or without a
// frame since, it says what a description made afresh of the engine says.
TEST_F(FrameViews, SaysAfterEveryChangeWhatAFreshLookSays) {
    using tapes::engine::Engine;
    auto& engine = world.engine();
    const auto card = world.data().loadTemplate("templates/card.json");
    const auto blank = world.data().loadTemplate("templates/blank.json"); // no component: nothing is enabled
    // Unlike the cases above, the steps run in order on one world and build on each other: a later
    // step destroys, hides or relabels the copies made by earlier ones. Moving or removing a step
    // can break those after it.
    struct Step {
        const char* what;
        std::function<void()> change;
        bool frame = true; ///< a frame runs after it (else the description is read between frames)
    };
    const std::vector<Step> steps = {
        {"a parent hidden, read between frames", [&] { world.object("Prompt").hide(); }, false},
        {"a hidden object shown", [&] { world.object("Next").show(); }},
        {"a copy made under a hidden parent", [&] { (void)engine.instantiate(*card, world.object("Prompt")); }},
        {"the parent shown again, with the copy", [&] { world.object("Prompt").show(); }},
        {"a copy made among shown objects, read between frames",
         [&] { (void)engine.instantiate(*card, world.object("Backdrop")); }, false},
        {"that copy destroyed", [&] { engine.destroy(world.object("Backdrop/Card")); }},
        {"a copy of nothing but an object", [&] { (void)engine.instantiate(*blank, world.object("Backdrop")); }},
        {"a shown object destroyed", [&] { engine.destroy(world.object("Clip")); }},
        {"a child hidden and another shown in one frame",
         [&] {
             // Changes that cancel out or balance within one frame: one object leaves the list,
             // and Next is hidden and shown again before anyone looks. Comparing the number of
             // shown objects would not be enough to notice them.
             world.object("Prompt/Question").hide();
             world.object("Prompt/Card/Face").hide();
             world.object("Next").hide();
             world.object("Next").show();
         }},
        {"a clip started and a label changed",
         [&] {
             world.component<tapes::engine::ClipPlayer>("Next").Play();
             world.component<tapes::engine::Label>("Prompt/Card").setText("turned");
         }},
        {"another scene loaded, the kept object moved along", [&] { engine.loadScene(1); }},
    };
    // Turns a view into lines that can be compared. The counters are left out because they depend
    // on how often a view has looked, which differs between the engine's view and a fresh one.
    // Indices are turned into paths, so a failure names the objects concerned.
    const auto described = [](const FrameView& v) {
        std::vector<std::string> out;
        for (const auto& object : v.objects())
            out.push_back(object.path + " " + std::to_string(object.digest));
        for (const std::size_t i : v.playing())
            out.push_back("playing " + v.objects()[i].path);
        for (const std::size_t i : v.dialogs())
            out.push_back("dialog " + v.objects()[i].path);
        for (const auto& ahead : v.ahead())
            out.push_back("ahead " + ahead.source);
        for (const auto& clip : v.sceneClips())
            out.push_back("scene clip " + clip);
        return out;
    };
    engine.runFrame(0.1);
    (void)engine.frameView();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Steps that skip the frame check that a view asked for between frames already shows the
        // change.
        if (step.frame)
            engine.runFrame(0.1);
        // Built from nothing for each step, so it cannot carry over anything stale. The engine's
        // own view has been kept since before the first step, and any difference means it missed a
        // change.
        FrameView fresh;
        fresh.update(engine);
        EXPECT_EQ(described(engine.frameView()), described(fresh));
        // Hides the fixture's paths() inside the loop; the check after the loop uses the method
        // again. An insert that reports false means a path was listed twice.
        std::set<std::string> paths;
        for (const auto& object : engine.frameView().objects())
            EXPECT_TRUE(paths.insert(object.path).second) << object.path << " listed once";
    }
    // The copies and shown objects of the first scene went with it; what is left is the second
    // scene's Clip and the kept object.
    EXPECT_EQ(paths(), (std::vector<std::string>{"Clip", "kept/Keeper"}));
}

// A reader that never reads the clips ahead (the explorer) does not have the controllers asked for them: the view
// keeps what the last full look found, and the next one finds the change and stamps it as any other.
TEST_F(FrameViews, WithoutAheadLeavesTheClipsAheadToTheNextFullLook) {
    auto& engine = world.engine();
    engine.runFrame(0.1);
    // Copied as a number, since the looks below may move the view's version on.
    const std::uint64_t version = engine.frameView().version();
    *ahead = {"Next"};
    engine.runFrame(0.1);
    const FrameView& partial = engine.frameViewWithoutAhead();
    // The controller would now name Next, but this look does not ask it, so the empty answer of
    // the last full look stands. These checks come before the full look, which is meant to change
    // the answer.
    EXPECT_TRUE(partial.ahead().empty());
    EXPECT_EQ(partial.version(), version) << "nothing else changed";
    const FrameView& full = engine.frameView();
    ASSERT_EQ(full.ahead().size(), 1u);
    EXPECT_EQ(full.ahead()[0].source, "next.mp4");
    // One look that finds one change raises the version by exactly one, and the ahead counter is
    // stamped with it. The skipped question neither lost the change nor used up a version.
    EXPECT_EQ(full.aheadVersion(), version + 1);
    EXPECT_EQ(full.version(), version + 1);
}

TEST_F(FrameViews, ListsTheTopDialogsAndNothingInsideThem) {
    World dialogs;
    dialogs.addScene("d", R"([
      {"name": "Menu", "components": [{"type": "Label", "text": "menu"}]},
      {"name": "First", "role": "dialog", "children": [
        {"name": "Inner", "role": "dialog", "components": [{"type": "Button"}]}]},
      {"name": "Second", "role": "dialog", "shown": false}
    ])");
    auto& engine = dialogs.start();
    // Asks the engine for its view on each call, so the second check sees the dialog that was
    // shown in between although no frame ran.
    auto names = [&] {
        const FrameView& v = engine.frameView();
        std::vector<std::string> out;
        for (const std::size_t i : v.dialogs())
            out.push_back(v.objects()[i].path);
        return out;
    };
    // Inner has the dialog role too, but it lies inside First and so is not listed. Second is a
    // top dialog but hidden, and joins the list when it is shown.
    EXPECT_EQ(names(), (std::vector<std::string>{"First"}));
    dialogs.object("Second").show();
    EXPECT_EQ(names(), (std::vector<std::string>{"First", "Second"})) << "the last is on top; read between frames too";
}

} // namespace
