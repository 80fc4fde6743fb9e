// The menu's list of tapes: the three tapes its data gives stay as they are; every further episode of the build list
// gets a row after them, in build order, labelled by its place and title, opening it; the subtitle counts them all;
// more than fit scroll.
#include "author/story_scene.h"
#include "game/game_types.h"
#include "game/tape_list.h"
#include "platform/engine/controls.h"
#include "platform/engine/data_set.h"
#include "platform/engine/json_file.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/scroll_list.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tapes::game {
namespace {

/// A tape written as a story file, titled `title`, of one stage.
std::string storyTape(const std::string& title) {
    return "tape: " + title +
           "\ndate: NOV.13 1994\nclock: 02:14:00\nstore: https://play.google.com/store/apps/details?id=com.example\n"
           "clip start: It starts.\nstage go: Go?\n    answer: Go -> right\nclip end: It ends.\n";
}

/// The shipped menu's list: three rows bound to LoadEpisode1..3 (or, with `fourth`, a row of its own for the scene
/// "well" too), the list's marks, and the subtitle that counts the tapes.
std::string menuScene(bool fourth = false) {
    std::string rows = R"({"name": "Episode1", "rect": [440, 200, 400, 70], "components": [
          {"type": "Button", "onClick": {"target": "Menu", "op": "LoadEpisode1"}}, {"type": "Label", "text": "Tape 1: The House"}]},
        {"name": "Episode2", "rect": [440, 290, 400, 70], "components": [
          {"type": "Button", "onClick": {"target": "Menu", "op": "LoadEpisode2"}}, {"type": "Label", "text": "Tape 2: The Butcher"}]},
        {"name": "Episode3", "rect": [440, 380, 400, 70], "components": [
          {"type": "Button", "onClick": {"target": "Menu", "op": "LoadEpisode3"}}, {"type": "Label", "text": "Tape 3: Room 13"}]})";
    if (fourth)
        rows += R"(, {"name": "Well", "rect": [440, 470, 400, 70], "components": [
          {"type": "Button", "onClick": {"target": "Menu", "op": "LoadScene", "argument": "well"}},
          {"type": "Label", "text": "The Well, by hand"}]})";
    return R"({"name": "menu", "objects": [{"name": "Menu", "components": [{"type": "MainMenu", "adsObject": "Menu/Ads"}],
      "children": [
        {"name": "Subtitle", "components": [{"type": "Label", "text": "{tapes} TAPES. ONE WAY OUT."}]},
        {"name": "Episodes", "rect": [440, 200, 400, 340],
         "components": [{"type": "ScrollList", "spacing": 20, "upMark": "Menu/MoreAbove", "downMark": "Menu/MoreBelow"},
                        {"type": "TapeList", "row": "templates/tape_row.json", "menu": "Menu", "count": "Menu/Subtitle"}],
         "children": [)" +
           rows + R"(]},
        {"name": "MoreAbove", "shown": false, "rect": [860, 200, 70, 70]},
        {"name": "MoreBelow", "shown": false, "rect": [860, 470, 70, 70]},
        {"name": "Ads"}]}]})";
}

/// A build list of a launch scene, the menu, three episodes and then `further` more: story files "NAME.tape" (a
/// title of "-" makes a scene with an episode but no title), with the demo-like plain scene "other" in between.
struct MenuWorld {
    explicit MenuWorld(const std::vector<std::pair<std::string, std::string>>& further, bool fourth = false) {
        registerGameTypes(world.registry);
        author::registerStoryFormat(world.registry);
        world.addFile("layouts/tape.json", layout());
        world.addFile("templates/tape_row.json", R"({"root": {"name": "Tape", "rect": [440, 470, 400, 70],
            "components": [{"type": "Button"}, {"type": "Label", "text": "Tape"}]}})");
        world.addFile("scenes/launch.json", R"({"name": "launch", "objects": [{"name": "Title"}]})");
        world.addFile("scenes/menu.json", menuScene(fourth));
        std::string build = R"({"scenes": ["scenes/launch.json", "scenes/menu.json")";
        for (const char* name : {"episode1", "episode2", "episode3"}) {
            world.addFile(std::string("scenes/") + name + ".tape", storyTape(name));
            build += std::string(", \"scenes/") + name + ".tape\"";
        }
        world.addFile("scenes/other.json", R"({"name": "other", "objects": [{"name": "Nothing"}]})");
        build += R"(, "scenes/other.json")";
        for (const auto& [name, title] : further) {
            world.addFile("scenes/" + name + ".tape", storyTape(title));
            build += ", \"scenes/" + name + ".tape\"";
        }
        world.addFile("build.json", build + "]}");
        world.probe.otherDurations = 5.0;
        world.start(1);
    }
    static std::string layout();

    testing::World world;

    /// The labels of the list's shown rows, in order, and then the marks shown.
    std::vector<std::string> shownRows() {
        std::vector<std::string> out;
        for (const auto& row : world.object("Menu/Episodes").children())
            if (row->isShown())
                out.push_back(row->getComponent<engine::Label>()->text());
        for (const char* mark : {"MoreAbove", "MoreBelow"})
            if (world.object(std::string("Menu/") + mark).isShown())
                out.push_back(mark);
        return out;
    }
    std::string subtitle() { return world.component<engine::Label>("Menu/Subtitle").text(); }
};

std::string MenuWorld::layout() {
    return *engine::readContentFile(std::string(TAPES_SOURCE_DIR) + "/data/layouts/tape.json", "layouts/tape.json");
}

TEST(TapeList, TheThreeTapesOfTheMenuStayAsTheyAre) {
    MenuWorld menu({});
    EXPECT_EQ(menu.shownRows(),
              (std::vector<std::string>{"Tape 1: The House", "Tape 2: The Butcher", "Tape 3: Room 13"}));
    EXPECT_EQ(menu.subtitle(), "THREE TAPES. ONE WAY OUT.");
    EXPECT_TRUE(menu.world.tracedPaths(engine::TraceKind::Created).empty()) << "no row is added";
    EXPECT_EQ(menu.world.object("Menu/Episodes/Episode3").rect().y, 380.0f) << "and none moves";
    EXPECT_EQ(menu.world.component<TapeList>("Menu/Episodes").tapes(), (std::vector<int>{2, 3, 4}));
}

TEST(TapeList, EveryFurtherTapeGetsARowAfterThemInBuildOrderAndTheyScroll) {
    MenuWorld menu({{"well", "The Well"}, {"attic", "The Attic"}, {"cellar", "The Cellar"}});
    EXPECT_EQ(menu.subtitle(), "SIX TAPES. ONE WAY OUT.");
    EXPECT_EQ(menu.shownRows(), (std::vector<std::string>{"Tape 1: The House", "Tape 2: The Butcher", "Tape 3: Room 13",
                                                          "Tape 4: The Well", "MoreBelow"}))
        << "four fit; the number is the tape's place among the episodes, not its build index (7)";
    EXPECT_EQ(menu.world.component<TapeList>("Menu/Episodes").tapes(), (std::vector<int>{2, 3, 4, 6, 7, 8}))
        << "scene 5 is no episode";

    auto& engine = menu.world.engine();
    engine.dispatchInput([&] { engine::scrollNear(engine, "Menu/Episodes/Episode1", 5); });
    EXPECT_EQ(menu.shownRows(), (std::vector<std::string>{"Tape 3: Room 13", "Tape 4: The Well", "Tape 5: The Attic",
                                                          "Tape 6: The Cellar", "MoreAbove"}));
    // The last row opens its tape, with an interstitial request first as every menu button (none here: no ads).
    engine::SceneObject* cellar = nullptr;
    for (const auto& row : menu.world.object("Menu/Episodes").children())
        if (row->getComponent<engine::Label>()->text() == "Tape 6: The Cellar")
            cellar = row.get();
    ASSERT_NE(cellar, nullptr);
    EXPECT_EQ(cellar->path(), "Menu/Episodes/Tape#3") << "each copy has a path of its own";
    menu.world.click(cellar->path());
    engine.runFrame();
    EXPECT_EQ(engine.sceneName(), "cellar");
}

TEST(TapeList, ATapeARowOfTheDataOpensIsNotListedTwice) {
    MenuWorld menu({{"well", "The Well"}, {"attic", "-"}}, true);
    EXPECT_EQ(menu.shownRows(), (std::vector<std::string>{"Tape 1: The House", "Tape 2: The Butcher", "Tape 3: Room 13",
                                                          "The Well, by hand", "MoreBelow"}));
    auto& engine = menu.world.engine();
    engine.dispatchInput([&] { engine::scrollNear(engine, "", 1); });
    EXPECT_EQ(menu.shownRows().at(3), "Tape 5: -") << "a further tape is named by its title";
    EXPECT_EQ(menu.subtitle(), "FIVE TAPES. ONE WAY OUT.");
}

TEST(TapeList, CountsInWordsAsTheMenuWritesThem) {
    EXPECT_EQ(countInWords(3), "THREE");
    EXPECT_EQ(countInWords(12), "TWELVE");
    EXPECT_EQ(countInWords(13), "13");
}

} // namespace
} // namespace tapes::game
