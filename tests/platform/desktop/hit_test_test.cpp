/*
 * Checks which button or text field a click at a canvas point reaches. Most cases use one scene of
 * overlapping objects, where the order of drawing, visibility, transparency and nesting each
 * decide a point. A hit gives the control, whose object's path is then compared, and a null
 * pointer stands for no control. The last test passes the whole engine instead of the scene root,
 * so that objects kept from an earlier scene take part as well.
 */
#include "platform/desktop/hit_test.h"

#include "platform/engine/controls.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tapes::desktop::hitTest;

// Two overlapping buttons (Back drawn first, Front over it), a hidden button on top of both, a transparent
// image that lets clicks through, a panel that covers a button, and a text field.
const char* kScene = R"([
  {"name": "Back", "rect": [100, 100, 200, 100], "components": [{"type": "Button"}],
   "children": [{"name": "Caption", "rect": [100, 100, 200, 100], "components": [{"type": "Label", "text": "Back"}]}]},
  {"name": "Front", "rect": [200, 150, 200, 100], "components": [{"type": "Button"}],
   "children": [{"name": "Icon", "rect": [350, 150, 50, 50], "components": [{"type": "Image"}]}]},
  {"name": "Hidden", "shown": false, "rect": [0, 0, 1280, 720], "components": [{"type": "Button"}]},
  {"name": "Glass", "rect": [0, 0, 1280, 720], "components": [{"type": "Image", "colour": [0, 0, 0, 0]}]},
  {"name": "Covered", "rect": [600, 100, 100, 100], "components": [{"type": "Button"}]},
  {"name": "Panel", "rect": [550, 50, 300, 300], "components": [{"type": "Image", "colour": [0, 0, 0, 0.8]}]},
  {"name": "Field", "rect": [100, 400, 400, 60], "components": [{"type": "TextField"}]}
])";

struct HitCase {
    const char* name;
    float x;
    float y;
    const char* button; // path, or "" for none
    const char* field;
};

// The points are chosen from the rectangles in kScene. Back spans x 100 to 300 and Front x 200 to
// 400, so (250, 170) lies in both. Front ends at x 400 and y 250, and a point exactly there is
// already outside. Panel and Glass are both images, but only Panel, with alpha 0.8, stops a click.
TEST(HitTest, TheTopmostDrawnObjectTakesTheClick) {
    tapes::testing::World world;
    world.addScene("s", kScene);
    auto& engine = world.start();
    const HitCase cases[] = {
        {"only the earlier button", 120, 120, "Back", ""},
        {"the later sibling wins where they overlap", 250, 170, "Front", ""},
        {"a label does not catch the click of its button", 150, 150, "Back", ""},
        {"an image inside a button counts for the button", 370, 160, "Front", ""},
        {"a panel drawn over a button swallows the click", 650, 150, "", ""},
        {"text field", 120, 420, "", "Field"},
        {"nothing but transparent glass", 1000, 600, "", ""},
        {"the right and bottom edges are outside", 400, 250, "", ""},
    };
    for (const auto& c : cases) {
        const auto hit = hitTest(engine.sceneRoot(), {c.x, c.y});
        const std::string button = hit.button ? hit.button->object()->path() : "";
        const std::string field = hit.textField ? hit.textField->object()->path() : "";
        // Both paths are checked in every case, so a point that gives the right button but also a
        // text field fails.
        EXPECT_EQ(button, c.button) << c.name;
        EXPECT_EQ(field, c.field) << c.name;
    }
}

TEST(HitTest, HidingAnObjectLetsClicksReachWhatIsBelow) {
    tapes::testing::World world;
    world.addScene("s", kScene);
    auto& engine = world.start();
    // Once shown, this button covers the full canvas and is drawn after Back, so it wins at (120,
    // 120). Glass is drawn later still but lets the click through.
    world.object("Hidden").show();
    auto hit = hitTest(engine.sceneRoot(), {120, 120});
    ASSERT_NE(hit.button, nullptr);
    EXPECT_EQ(hit.button->object()->path(), "Hidden");

    world.object("Hidden").hide();
    world.object("Front").hide();
    hit = hitTest(engine.sceneRoot(), {250, 170});
    ASSERT_NE(hit.button, nullptr);
    EXPECT_EQ(hit.button->object()->path(), "Back") << "Front and its icon are hidden";
}

TEST(HitTest, ObjectsKeptAcrossSceneLoadsTakeClicksOverTheScene) {
    tapes::testing::World world;
    world.addScene("first", R"([
        {"name": "Pad", "kept": true, "rect": [0, 0, 100, 100], "components": [{"type": "Button"}]}
    ])");
    world.addScene("second", R"([
        {"name": "Under", "rect": [0, 0, 300, 300], "components": [{"type": "Button"}]}
    ])");
    auto& engine = world.start();
    // Scenes are numbered from 0 in the order they were added, so 1 is "second".
    engine.loadScene(1);
    engine.runFrame();
    // The point lies in both Pad and Under, and the kept object wins. At (200, 200) Pad no longer
    // reaches, and the click falls through to the scene's own button.
    auto hit = hitTest(engine, {50, 50});
    ASSERT_NE(hit.button, nullptr);
    EXPECT_EQ(hit.button->object()->path(), "kept/Pad");
    hit = hitTest(engine, {200, 200});
    ASSERT_NE(hit.button, nullptr);
    EXPECT_EQ(hit.button->object()->path(), "Under");
}

} // namespace
