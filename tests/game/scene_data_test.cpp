// The game's own scenes (data/scenes, scenes 0 to 4) against the story they tell (tools/story.json): what is
// shown at start, the draw order of the clips, the answers bound to each control, the store links, and a run of
// every episode by its right answers from the launch scene back to the menu.
#include "game/main_menu.h"
#include "game_world.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/controls.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace tapes::game::test {
namespace {

nlohmann::json story() {
    std::ifstream in(std::string(TAPES_SOURCE_DIR) + "/tools/story.json");
    EXPECT_TRUE(in) << "cannot read tools/story.json";
    return nlohmann::json::parse(in);
}

GameWorld::Options realScene(int scene) {
    return GameWorld::Options{.scene = scene, .realScenes = true};
}

std::vector<std::string> childNames(engine::SceneObject& object) {
    std::vector<std::string> names;
    for (const auto& child : object.children())
        names.push_back(child->name());
    return names;
}

std::size_t indexOf(const std::vector<std::string>& names, const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return i;
    ADD_FAILURE() << "no clip " << name;
    return names.size();
}

/// The first button under `prompt` labelled `label`, or null.
engine::SceneObject* buttonLabelled(engine::SceneObject& prompt, const std::string& label) {
    engine::SceneObject* found = nullptr;
    prompt.forEachInTree([&](engine::SceneObject& object) {
        if (auto* button = object.getComponent<engine::Button>(); button && !found && button->labelText() == label)
            found = &object;
    });
    return found;
}

engine::TextField* fieldUnder(engine::SceneObject& prompt) {
    engine::TextField* found = nullptr;
    prompt.forEachInTree([&](engine::SceneObject& object) {
        if (!found)
            found = object.getComponent<engine::TextField>();
    });
    return found;
}

std::vector<std::string> labelsUnder(engine::SceneObject& root) {
    std::vector<std::string> texts;
    root.forEachInTree([&](engine::SceneObject& object) {
        if (auto* label = object.getComponent<engine::Label>())
            texts.push_back(label->text());
    });
    return texts;
}

TEST(SceneData, EachEpisodeStartsWithOnlyItsFirstClipShownAndNoPromptOrHint) {
    for (int episode = 1; episode <= 3; ++episode) {
        SCOPED_TRACE("episode " + std::to_string(episode));
        GameWorld game(realScene(sceneOf(episode)));
        const auto& clips = game.world.object("Episode/Clips").children();
        ASSERT_FALSE(clips.empty());
        for (std::size_t i = 0; i < clips.size(); ++i) {
            EXPECT_EQ(clips[i]->isActive(), i == 0) << clips[i]->path();
            EXPECT_EQ(clips[i]->getComponent<engine::ClipPlayer>()->isPlaying(), i == 0) << clips[i]->path();
        }
        for (const char* group : {"Episode/Prompts", "Episode/Hints"})
            for (const auto& child : game.world.object(group).children())
                EXPECT_FALSE(child->isActive()) << child->path();
        EXPECT_TRUE(game.shown("Episode/Hud/Help"));
        EXPECT_TRUE(game.shown("Episode/Hud/StoreLink"));
    }
}

TEST(SceneData, TheClipTheStoryMovesToDrawsOverTheFailedClipAndEverythingFitsTheCanvas) {
    // Each failed clip, and the clips the story can move to while it still plays.
    struct Order {
        int episode;
        const char* failed;
        std::vector<std::string> later;
    };
    const Order orders[] = {
        {1, "Tape1Scene2Failed2", {"Tape1Scene3", "Tape1Scene3Falied1", "Tape1End"}},
        {1, "Tape1Scene3Falied1", {"Tape1End"}},
        {2, "Tape2Scene1Failed1", {"Tape2Scene2", "Tape2Scene2Faile2", "Tape2End"}},
        {2, "Tape2Scene2Faile2", {"Tape2End"}},
        {3, "Tape3Scene1Failure", {"Tape3Scene2", "Tape3Scene2Failure", "Tape3End"}},
        {3, "Tape3Scene2Failure", {"Tape3End"}},
    };
    for (int episode = 1; episode <= 3; ++episode) {
        SCOPED_TRACE("episode " + std::to_string(episode));
        GameWorld game(realScene(sceneOf(episode)));
        const auto clips = childNames(game.world.object("Episode/Clips"));
        for (const Order& order : orders)
            if (order.episode == episode) {
                for (const auto& later : order.later)
                    EXPECT_LT(indexOf(clips, order.failed), indexOf(clips, later)) << later;
            }
        const auto layers = childNames(game.world.object("Episode"));
        EXPECT_LT(indexOf(layers, "Clips"), indexOf(layers, "Prompts"));
        EXPECT_LT(indexOf(layers, "Clips"), indexOf(layers, "Hints"));

        game.world.object("Episode").forEachInTree([](engine::SceneObject& object) {
            const engine::Rect& r = object.rect();
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= engine::kCanvasWidth && r.y + r.h <= engine::kCanvasHeight)
                << object.path();
        });
    }
}

TEST(SceneData, EveryPromptAndHintSaysAndAnswersWhatTheStoryTells) {
    const nlohmann::json tale = story();
    for (const auto& episode : tale["episodes"]) {
        const int number = episode["episode"].get<int>();
        SCOPED_TRACE("episode " + std::to_string(number));
        GameWorld game(realScene(sceneOf(number)));
        for (const auto& prompt : episode["prompts"]) {
            const std::string path = "Episode/Prompts/" + prompt["object"].get<std::string>();
            SCOPED_TRACE(path);
            engine::SceneObject& object = game.world.object(path);
            const auto labels = labelsUnder(object);
            EXPECT_NE(std::find(labels.begin(), labels.end(), prompt["question"].get<std::string>()), labels.end());
            if (prompt["kind"] == "text") {
                engine::TextField* field = fieldUnder(object);
                ASSERT_NE(field, nullptr);
                ASSERT_EQ(field->boundSubmitCalls().calls.size(), 1u);
                EXPECT_EQ(field->boundSubmitCalls().calls[0].operation, prompt["operation"].get<std::string>());
                continue;
            }
            for (const auto& button : prompt["buttons"]) {
                engine::SceneObject* found = buttonLabelled(object, button["label"].get<std::string>());
                ASSERT_NE(found, nullptr) << button["label"];
                const auto& calls = found->getComponent<engine::Button>()->boundCalls().calls;
                ASSERT_EQ(calls.size(), 1u);
                EXPECT_EQ(calls[0].operation, button["operation"].get<std::string>());
            }
        }
        for (const auto& hint : episode["hints"]) {
            const auto labels = labelsUnder(game.world.object("Episode/Hints/" + hint["object"].get<std::string>()));
            EXPECT_NE(std::find(labels.begin(), labels.end(), hint["text"].get<std::string>()), labels.end())
                << hint["object"];
        }
    }
}

TEST(SceneData, StoreLinksAreFiveListingLinksOfOurPackages) {
    const std::regex listing(R"(https://[a-z0-9.-]+/store/apps/details\?id=[a-z][a-z0-9_]*(\.[a-z][a-z0-9_]*)+)");
    std::set<std::string> links;
    {
        GameWorld menu(realScene(1));
        auto& mainMenu = menu.world.component<MainMenu>("Menu");
        links.insert(mainMenu.linkUrl);
        links.insert(mainMenu.playstoreLinkUrl);
    }
    for (int episode = 1; episode <= 3; ++episode) {
        GameWorld game(realScene(sceneOf(episode)));
        game.click("Episode/Hud/StoreLink");
        ASSERT_EQ(game.count("link: "), 1);
        for (const auto& event : game.world.traceEvents)
            if (event.kind == engine::TraceKind::Link)
                links.insert(event.text);
    }
    EXPECT_EQ(links.size(), 5u);
    for (const auto& link : links)
        EXPECT_TRUE(std::regex_match(link, listing)) << link;
}

TEST(SceneData, EachEpisodePlaysFromTheLaunchSceneBackToTheMenuByItsRightAnswers) {
    const nlohmann::json tale = story();
    for (const auto& episode : tale["episodes"]) {
        const int number = episode["episode"].get<int>();
        SCOPED_TRACE("episode " + std::to_string(number));
        GameWorld game(realScene(0));
        game.click("Launch/Start");
        game.click("Menu/Episodes/Episode" + std::to_string(number));
        ASSERT_EQ(game.engine().sceneIndex(), sceneOf(number));
        for (const auto& prompt : episode["prompts"]) {
            game.wait(GameWorld::kRealClipSeconds);
            engine::SceneObject& object = game.world.object("Episode/Prompts/" + prompt["object"].get<std::string>());
            ASSERT_TRUE(object.isActive()) << object.path();
            if (prompt["kind"] == "text") {
                engine::TextField* field = fieldUnder(object);
                game.type(field->object()->path(), prompt["accepted"][0].get<std::string>());
            } else {
                for (const auto& button : prompt["buttons"])
                    if (button["right"].get<bool>())
                        game.click(buttonLabelled(object, button["label"].get<std::string>())->path());
            }
            EXPECT_FALSE(object.isActive()) << object.path();
        }
        game.wait(GameWorld::kRealClipSeconds);
        EXPECT_EQ(game.engine().sceneIndex(), 1);
    }
}

} // namespace
} // namespace tapes::game::test
