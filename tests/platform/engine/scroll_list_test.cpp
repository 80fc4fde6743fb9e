// A scroll list shows the window of its rows that fits it, moves nothing while they all fit, and scrolls by whole
// rows, held to the list, with its marks shown while there is more above or below.
#include "platform/engine/scene_object.h"
#include "platform/engine/scroll_list.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tapes::testing::World;
namespace engine = tapes::engine;

/// A list 340 px high at y 200 of `count` rows 70 px high, 20 px apart (four fit), laid out by the data 90 px apart;
/// its marks above and beside it.
std::string listScene(int count) {
    std::string rows;
    for (int i = 0; i < count; ++i)
        rows += std::string(i ? ", " : "") + R"({"name": "R)" + std::to_string(i + 1) + R"(", "rect": [440, )" +
                std::to_string(200 + 90 * i) + R"(, 400, 70], "children": [{"name": "Text", "rect": [440, )" +
                std::to_string(200 + 90 * i) + R"(, 400, 70]}]})";
    return R"([{"name": "Menu", "children": [
        {"name": "List", "rect": [440, 200, 400, 340],
         "components": [{"type": "ScrollList", "spacing": 20, "upMark": "Menu/Up", "downMark": "Menu/Down"}],
         "children": [)" +
           rows + R"(]},
        {"name": "Up", "shown": false, "rect": [860, 200, 70, 70]},
        {"name": "Down", "shown": false, "rect": [860, 470, 70, 70]}]}])";
}

/// "R2@200 R3@290 ..." for the shown rows, and the marks that show.
std::string shownRows(World& world) {
    std::string out;
    for (const auto& row : world.object("Menu/List").children())
        if (row->isShown())
            out += (out.empty() ? "" : " ") + row->name() + "@" + std::to_string(static_cast<int>(row->rect().y));
    for (const char* mark : {"Up", "Down"})
        if (world.object(std::string("Menu/") + mark).isShown())
            out += std::string(" ") + mark;
    return out;
}

TEST(ScrollList, RowsThatAllFitStayAsTheDataHasThemAndNothingIsTraced) {
    World world;
    world.addScene("menu", listScene(3));
    world.start();
    EXPECT_EQ(shownRows(world), "R1@200 R2@290 R3@380");
    EXPECT_TRUE(world.tracedPaths(engine::TraceKind::Shown).empty());
    EXPECT_TRUE(world.tracedPaths(engine::TraceKind::Hidden).empty());
    EXPECT_TRUE(engine::describeScrollLists(world.engine()).empty()) << "state shows no list that fits";
}

TEST(ScrollList, ScrollsTheWindowByWholeRowsWithinTheList) {
    World world;
    world.addScene("menu", listScene(6));
    world.start();
    EXPECT_EQ(shownRows(world), "R1@200 R2@290 R3@380 R4@470 Down") << "the four that fit, and more below";
    auto& list = world.component<engine::ScrollList>("Menu/List");
    struct Step {
        int rows;
        const char* shown;
    };
    const Step steps[] = {
        {1, "R2@200 R3@290 R4@380 R5@470 Up Down"},  {1, "R3@200 R4@290 R5@380 R6@470 Up"},
        {5, "R3@200 R4@290 R5@380 R6@470 Up"}, // held to the list's end
        {-1, "R2@200 R3@290 R4@380 R5@470 Up Down"}, {-100, "R1@200 R2@290 R3@380 R4@470 Down"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.rows);
        world.engine().dispatchInput([&] { list.scrollBy(step.rows); });
        EXPECT_EQ(shownRows(world), step.shown);
    }
    EXPECT_EQ(world.object("Menu/List/R1/Text").rect().y, 200.0f) << "what is on a row moves with it";
    world.engine().dispatchInput([&] { list.ScrollDown(); });
    EXPECT_EQ(engine::describeScrollLists(world.engine()), std::vector<std::string>{"list Menu/List rows 2-5 of 6"});
}

TEST(ScrollList, AScrollGoesToTheListItIsOverOrTheOneShown) {
    World world;
    world.addScene("menu", listScene(6));
    world.start();
    auto& engine = world.engine();
    EXPECT_TRUE(engine::scrollNear(engine, "Menu/List/R2/Text", 2)) << "from an object on a row";
    EXPECT_EQ(world.component<engine::ScrollList>("Menu/List").first(), 2u);
    EXPECT_TRUE(engine::scrollNear(engine, "Menu/Up", -1)) << "from elsewhere: the one list shown";
    EXPECT_TRUE(engine::scrollNear(engine, "", -1));
    EXPECT_EQ(world.component<engine::ScrollList>("Menu/List").first(), 0u);
    world.object("Menu/List").hide();
    EXPECT_FALSE(engine::scrollNear(engine, "Menu/List/R1", 1)) << "a hidden list takes nothing";
}

TEST(ScrollList, AGivenNumberOfRowsShowsThatMany) {
    World world;
    std::string scene = listScene(5);
    scene.replace(scene.find(R"("spacing": 20)"), 13, R"("spacing": 20, "rows": 2)");
    world.addScene("menu", scene);
    world.start();
    EXPECT_EQ(shownRows(world), "R1@200 R2@290 Down");
}

} // namespace
