// A row layout centres its shown children: on creation and whenever one of them is shown or hidden.
#include "platform/engine/controls.h"
#include "platform/engine/scene_object.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tapes::testing::World;

// A 600 px wide row at x 100 with three 100 px slots, 20 px apart; each slot has a label below it.
constexpr const char* kRow = R"([{"name": "Row", "rect": [100, 50, 600, 40],
    "components": [{"type": "RowLayout", "spacing": 20}],
    "children": [
      {"name": "A", "rect": [100, 50, 100, 40], "children": [{"name": "Text", "rect": [100, 50, 100, 40]}]},
      {"name": "B", "rect": [220, 50, 100, 40], "children": [{"name": "Text", "rect": [220, 50, 100, 40]}]},
      {"name": "C", "rect": [340, 50, 100, 40], "shown": false,
       "children": [{"name": "Text", "rect": [340, 50, 100, 40]}]}]}])";

TEST(RowLayout, CentresTheShownChildrenAsARowWhateverTheirNumber) {
    World world;
    world.addScene("row", kRow);
    world.start();
    const auto x = [&](const char* path) { return world.object(path).rect().x; };
    // Created with A and B shown: 220 px wide, centred in 100..700.
    EXPECT_EQ(x("Row/A"), 290.0f);
    EXPECT_EQ(x("Row/B"), 410.0f);

    struct Case {
        const char* change; ///< "+X" shows X, "-X" hides it
        std::vector<std::pair<const char*, float>> placed;
    };
    const Case cases[] = {
        {"+C", {{"Row/A", 230.0f}, {"Row/B", 350.0f}, {"Row/C", 470.0f}}},
        {"-A", {{"Row/B", 290.0f}, {"Row/C", 410.0f}}},
        {"-B", {{"Row/C", 350.0f}}},
        {"+A", {{"Row/A", 290.0f}, {"Row/C", 410.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        auto& child = world.object(std::string("Row/") + (c.change + 1));
        c.change[0] == '+' ? child.show() : child.hide();
        for (const auto& [path, expected] : c.placed) {
            EXPECT_EQ(x(path), expected) << path;
            EXPECT_EQ(world.object(std::string(path) + "/Text").rect().x, expected) << "its label moves with it";
            EXPECT_EQ(world.object(path).rect().y, 50.0f);
        }
    }
}

} // namespace
