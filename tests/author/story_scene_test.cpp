// A story file as a scene: the shared layout is the shipped episodes' look (the three twins make the shipped scenes'
// objects), a tape plays as it is written, and what goes wrong while its scene is built is named at the line of the
// story file (or the place of the layout) it came from.
#include "author/story_scene.h"

#include "game/game_types.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/controls.h"
#include "platform/engine/data_error.h"
#include "platform/engine/data_source.h"
#include "platform/engine/json_file.h"
#include "platform/engine/scene_object.h"
#include "support/world.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace tapes::author {
namespace {

using nlohmann::json;

// The source folder comes in as a macro from the build, so the tests find the shipped data
// whatever folder they are run from.
const std::string kSource = TAPES_SOURCE_DIR;

std::string fileText(const std::string& path) {
    return *engine::readContentFile(path, path);
}

/// A scene document made comparable: the episode's controller, the answer controls' bound calls and what only a
/// story gives (a clip's narration, the title) left out, "shown": true written out where it is left out.
json comparable(json document, const std::string& controller) {
    // Works on a copy, since `document` is taken by value. The caller can still read the title
    // from its own scene afterwards.
    document.erase("title");
    // A list of objects still to visit, used in place of recursion. The pointers lead into
    // `document` and stay valid because the arrays that hold the objects are never resized here.
    std::vector<json*> objects;
    for (json& object : document["objects"])
        objects.push_back(&object);
    while (!objects.empty()) {
        json& object = *objects.back();
        objects.pop_back();
        if (!object.contains("shown"))
            object["shown"] = true;
        if (object.contains("components")) {
            json kept = json::array();
            // Each component is copied, trimmed and added to `kept`, which then replaces the old
            // array; the controller is dropped by not being copied.
            for (json component : object["components"]) {
                if (component["type"] == controller)
                    continue;
                component.erase("narration");
                // Calls to the episode are wired differently in the two scenes, so they are left
                // out. "helpBtn" and "openlink" are exempt and must match, as must calls to any
                // other target.
                for (const char* event : {"onClick", "onSubmit"})
                    if (component.contains(event) && component[event]["target"] == "Episode" &&
                        component[event]["op"] != "helpBtn" && component[event]["op"] != "openlink")
                        component.erase(event);
                kept.push_back(component);
            }
            object["components"] = kept;
            // An object whose only component was the controller must equal one that never had a
            // "components" entry, so an empty array is not left behind.
            if (kept.empty())
                object.erase("components");
        }
        if (object.contains("children"))
            for (json& child : object["children"])
                objects.push_back(&child);
    }
    return document;
}

// Compares whole documents, so a change to the layout or to a shipped scene that its twin does not
// follow shows up here as a JSON patch.
TEST(StoryScene, TheTwinsOfTheShippedEpisodesMakeTheirScenesObjects) {
    const engine::DirectoryDataSource data(kSource + "/data");
    for (int episode = 1; episode <= 3; ++episode) {
        SCOPED_TRACE("episode " + std::to_string(episode));
        const std::string name = "episode" + std::to_string(episode);
        const engine::ConvertedScene scene = readStoryScene(
            "scenes/" + name + ".tape", fileText(kSource + "/tests/data/story_episodes/" + name + ".tape"), data);
        const json shipped = engine::parseJson(fileText(kSource + "/data/scenes/" + name + ".json"), name);
        // The controller is the one component expected to differ by type: "EpisodePlayer" in the
        // story's scene, "Episode1Manager" and so on in the shipped ones.
        const json made = comparable(scene.document, "EpisodePlayer");
        const json expected = comparable(shipped, "Episode" + std::to_string(episode) + "Manager");
        EXPECT_EQ(made, expected) << "the differences, as a JSON patch of the story's scene: "
                                  << json::diff(made, expected).dump(1);
        // Checked on its own because `comparable` removes the title from both sides.
        EXPECT_EQ(scene.document["title"], episode == 1 ? "The House" : episode == 2 ? "The Butcher" : "Room 13");
    }
}

// The three-stage tape (well.tape): a stage of three buttons (two wrong), a text stage of two words with a gate, and a
// button stage whose wrong answer plays the first stage's failed clip.
const char* const kWell = R"(tape: The Well
date: NOV.13 1994
clock: 02:14:00
store: https://play.google.com/store/apps/details?id=com.tapesgame.well

clip rope: You wake at the bottom of a well. A rope hangs down.

stage rope: What do you do?
    answer: Climb -> rope_snaps
    answer: Shout -> nobody_comes
    answer: Wait -> right
    hint: The rope is rotten. Wait.

clip rope_snaps: The rope snaps.
clip nobody_comes: Nobody comes.
clip echo: Something repeats every word.

stage echo: What answers you?
    words: echo, name
    gate: 4 -> echo_laughs

clip echo_laughs: It laughs.
clip light: A light, far away.

stage light: Which way?
    answer: Up -> right
    answer: Down -> rope_snaps

clip end: You climb towards the light.
)";

/// A world of a launch scene, a menu and the story file `story` as scene 2 (a clip lasts 5 s).
struct StoryWorld {
    // With `start` false the world is prepared but no scene is built yet, which leaves a test time
    // to replace files or durations first.
    explicit StoryWorld(const std::string& story, bool start = true) {
        // The game's types and the story format must be known before the start, which builds a
        // scene out of a ".tape" file.
        game::registerGameTypes(world.registry);
        registerStoryFormat(world.registry);
        // The real layout from the data folder, so these tests also notice when it changes.
        world.addFile(kStoryLayoutFile, fileText(kSource + "/data/" + kStoryLayoutFile));
        world.addFile("scenes/launch.json", R"({"name": "launch", "objects": [{"name": "Title"}]})");
        world.addFile("scenes/menu.json", R"({"name": "menu", "objects": [{"name": "Menu"}]})");
        world.addFile("scenes/well.tape", story);
        // The order gives the scene numbers: launch is 0, the menu 1 and the tape 2, which
        // `start(2)` and the final check for scene 1 depend on.
        world.addFile("build.json", R"({"scenes": ["scenes/launch.json", "scenes/menu.json", "scenes/well.tape"]})");
        // Applies to clips without a duration of their own. The tests advance by 5.1 s to get just
        // past the end of one.
        world.probe.otherDurations = 5.0;
        if (start)
            world.start(2);
    }
    testing::World world;

    bool shown(const std::string& path) { return world.object("Episode/" + path).isActive(); }
    bool playing(const std::string& clip) {
        return world.component<engine::ClipPlayer>("Episode/Clips/" + clip).isPlaying();
    }
};

// Plays the tape from the first clip back to the menu, giving a wrong answer and then the right
// one at each stage. The steps depend on each other, since every click needs the question that the
// step before it brought up.
TEST(StoryScene, ATapePlaysAsItIsWritten) {
    StoryWorld tape(kWell);
    auto& engine = tape.world.engine();
    EXPECT_TRUE(tape.playing("rope"));
    EXPECT_FALSE(tape.shown("Prompts/rope"));
    engine.advance(5.1);
    ASSERT_TRUE(tape.shown("Prompts/rope")) << "the question comes when the clip above it ends";
    EXPECT_EQ(tape.world.component<engine::Label>("Episode/Prompts/rope/Question").text(), "What do you do?");
    EXPECT_EQ(tape.world.component<engine::Label>("Episode/Prompts/rope/climb").text(), "Climb");

    tape.world.click("Episode/Prompts/rope/climb");
    EXPECT_TRUE(tape.playing("rope_snaps"));
    EXPECT_TRUE(tape.shown("Prompts/rope")) << "a wrong answer keeps the question";
    // Clicked while "rope_snaps" is still playing: the right answer need not wait for the failed
    // clip to end.
    tape.world.click("Episode/Prompts/rope/wait");
    EXPECT_TRUE(tape.playing("echo"));
    engine.advance(5.1);

    auto& field = tape.world.component<engine::TextField>("Episode/Prompts/echo/Field");
    EXPECT_EQ(field.m_placeholder, "4 letters") << "the layout's text for a gated field";
    // Sets the text and submits it inside one `dispatchInput`, so both reach the field as a single
    // input.
    const auto type = [&](const std::string& text) {
        engine.dispatchInput([&] {
            field.setText(text);
            field.submit();
        });
    };
    // Four letters, like the gate, but not an accepted word, so the gate's clip plays.
    type("LOUD");
    EXPECT_TRUE(tape.playing("echo_laughs")) << "another word of the gate's length";
    // Accepted although the tape has "name": capitals in what the player types do not matter.
    type("Name");
    EXPECT_TRUE(tape.playing("light"));
    engine.advance(5.1);

    tape.world.click("Episode/Prompts/light/down");
    EXPECT_TRUE(tape.playing("rope_snaps")) << "the first stage's failed clip, shared";
    EXPECT_TRUE(tape.shown("Prompts/light")) << "and back to this stage's own question, not the first's";
    EXPECT_FALSE(tape.shown("Prompts/rope"));
    tape.world.click("Episode/Prompts/light/up");
    EXPECT_TRUE(tape.playing("end"));
    engine.advance(5.1);
    engine.runFrame();
    EXPECT_EQ(engine.sceneIndex(), 1) << "the end clip's end returns to the menu";
}

// One way for the building of a scene to fail, with the change that brings it about.
struct BuildFault {
    const char* name;
    // Runs on a world that is prepared but not started, so it may replace any file or duration set
    // by the constructor.
    std::function<void(StoryWorld&)> setUp;
    const char* says; ///< what() of the error, or its start
};

TEST(StoryScene, AFaultFoundWhileItsSceneIsBuiltIsNamedWhereTheStoryOrTheLayoutSaysIt) {
    const std::string layout = fileText(kSource + "/data/" + kStoryLayoutFile);
    // `from` must occur in the text. If it does not, `find` gives npos and `replace` throws
    // `std::out_of_range`, so a case that no longer fits the layout fails and does not pass
    // untested.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    const BuildFault faults[] = {
        {"a clip the media folder lacks",
         [](StoryWorld& tape) {
             tape.world.probe.otherDurations.reset();
             tape.world.probe.durations["media/well/rope.mp4"] = 5;
         },
         "scenes/well.tape:14:6: cannot read the clip \"media/well/rope_snaps.mp4\": No such file or directory"},
        {"a clip made from another narration",
         [](StoryWorld& tape) {
             tape.world.captionsManifest =
                 R"({"clips": {"well/echo.mp4": [{"start": 0.5, "end": 5, "text": "Something else."}]}})";
         },
         "scenes/well.tape:16:12: the clip \"well/echo.mp4\" was made from another narration: it says \"Something "
         "else.\""},
        {"a fault of the layout",
         [&](StoryWorld& tape) {
             tape.world.addFile(kStoryLayoutFile, replaced(layout, R"("rect": [24, 24, 140, 52])", R"("rect": [24])"));
         },
         "layouts/tape.json: /episode/children/4/children/0/rect (object \"Episode/Hud/Menu\"): "},
        {"a part the layout lacks",
         [&](StoryWorld& tape) {
             tape.world.addFile(kStoryLayoutFile, replaced(layout, R"("children": "{hints}")", R"("children": [])"));
         },
         "layouts/tape.json: /episode: the episode's object holds \"{hints}\" once"},
        {"more answers than the layout places",
         [&](StoryWorld& tape) {
             tape.world.addFile("scenes/well.tape",
                                replaced(kWell, "    answer: Wait -> right\n",
                                         "    answer: Wait -> right\n    answer: Sing -> nobody_comes\n"
                                         "    answer: Pray -> nobody_comes\n"));
         },
         "scenes/well.tape:8:7: the stage \"rope\" has 5 answers; the layout (layouts/tape.json) has places for at "
         "most 4 buttons"},
    };
    for (const BuildFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // A fresh world for each case, so that one case's changes do not reach the next.
        StoryWorld tape(kWell, false);
        // Has to come before the start, which reads the files and builds the scene.
        fault.setUp(tape);
        try {
            tape.world.start(2);
            // Records a failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "the scene was built";
        } catch (const engine::DataError& error) {
            // Compares only the start of the message, because some rows give no more than that:
            // the layout's "rect" case stops at the colon before the reason.
            EXPECT_EQ(std::string(error.what()).rfind(fault.says, 0), 0u) << error.what();
        }
    }
}

} // namespace
} // namespace tapes::author
