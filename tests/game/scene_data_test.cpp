// The game's own scenes (data/, every episode the data holds, found as the program lists them) against what an
// episode scene must be: what is shown at start, the draw order of the clips (with the story, tools/story.json,
// saying which are failed clips and in what order the clips play), the screen role of every part, every answer
// control bound to the episode's component, the store links, and a menu button that opens each episode, with room
// for it on the menu. That each episode plays to its end by its right answers is its golden run's to show (the run
// of its shortest route, script.route.<scene>, and tests/scripts/<scene>_right.tapes where there is one).
#include "app/listing.h"
#include "author/story_file.h"
#include "author/story_scene.h"
#include "game/main_menu.h"
#include "game/scene_index.h"
#include "game_world.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/controls.h"
#include "platform/engine/registry.h"
#include "platform/engine/screen_role.h"
#include "support/shipped_data.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace tapes::game::test {
namespace {

using Episodes = std::vector<const app::SceneListing*>;

nlohmann::json story() {
    std::ifstream in(std::string(TAPES_SOURCE_DIR) + "/tools/story.json");
    EXPECT_TRUE(in) << "cannot read tools/story.json";
    return nlohmann::json::parse(in);
}

/// The episode scenes of the shipped data (at least one: an empty list would test nothing).
Episodes episodes() {
    Episodes found = testing::shippedData().episodes();
    EXPECT_FALSE(found.empty()) << "no episode in the shipped data";
    return found;
}

GameWorld::Options realScene(std::size_t scene) {
    return GameWorld::Options{.scene = static_cast<int>(scene), .realScenes = true};
}

/// "OBJECT/part": a path under the object the episode's component sits on.
std::string under(const app::SceneListing& episode, const std::string& part) {
    return episode.episode->object + "/" + part;
}

std::size_t indexOf(const std::vector<std::string>& names, const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return i;
    ADD_FAILURE() << "no " << name;
    return names.size();
}

TEST(SceneData, EachEpisodeStartsWithOnlyItsFirstClipShownAndNoPromptOrHint) {
    for (const app::SceneListing* episode : episodes()) {
        SCOPED_TRACE(episode->name);
        GameWorld game(realScene(episode->index));
        const auto& clips = game.world.object(under(*episode, "Clips")).children();
        ASSERT_FALSE(clips.empty());
        for (std::size_t i = 0; i < clips.size(); ++i) {
            EXPECT_EQ(clips[i]->isActive(), i == 0) << clips[i]->path();
            EXPECT_EQ(clips[i]->getComponent<engine::ClipPlayer>()->isPlaying(), i == 0) << clips[i]->path();
        }
        for (const char* group : {"Prompts", "Hints"})
            for (const auto& child : game.world.object(under(*episode, group)).children())
                EXPECT_FALSE(child->isActive()) << child->path();
        EXPECT_TRUE(game.shown(under(*episode, "Hud/Help")));
        EXPECT_TRUE(game.shown(under(*episode, "Hud/StoreLink")));
    }
}

TEST(SceneData, TheClipTheStoryMovesToDrawsOverTheFailedClipAndEverythingFitsTheCanvas) {
    // Per clip, its tape's clips in the order the story plays them, and its look.
    std::map<std::string, std::pair<std::vector<std::string>, std::string>> told;
    const nlohmann::json tale = story();
    for (const auto& tape : tale["episodes"]) {
        std::vector<std::string> order;
        for (const auto& clip : tape["clips"])
            order.push_back(clip["media"].get<std::string>());
        for (const auto& clip : tape["clips"])
            told[clip["media"].get<std::string>()] = {order, clip["look"].get<std::string>()};
    }
    for (const app::SceneListing* episode : episodes()) {
        SCOPED_TRACE(episode->name);
        // A tape written as its story file tells its own clips, in the order they play, and their looks.
        const std::string ending = author::kStoryFileEnding;
        if (episode->file.size() > ending.size() &&
            episode->file.compare(episode->file.size() - ending.size(), ending.size(), ending) == 0) {
            const std::string path = std::string(TAPES_SOURCE_DIR) + "/data/" + episode->file;
            std::ifstream in(path, std::ios::binary);
            ASSERT_TRUE(in) << "cannot read " << path;
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const author::Story tape = author::readStory(text, episode->file, episode->name);
            std::vector<std::string> order;
            for (const author::StoryClip& clip : tape.clips)
                order.push_back(clip.media);
            for (const author::StoryClip& clip : tape.clips)
                told[clip.media] = {order, clip.look};
        }
        GameWorld game(realScene(episode->index));
        // A failed clip stays shown when the story moves on: every clip the story plays after it draws over it.
        std::vector<std::string> drawn; // the clips' sources, in draw order
        for (const auto& clip : game.world.object(under(*episode, "Clips")).children())
            drawn.push_back(clip->getComponent<engine::ClipPlayer>()->source());
        for (const std::string& source : drawn) {
            auto found = told.find(source);
            ASSERT_NE(found, told.end()) << source << " is in no tape of the story";
            if (found->second.second != "failed")
                continue;
            const auto& order = found->second.first;
            for (auto later = std::find(order.begin(), order.end(), source) + 1; later != order.end(); ++later)
                EXPECT_LT(indexOf(drawn, source), indexOf(drawn, *later)) << *later << " draws under " << source;
        }
        std::vector<std::string> layers;
        for (const auto& child : game.world.object(episode->episode->object).children())
            layers.push_back(child->name());
        EXPECT_LT(indexOf(layers, "Clips"), indexOf(layers, "Prompts"));
        EXPECT_LT(indexOf(layers, "Clips"), indexOf(layers, "Hints"));

        game.world.object(episode->episode->object).forEachInTree([](engine::SceneObject& object) {
            const engine::Rect& r = object.rect();
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= engine::kCanvasWidth && r.y + r.h <= engine::kCanvasHeight)
                << object.path();
        });
    }
}

TEST(SceneData, EveryPartOfAnEpisodeNamesWhereItGoesOnAPhone) {
    // The page on a phone places a scene's parts by their screen roles alone: a part without one would land in the
    // middle of the screen, among the menu's buttons.
    for (const app::SceneListing* episode : episodes()) {
        SCOPED_TRACE(episode->name);
        GameWorld game(realScene(episode->index));
        for (const auto& part : game.world.object(episode->episode->object).children())
            part->forEachInTree([](engine::SceneObject& object) {
                const engine::ScreenRole role = engine::screenRoleOf(object);
                EXPECT_NE(role, engine::ScreenRole::None) << object.path() << " has no screen role";
                if (object.getComponent<engine::ClipPlayer>()) {
                    EXPECT_EQ(role, engine::ScreenRole::Picture) << object.path() << " is a clip";
                }
                if (object.getComponent<engine::Button>() || object.getComponent<engine::TextField>()) {
                    EXPECT_TRUE(role == engine::ScreenRole::Prompt || role == engine::ScreenRole::Bar)
                        << object.path() << " is a control in the " << engine::screenRoleName(role);
                }
            });
    }
}

TEST(SceneData, TheBackGestureInEveryEpisodePressesItsMenuButton) {
    // A phone's back gesture (the browser's Back) presses the shown control marked "back": in an episode, the bar's
    // button that loads the menu; with none the gesture leaves the game.
    for (const app::SceneListing* episode : episodes()) {
        SCOPED_TRACE(episode->name);
        GameWorld game(realScene(episode->index));
        std::vector<std::string> back;
        game.world.engine().sceneRoot().forEachInTree([&](engine::SceneObject& object) {
            const auto* button = object.getComponent<engine::Button>();
            if (button && button->m_back && object.isActive() && button->m_interactable)
                back.push_back(object.path());
        });
        ASSERT_EQ(back.size(), 1u) << "the shown controls marked back: " << ::testing::PrintToString(back);
        EXPECT_EQ(engine::screenRoleOf(*game.world.engine().find(back[0])), engine::ScreenRole::Bar) << back[0];
        game.click(back[0]);
        EXPECT_EQ(game.engine().sceneIndex(), kMainMenuScene) << back[0] << " does not load the menu";
    }
}

TEST(SceneData, EveryAnswerControlCallsTheEpisodesComponentAndEveryHintSaysSomething) {
    for (const app::SceneListing* episode : episodes()) {
        SCOPED_TRACE(episode->name);
        GameWorld game(realScene(episode->index));
        int controls = 0;
        auto checkCalls = [&](engine::SceneObject& object, const std::vector<engine::Binding>& calls) {
            ++controls;
            ASSERT_EQ(calls.size(), 1u) << object.path();
            const auto bound = calls[0].component.lock();
            ASSERT_TRUE(bound) << object.path();
            const engine::Component& component = *bound;
            EXPECT_EQ(game.world.registry.nameOf(typeid(component)), episode->episode->type) << object.path();
        };
        for (const auto& prompt : game.world.object(under(*episode, "Prompts")).children())
            prompt->forEachInTree([&](engine::SceneObject& object) {
                if (auto* button = object.getComponent<engine::Button>())
                    checkCalls(object, button->boundCalls().calls);
                if (auto* field = object.getComponent<engine::TextField>())
                    checkCalls(object, field->boundSubmitCalls().calls);
            });
        EXPECT_GT(controls, 0) << "no answer control";
        const auto& hints = game.world.object(under(*episode, "Hints")).children();
        EXPECT_FALSE(hints.empty());
        for (const auto& hint : hints) {
            bool says = false;
            hint->forEachInTree([&](engine::SceneObject& object) {
                if (auto* label = object.getComponent<engine::Label>())
                    says = says || !label->text().empty();
            });
            EXPECT_TRUE(says) << hint->path();
        }
    }
}

TEST(SceneData, StoreLinksAreListingLinksOfOurPackagesTwoOnTheMenuAndOnePerEpisode) {
    const std::regex listing(R"(https://[a-z0-9.-]+/store/apps/details\?id=[a-z][a-z0-9_]*(\.[a-z][a-z0-9_]*)+)");
    std::set<std::string> links;
    {
        GameWorld menu(realScene(1));
        auto& mainMenu = menu.world.component<MainMenu>("Menu");
        links.insert(mainMenu.linkUrl);
        links.insert(mainMenu.playstoreLinkUrl);
    }
    const Episodes all = episodes();
    for (const app::SceneListing* episode : all) {
        GameWorld game(realScene(episode->index));
        game.click(under(*episode, "Hud/StoreLink"));
        ASSERT_EQ(game.count("link: "), 1);
        for (const auto& event : game.world.traceEvents)
            if (event.kind == engine::TraceKind::Link)
                links.insert(event.text);
    }
    EXPECT_EQ(links.size(), 2 + all.size()) << "every link is another one";
    for (const auto& link : links)
        EXPECT_TRUE(std::regex_match(link, listing)) << link;
}

TEST(SceneData, NothingTheMenuShowsLiesOverAnotherOfItsTextsOrControls) {
    // A button added for an episode where the menu has no room left (over the line about ads, say) would be
    // covered in part, and a click there would reach one of the two.
    GameWorld menu(realScene(1));
    std::vector<engine::SceneObject*> parts; // the shown objects with a text or a control
    menu.world.object("Menu").forEachInTree([&](engine::SceneObject& object) {
        if (object.isActive() && (object.getComponent<engine::Label>() || object.getComponent<engine::Button>()))
            parts.push_back(&object);
    });
    ASSERT_GT(parts.size(), 3u);
    const auto overlap = [](const engine::Rect& a, const engine::Rect& b) {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    };
    for (std::size_t i = 0; i < parts.size(); ++i)
        for (std::size_t j = i + 1; j < parts.size(); ++j)
            if (!engine::isWithin(*parts[j], *parts[i]) && !engine::isWithin(*parts[i], *parts[j])) {
                EXPECT_FALSE(overlap(parts[i]->rect(), parts[j]->rect()))
                    << parts[i]->path() << " and " << parts[j]->path() << " overlap";
            }
}

TEST(SceneData, EveryEpisodeIsOpenedByAButtonOfTheMenu) {
    std::vector<std::string> buttons;
    {
        GameWorld menu(realScene(1));
        menu.world.object("Menu").forEachInTree([&](engine::SceneObject& object) {
            if (object.getComponent<engine::Button>())
                buttons.push_back(object.path());
        });
    }
    std::map<int, std::string> opened; // scene -> the button that opens it
    for (const std::string& button : buttons) {
        GameWorld menu(realScene(1));
        if (!menu.shown(button))
            continue;
        menu.click(button);
        menu.wait(0.1);
        opened.emplace(menu.engine().sceneIndex(), button);
    }
    for (const app::SceneListing* episode : episodes())
        EXPECT_TRUE(opened.count(static_cast<int>(episode->index)))
            << "no button of the menu opens " << episode->name << " (scene " << episode->index << ")";
}

} // namespace
} // namespace tapes::game::test
