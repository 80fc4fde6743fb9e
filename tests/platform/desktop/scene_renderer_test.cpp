/*
 * Draws small scenes into memory and reads single pixels back to check what the desktop window
 * shows. A test builds a World from JSON, starts it and passes the engine, a window size and a
 * DrawState to renderOffscreen; the change-check test instead keeps one SceneRenderer and
 * OffscreenTarget through a run of changes. Scene rectangles are in canvas pixels, 1280x720, but
 * pixel checks are in window pixels, so their positions depend on the size drawn. Ads, banners,
 * the debugger and notices come from DrawState, not from the scene.
 */
#include "platform/desktop/desktop_player.h"
#include "platform/desktop/scene_renderer.h"

#include "platform/engine/controls.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Pixels lie row by row, so (5, 178) at width 320 is entry 178 * 320 + 5 = 56965. The mask drops
// the top byte and leaves 0xRRGGBB. Nothing checks the range: width must be the one drawn at.
std::uint32_t pixelAt(const std::vector<std::uint32_t>& pixels, int width, int x, int y) {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] &
           0x00FFFFFFu;
}

// A later object is painted over an earlier one. Gone follows the images and would turn the whole
// canvas green if it were drawn, so the red and blue checks cover hidden objects too.
TEST(SceneRenderer, DrawsImagesInDataOrderScaledIntoTheWindow) {
    tapes::testing::World world;
    world.addScene("s", R"([
      {"name": "Back", "rect": [0, 0, 1280, 720], "components": [{"type": "Image", "colour": [0, 0, 1, 1]}]},
      {"name": "Red", "rect": [0, 0, 640, 360], "components": [{"type": "Image", "colour": [1, 0, 0, 1]}]},
      {"name": "Veil", "rect": [640, 360, 640, 360], "components": [{"type": "Image", "colour": [1, 1, 1, 0.5]}]},
      {"name": "Gone", "shown": false, "rect": [0, 0, 1280, 720],
       "components": [{"type": "Image", "colour": [0, 1, 0, 1]}]},
      {"name": "Title", "rect": [0, 300, 1280, 100], "components": [{"type": "Label", "text": "Tapes — ünïcode"}]},
      {"name": "Answer", "rect": [100, 600, 400, 60],
       "components": [{"type": "TextField", "placeholder": "yes or no"}]},
      {"name": "Go", "rect": [900, 600, 200, 60], "components": [{"type": "Button"}]}
    ])");
    auto& engine = world.start();
    // 640x480: the canvas is scaled by a half into 640x360, with 60-pixel bars above and below.
    const auto pixels = tapes::desktop::renderOffscreen(engine, 640, 480, {});
    ASSERT_EQ(pixels.size(), 640u * 480u);
    EXPECT_EQ(pixelAt(pixels, 640, 10, 10), 0x000000u) << "letterbox bar";
    // Window (10, 70) is canvas (20, 20): take off the 60-pixel bar, then double. Red ends at
    // canvas x 640, so window (400, 70), canvas (800, 20), is left to Back.
    EXPECT_EQ(pixelAt(pixels, 640, 10, 70), 0xFF0000u) << "the red image over the blue one";
    EXPECT_EQ(pixelAt(pixels, 640, 400, 70), 0x0000FFu) << "blue where nothing covers it";
    // This is canvas (800, 480), inside Veil. Half-strength white keeps blue at 255 and lifts red
    // from 0 to about 127.5; the tolerances allow for rounding.
    const std::uint32_t veiled = pixelAt(pixels, 640, 400, 300);
    EXPECT_NEAR(static_cast<int>(veiled & 0xFFu), 255, 2);
    EXPECT_NEAR(static_cast<int>((veiled >> 16) & 0xFFu), 128, 3) << "half-transparent white blended over blue";
}

// The second scene's Back fills the canvas, so red shows only if Badge outlives the first scene
// and is drawn after the new scene's objects.
TEST(SceneRenderer, DrawsObjectsKeptAcrossSceneLoadsOverTheScene) {
    tapes::testing::World world;
    world.addScene("first", R"([
      {"name": "Badge", "kept": true, "rect": [0, 0, 640, 360], "components": [{"type": "Image", "colour": [1, 0, 0, 1]}]}
    ])");
    world.addScene("second", R"([
      {"name": "Back", "rect": [0, 0, 1280, 720], "components": [{"type": "Image", "colour": [0, 0, 1, 1]}]}
    ])");
    auto& engine = world.start();
    engine.loadScene(1);
    engine.runFrame();
    const auto pixels = tapes::desktop::renderOffscreen(engine, 640, 360, {});
    EXPECT_EQ(pixelAt(pixels, 640, 10, 10), 0xFF0000u) << "the kept badge, over the second scene's backdrop";
    EXPECT_EQ(pixelAt(pixels, 640, 400, 300), 0x0000FFu) << "the second scene where the badge does not reach";
}

TEST(SceneRenderer, DrawsADialogUnderTheTopOneUpAndToTheLeftSoThatTheSecondIsSeen) {
    tapes::testing::World world;
    // Two dialogs with their panels at one place: the lower one (red) is drawn 24 canvas pixels up and to the
    // left, its edge showing beside the top one (blue); the backdrops that fill the canvas stay where they are.
    world.addScene("s", R"([
      {"name": "Back", "rect": [0, 0, 1280, 720], "components": [{"type": "Image", "colour": [0, 1, 0, 1]}]},
      {"name": "First", "role": "dialog", "children": [
        {"name": "Dim", "rect": [0, 0, 1280, 720], "components": [{"type": "Image", "colour": [0, 0, 0, 0.5]}]},
        {"name": "Panel", "rect": [400, 200, 400, 200], "components": [{"type": "Image", "colour": [1, 0, 0, 1]}]}]},
      {"name": "Second", "role": "dialog", "shown": false, "children": [
        {"name": "Panel", "rect": [400, 200, 400, 200], "components": [{"type": "Image", "colour": [0, 0, 1, 1]}]}]}
    ])");
    auto& engine = world.start();
    // Half-transparent black over full green leaves about 127.5, so green may be 126 to 129.
    const auto dimmedGreen = [](std::uint32_t pixel) { return pixel >= 0x007E00u && pixel <= 0x008100u; };
    // 1280x720: one window pixel per canvas pixel.
    auto pixels = tapes::desktop::renderOffscreen(engine, 1280, 720, {});
    // This point is ten pixels outside the panel's corner at (400, 200); a panel moved while it is
    // the only dialog would be red here.
    EXPECT_TRUE(dimmedGreen(pixelAt(pixels, 1280, 390, 190))) << "one dialog: drawn where it is (the backdrop here)";
    EXPECT_EQ(pixelAt(pixels, 1280, 410, 210), 0xFF0000u);
    world.object("Second").show();
    pixels = tapes::desktop::renderOffscreen(engine, 1280, 720, {});
    EXPECT_EQ(pixelAt(pixels, 1280, 390, 190), 0xFF0000u) << "the first dialog's panel, moved up and left";
    EXPECT_EQ(pixelAt(pixels, 1280, 410, 210), 0x0000FFu) << "the second dialog over it, where it is";
    // The moved red panel ends at (776, 376) and Second's at (800, 400), so blue here shows that
    // the top dialog itself did not move.
    EXPECT_EQ(pixelAt(pixels, 1280, 790, 390), 0x0000FFu);
    // Second has no backdrop of its own, so the green is halved only once, by First's Dim.
    EXPECT_TRUE(dimmedGreen(pixelAt(pixels, 1280, 10, 10))) << "the first dialog's backdrop stays put";
}

TEST(SceneRenderer, DrawsAFullScreenTestAdOverTheScene) {
    tapes::testing::World world;
    world.addScene("s", R"([{"name": "Red", "components": [{"type": "Image", "colour": [1, 0, 0, 1]}]}])");
    auto& engine = world.start();
    tapes::desktop::DrawState state;
    state.ads.fullScreenAd = "unit-1";
    state.ads.banners = {"banner-1"};
    const auto pixels = tapes::desktop::renderOffscreen(engine, 320, 180, state);
    EXPECT_NE(pixelAt(pixels, 320, 5, 5), 0xFF0000u) << "the ad hides the game";
}

struct OverlayCase {
    const char* name;
    bool banner;
    bool debugger;
    bool redAtTop;    // the game shows at the top of the screen
    bool redAtBottom; // and at the very bottom
};

TEST(SceneRenderer, BannersTakeAStripAtTheBottomAndTheDebuggerCoversTheGame) {
    tapes::testing::World world;
    world.addScene("s", R"([{"name": "Red", "components": [{"type": "Image", "colour": [1, 0, 0, 1]}]}])");
    auto& engine = world.start();
    const OverlayCase cases[] = {
        {"nothing over the game", false, false, true, true},
        {"a banner", true, false, true, false},
        {"the mediation debugger", false, true, false, false},
    };
    for (const auto& c : cases) {
        // A new state for each case keeps one overlay from carrying over into the next; the engine
        // can be shared because the scene does not change.
        tapes::desktop::DrawState state;
        if (c.banner)
            state.ads.banners = {"494ff21a1ddab5e4"};
        state.ads.mediationDebuggerOpen = c.debugger;
        const auto pixels = tapes::desktop::renderOffscreen(engine, 320, 180, state);
        // Comparing the red test with the flag checks both "still red" and "covered" in one line.
        // Row 178 is the last but one of 180, where a banner must hide the game.
        EXPECT_EQ(pixelAt(pixels, 320, 5, 5) == 0xFF0000u, c.redAtTop) << c.name;
        EXPECT_EQ(pixelAt(pixels, 320, 5, 178) == 0xFF0000u, c.redAtBottom) << c.name;
    }
}

TEST(SceneRenderer, ACaptionNeverCoversAShownPromptOrItsButtons) {
    tapes::testing::World world;
    // A clip speaking while its prompt is up: the panel and its two buttons take the lower band of the screen.
    world.addScene("s", R"([
      {"name": "Back", "rect": [0, 0, 1280, 720], "components": [{"type": "Image", "colour": [0, 0, 1, 1]}]},
      {"name": "Talk", "components": [{"type": "ClipPlayer", "source": "talk.mp4", "duration": 10,
                                       "playOnAwake": true, "subtitle": "Left door, or right door?"}]},
      {"name": "Prompt", "rect": [190, 500, 900, 190], "children": [
        {"name": "Left", "rect": [250, 590, 370, 70], "components": [{"type": "Button"}]},
        {"name": "Right", "rect": [660, 590, 370, 70], "components": [{"type": "Button"}]}]}
    ])");
    auto& engine = world.start();
    tapes::desktop::DrawState captions;
    tapes::desktop::DrawState none;
    none.captions = false;
    // No frame is run between the two drawings, so the clip stands at the same point in both and
    // the captions are the only difference.
    const auto with = tapes::desktop::renderOffscreen(engine, 1280, 720, captions);
    const auto without = tapes::desktop::renderOffscreen(engine, 1280, 720, none);
    // The grid spans Prompt's rect in 28 rows of 82 points. ASSERT ends the test at the first
    // difference instead of reporting each one.
    for (int y = 500; y < 690; y += 7)
        for (int x = 190; x < 1090; x += 11)
            ASSERT_EQ(pixelAt(with, 1280, x, y), pixelAt(without, 1280, x, y))
                << "caption over the prompt at " << x << "," << y;
    // The loop above would also pass if no caption were drawn at all. This one walks the middle
    // column through the 200 rows above Prompt, and more than 60 of them must differ.
    int darkened = 0;
    for (int y = 300; y < 500; ++y)
        darkened += pixelAt(with, 1280, 640, y) != pixelAt(without, 1280, 640, y) ? 1 : 0;
    EXPECT_GT(darkened, 60) << "the caption is drawn above the prompt";

    // Low overlaps the caption box at x 90 to 100, y 640 to 680, but it is a plain image and not a
    // prompt or button, so captionTop returns the box's own top.
    tapes::testing::World open;
    open.addScene("s", R"([{"name": "Low", "rect": [0, 640, 100, 40], "components": [{"type": "Image"}]}])");
    auto& empty = open.start();
    const tapes::engine::Rect box{90, 608, 1100, 96};
    EXPECT_FLOAT_EQ(tapes::desktop::captionTop(empty.frameView(), box), 608.0f) << "nothing to keep clear";
}

// The window draws a frame only when its change check moves: that check must move whenever the picture changes,
// and stay put when nothing drawn did.
TEST(SceneRenderer, ItsChangeCheckMovesExactlyWhenThePictureDoes) {
    tapes::testing::World world;
    world.addScene("s", R"([
      {"name": "Back", "rect": [0, 0, 1280, 720], "components": [{"type": "Image", "colour": [0, 0, 0.5, 1]}]},
      {"name": "Prompt", "rect": [200, 400, 880, 250], "children": [
        {"name": "Question", "rect": [200, 400, 880, 60], "components": [{"type": "Label", "text": "Which door?"}]},
        {"name": "Left", "rect": [200, 480, 300, 80], "components": [{"type": "Button"}], "children": [
          {"name": "Text", "rect": [200, 480, 300, 80], "components": [{"type": "Label", "text": "Left"}]}]},
        {"name": "Field", "rect": [600, 480, 400, 80], "components": [{"type": "TextField", "placeholder": "word"}]}]},
      {"name": "Later", "shown": false, "rect": [0, 0, 600, 100], "components": [{"type": "Label", "text": "later"}]},
      {"name": "Dialog", "role": "dialog", "shown": false, "rect": [400, 100, 480, 200],
       "components": [{"type": "Image", "colour": [0.8, 0.8, 0.8, 1]}]},
      {"name": "Badge", "kept": true, "rect": [0, 0, 100, 100], "components": [{"type": "Image", "colour": [1, 0, 0, 1]}]}
    ])");
    auto& engine = world.start();
    using tapes::engine::Image;
    using tapes::engine::Label;
    struct Case {
        const char* what;
        std::function<void()> change;
        bool drawn; ///< the picture changes
    };
    // The cases run in order on one scene, each compared with the state the previous one left:
    // "the same text again" is a repeat only because the case before it set that text. Some write
    // m_text, m_colour or m_interactable directly, so the check cannot depend on a setter to
    // announce a change.
    const std::vector<Case> cases = {
        {"nothing", [] {}, false},
        {"a label's text", [&] { world.component<Label>("Prompt/Question").setText("Which way?"); }, true},
        {"the same text again", [&] { world.component<Label>("Prompt/Question").setText("Which way?"); }, false},
        {"a button's label", [&] { world.component<Label>("Prompt/Left/Text").m_text = "West"; }, true},
        {"a button disabled", [&] { world.component<tapes::engine::Button>("Prompt/Left").m_interactable = false; },
         true},
        {"typed text", [&] { world.component<tapes::engine::TextField>("Prompt/Field").setText("yes"); }, true},
        {"a label's colour",
         [&] {
             world.component<Label>("Prompt/Question").m_colour = {1, 0.2f, 0.2f, 1};
         },
         true},
        {"an image's colour",
         [&] {
             world.component<Image>("Back").setColour({0, 0.5f, 0, 1});
         },
         true},
        {"a hidden object's text", [&] { world.component<Label>("Later").setText("not shown"); }, false},
        {"a kept object's colour",
         [&] {
             engine.find("kept/Badge")->getComponent<Image>()->setColour({1, 1, 0, 1});
         },
         true},
        {"a dialog shown", [&] { world.object("Dialog").show(); }, true},
        {"a prompt moved", [&] { world.object("Prompt").moveBy(0, 40); }, true},
        {"a prompt hidden", [&] { world.object("Prompt").hide(); }, true},
    };
    // The target comes first because the scene draws through its renderer; locals are destroyed in
    // reverse order, so the scene goes before that renderer does.
    tapes::desktop::OffscreenTarget target(640, 360);
    tapes::desktop::SceneRenderer scene(target.renderer(), tapes::desktop::PlayerOptions{}.fontPath);
    const tapes::desktop::CanvasView view(640, 360);
    const tapes::desktop::DrawState state;
    const auto drawn = [&] {
        scene.trackClips(engine);
        scene.draw(engine, view, state);
        return target.pixels(); // reading the pixels carries out what was drawn
    };
    std::vector<std::uint32_t> before = drawn();
    std::uint64_t checked = scene.signature(engine, view, state);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        engine.runFrame(0.1);
        // The signature is taken before the new state is drawn, since it has to tell whether
        // drawing is needed. The frame above runs in the "nothing" case too, so passing time alone
        // must not move it.
        const std::uint64_t now = scene.signature(engine, view, state);
        const std::vector<std::uint32_t> after = drawn();
        // Both are held to the same flag: the pixels prove the table right about the picture, and
        // the signature must agree. One that moves without need fails just like one that misses a
        // change.
        EXPECT_EQ(after != before, c.drawn) << "the picture";
        EXPECT_EQ(now != checked, c.drawn) << "the change check";
        before = after;
        checked = now;
    }
    EXPECT_TRUE(scene.takeErrors().empty());
}

// A label of 200,000 bytes (the launch note's text, say) drew for minutes: the font renderer's wrapping takes
// time that grows faster than the text, once for each size tried. It is drawn up to SceneRenderer::kLongestText
// bytes, reported once; a text field draws the end of its text that its box shows.
TEST(SceneRenderer, DrawsAVeryLongTextCutAndSaysSoOnce) {
    std::string note;
    // The ö takes two bytes in UTF-8, so each round adds 6 bytes and the loop stops after 33,334
    // rounds, at 200,004 bytes.
    while (note.size() < 200000)
        note += "wörd ";
    tapes::testing::World world;
    world.addScene("s", R"([
      {"name": "Note", "rect": [40, 40, 1200, 300], "components": [{"type": "Label", "text": ")" +
                            note + R"("}]},
      {"name": "Answer", "rect": [40, 600, 600, 60], "components": [{"type": "TextField", "text": ")" +
                            note +
                            R"(x"}]}
    ])");
    auto& engine = world.start();
    std::vector<std::string> errors;
    const auto pixels =
        tapes::desktop::renderOffscreen(engine, 1280, 720, {}, tapes::desktop::PlayerOptions{}.fontPath, 3, &errors);

    // The field's text is one byte longer than the label's but is not reported, so the single
    // error is the label's.
    ASSERT_EQ(errors.size(), 1u) << "the label once, however many frames";
    // Searching with rfind from position 0 can match only at the start, which makes this a prefix
    // test; the rest of the message is left open.
    EXPECT_EQ(errors[0].rfind("a text of " + std::to_string(note.size()) +
                                  " bytes is longer than the window draws; it shows the first 4000: \"wörd wörd",
                              0),
              0u)
        << errors[0];
    // Taking every third pixel both ways gives 100 rows of 400 samples. No image lies behind the
    // label, so a pixel that is not black counts as ink.
    int inkInNote = 0;
    for (int y = 40; y < 340; y += 3)
        for (int x = 40; x < 1240; x += 3)
            inkInNote += pixelAt(pixels, 1280, x, y) != 0 ? 1 : 0;
    EXPECT_GT(inkInNote, 500) << "the note's first words are drawn";
    // The area stays 20 pixels inside the field's sides and 10 inside its top and bottom, which
    // keeps the edges out of the count.
    int inkInField = 0;
    for (int y = 610; y < 650; ++y)
        for (int x = 60; x < 620; ++x)
            inkInField += (pixelAt(pixels, 1280, x, y) & 0xFFu) > 0xC0u ? 1 : 0;
    EXPECT_GT(inkInField, 200) << "the field shows the end of its text";
}

} // namespace

TEST(SceneRenderer, ANoticeLiesOverEverythingAtTheTopAndWrapsItsLongLines) {
    tapes::testing::World world;
    world.addScene("s", R"([{"name": "Blue", "components": [{"type": "Image", "colour": [0, 0, 1, 1]}]}])");
    auto& engine = world.start();
    const std::uint32_t blue = 0x0000FFu;
    const auto red = [](std::uint32_t pixel) { return ((pixel >> 16) & 0xFF) > 80 && (pixel & 0xFF) < 40; };
    struct Case {
        const char* name;
        std::vector<std::string> notice;
        bool fault;
        bool ad;
        int lastRowY; ///< a height inside the notice's last row
    };
    // This comes to 24 + 40 + 1 + 200 = 265 characters, ending in a run of 200 with no space to
    // break at.
    const std::string longLine = "scenes/well.tape:47:30: " + std::string(40, 'x') + " " + std::string(200, 'y');
    const Case cases[] = {
        {"one line", {"Not reloaded"}, true, false, 20},
        {"a long line on three rows", {longLine}, true, false, 80},
        {"over a full-screen ad", {"Not reloaded", "a.tape:1:1: bad"}, true, true, 50},
        {"work under way", {"Making the clips"}, false, false, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tapes::desktop::DrawState state;
        state.notice = c.notice;
        state.noticeIsFault = c.fault;
        if (c.ad)
            state.ads.fullScreenAd = "unit-1";
        const auto pixels = tapes::desktop::renderOffscreen(engine, 1280, 720, state);
        // The bare scene is not red either, so for a notice that is no fault it is the next check
        // that proves something is drawn.
        EXPECT_EQ(red(pixelAt(pixels, 1280, 4, 4)), c.fault);
        EXPECT_NE(pixelAt(pixels, 1280, 4, c.lastRowY), blue) << "the notice reaches its last row";
        if (!c.ad) {
            // This is y 50 for one row and 110 for three. A full-screen ad hides the blue scene,
            // so that case cannot be checked this way.
            EXPECT_EQ(pixelAt(pixels, 1280, 4, c.lastRowY + 30), blue) << "and no further";
        }
    }
    tapes::desktop::DrawState none;
    EXPECT_EQ(pixelAt(tapes::desktop::renderOffscreen(engine, 1280, 720, none), 1280, 4, 4), blue);
}
