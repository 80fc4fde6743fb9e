/*
 * Drives InputRouter with presses, releases, typed text, keys and scrolling, and checks what the
 * game receives. Button clicks, submitted texts and scrolling wait in the router until runFrame
 * hands them to the engine, so the tests put input in first, run a frame and then look at the
 * recorded events. Focus follows a click without waiting for that frame. What is shown at the time
 * decides who gets the input: an ad, a banner or the top dialog keeps it from what lies below.
 * describe reports the focus for drawing.
 */
#include "platform/desktop/input_router.h"

#include "platform/desktop/scene_renderer.h"
#include "platform/engine/controls.h"
#include "platform/engine/scroll_list.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tapes::desktop::CanvasPoint;
using tapes::desktop::EditKey;
using tapes::desktop::InputRouter;
using tapes::desktop::SandboxScreen;
using tapes::desktop::ShownAds;

// Two buttons side by side, a prompt with a text field, and a button that hides the prompt.
const char* kScene = R"([
  {"name": "Left", "rect": [100, 100, 200, 100], "components": [{"type": "Button"}]},
  {"name": "Right", "rect": [400, 100, 200, 100], "components": [{"type": "Button"}]},
  {"name": "Prompt", "rect": [100, 400, 600, 200], "children": [
    {"name": "Answer", "rect": [100, 400, 400, 60], "components": [{"type": "TextField"}]}]},
  {"name": "Dismiss", "rect": [800, 400, 200, 100], "components": [{"type": "Button"}]}
])";

// Points on the canvas that match the rectangles in kScene and have to move with them: Left spans
// x 100 to 300 and y 100 to 200, so (150, 150) is inside it.
constexpr CanvasPoint kOnLeft{150, 150};
constexpr CanvasPoint kOnRight{450, 150};
constexpr CanvasPoint kOnAnswer{150, 420};
constexpr CanvasPoint kOnDismiss{850, 450};
constexpr CanvasPoint kNowhere{1000, 650};
// No object of kScene is here. It is where the close button lies while an ad or the debugger
// covers the game.
constexpr CanvasPoint kOnClose{100, 660};

// A started scene with a router, where everything the game is told ends up in `events` in order of
// arrival. The handlers capture `this`, so a Fixture has to stay where it was built.
struct Fixture {
    tapes::testing::World world;
    tapes::engine::Engine* engine = nullptr;
    std::vector<std::string> events;
    std::vector<bool> textInput;
    // Declared after textInput, which its callback writes to, so that the vector exists before the
    // router does and outlives it.
    InputRouter router{[this](bool on) { textInput.push_back(on); }};
    SandboxScreen sandbox;

    Fixture() {
        world.addScene("s", kScene);
        engine = &world.start();
        // The names are string literals, so the pointer each handler captures stays valid after
        // the loop.
        for (const char* name : {"Left", "Right", "Dismiss"})
            world.component<tapes::engine::Button>(name).onClick().add(
                [this, name] { events.push_back(std::string("click ") + name); });
        // A second handler on the same button: a click on Dismiss is recorded and also hides the
        // prompt, which later input of the same frame then runs into.
        world.component<tapes::engine::Button>("Dismiss").onClick().add([this] { world.object("Prompt").hide(); });
        world.component<tapes::engine::TextField>("Prompt/Answer").onSubmit().add([this](const std::string& text) {
            events.push_back("submit " + text);
        });
        sandbox.closeAd = [this] { events.push_back("close ad"); };
        sandbox.closeMediationDebugger = [this] { events.push_back("close debugger"); };
    }

    // Leaves out the frame on purpose, so that a test can change the scene between the click and
    // its delivery. The sandbox goes only to release, since a close button answers on the release.
    void click(CanvasPoint down, CanvasPoint up, const ShownAds& ads = {}) {
        router.press(*engine, down, ads);
        router.release(*engine, up, ads, sandbox);
    }
    void frame() { router.runFrame(*engine, 0.016); }
};

TEST(InputRouter, AClickIsAPressAndAReleaseOnTheSameButton) {
    struct Case {
        const char* name;
        CanvasPoint down;
        CanvasPoint up;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"down and up on one button", kOnLeft, kOnLeft, {"click Left"}},
        {"down on one button, up on the other", kOnLeft, kOnRight, {}},
        {"down beside the buttons, up on one", kNowhere, kOnRight, {}},
        {"down on a button, dragged off", kOnRight, kNowhere, {}},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, so that neither events nor a press still held carry over
        // into the next one.
        Fixture f;
        f.click(c.down, c.up);
        EXPECT_TRUE(f.events.empty()) << c.name << ": nothing reaches the game before its frame";
        f.frame();
        EXPECT_EQ(f.events, c.expected) << c.name;
    }
}

TEST(InputRouter, AButtonHiddenBeforeItsFrameIsNotClicked) {
    Fixture f;
    f.click(kOnLeft, kOnLeft);
    // Left was there for both the press and the release. The click is dropped because the button
    // is looked at again when the frame delivers it.
    f.world.object("Left").hide();
    f.frame();
    EXPECT_TRUE(f.events.empty());
}

TEST(InputRouter, TypedTextGoesToTheFocusedFieldAndEnterSubmitsIt) {
    Fixture f;
    f.router.type("lost"); // nothing has the focus yet
    // The return value tells whether the router used the key; false leaves it to the caller.
    EXPECT_FALSE(f.router.key(EditKey::Enter)) << "without a focused field the key is the player's";
    f.click(kOnAnswer, kOnAnswer);
    EXPECT_EQ(f.textInput, std::vector<bool>{true}) << "the window is asked for typed text";
    // The edits go "leftt", "left", "leftü", "left", "left door". The ü takes two bytes in UTF-8,
    // so removing a single byte would leave half a character in the text.
    f.router.type("leftt");
    EXPECT_TRUE(f.router.key(EditKey::Backspace));
    f.router.type("ü");
    EXPECT_TRUE(f.router.key(EditKey::Backspace)) << "a backspace removes one whole character";
    f.router.type(" door");
    EXPECT_EQ(f.router.editText(), "left door");
    EXPECT_TRUE(f.router.key(EditKey::Enter));
    f.frame();
    EXPECT_EQ(f.events, std::vector<std::string>{"submit left door"});
    // The field keeps its text and the focus, as the page's does: a word the prompt did not take is mended.
    EXPECT_EQ(f.textInput, std::vector<bool>{true});
    EXPECT_NE(f.router.focusedField(), nullptr);
    EXPECT_EQ(f.router.editText(), "left door");
    // Takes the text to "left doo", and the "r" completes it again, so the second submit shows
    // that editing goes on from the text kept.
    EXPECT_TRUE(f.router.key(EditKey::Backspace));
    f.router.type("r");
    EXPECT_TRUE(f.router.key(EditKey::Enter));
    f.frame();
    EXPECT_EQ(f.events, (std::vector<std::string>{"submit left door", "submit left door"}));
}

TEST(InputRouter, ClickingElsewhereLeavesTheFieldKeepingItsText) {
    Fixture f;
    f.click(kOnAnswer, kOnAnswer);
    f.router.type("half");
    f.click(kOnLeft, kOnLeft);
    // The focus is gone before the frame runs, while the click on Left is still waiting for it.
    EXPECT_EQ(f.router.focusedField(), nullptr);
    f.frame();
    EXPECT_EQ(f.events, std::vector<std::string>{"click Left"}) << "leaving a field submits nothing";
    EXPECT_EQ(f.world.component<tapes::engine::TextField>("Prompt/Answer").text(), "half");
}

TEST(InputRouter, ATextSubmittedInTheFrameItsPromptIsHiddenIsNotAnswered) {
    Fixture f;
    f.click(kOnAnswer, kOnAnswer);
    f.router.type("right");
    // Within one frame: the prompt is dismissed first, then Enter arrives for the field it held.
    f.click(kOnDismiss, kOnDismiss);
    // The prompt is still on screen here, because the click on Dismiss waits for the frame. The
    // field can therefore take the focus, and Enter lines up behind that click.
    f.click(kOnAnswer, kOnAnswer);
    f.router.type("right");
    f.router.key(EditKey::Enter);
    f.frame();
    // The frame handles its input in order: Dismiss hides the prompt, and the submit then finds
    // its field hidden and is dropped.
    EXPECT_EQ(f.events, std::vector<std::string>{"click Dismiss"});
}

TEST(InputRouter, AFieldHiddenWhileFocusedLosesTheFocus) {
    Fixture f;
    f.click(kOnAnswer, kOnAnswer);
    f.world.object("Prompt").hide();
    tapes::desktop::DrawState state;
    // Describing the state is enough to give up the focus, with no runFrame in between. The window
    // is told to stop sending typed text, which adds the false.
    f.router.describe(*f.engine, {}, state);
    EXPECT_EQ(state.focused, nullptr);
    EXPECT_EQ(f.textInput, (std::vector<bool>{true, false}));
    f.router.type("x");
    EXPECT_FALSE(f.router.key(EditKey::Enter));
    f.frame();
    EXPECT_TRUE(f.events.empty());
}

TEST(InputRouter, WhileAnAdCoversTheGameOnlyItsCloseButtonAnswers) {
    ShownAds ad;
    ad.fullScreenAd = "unit-1";
    ShownAds debugger;
    debugger.mediationDebuggerOpen = true;
    struct Case {
        const char* name;
        ShownAds ads;
        CanvasPoint down;
        CanvasPoint up;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"close the ad", ad, kOnClose, kOnClose, {"close ad"}},
        {"close the debugger", debugger, kOnClose, kOnClose, {"close debugger"}},
        {"press on close, release off it", ad, kOnClose, kOnLeft, {}},
        {"a game button under the ad", ad, kOnLeft, kOnLeft, {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        // The same ads are passed to the press and the release. Closing follows the rule for
        // buttons: both have to land on the close button, so letting go elsewhere does nothing.
        f.click(c.down, c.up, c.ads);
        f.frame();
        EXPECT_EQ(f.events, c.expected) << c.name;
    }
}

// A button and a field behind two dialogs, each with two buttons; the dialogs have no backdrop, so that it is the
// router, not a backdrop that catches clicks, that keeps input from what they cover.
const char* kDialogs = R"([
  {"name": "Behind", "rect": [100, 100, 200, 100], "components": [{"type": "Button"}]},
  {"name": "Answer", "rect": [100, 400, 400, 60], "components": [{"type": "TextField"}]},
  {"name": "First", "role": "dialog", "children": [
    {"name": "Yes", "rect": [100, 100, 200, 100], "components": [{"type": "Button"}]},
    {"name": "No", "rect": [400, 100, 200, 100], "components": [{"type": "Button"}]}]},
  {"name": "Second", "role": "dialog", "shown": false, "children": [
    {"name": "Ok", "rect": [700, 300, 200, 100], "components": [{"type": "Button"}]},
    {"name": "Off", "rect": [700, 500, 200, 100], "components": [{"type": "Button"}]}]}
])";

TEST(InputRouter, OnlyTheTopDialogTakesInputAndEnterAnswersItsFocusedButton) {
    tapes::testing::World world;
    world.addScene("s", kDialogs);
    auto& engine = world.start();
    std::vector<std::string> clicks;
    for (const char* path : {"Behind", "First/Yes", "First/No", "Second/Ok", "Second/Off"})
        world.component<tapes::engine::Button>(path).onClick().add([&clicks, path] { clicks.push_back(path); });
    // First starts out shown in the scene and Second hidden, so hiding First gives a start without
    // a dialog.
    world.object("First").hide();
    // Built without a callback for typed text, which is optional.
    InputRouter router;
    // The state is described after the frame has run, so that it shows the focus as the frame's
    // input left it.
    const auto frame = [&] {
        router.runFrame(engine, 0.016);
        tapes::desktop::DrawState state;
        router.describe(engine, {}, state);
        return state;
    };
    router.press(engine, {150, 420}, {});
    router.release(engine, {150, 420}, {}, {});
    ASSERT_NE(router.focusedField(), nullptr) << "no dialog yet: the field takes the focus";
    frame();

    world.object("First").show();
    auto state = frame();
    EXPECT_EQ(router.focusedField(), nullptr) << "a dialog over the field takes its focus away";
    // Nobody has clicked or pressed Tab yet: opening a dialog puts the focus on its first button
    // by itself.
    EXPECT_EQ(state.focusedButton, &world.component<tapes::engine::Button>("First/Yes")) << "its first button";
    router.press(engine, {150, 150}, {}); // Behind and First/Yes share this place: the dialog's button answers
    router.release(engine, {150, 150}, {}, {});
    frame();
    EXPECT_EQ(clicks, std::vector<std::string>{"First/Yes"});
    router.press(engine, {150, 420}, {}); // the field, which the dialog does not hide, is not for typing now
    router.release(engine, {150, 420}, {}, {});
    EXPECT_EQ(router.focusedField(), nullptr);

    // Both keys go in before one frame. Tab moves the focus from Yes to No first, so Enter answers
    // No.
    EXPECT_TRUE(router.key(EditKey::Tab));
    EXPECT_TRUE(router.key(EditKey::Enter));
    state = frame();
    EXPECT_EQ(clicks, (std::vector<std::string>{"First/Yes", "First/No"})) << "Tab moved the focus to No";
    EXPECT_TRUE(router.key(EditKey::Tab));
    EXPECT_EQ(frame().focusedButton, &world.component<tapes::engine::Button>("First/Yes")) << "Tab goes round";
    // From the first button, going back wraps round to the last one, which is No.
    EXPECT_TRUE(router.key(EditKey::BackTab));
    EXPECT_EQ(frame().focusedButton, &world.component<tapes::engine::Button>("First/No"));

    // A second dialog takes the focus; when it goes, the first gets back the button it had.
    world.object("Second").show();
    // Second opens with a focus of its own, on Ok, while the place in First is kept for later.
    EXPECT_EQ(frame().focusedButton, &world.component<tapes::engine::Button>("Second/Ok"));
    router.press(engine, {450, 150}, {}); // the first dialog's No: covered by the second now
    router.release(engine, {450, 150}, {}, {});
    EXPECT_TRUE(router.key(EditKey::Tab));
    // Tab moved from Ok to Off within the second dialog, so Off is what Enter answers.
    EXPECT_TRUE(router.key(EditKey::Enter));
    frame();
    EXPECT_EQ(clicks.back(), "Second/Off");
    world.object("Second").hide();
    // First had its focus on No when Second covered it, and gets that back and not its first
    // button.
    EXPECT_EQ(frame().focusedButton, &world.component<tapes::engine::Button>("First/No"));
    world.object("First").hide();
    EXPECT_EQ(frame().focusedButton, nullptr);
    EXPECT_FALSE(router.key(EditKey::Enter)) << "no dialog, no field: the key is the player's";
}

TEST(InputRouter, ABannerTakesTheClicksOfTheStripItCovers) {
    tapes::testing::World world;
    world.addScene("s", R"([{"name": "Low", "rect": [0, 680, 1280, 40], "components": [{"type": "Button"}]}])");
    auto& engine = world.start();
    int clicks = 0;
    world.component<tapes::engine::Button>("Low").onClick().add([&] { ++clicks; });
    InputRouter router;
    ShownAds banner;
    banner.banners = {"banner-1"};
    // The same click is made twice, first with the banner and then without. The second one has to
    // count, which shows that the button does lie at that point and that the blocked click left
    // the router in working order.
    for (const auto& ads : {banner, ShownAds{}}) {
        router.press(engine, {640, 700}, ads);
        router.release(engine, {640, 700}, ads, {});
        router.runFrame(engine, 0.016);
    }
    EXPECT_EQ(clicks, 1) << "only without the banner";
}

} // namespace

namespace {

// Six rows in a list that shows four, a dialog-free screen.
const char* kListScene = R"([
  {"name": "List", "rect": [100, 100, 400, 340], "components": [{"type": "ScrollList", "spacing": 20}], "children": [
    {"name": "R1", "rect": [100, 100, 400, 70], "components": [{"type": "Button"}]},
    {"name": "R2", "rect": [100, 190, 400, 70], "components": [{"type": "Button"}]},
    {"name": "R3", "rect": [100, 280, 400, 70], "components": [{"type": "Button"}]},
    {"name": "R4", "rect": [100, 370, 400, 70], "components": [{"type": "Button"}]},
    {"name": "R5", "rect": [100, 460, 400, 70], "components": [{"type": "Button"}]},
    {"name": "R6", "rect": [100, 550, 400, 70], "components": [{"type": "Button"}]}]},
  {"name": "Elsewhere", "rect": [800, 100, 200, 100], "components": [{"type": "Button"}]}
])";

// Rows are 70 high with 20 between them, so one step is 90 and the height of 340 holds exactly
// four: 4 * 70 + 3 * 20. With six rows the first one shown can be at most number 2, counted from
// 0.
TEST(InputRouter, TheWheelAndTheKeysScrollTheListUnderThePointerInTheNextFrame) {
    tapes::testing::World world;
    world.addScene("s", kListScene);
    auto& engine = world.start();
    InputRouter router;
    const auto first = [&] { return world.component<tapes::engine::ScrollList>("List").first(); };
    router.scroll(engine, CanvasPoint{150, 150}, 1, {});
    EXPECT_EQ(first(), 0u) << "not before the frame";
    router.runFrame(engine, 0.016);
    EXPECT_EQ(first(), 1u);
    // Five steps on from row 1 would be 6, which is held to 2.
    router.scroll(engine, CanvasPoint{850, 150}, 5, {}); // over another object: the one list shown
    router.runFrame(engine, 0.016);
    EXPECT_EQ(first(), 2u) << "held to the list's end";
    ShownAds ad;
    ad.fullScreenAd = "unit";
    // Two steps back would bring the list to 0 if the ad let them through.
    router.scroll(engine, CanvasPoint{150, 150}, -2, ad);
    router.runFrame(engine, 0.016);
    EXPECT_EQ(first(), 2u) << "an ad over the game takes it";
    // After scrolling, a click lands on the row that is there now.
    std::vector<std::string> clicks;
    // R1 was at the clicked point before scrolling and is watched too, so a click that went by the
    // old layout would show up as R1.
    for (const char* row : {"R1", "R3"})
        world.component<tapes::engine::Button>(std::string("List/") + row).onClick().add([&clicks, row] {
            clicks.push_back(row);
        });
    // With R3 first, the rows have moved up by 2 * 90 = 180, which takes R3 from y 280 to y 100
    // and under this point.
    router.press(engine, CanvasPoint{150, 150}, {});
    router.release(engine, CanvasPoint{150, 150}, {}, {});
    router.runFrame(engine, 0.016);
    EXPECT_EQ(clicks, std::vector<std::string>{"R3"});
}

} // namespace
