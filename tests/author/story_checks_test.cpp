// The static story checks of `tapes check`: a table of soft-locks, each a small change of one tiny episode
// written in data (or of one small scene of a C++ controller), with the place and the words of the finding; the
// tiny episodes as they are pass; a story file's soft-lock is named at its line; and the command refuses a
// soft-lock with exit code 2.
#include "app/app.h"
#include "app/frontends.h"
#include "author/story_checks.h"
#include "author/story_scene.h"
#include "game/game_types.h"
#include "platform/engine/data_set.h"
#include "platform/engine/data_source.h"
#include "platform/engine/engine_types.h"
#include "platform/engine/media_probe.h"
#include "platform/engine/registry.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace engine = tapes::engine;
namespace author = tapes::author;
using nlohmann::json;

/// A tape of two stages written for EpisodePlayer: "rope", answered by buttons (Wait is right, Climb plays
/// RopeSnaps), then "echo", a word of four letters ("echo"; another four-letter word plays EchoLaughs), then End.
/// Each stage has a hint; the bar holds Menu, the AD badge hidden when offline, Hint and the store link.
json tinyTape() {
    // The tests reach into this tree by index, so the order is part of the contract: under
    // Episode, child 0 is Clips, 1 is Prompts, 2 is Hints and 3 is Hud, and component 0 is the
    // player. Moving or inserting a child shifts the expected places in the table below as well.
    // Only the Rope clip is shown and has playOnAwake; the other four clips start hidden and are
    // named by an answer, a stage or endClip.
    return json::parse(R"({"name": "tape", "objects": [{"name": "Episode", "components": [{"type": "EpisodePlayer",
      "stages": [
        {"name": "rope", "clip": "Episode/Clips/Rope", "prompt": "Episode/Prompts/Rope", "hint": "Episode/Hints/Rope",
         "answers": [{"name": "climb", "failedClip": "Episode/Clips/RopeSnaps"}, {"name": "wait", "right": true}]},
        {"name": "echo", "clip": "Episode/Clips/Echo", "prompt": "Episode/Prompts/Echo", "hint": "Episode/Hints/Echo",
         "words": ["echo"], "gate": 4, "failedClip": "Episode/Clips/EchoLaughs"}],
      "endClip": "Episode/Clips/End", "adsObject": "Episode/Hud/Ad",
      "storeLinkUrl": "https://play.google.com/store/apps/details?id=com.example.tape"}],
    "children": [
      {"name": "Clips", "children": [
        {"name": "Rope", "components": [{"type": "ClipPlayer", "source": "t/rope.mp4", "duration": 5, "playOnAwake": true}]},
        {"name": "RopeSnaps", "shown": false, "components": [{"type": "ClipPlayer", "source": "t/snaps.mp4", "duration": 3}]},
        {"name": "Echo", "shown": false, "components": [{"type": "ClipPlayer", "source": "t/echo.mp4", "duration": 5}]},
        {"name": "EchoLaughs", "shown": false, "components": [{"type": "ClipPlayer", "source": "t/laughs.mp4", "duration": 3}]},
        {"name": "End", "shown": false, "components": [{"type": "ClipPlayer", "source": "t/end.mp4", "duration": 5}]}]},
      {"name": "Prompts", "children": [
        {"name": "Rope", "children": [
          {"name": "Climb", "components": [{"type": "Button", "onClick": {"target": "Episode", "op": "Answer", "argument": "rope/climb"}},
                                           {"type": "Label", "text": "Climb"}]},
          {"name": "Wait", "components": [{"type": "Button", "onClick": {"target": "Episode", "op": "Answer", "argument": "rope/wait"}},
                                          {"type": "Label", "text": "Wait"}]}]},
        {"name": "Echo", "children": [
          {"name": "Field", "components": [{"type": "TextField", "onSubmit": {"target": "Episode", "op": "ReadInput", "argument": "echo"}}]}]}]},
      {"name": "Hints", "children": [
        {"name": "Rope", "shown": false, "components": [{"type": "Label", "text": "Patience."}]},
        {"name": "Echo", "shown": false, "components": [{"type": "Label", "text": "It answers back."}]}]},
      {"name": "Hud", "children": [
        {"name": "Menu", "components": [{"type": "MainMenu", "adsObject": "Episode/Hud/Ad"},
                                        {"type": "Button", "onClick": {"target": "Episode/Hud/Menu", "op": "openMenu"}},
                                        {"type": "Label", "text": "Menu"}]},
        {"name": "Ad", "components": [{"type": "Label", "text": "AD"}]},
        {"name": "Help", "components": [{"type": "Button", "onClick": {"target": "Episode", "op": "helpBtn"}},
                                        {"type": "Label", "text": "Hint"}]},
        {"name": "Store", "components": [{"type": "Button", "onClick": {"target": "Episode", "op": "openlink"}},
                                         {"type": "Label", "text": "Get the app"}]}]}]}]})");
}

/// The same tape played by a C++ controller, Episode3Manager (two button stages): its fields name the same objects.
json tinyControllerTape() {
    // The clips, hints and bar are taken over unchanged, so a case written for this tape can use
    // the same object paths as one written for the data tape.
    json tape = tinyTape();
    json& episode = tape["objects"][0];
    // The controller takes the place of component 0 rather than being added beside the player,
    // since two episode components in one scene are themselves a finding. It also means that
    // episodePlayer() returns the controller for this tape.
    episode["components"][0] = json::parse(R"({"type": "Episode3Manager",
        "Tape3Scene1Options": "Episode/Prompts/Rope", "Tape3Scene2Options": "Episode/Prompts/Echo",
        "adsOject": "Episode/Hud/Ad", "Tape3Scene1": "Episode/Clips/Rope", "Tape3Scene1Failure": "Episode/Clips/RopeSnaps",
        "Tape3Scene2": "Episode/Clips/Echo", "Tape3Scene2Failure": "Episode/Clips/EchoLaughs", "Tape3End": "Episode/Clips/End",
        "helpAds1": "Episode/Hints/Rope", "helpAds2": "Episode/Hints/Echo",
        "storeLinkUrl": "https://play.google.com/store/apps/details?id=com.example.tape"})");
    // Child 1 of Episode is Prompts and its child 0 is Rope, so this list holds Climb at 0 and
    // Wait at 1.
    json& rope = episode["children"][1]["children"][0]["children"];
    // Only the click target is rewritten; the Label beside it stays, so the button keeps its text.
    rope[0]["components"][0]["onClick"] = json::parse(R"({"target": "Episode", "op": "Tape3Scene1WrangAnswer"})");
    rope[1]["components"][0]["onClick"] = json::parse(R"({"target": "Episode", "op": "Tape3Scene1RightAnswer"})");
    // The second stage loses its text field, whose ReadInput call belongs to the data player, and
    // gets two buttons that call the controller's own operations.
    episode["children"][1]["children"][1]["children"] = json::parse(R"([
        {"name": "Eject", "components": [{"type": "Button", "onClick": {"target": "Episode", "op": "Tape3Scene2WrangAnswer"}}]},
        {"name": "Burn", "components": [{"type": "Button", "onClick": {"target": "Episode", "op": "Tape3Scene2RightAnswer"}}]}])");
    return tape;
}

/// The findings of the checks on a data folder of one scene, each as its what().
std::vector<std::string> findingsIn(const json& scene) {
    // Both sets of types are registered before the data set is built, because the scenes mix plain
    // components such as Button and Label with episode ones.
    engine::Registry registry;
    engine::registerEngineTypes(registry);
    tapes::game::registerGameTypes(registry);
    // The folder exists only in memory, so the cases touch no disk. The scene is always stored as
    // scenes/tape.json, which is why each expected place in the table begins with that name.
    auto files = std::make_shared<engine::MemoryDataSource>();
    files->add("build.json", R"({"scenes": ["scenes/tape.json"]})");
    files->add("scenes/tape.json", scene.dump(2));
    engine::DataSet data(registry, files, "media");
    // The build list is read first, then the data set runs its own checks, and the story checks
    // come last, on data that has been through both. Only what checkStories returns goes into the
    // result; an exception from the earlier steps leaves this function without a list.
    data.loadBuildList();
    data.checkAll();
    std::vector<std::string> out;
    for (const engine::DataError& finding : author::checkStories(data))
        out.emplace_back(finding.what());
    return out;
}

// Returns a reference into the scene, so assigning through it edits the tape in place. Don't keep
// it across a push_back on the objects array, which may move the elements.
json& episodePlayer(json& scene) {
    return scene["objects"][0]["components"][0];
}

// Child 3 of Episode, after Clips, Prompts and Hints in the order tinyTape() writes them.
json& hud(json& scene) {
    return scene["objects"][0]["children"][3];
}

// The baseline for the table below: because neither tape has a finding before it is changed, a
// finding in a case comes from that case's change alone.
TEST(StoryChecks, TheTinyTapesAsTheyArePass) {
    EXPECT_EQ(findingsIn(tinyTape()), std::vector<std::string>{});
    EXPECT_EQ(findingsIn(tinyControllerTape()), std::vector<std::string>{});
}

// One row of the table: how to build a broken scene, and what the first finding on it must say.
struct SoftLock {
    // Put in the trace of a failure, so that a failed expectation in the shared loop tells which
    // row it came from.
    const char* name;
    // A function rather than a finished scene, so the tape is built only when its row is run.
    std::function<json()> scene;
    /// The whole place of the first finding, "FILE: POINTER (object PATH)", and words of its message.
    std::string place;
    // Each piece must occur somewhere in the message; their order and the text between them are
    // not checked.
    std::vector<std::string> words;
};

// Wraps a change into a scene builder. Each call starts from a newly parsed tape, so one row's
// change can't leak into another.
std::function<json()> tapeWith(std::function<void(json&)> change, bool controller = false) {
    return [change, controller] {
        json scene = controller ? tinyControllerTape() : tinyTape();
        change(scene);
        return scene;
    };
}

// The pointer is relative to component 0 of Episode, for the data player and the controller alike:
// "/stages/0/hint" here appears in the finding as "/objects/0/components/0/stages/0/hint". Pointer
// and value are captured by copy because the returned function runs after this call's arguments
// are gone.
std::function<void(json&)> setField(std::string pointer, json value) {
    return [pointer, value](json& scene) { episodePlayer(scene)[json::json_pointer(pointer)] = value; };
}

TEST(StoryChecks, EverySoftLockTheDataShowsIsRefusedWithItsPlaceAndMend) {
    // With the suffix below, a row spells only the field: player + "/adsObject" + onEpisode gives
    // scenes/tape.json: /objects/0/components/0/adsObject (object "Episode").
    const std::string player = "scenes/tape.json: /objects/0/components/0";
    const std::string onEpisode = " (object \"Episode\")";
    // Two kinds of place occur here. A bad hint or offline object is reported at the field of the
    // episode component that names it, so the object in brackets is Episode even when the message
    // speaks of Episode/Hud. A clip that never plays is reported at its own ClipPlayer, and a
    // second episode component at the second one.
    const std::vector<SoftLock> cases = {
        {"a hint that is the scene's top, the episode's own object",
         tapeWith(setField("/stages/0/hint", "Episode")),
         player + "/stages/0/hint" + onEpisode,
         {"the hint of the stage \"rope\", \"Episode\", is the episode's own object",
          "everything the episode shows, the menu included", "mend: give the hint an object of its own"}},
        {"a hint that is the bar",
         tapeWith(setField("/stages/1/hint", "Episode/Hud")),
         player + "/stages/1/hint" + onEpisode,
         {"\"Episode/Hud\", holds \"Episode/Hud/Menu\", the button \"Menu\": a control shown throughout",
          "mend: give the hint an object of its own"}},
        {"a hint that is the help button itself",
         tapeWith(setField("/stages/0/hint", "Episode/Hud/Help")),
         player + "/stages/0/hint" + onEpisode,
         {"\"Episode/Hud/Help\", is the button \"Hint\": a control shown throughout"}},
        {"a hint that is the store button",
         tapeWith(setField("/stages/0/hint", "Episode/Hud/Store")),
         player + "/stages/0/hint" + onEpisode,
         {"is the button \"Get the app\""}},
        {"a hint that is the stage's own prompt",
         tapeWith(setField("/stages/0/hint", "Episode/Prompts/Rope")),
         player + "/stages/0/hint" + onEpisode,
         {"\"Episode/Prompts/Rope\", is the prompt of the stage \"rope\": the help button shows that prompt",
          "four seconds later hides it, so that it is gone for good"}},
        {"a hint that is the next stage's prompt",
         tapeWith(setField("/stages/0/hint", "Episode/Prompts/Echo")),
         player + "/stages/0/hint" + onEpisode,
         {"the hint of the stage \"rope\", \"Episode/Prompts/Echo\", is the prompt of the stage \"echo\": ",
          "its answers can be pressed before its stage"}},
        {"a hint that holds every prompt",
         tapeWith(setField("/stages/1/hint", "Episode/Prompts")),
         player + "/stages/1/hint" + onEpisode,
         {"\"Episode/Prompts\", holds \"Episode/Prompts/Rope\", the prompt of the stage \"rope\""}},
        {"a hint that holds the clips",
         tapeWith(setField("/stages/0/hint", "Episode/Clips")),
         player + "/stages/0/hint" + onEpisode,
         {"holds \"Episode/Clips/Rope\", a clip of the story", "stops the clip"}},
        {"a hint that is a clip",
         tapeWith(setField("/stages/1/hint", "Episode/Clips/End")),
         player + "/stages/1/hint" + onEpisode,
         {"\"Episode/Clips/End\", is a clip of the story"}},
        {"the episode's own object hidden when offline",
         tapeWith(setField("/adsObject", "Episode")),
         player + "/adsObject" + onEpisode,
         {"the object hidden when offline, \"Episode\", is the episode's own object", "the screen stays black",
          "mend: hide when offline only what needs the network"}},
        {"the bar hidden when offline",
         tapeWith(setField("/adsObject", "Episode/Hud")),
         player + "/adsObject" + onEpisode,
         {"holds \"Episode/Hud/Menu\", the button \"Menu\"", "without a network it is gone"}},
        {"a prompt hidden when offline",
         tapeWith(setField("/adsObject", "Episode/Prompts/Echo")),
         player + "/adsObject" + onEpisode,
         {"is the prompt of the stage \"echo\"", "that prompt never shows"}},
        {"the first clip hidden when offline",
         tapeWith(setField("/adsObject", "Episode/Clips/Rope")),
         player + "/adsObject" + onEpisode,
         {"\"Episode/Clips/Rope\", is a clip of the story", "that clip never plays"}},
        {"a clip that nothing plays",
         tapeWith([](json& scene) {
             // Clips already has five children, 0 to 4, so the added one becomes child 5, the
             // number in the expected place. No field of the player names it, which is what makes
             // it a finding.
             scene["objects"][0]["children"][0]["children"].push_back(json::parse(
                 R"({"name": "Unused", "shown": false, "components": [{"type": "ClipPlayer", "source": "t/x.mp4", "duration": 2}]})"));
         }),
         "scenes/tape.json: /objects/0/children/0/children/5/components/0 (object \"Episode/Clips/Unused\")",
         {"the clip \"Episode/Clips/Unused\" never plays: no stage, answer or end of EpisodePlayer starts it",
          "mend: name it where it plays"}},
        {"a first clip that does not play when the scene starts",
         tapeWith([](json& scene) {
             // The stage still names this clip, so being named is not enough for the first one: it
             // also has to start by itself with the scene.
             scene["objects"][0]["children"][0]["children"][0]["components"][0].erase("playOnAwake");
         }),
         "scenes/tape.json: /objects/0/children/0/children/0/components/0 (object \"Episode/Clips/Rope\")",
         {"the clip of the stage \"rope\", \"Episode/Clips/Rope\", never plays",
          "give its ClipPlayer \"playOnAwake\": true"}},
        {"two episode players in one scene",
         tapeWith([](json& scene) {
             // The player is copied into the new object, so both name the same clips and prompts.
             // The new object lands at index 1, and the finding is expected there, with the first
             // player named as the one it stands beside.
             scene["objects"].push_back(json{{"name", "Second"}, {"components", {episodePlayer(scene)}}});
         }),
         "scenes/tape.json: /objects/1/components/0 (object \"Second\")",
         {"a second episode controller in the scene, EpisodePlayer on \"Second\", beside EpisodePlayer on "
          "\"Episode\"",
          "a scene plays one episode"}},
        {"a controller's hint that is the bar",
         tapeWith(setField("/helpAds2", "Episode/Hud"), true),
         player + "/helpAds2" + onEpisode,
         {"the hint of stage 2, \"Episode/Hud\", holds \"Episode/Hud/Menu\", the button \"Menu\""}},
        {"a controller's hint that is the next stage's prompt",
         tapeWith(setField("/helpAds1", "Episode/Prompts/Echo"), true),
         player + "/helpAds1" + onEpisode,
         {"is the prompt of stage 2"}},
        {"a controller's offline object that is the episode's own",
         tapeWith(setField("/adsOject", "Episode"), true),
         player + "/adsOject" + onEpisode,
         {"is the episode's own object"}},
        {"a controller's clip that nothing plays",
         tapeWith(
             [](json& scene) {
                 // The same extra clip as in the data tape's row, again child 5; here the message
                 // must name Episode3Manager as the component that doesn't start it.
                 scene["objects"][0]["children"][0]["children"].push_back(json::parse(
                     R"({"name": "Unused", "shown": false, "components": [{"type": "ClipPlayer", "source": "t/x.mp4", "duration": 2}]})"));
             },
             true),
         "scenes/tape.json: /objects/0/children/0/children/5/components/0 (object \"Episode/Clips/Unused\")",
         {"no stage, answer or end of Episode3Manager starts it"}},
        {"a controller beside an episode player",
         tapeWith(
             [](json& scene) {
                 // Taken from a new data tape, since component 0 of this scene is already the
                 // controller.
                 json second = tinyTape()["objects"][0]["components"][0];
                 scene["objects"].push_back(json{{"name", "Second"}, {"components", {second}}});
             },
             true),
         "scenes/tape.json: /objects/1/components/0 (object \"Second\")",
         {"EpisodePlayer on \"Second\", beside Episode3Manager on \"Episode\""}},
    };
    // Only the first finding of a row is compared, so a change that causes further findings still
    // passes; the number of findings is checked in a separate test below.
    for (const SoftLock& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> findings = findingsIn(c.scene());
        // Needed before front(), which has no defined result on an empty vector. A failure here
        // leaves the whole test, so the later rows are not run.
        ASSERT_FALSE(findings.empty()) << "nothing found";
        const std::string& first = findings.front();
        // The two extra characters take in the ": " after the place. Comparing them too proves
        // that the place ends there, where a bare prefix would also accept a longer one.
        EXPECT_EQ(first.substr(0, c.place.size() + 2), c.place + ": ") << first;
        for (const std::string& word : c.words)
            EXPECT_NE(first.find(word), std::string::npos) << "missing \"" << word << "\" in " << first;
    }
}

TEST(StoryChecks, HintsThatAreNoSoftLockPass) {
    // One hint shared by both stages, a stage without a hint, a hint inside its prompt's panel that only shows its
    // text, and the AD badge hidden offline while the bar's buttons stay.
    json scene = tinyTape();
    // Nothing names Episode/Hints/Echo any more, and the tape must still pass: a hint left over is
    // no finding, unlike a clip left over.
    episodePlayer(scene)["stages"][1]["hint"] = "Episode/Hints/Rope";
    EXPECT_EQ(findingsIn(scene), std::vector<std::string>{});
    // The changes build on each other in one scene: from here on the second stage has no hint, in
    // the last check too.
    episodePlayer(scene)["stages"][1].erase("hint");
    EXPECT_EQ(findingsIn(scene), std::vector<std::string>{});
    // A hint that holds a button of its own, hidden with it in the data, takes nothing away.
    scene["objects"][0]["children"][2]["children"][0]["children"] = json::parse(
        R"([{"name": "Close", "components": [{"type": "Button", "onClick": {"target": "Episode", "op": "helpBtn"}}]}])");
    EXPECT_EQ(findingsIn(scene), std::vector<std::string>{});
    (void)hud(scene);
}

// Breaks three fields of one scene at once and expects one finding for each.
TEST(StoryChecks, EveryFindingIsNamedNotOnlyTheFirst) {
    json scene = tinyTape();
    episodePlayer(scene)["stages"][0]["hint"] = "Episode/Hud";
    episodePlayer(scene)["stages"][1]["hint"] = "Episode/Prompts/Echo";
    episodePlayer(scene)["adsObject"] = "Episode";
    const std::vector<std::string> findings = findingsIn(scene);
    // The exact count also shows that a field is reported once: Episode/Hud holds three buttons,
    // yet as a hint it gives one finding. The assertion stops the test before the indexing below
    // could run past the end.
    ASSERT_EQ(findings.size(), 3u);
    // The order is fixed too: the stages' hints in stage order, then the offline object.
    EXPECT_NE(findings[0].find("/stages/0/hint"), std::string::npos) << findings[0];
    EXPECT_NE(findings[1].find("/stages/1/hint"), std::string::npos) << findings[1];
    EXPECT_NE(findings[2].find("/adsObject"), std::string::npos) << findings[2];
}

// ---- A story file ------------------------------------------------------------------------------------------------

/// Every clip five seconds long: a story file's clips give no length.
class FiveSeconds final : public engine::MediaProbe {
public:
    // The path is ignored and the error text left untouched, so the clips named by the story need
    // no media files on disk.
    std::optional<double> durationSeconds(const std::string&, std::string&) override { return 5.0; }
};

// Reads a file of the source tree, whatever the working directory. Binary mode keeps the line
// endings as stored. A file that can't be opened gives an empty string and no error here; for the
// layout, json::parse then throws on it.
std::string sourceFile(const std::string& path) {
    std::ifstream in(std::filesystem::path(TAPES_SOURCE_DIR) / path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StoryChecks, AStoryFilesSoftLockIsNamedAtItsLine) {
    engine::Registry registry;
    engine::registerEngineTypes(registry);
    tapes::game::registerGameTypes(registry);
    // The registry in findingsIn() does without this because its scenes are JSON; here the scene
    // is a .tape file, so the story format is registered before the data sets are built.
    author::registerStoryFormat(registry);
    // Builds a new in-memory folder around the given layout. The story text is the same each time,
    // so a difference between the two results below can only come from the layout.
    const auto storyData = [&](const json& layout) {
        auto files = std::make_shared<engine::MemoryDataSource>();
        files->add("build.json", R"({"scenes": ["scenes/tape.tape"]})");
        files->add("scenes/tape.tape", sourceFile("tests/data/story_episodes/episode2.tape"));
        files->add("layouts/tape.json", layout.dump(1));
        return files;
    };
    // Handed to both data sets by address, so it is declared ahead of them and outlives them.
    FiveSeconds probe;
    // This is the layout from the data folder itself, not a copy kept for the tests, so a change
    // to it that brings in a soft-lock fails the first check below.
    json layout = json::parse(sourceFile("data/layouts/tape.json"));
    {
        engine::DataSet data(registry, storyData(layout), "media", &probe);
        data.loadBuildList();
        data.checkAll();
        EXPECT_TRUE(author::checkStories(data).empty()); // the tape as written, in the shipped look
    }
    // A look whose offline object is the bar: every tape written in it is a soft-lock.
    layout["adsObject"] = "Episode/Hud";
    // A second data set over the changed layout; the first was built from the layout as it was and
    // is already gone with its block.
    engine::DataSet data(registry, storyData(layout), "media", &probe);
    data.loadBuildList();
    data.checkAll();
    // The findings are kept as DataError objects here, not turned into strings as in findingsIn(),
    // because file and line are checked separately from the message.
    const auto findings = author::checkStories(data);
    // One wrong field in the layout gives one finding for the one story.
    ASSERT_EQ(findings.size(), 1u);
    const std::string what = findings.front().what();
    // The finding belongs to the story, although the wrong value was put into layouts/tape.json.
    EXPECT_EQ(findings.front().file(), "scenes/tape.tape");
    // Any line from 1 up is accepted, so the story file can be edited without changing this test.
    EXPECT_GT(findings.front().line(), 0u) << what;
    EXPECT_NE(what.find("the object hidden when offline, \"Episode/Hud\", holds \"Episode/Hud/Menu\""),
              std::string::npos)
        << what;
}

// ---- Through the command ----------------------------------------------------------------------------------------

int check(const std::string& dataDir, std::string& errors) {
    // Runs the command inside the test process with an empty input. Its normal output is collected
    // and dropped; only the exit code and the error text go back to the caller.
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    // The media folder is expected beside the data folder, so the caller has to create both under
    // one root.
    const int code = tapes::app::runMain({"check", "--data", dataDir, "--media", dataDir + "/../media"}, in, out, err,
                                         tapes::app::Frontends{});
    errors = err.str();
    return code;
}

TEST(StoryChecks, TapesCheckRefusesASoftLockWithExitCode2) {
    const std::filesystem::path root = std::filesystem::path(::testing::TempDir()) / "story_checks_command";
    // The folder name is fixed, so files left by a run that was broken off are cleared first.
    // Removing a folder that isn't there is no error.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "data/scenes");
    std::filesystem::create_directories(root / "media");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the command reads it. It creates no folders, which is why they are made above.
    const auto write = [&](const std::string& path, const std::string& text) { std::ofstream(root / path) << text; };
    write("data/build.json", R"({"scenes": ["scenes/tape.json"]})");
    // The data sets in memory above hold no such file; the folder given to the command gets the
    // one from an existing test fixture.
    std::filesystem::copy_file(std::filesystem::path(TAPES_SOURCE_DIR) /
                                   "tests/data/data_episode_fixture/services.json",
                               root / "data/services.json");
    json scene = tinyTape();
    // The hint becomes the episode's own top object, the same change as in the first row of the
    // table.
    episodePlayer(scene)["stages"][0]["hint"] = "Episode";
    write("data/scenes/tape.json", scene.dump(2));
    std::string errors;
    // An expectation rather than an assertion, so a wrong exit code still lets the message be
    // checked and the folder be removed.
    EXPECT_EQ(check((root / "data").string(), errors), 2);
    // On disk the finding starts with the program's name and the full path of the scene file,
    // where the in-memory tests see just scenes/tape.json; the rest has the same form of place and
    // message.
    EXPECT_NE(errors.find("tapes: " + (root / "data/scenes/tape.json").string() +
                          ": /objects/0/components/0/stages/0/hint (object \"Episode\"): the hint of the stage "
                          "\"rope\", \"Episode\", is the episode's own object"),
              std::string::npos)
        << errors;
    std::filesystem::remove_all(root);
}

} // namespace
