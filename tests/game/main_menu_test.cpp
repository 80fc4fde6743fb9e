// The main menu and the scene changes: each operation loads its scene after one interstitial request, the
// menu rebuilds itself, hides its ad object offline, opens its links, and refuses bad settings at load time.
#include "game/main_menu.h"
#include "game_world.h"
#include "platform/engine/data_error.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tapes::game::test {
namespace {

// Clicks through the launch scene and the menu in a GameWorld and checks the scene index, the
// visible objects and the order of trace lines, then loads deliberately broken scene data and
// compares the error text. The click tests rely on GameWorld clearing its events once the wanted
// scene is up, so what they find comes from the clicks. The settings tests go through loadError
// instead, which uses a bare World with the game types and turns a failed load into a string.
TEST(MainMenu, EachSceneChangeRequestsOneInterstitialFirstThenLoadsItsScene) {
    struct Case {
        const char* button;
        int scene;
        const char* sceneLine;
    };
    const Case cases[] = {
        {"Menu/Episode1", 2, "scene: 2 episode1"},
        {"Menu/Episode2", 3, "scene: 3 episode2"},
        {"Menu/Episode3", 4, "scene: 4 episode3"},
        {"Menu/Again", 1, "scene: 1 menu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        GameWorld game(1);
        game.click(c.button);
        EXPECT_EQ(game.engine().sceneIndex(), c.scene); // in the same frame: the load waits for no ad
        // A missing line gives events.size(). Without a query the comparison below fails; without
        // a load, at() throws, so neither absence can pass unnoticed.
        const std::size_t query = game.find(interstitialQuery());
        const std::size_t load = game.find("scene: ");
        EXPECT_LT(query, load);
        EXPECT_EQ(game.events.at(load), c.sceneLine);
        EXPECT_EQ(game.count(interstitialQuery()), 1);
        EXPECT_EQ(game.count(rewardedQuery()), 0);
        EXPECT_EQ(game.count("ads: primary.show " + std::string(kInter3)), 1); // "fill": the first unit is ready
    }
}

TEST(MainMenu, TheLaunchScenesStartControlOpensTheMenu) {
    GameWorld game(0);
    game.click("Launch/Start");
    // Needed beside the order check: if the scene line were missing, find() would return
    // events.size() and the comparison below would still hold.
    EXPECT_EQ(game.engine().sceneIndex(), 1);
    EXPECT_LT(game.find(interstitialQuery()), game.find("scene: 1 menu"));
}

TEST(MainMenu, OpenMenuFromTheMenuBuildsAFreshMenuWhoseStartUpRunsAgain) {
    GameWorld game(GameWorld::Options{.scene = 1});
    // Kept only to compare addresses; the click replaces the scene, so it must not be read through
    // afterwards.
    const MainMenu* first = &game.world.component<MainMenu>("Menu");
    // Switched off after the first menu has started online and left its ad object visible, so
    // finding that object hidden later can only come from a second start-up.
    game.engine().device().setNetworkReachable(false);
    game.click("Menu/Again");
    EXPECT_NE(&game.world.component<MainMenu>("Menu"), first);
    EXPECT_FALSE(game.shown("Menu/adsObject")); // the new menu asked for the network
}

TEST(MainMenu, HidesItsAdObjectOnlyWhenOfflineAtStart) {
    GameWorld online(GameWorld::Options{.scene = 1});
    EXPECT_TRUE(online.shown("Menu/adsObject"));
    online.engine().device().setNetworkReachable(false);
    online.wait(5);
    EXPECT_TRUE(online.shown("Menu/adsObject")); // there is no later check

    // Building a GameWorld resets the shared ads::AdsManger::Instance, so the checks on the online
    // world come before this. The network is set before scene 1 loads, which is why this menu
    // starts offline.
    GameWorld offline(GameWorld::Options{.online = false, .scene = 1});
    EXPECT_FALSE(offline.shown("Menu/adsObject"));
    offline.click("Menu/Episode2"); // offline, the scene changes still ask for an ad and still load
    EXPECT_EQ(offline.engine().sceneIndex(), 3);
    EXPECT_EQ(offline.count(interstitialQuery()), 1);
}

TEST(MainMenu, StoreLinksOpenTheirListingAndStayInTheMenu) {
    GameWorld game(1);
    game.click("Menu/Link");
    game.click("Menu/Playstore");
    // gameSince drops the ad and push lines; the exact match then shows that the two clicks caused
    // no scene change and logged nothing else.
    EXPECT_EQ(game.gameSince(0),
              (std::vector<std::string>{"link: " + std::string(kMenuLink), "link: " + std::string(kPlaystoreLink)}));
    EXPECT_EQ(game.engine().sceneIndex(), 1);
}

TEST(MainMenu, WithoutAnAdManagerScenesStillChangeAndHintsStillShow) {
    // With adManager false the launch scene holds no AdsManger object and its types are not
    // registered, so the whole game runs without one.
    GameWorld game(GameWorld::Options{.adManager = false});
    ASSERT_EQ(ads::AdsManger::Instance, nullptr);
    game.click("Launch/Start");
    game.click("Menu/Episode1");
    ASSERT_EQ(game.engine().sceneIndex(), 2);
    // Waits 5 seconds for the first clip, types "yes", then waits 6 for the second, which brings
    // up the buttons prompt.
    reachStage(game, 1, 2);
    game.click("Episode/Hud/Help");
    EXPECT_TRUE(game.shown("Episode/Hints/helpAds2"));
    game.wait(4);
    EXPECT_FALSE(game.shown("Episode/Hints/helpAds2"));
    game.click("Episode/Prompts/buttons/Right");
    // Tape1Scene3 lasts 7 seconds, and its end brings up the field for the last answer.
    game.wait(7);
    game.type("Episode/Prompts/Tape1Scene3Input/Field", "apple");
    // The end clip lasts 8 seconds, after which the episode returns to the menu, scene 1.
    game.wait(8);
    EXPECT_EQ(game.engine().sceneIndex(), 1);
    EXPECT_EQ(game.count("ads: "), 0);
}

// ---- Bad settings in the scene data ------------------------------------------------------------------------

std::string loadError(const std::string& objects) {
    // Loads the objects as a scene named "bad", hence "scenes/bad.json" in the messages. The types
    // must be registered before start() reads the data. Only DataError is turned into text;
    // another exception would escape and fail the test.
    testing::World world;
    registerGameTypes(world.registry);
    world.addScene("bad", objects);
    try {
        world.start();
    } catch (const engine::DataError& error) {
        return error.what();
    }
    return "(loaded)";
}

TEST(SceneSettings, AreCheckedWhenTheSceneLoadsWithTheFileAndThePlace) {
    // Left open on purpose: each case below adds its fields and the closing brackets. The "ads"
    // object comes first, so Menu is index 1 and the errors point to /objects/1.
    const std::string menu = R"({"name": "ads"}, {"name": "Menu", "components": [{"type": "MainMenu")";
    EXPECT_EQ(loadError("[" + menu + "}]}]"),
              "scenes/bad.json: /objects/1/components/0/adsObject (object \"Menu\"): the field \"adsObject\" of "
              "MainMenu is missing; expected the path of an object");
    EXPECT_EQ(loadError("[" + menu + R"(, "adsObject": null}]}])"),
              "scenes/bad.json: /objects/1/components/0/adsObject (object \"Menu\"): the field \"adsObject\" of "
              "MainMenu is not set; expected the path of an object");
    EXPECT_EQ(loadError("[" + menu + R"(, "adsObject": "ads", "linkUrl": "market://details?id=x"}]}])"),
              "scenes/bad.json: /objects/1/components/0/linkUrl (object \"Menu\"): the field \"linkUrl\" of MainMenu "
              "needs a store listing link (an https link with a host), but \"market://details?id=x\" is refused: only "
              "http and https links are opened");
    EXPECT_EQ(loadError("[" + menu + R"(, "adsObject": "ads"}]}])"), "(loaded)"); // links nothing here opens

    // An episode controller without its store link.
    std::string noLink = episode1Json();
    // Has to match the text episode1Json writes exactly. The leading comma goes with the field, so
    // what remains is still valid JSON; if the text were not found, erase() would throw.
    const std::string link = R"(, "storeLinkUrl": ")" + episodeLink(1) + "\"";
    noLink.erase(noLink.find(link), link.size());
    EXPECT_NE(loadError(noLink).find("the field \"storeLinkUrl\" of Episode1Manager needs a store listing link"),
              std::string::npos);
}

TEST(SceneSettings, EachControllerRefusesAReferenceLeftOutOrNull) {
    struct Case {
        const char* type;
        std::string objects;
        const char* field;
        bool null; // given as null rather than left out
        const char* expected;
    };
    const Case cases[] = {
        {"Episode1Manager", episode1Json(), "Tape1Scene3Falied1", false,
         "the path of an object that carries a ClipPlayer"},
        {"Episode1Manager", episode1Json(), "inputText", true, "the path of an object"},
        {"Episode1Manager", episode1Json(), "helpAds3", false, "the path of an object"},
        {"Episode2Manager", episode2Json(), "Tape2Scene2Faile2", false,
         "the path of an object that carries a ClipPlayer"},
        {"Episode2Manager", episode2Json(), "Tape2Scene1Options", true, "the path of an object"},
        {"Episode3Manager", episode3Json(), "helpAds2", false, "the path of an object"},
        {"Episode3Manager", episode3Json(), "Tape3End", true, "the path of an object that carries a ClipPlayer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "." + c.field);
        auto objects = nlohmann::json::parse(c.objects);
        // A reference into the parsed scene, so the edit below changes what objects.dump() writes.
        auto& controller = objects[0]["components"][0];
        ASSERT_EQ(controller["type"], c.type);
        // Guards against a misspelt field: erasing an absent key changes nothing, and assigning
        // null would add a new one.
        ASSERT_TRUE(controller.contains(c.field));
        if (c.null)
            controller[c.field] = nullptr;
        else
            controller.erase(c.field);
        // For Tape3End set to null this gives the path /objects/0/components/0/Tape3End and "is
        // not set"; a field left out gives "is missing" instead.
        EXPECT_EQ(loadError(objects.dump()), std::string("scenes/bad.json: /objects/0/components/0/") + c.field +
                                                 " (object \"Episode\"): the field \"" + c.field + "\" of " + c.type +
                                                 (c.null ? " is not set" : " is missing") + "; expected " + c.expected);
    }
}

} // namespace
} // namespace tapes::game::test
