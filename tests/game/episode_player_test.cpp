// EpisodePlayer: the three episodes written in data play exactly as their controllers (every trace, log and ad
// line, and the clips ahead before each answer, in the same runs of answers, hints, waits and network), the forms the
// shipped episodes do not use (a gated stage before the last, several words, a wrong answer of its own failed clip, a
// stage without a hint), the menu's LoadScene, and a table of bad episode data with the error each gives.
#include "game/episode_player.h"
#include "game/main_menu.h"
#include "game/scene_index.h"
#include "game_world.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/data_set.h"
#include "platform/engine/scene_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace tapes::game::test {
namespace {

using Lines = std::vector<std::string>;

// ---- The small episodes of game_world.h, written for EpisodePlayer --------------------------------------------

/// The EpisodePlayer component of the small Episode `episode` (as game_world.h builds it for its controller).
std::string playerJson(int episode) {
    // The paths are plain concatenation of a prefix and an object's bare name: "Episode/Clips/"
    // plus "Tape1Scene1" gives "Episode/Clips/Tape1Scene1". The names passed below must therefore
    // match objects in the small scenes letter for letter, odd spellings included.
    const std::string clips = "Episode/Clips/";
    const std::string prompts = "Episode/Prompts/";
    const std::string hints = "Episode/Hints/";
    // Builds a stage answered by buttons. The wrong answer comes first and the right one second,
    // and the error table relies on that order: it expects "answers/0" for the wrong one,
    // "answers/1" for the right one, and the listing "wrong, right".
    const auto buttonStage = [&](const std::string& name, const std::string& clip, const std::string& prompt,
                                 const std::string& hint, const std::string& failed) {
        return R"({"name": ")" + name + R"(", "clip": ")" + clips + clip + R"(", "prompt": ")" + prompts + prompt +
               R"(", "hint": ")" + hints + hint + R"(", "answers": [{"name": "wrong", "failedClip": ")" + clips +
               failed + R"("}, {"name": "right", "right": true}]})";
    };
    // Builds a stage answered in a text field. `words` and `gated` are pasted in as raw JSON:
    // `words` is a whole array, and `gated` is either empty or a tail that brings its own leading
    // comma, as in the riddle's gate and failed clip. A tail without that comma would break the
    // JSON.
    const auto textStage = [&](const std::string& name, const std::string& clip, const std::string& prompt,
                               const std::string& hint, const std::string& words, const std::string& gated) {
        return R"({"name": ")" + name + R"(", "clip": ")" + clips + clip + R"(", "prompt": ")" + prompts + prompt +
               R"(", "hint": ")" + hints + hint + R"(", "words": )" + words + gated + "}";
    };
    std::string stages;
    std::string end;
    std::string hidden;
    // The order of the stages fixes their indexes in error places: porch is stages/0, doors is
    // stages/1 and riddle is stages/2. The riddle's gate of 5 is the length of "apple"; the loader
    // refuses a gate that differs from the length of an accepted word.
    if (episode == 1) {
        stages = textStage("porch", "Tape1Scene1", "inputText", "helpAds1", R"(["yes", "no"])", "") + ", " +
                 buttonStage("doors", "Tape1Scene2", "buttons", "helpAds2", "Tape1Scene2Failed2") + ", " +
                 textStage("riddle", "Tape1Scene3", "Tape1Scene3Input", "helpAds3", R"(["apple"])",
                           R"(, "gate": 5, "failedClip": "Episode/Clips/Tape1Scene3Falied1")");
        end = "Tape1End";
        // The prompt of the riddle is not listed. A prompt that is neither listed here nor hidden
        // in the scene's data is refused when the data loads, so that one has to be hidden in the
        // scene itself.
        hidden = R"(, "hiddenAtStart": ["Episode/Prompts/inputText", "Episode/Prompts/buttons"])";
    } else if (episode == 2) {
        stages = buttonStage("hiding", "Tape2Scene1", "Tape2Scene1Options", "helpAds1", "Tape2Scene1Failed1") + ", " +
                 textStage("word", "Tape2Scene2", "Tape2Scene2Input", "helpAds1", R"(["meat"])",
                           R"(, "gate": 4, "failedClip": "Episode/Clips/Tape2Scene2Faile2")");
        end = "Tape2End";
        // The list runs against the order of the stages: the prompt of "word" comes before that of
        // "hiding". That lets the start-up test tell the listed order from the stage order.
        hidden = R"(, "hiddenAtStart": ["Episode/Prompts/Tape2Scene2Input", "Episode/Prompts/Tape2Scene1Options"])";
    } else {
        // The third episode leaves `hidden` empty, so its player has no "hiddenAtStart" field at
        // all. The start-up test expects both prompts to be hidden even so, in the order of the
        // stages.
        stages = buttonStage("knock", "Tape3Scene1", "Tape3Scene1Options", "helpAds1", "Tape3Scene1Failure") + ", " +
                 buttonStage("tape", "Tape3Scene2", "Tape3Scene2Options", "helpAds2", "Tape3Scene2Failure");
        end = "Tape3End";
    }
    // The spacing and the order of the fields matter beyond being valid JSON. The error table
    // edits this text by searching for exact fragments, such as a comma, a space and then "words",
    // so a change of layout here makes those searches fail.
    return R"({"type": "EpisodePlayer", "stages": [)" + stages + R"(], "endClip": ")" + clips + end +
           R"(", "adsObject": "Episode/Hud/adsOject")" + hidden + R"(, "storeLinkUrl": ")" + episodeLink(episode) +
           R"("})";
}

// Replaces each occurrence from left to right. The search goes on after the inserted text, which
// matters when `to` contains `from`: the edit that turns "name": "porch" into the same text plus a
// "clips" field would otherwise find its own result forever. `from` must not be empty, because an
// empty text is found at each position and the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

/// The small scene of `episode` with its controller replaced by an EpisodePlayer and each answer control bound to
/// the player: the same objects, clips, prompts and hints.
std::string dataEpisodeJson(int episode) {
    // Any number other than 1 or 2 gives the third episode, the same fallback as in playerJson and
    // runOf.
    std::string json = episode == 1 ? episode1Json() : episode == 2 ? episode2Json() : episode3Json();
    const std::string controller = R"({"type": "Episode)" + std::to_string(episode) + R"(Manager")";
    // The controller is found by the opening text of its component and is taken to end at the
    // first closing brace after it. This holds as long as the component has no nested object; with
    // one, the cut would come too early and leave broken JSON. If the controller is not found,
    // `replace` gets a position past the end and throws std::out_of_range.
    const auto start = json.find(controller);
    const auto end = json.find('}', start) + 1;
    json.replace(start, end - start, playerJson(episode));
    // One table serves all three episodes, since an entry whose operation is not in the scene
    // changes nothing. The order of the entries does not matter either: the new operations,
    // ReadInput and Answer, are not searched for by any entry. The arguments must repeat the stage
    // and answer names that playerJson writes, for example "doors/right" for the answer "right" of
    // the stage "doors".
    const std::pair<const char*, const char*> bindings[] = {
        {R"("op": "ReadStringInput")", R"("op": "ReadInput", "argument": "porch")"},
        {R"("op": "Tape1Scene2RightAnswer")", R"("op": "Answer", "argument": "doors/right")"},
        {R"("op": "Tape1Scene2WrangAnswer")", R"("op": "Answer", "argument": "doors/wrong")"},
        {R"("op": "ReadTape1Scene3Input")", R"("op": "ReadInput", "argument": "riddle")"},
        {R"("op": "Tape2Scene1RightAnswer")", R"("op": "Answer", "argument": "hiding/right")"},
        {R"("op": "Tape2Scene1WrangAnswer")", R"("op": "Answer", "argument": "hiding/wrong")"},
        {R"("op": "Tape2Scene2InputText")", R"("op": "ReadInput", "argument": "word")"},
        {R"("op": "Tape3Scene1RightAnswer")", R"("op": "Answer", "argument": "knock/right")"},
        {R"("op": "Tape3Scene1WrangAnswer")", R"("op": "Answer", "argument": "knock/wrong")"},
        {R"("op": "Tape3Scene2RightAnswer")", R"("op": "Answer", "argument": "tape/right")"},
        {R"("op": "Tape3Scene2WrangAnswer")", R"("op": "Answer", "argument": "tape/wrong")"},
    };
    for (const auto& [from, to] : bindings)
        replaceAll(json, from, to);
    return json;
}

// ---- Runs of answers ------------------------------------------------------------------------------------------

/// One step of a run: wait SECONDS, click PATH, type PATH TEXT, network on|off.
struct Step {
    // Selects the kind of step. It points to a string literal from the helpers below, so nothing
    // has to own it. play() treats a kind it does not know as a network step.
    const char* what;
    std::string path;
    std::string text;
    double seconds = 0;
};

// A wait is the one step that uses `seconds`; the other helpers leave it at its default of 0.
Step waitFor(double seconds) {
    return {"wait", "", "", seconds};
}
Step click(std::string path) {
    return {"click", std::move(path), ""};
}
Step type(std::string path, std::string text) {
    return {"type", std::move(path), std::move(text)};
}
// The state travels as text, and play() compares it with "on", so anything else means that the
// network is lost.
Step network(bool on) {
    return {"network", "", on ? "on" : "off"};
}

/// The clips ahead now (engine::clipsAhead), as one line: a run records it before each answer, so that an
/// EpisodePlayer is checked to name the same clips ahead as the controller at every step.
std::string aheadLine(GameWorld& game) {
    // The paths are sorted so that the order in which the engine returns the clips does not count
    // as a difference between the two players. Repeated paths are kept, so a clip named twice
    // would still show. With no clip ahead the line is just "ahead:".
    std::vector<std::string> paths;
    for (const auto& clip : engine::clipsAhead(game.engine()))
        paths.push_back(clip->object()->path());
    std::sort(paths.begin(), paths.end());
    std::string line = "ahead:";
    for (const auto& path : paths)
        line += " " + path;
    return line;
}

// Carries out the steps in order. The lines about clips ahead go into the same list as the game's
// own events, so each stands directly before the effects of its click or typed text, and a
// difference can be traced to one step.
void play(GameWorld& game, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        // The copy into a std::string makes the comparisons below compare text; comparing the two
        // `const char*` values would compare addresses.
        const std::string what = step.what;
        // Clicks on the help button and the store link are recorded too, not just answers to a
        // stage. Waits and network changes add no line of their own.
        if (what == "click" || what == "type")
            game.events.push_back(aheadLine(game));
        if (what == "wait")
            game.wait(step.seconds);
        else if (what == "click")
            game.click(step.path);
        else if (what == "type")
            game.type(step.path, step.text);
        else
            game.engine().device().setNetworkReachable(step.text == "on");
    }
}

const std::string kHelp = "Episode/Hud/Help";
const std::string kLink = "Episode/Hud/StoreLink";

/// Every kind of answer at every stage, hints at every stage (twice within 4 seconds, and across a right answer),
/// the store link, the network lost, and the end clip back to the menu.
std::vector<Step> runOf(int episode) {
    // The typed words probe the edges of matching. For the riddle, with its gate of 5, "pear" has
    // 4 letters and "apples" has 6, while "pears" has exactly 5 and is wrong. The bytes C3 84 are
    // one letter in UTF-8, so that word has 5 characters but 6 bytes, and a player counting bytes
    // would part from one counting characters. "nO" and "APPLE" are accepted words in other
    // capitals, and " yes" adds a leading space.
    if (episode == 1)
        return {click(kHelp),
                waitFor(2),
                click(kLink),
                waitFor(3),
                type("Episode/Prompts/inputText/Field", "maybe"),
                type("Episode/Prompts/inputText/Field", " yes"),
                click(kHelp),
                type("Episode/Prompts/inputText/Field", "nO"),
                waitFor(1),
                click(kHelp),
                waitFor(5),
                network(false),
                click("Episode/Prompts/buttons/Wrong"),
                waitFor(1),
                click("Episode/Prompts/buttons/Wrong2"),
                waitFor(4),
                click(kHelp),
                click("Episode/Prompts/buttons/Right"),
                waitFor(7),
                type("Episode/Prompts/Tape1Scene3Input/Field", "pear"),
                type("Episode/Prompts/Tape1Scene3Input/Field", "pears"),
                waitFor(2),
                type("Episode/Prompts/Tape1Scene3Input/Field", "apples"),
                type("Episode/Prompts/Tape1Scene3Input/Field", "\xC3\x84PPLE"),
                click(kHelp),
                network(true),
                type("Episode/Prompts/Tape1Scene3Input/Field", "APPLE"),
                waitFor(8),
                waitFor(1)};
    // Here the gate is 4: "pork" has that length and is wrong, "beef " has 5 characters because of
    // its trailing space, and "Meat" is the accepted word once lower-cased. The help button is
    // pressed twice one second apart around the failed answer, and once shortly before the right
    // answer of the first stage.
    if (episode == 2)
        return {click(kHelp),
                waitFor(5),
                click("Episode/Prompts/Tape2Scene1Options/Wrong"),
                click(kHelp),
                waitFor(2),
                click("Episode/Prompts/Tape2Scene1Options/Right"),
                click(kLink),
                waitFor(6),
                type("Episode/Prompts/Tape2Scene2Input/Field", "pork"),
                click(kHelp),
                waitFor(1),
                click(kHelp),
                type("Episode/Prompts/Tape2Scene2Input/Field", "beef "),
                type("Episode/Prompts/Tape2Scene2Input/Field", "Meat"),
                waitFor(7),
                waitFor(1)};
    // Any episode but 1 and 2 runs these steps. The wrong button of the second stage is clicked
    // twice with no wait between, so the second click arrives when no time has passed since the
    // first, and the help button is pressed straight after the last right answer.
    return {waitFor(5),
            click("Episode/Prompts/Tape3Scene1Options/Wrong2"),
            waitFor(3),
            click(kHelp),
            click("Episode/Prompts/Tape3Scene1Options/Right"),
            waitFor(2),
            network(false),
            click(kHelp),
            waitFor(4),
            click("Episode/Prompts/Tape3Scene2Options/Wrong"),
            click("Episode/Prompts/Tape3Scene2Options/Wrong"),
            click(kLink),
            click("Episode/Prompts/Tape3Scene2Options/Right"),
            click(kHelp),
            waitFor(7),
            waitFor(1)};
}

/// Everything that happened in a run of `episode` from the scene's load, played by its controller or by an
/// EpisodePlayer.
Lines eventsOf(int episode, bool dataEpisode, bool online) {
    // Without a replaced scene the world loads the small scene with its controller. The two runs
    // differ just in the JSON stored under the episode's scene index, so a difference in the
    // events comes from the player and not from the set-up.
    GameWorld::Options options{.online = online, .scene = sceneOf(episode)};
    if (dataEpisode)
        options.replacedScenes[sceneOf(episode)] = dataEpisodeJson(episode);
    GameWorld game(options);
    play(game, runOf(episode));
    // Two runs that both got stuck at the same early step would give equal lists and pass the
    // comparison. Reaching the menu shows that the run went through all the stages.
    EXPECT_EQ(game.engine().sceneIndex(), kMainMenuScene) << "the run reaches the end of the episode";
    // The whole trace from the launch scene on (the episode's start-up included), then trace and log lines merged
    // from the episode's first frame on (the log's place among the steps).
    Lines events = game.world.trace;
    // The separator keeps the two parts apart in the comparison: a line that moved from the end of
    // the trace to the start of the merged events would otherwise leave the joined list unchanged.
    events.emplace_back("----");
    events.insert(events.end(), game.events.begin(), game.events.end());
    return events;
}

// One case of the comparison: which episode is played, and whether the device starts with a
// network. The steps of episodes 1 and 3 change the network later on in both cases.
struct Equivalence {
    int episode;
    bool online;
};

class DataEpisodes : public ::testing::TestWithParam<Equivalence> {};

// The run of the controller is the reference, and the player's list must equal it line by line, in
// the same order. The check on the size guards against two lists that match because almost nothing
// was recorded.
TEST_P(DataEpisodes, PlayEveryStepAsTheControllerDoes) {
    const auto [episode, online] = GetParam();
    const Lines controller = eventsOf(episode, false, online);
    const Lines data = eventsOf(episode, true, online);
    EXPECT_EQ(data, controller);
    EXPECT_GT(controller.size(), 40u) << "the run does something";
}

// Covers each of the three episodes both online and offline, six cases in all.
INSTANTIATE_TEST_SUITE_P(Episodes, DataEpisodes,
                         ::testing::Values(Equivalence{1, true}, Equivalence{1, false}, Equivalence{2, true},
                                           Equivalence{2, false}, Equivalence{3, true}, Equivalence{3, false}),
                         [](const ::testing::TestParamInfo<Equivalence>& param) {
                             // GoogleTest needs a different name for each case. Episode 1 with a
                             // network becomes "Episode1Online", which appears after the last
                             // slash of the full test name.
                             return "Episode" + std::to_string(param.param.episode) +
                                    (param.param.online ? "Online" : "Offline");
                         });

// This is a plain TEST that takes no parameter. It can share the name DataEpisodes with the
// fixture because GoogleTest lists the parameterised cases under "Episodes/DataEpisodes".
TEST(DataEpisodes, StartUpHidesThePromptsInTheirListedOrderThenInStageOrder) {
    {
        // Episode 2 is scene 3, as the build list starts with the launch scene and the menu. Its
        // list names the second stage's prompt first, so the expected order is the reverse of the
        // stages.
        GameWorld game(GameWorld::Options{.scene = 3, .replacedScenes = {{3, dataEpisodeJson(2)}}});
        EXPECT_EQ(game.world.tracedPaths(engine::TraceKind::Hidden),
                  (Lines{"Episode/Prompts/Tape2Scene2Input", "Episode/Prompts/Tape2Scene1Options"}));
    }
    // Episode 3 has no list, so what is checked here is the order of the stages alone. The block
    // above has already ended the first game, and its trace cannot mix with this one.
    GameWorld game(GameWorld::Options{.scene = 4, .replacedScenes = {{4, dataEpisodeJson(3)}}});
    EXPECT_EQ(game.world.tracedPaths(engine::TraceKind::Hidden),
              (Lines{"Episode/Prompts/Tape3Scene1Options", "Episode/Prompts/Tape3Scene2Options"}));
}

// ---- What the shipped episodes do not use ---------------------------------------------------------------------

/// A button "Episode/Prompts/.../NAME" that answers `answer` ("STAGE/ANSWER").
std::string buttonJsonWith(const std::string& name, const std::string& answer) {
    // The bound call goes to the object "Episode", which carries the player in fourStagesJson. The
    // button's name is also the text of its label.
    return R"({"name": ")" + name +
           R"(", "components": [{"type": "Button", "onClick": {"target": "Episode", )"
           R"("op": "Answer", "argument": ")" +
           answer + R"("}}, {"type": "Label", "text": ")" + name + R"("}]})";
}

/// Four stages: two words behind a gate of 4 (not the last stage), a row of buttons whose two wrong answers have a
/// failed clip each, a stage without a hint, then words without a gate as the last stage.
std::string fourStagesJson() {
    // The gate of 4 fits both words, "bone" and "skin", as the loader demands of each accepted
    // word. There is no H3 because the third stage, "quiet", is the one without a hint, so the
    // hints keep the numbers of their stages. No "hiddenAtStart" is given; the start-up hides the
    // prompts by itself. The tests below wait 5 seconds for a stage's prompt, in step with the 5
    // given to clipJson for the stage clips.
    return R"([{"name": "Episode", "components": [{"type": "EpisodePlayer", "stages": [
          {"name": "word", "clip": "Episode/Clips/A", "prompt": "Episode/Prompts/Word", "hint": "Episode/Hints/H1",
           "words": ["bone", "skin"], "gate": 4, "failedClip": "Episode/Clips/AFailed"},
          {"name": "doors", "clip": "Episode/Clips/B", "prompt": "Episode/Prompts/Doors", "hint": "Episode/Hints/H2",
           "answers": [{"name": "red", "failedClip": "Episode/Clips/RedFailed"}, {"name": "green", "right": true},
                       {"name": "blue", "failedClip": "Episode/Clips/BlueFailed"}]},
          {"name": "quiet", "clip": "Episode/Clips/C", "prompt": "Episode/Prompts/Quiet",
           "answers": [{"name": "go", "right": true}]},
          {"name": "last", "clip": "Episode/Clips/D", "prompt": "Episode/Prompts/Last", "hint": "Episode/Hints/H4",
           "words": ["up", "down"]}],
        "endClip": "Episode/Clips/End", "adsObject": "Episode/Hud/adsOject", "storeLinkUrl": ")" +
           episodeLink(4) + R"("}], "children": [
        {"name": "Clips", "children": [)" +
           clipJson("A", "x/a.mp4", 5, true) + ", " + clipJson("AFailed", "x/af.mp4", 2, false) + ", " +
           clipJson("B", "x/b.mp4", 5, false) + ", " + clipJson("RedFailed", "x/rf.mp4", 2, false) + ", " +
           clipJson("BlueFailed", "x/bf.mp4", 2, false) + ", " + clipJson("C", "x/c.mp4", 5, false) + ", " +
           clipJson("D", "x/d.mp4", 5, false) + ", " + clipJson("End", "x/end.mp4", 5, false) + R"(]},
        {"name": "Prompts", "children": [
          {"name": "Word", "children": [{"name": "Field", "components": [{"type": "TextField",
             "onSubmit": {"target": "Episode", "op": "ReadInput", "argument": "word"}}]}]},
          {"name": "Doors", "children": [)" +
           buttonJsonWith("Red", "doors/red") + ", " + buttonJsonWith("Green", "doors/green") + ", " +
           buttonJsonWith("Blue", "doors/blue") + R"(]},
          {"name": "Quiet", "children": [)" +
           buttonJsonWith("Go", "quiet/go") + R"(]},
          {"name": "Last", "children": [{"name": "Field", "components": [{"type": "TextField",
             "onSubmit": {"target": "Episode", "op": "ReadInput", "argument": "last"}}]}]}]},
        {"name": "Hints", "children": [)" +
           hintJson("H1") + ", " + hintJson("H2") + ", " + hintJson("H4") + "]}, " + hudJson() + "]}]";
}

// The world is returned as a temporary and is built directly in the caller's variable, so it is
// neither copied nor moved. Scene 2, where the first episode normally stands, holds the four
// stages.
GameWorld fourStages() {
    return GameWorld(GameWorld::Options{.scene = 2, .replacedScenes = {{2, fourStagesJson()}}});
}

TEST(EpisodePlayer, AGatedStageBeforeTheLastTakesAnyOfItsWordsAndMovesTheHintOn) {
    GameWorld game = fourStages();
    game.wait(5);
    EXPECT_TRUE(game.shown("Episode/Prompts/Word"));
    game.type("Episode/Prompts/Word/Field", "bones"); // another length: nothing
    game.type("Episode/Prompts/Word/Field", "BEEF");  // the gate's length: the failed clip
    EXPECT_TRUE(game.playing("Episode/Clips/AFailed"));
    // The mark is set after the failed clip has started, so the list checked below holds just what
    // the right word causes.
    const std::size_t mark = game.mark();
    // This is the second word of the list, and in other capitals: any accepted word moves the
    // story on, not just the first, and the log shows it lower-cased as "skin".
    game.type("Episode/Prompts/Word/Field", "Skin");
    // The whole list is compared, so both the order and the absence of other events count. The
    // prompt and the failed clip disappear before the next clip is shown and started.
    EXPECT_EQ(game.gameSince(mark), (Lines{"log: skin", "hidden: Episode/Prompts/Word", "hidden: Episode/Clips/AFailed",
                                           "shown: Episode/Clips/B", "clip started: Episode/Clips/B"}));
    // hintStage counts from 1: the value 2 means "doors", which stands at index 1 in the data. The
    // help button then has to show H2, the hint of that stage.
    EXPECT_EQ(game.controller<EpisodePlayer>().hintStage, 2);
    game.click("Episode/Hud/Help");
    EXPECT_TRUE(game.shown("Episode/Hints/H2"));
}

// Red and Blue are clicked one after the other while the first failed clip is still playing, so
// the second also checks that a new wrong answer switches clips. The prompt stays up after wrong
// answers, which lets the player try again, and goes away with the right one.
TEST(EpisodePlayer, EachWrongAnswerPlaysItsOwnFailedClip) {
    GameWorld game = fourStages();
    game.wait(5);
    game.type("Episode/Prompts/Word/Field", "bone");
    game.wait(5);
    game.click("Episode/Prompts/Doors/Red");
    EXPECT_TRUE(game.playing("Episode/Clips/RedFailed"));
    game.click("Episode/Prompts/Doors/Blue");
    EXPECT_TRUE(game.playing("Episode/Clips/BlueFailed"));
    EXPECT_TRUE(game.shown("Episode/Prompts/Doors"));
    game.click("Episode/Prompts/Doors/Green");
    EXPECT_TRUE(game.playing("Episode/Clips/C"));
    EXPECT_FALSE(game.shown("Episode/Prompts/Doors"));
}

TEST(EpisodePlayer, AStageWithoutAHintShowsNoneButTheRoutineStillRunsItsFourSeconds) {
    GameWorld game = fourStages();
    game.wait(5);
    game.type("Episode/Prompts/Word/Field", "bone");
    game.wait(5);
    game.click("Episode/Prompts/Doors/Green");
    game.click("Episode/Hud/Help"); // stage 3 ("quiet") has no hint
    // A reference to the player in the scene, so the count of routines read after the wait is the
    // current one and not that of an earlier copy.
    auto& player = game.controller<EpisodePlayer>();
    EXPECT_EQ(player.hintStage, 3);
    // A stage without a hint still starts the routine, although there is nothing to show. The
    // count falls back to 0 after the wait of 4 seconds below.
    EXPECT_EQ(player.routineCount(), 1u);
    EXPECT_TRUE(game.gameSince(game.mark()).empty());
    for (const char* hint : {"Episode/Hints/H1", "Episode/Hints/H2", "Episode/Hints/H4"})
        EXPECT_FALSE(game.shown(hint)) << hint;
    game.wait(4);
    EXPECT_EQ(player.routineCount(), 0u);
}

TEST(EpisodePlayer, TheLastStagesWordsWithoutAGateStartTheEndClipAndKeepTheStage) {
    GameWorld game = fourStages();
    game.wait(5);
    game.type("Episode/Prompts/Word/Field", "bone");
    game.wait(5);
    game.click("Episode/Prompts/Doors/Green");
    game.wait(5);
    game.click("Episode/Prompts/Quiet/Go");
    game.wait(5);
    // With no gate there is no length that counts as a wrong answer, and the stage has no failed
    // clip. A word that is not accepted therefore leaves the prompt as it was.
    game.type("Episode/Prompts/Last/Field", "sideways");
    EXPECT_TRUE(game.shown("Episode/Prompts/Last"));
    game.type("Episode/Prompts/Last/Field", "DOWN");
    EXPECT_TRUE(game.playing("Episode/Clips/End"));
    // There is no fifth stage to move on to, so the value stays at 4 while the end clip plays.
    EXPECT_EQ(game.controller<EpisodePlayer>().hintStage, 4);
    const std::size_t mark = game.mark();
    game.wait(5);
    // The end clip lasts the 5 seconds waited above; this short extra wait gives the game time to
    // change to the menu before the scene is checked.
    game.wait(0.1);
    EXPECT_EQ(game.engine().sceneIndex(), kMainMenuScene);
    // Both searches start at the mark, set while the end clip was playing, so earlier lines cannot
    // satisfy the check. The request for the ad must come before the menu loads.
    EXPECT_LT(game.find(interstitialQuery(), mark), game.find("scene: 1 menu", mark));
}

// ---- The menu's generic scene change --------------------------------------------------------------------------

TEST(MainMenuLoadScene, AsksForAnInterstitialThenLoadsTheSceneOfThatName) {
    std::string menu = menuJson();
    // Only the button of the second episode is bound to the generic operation. The argument is the
    // scene's name in the build list, and "episode2" stands at index 3 there.
    replaceAll(menu, R"("op": "LoadEpisode2")", R"("op": "LoadScene", "argument": "episode2")");
    GameWorld game(GameWorld::Options{.scene = 1, .replacedScenes = {{1, menu}}});
    const std::size_t mark = game.mark();
    game.click("Menu/Episode2");
    EXPECT_EQ(game.engine().sceneIndex(), 3);
    EXPECT_LT(game.find(interstitialQuery(), mark), game.find("scene: 3 episode2", mark));
    // Checks that one click asks for a single interstitial, since the order check above would also
    // pass with two.
    EXPECT_EQ(game.count(interstitialQuery(), mark), 1);
}

// ---- Bad episode data -----------------------------------------------------------------------------------------

struct BadEpisode {
    // Describes the fault in words. It also becomes the name of the test case, with each character
    // that is not a letter or digit turned into an underscore, so two rows must still differ after
    // that change.
    const char* name;
    int scene;                                              ///< the build index whose scene is changed
    std::vector<std::pair<std::string, std::string>> edits; ///< replacements in the scene's JSON, in order
    std::string error;                                      ///< DataError::what(), exactly
};

// The common start of the errors that lie within the player's own component: the first component
// of the first object. Indexes in the rest of the place count from 0, so "stages/2" is the riddle.
const std::string kPlayer = "scenes/episode1.json: /objects/0/components/0/";

// Each row starts from data that loads and brings in one fault. The fragments include their quotes
// so that they match nothing else: "clip": "Episode/Clips/Tape1Scene2" with its closing quote does
// not touch the failed clip, whose name goes on after the 2. In the row with the line break, the
// raw string leaves the backslash and n for the JSON parser to decode, while the row with the
// override character is an ordinary string, so that the compiler puts the character itself into
// the JSON.
const BadEpisode kBadEpisodes[] = {
    {"an answer naming no stage",
     2,
     {{R"("argument": "doors/right")", R"("argument": "door/right")"}},
     "scenes/episode1.json: /objects/0/children/1/children/1/children/1/components/0/onClick/argument (object "
     "\"Episode/Prompts/buttons/Right\"): the answer \"door/right\" names no stage of EpisodePlayer (its stages: "
     "porch, doors, riddle)"},
    {"an answer naming no answer of its stage",
     2,
     {{R"("argument": "doors/right")", R"("argument": "doors/middle")"}},
     "scenes/episode1.json: /objects/0/children/1/children/1/children/1/components/0/onClick/argument (object "
     "\"Episode/Prompts/buttons/Right\"): the answer \"doors/middle\" names no answer of the stage \"doors\" (its "
     "answers: wrong, right)"},
    {"an answer without its stage",
     2,
     {{R"("argument": "doors/right")", R"("argument": "right")"}},
     "scenes/episode1.json: /objects/0/children/1/children/1/children/1/components/0/onClick/argument (object "
     "\"Episode/Prompts/buttons/Right\"): the answer \"right\" is not \"STAGE/ANSWER\" (the stage's name, a \"/\", "
     "the answer's name)"},
    {"a button answering a text stage",
     2,
     {{R"("argument": "doors/right")", R"("argument": "riddle/right")"}},
     "scenes/episode1.json: /objects/0/children/1/children/1/children/1/components/0/onClick/argument (object "
     "\"Episode/Prompts/buttons/Right\"): the stage \"riddle\" is answered in a text field: bind the field's "
     "onSubmit to ReadInput with the argument \"riddle\""},
    {"a text field naming a button stage",
     2,
     {{R"("op": "ReadInput", "argument": "riddle")", R"("op": "ReadInput", "argument": "doors")"}},
     "scenes/episode1.json: /objects/0/children/1/children/2/children/0/components/0/onSubmit/argument (object "
     "\"Episode/Prompts/Tape1Scene3Input/Field\"): the stage \"doors\" is answered by buttons: bind each to Answer "
     "with the argument \"doors/ANSWER\""},
    {"a text field without its stage",
     2,
     {{R"("op": "ReadInput", "argument": "riddle")", R"("op": "ReadInput")"}},
     "scenes/episode1.json: /objects/0/children/1/children/2/children/0/components/0/onSubmit/op (object "
     "\"Episode/Prompts/Tape1Scene3Input/Field\"): the operation \"ReadInput\" of EpisodePlayer needs an "
     "\"argument\" in the bound call: the name of a stage answered in a text field"},
    {"a stage without a clip",
     2,
     {{R"("clip": "Episode/Clips/Tape1Scene2", )", ""}},
     kPlayer + "stages/1/clip (object \"Episode\"): the field \"clip\" of EpisodeStage is missing; expected the path "
               "of an object that carries a ClipPlayer"},
    {"a stage whose clip is an object without one",
     2,
     {{R"("clip": "Episode/Clips/Tape1Scene2")", R"("clip": "Episode/Prompts/buttons")"}},
     kPlayer + "stages/1/clip (object \"Episode\"): the object \"Episode/Prompts/buttons\" has no ClipPlayer; "
               "expected the path of an object that carries one"},
    {"a gate that does not match the word",
     2,
     {{R"("gate": 5)", R"("gate": 6)"}},
     kPlayer + "stages/2/words/0 (object \"Episode\"): the accepted word \"apple\" has 5 characters, but the gate of "
               "the stage \"riddle\" is 6"},
    {"a word in capitals",
     2,
     {{R"(["yes", "no"])", R"(["yes", "No"])"}},
     kPlayer + "stages/0/words/1 (object \"Episode\"): the accepted word \"No\" is not in lower case: typed answers "
               "are lower-cased before they are compared, so it could never match; write \"no\""},
    {"a word with a line break",
     2,
     {{R"(["yes", "no"])", R"(["yes", "n\no"])"}},
     kPlayer + "stages/0/words/1 (object \"Episode\"): the accepted word \"n\\no\" holds a character that cannot be "
               "seen or typed in a text field (shown escaped here); write the word as a player types it"},
    {"a word with a right-to-left override",
     2,
     {{R"(["yes", "no"])", "[\"yes\", \"n\u202eo\"]"}},
     kPlayer + "stages/0/words/1 (object \"Episode\"): the accepted word \"n\\u202eo\" holds a character that cannot "
               "be seen or typed in a text field (shown escaped here); write the word as a player types it"},
    {"a negative gate",
     2,
     {{R"("gate": 5)", R"("gate": -5)"}},
     kPlayer + "stages/2/gate (object \"Episode\"): the gate of the stage \"riddle\" must be a number of characters "
               "from 1 (or 0 for none), not -5"},
    {"a gated stage without a failed clip",
     2,
     {{R"(, "failedClip": "Episode/Clips/Tape1Scene3Falied1")", ""}},
     kPlayer + "stages/2 (object \"Episode\"): the stage \"riddle\" has a gate of 5 and needs a \"failedClip\", "
               "played for the other words of that length"},
    {"a stage without a gate given a failed clip",
     2,
     {{R"("words": ["yes", "no"])", R"("words": ["yes", "no"], "failedClip": "Episode/Clips/Tape1Scene3Falied1")"}},
     kPlayer + "stages/0/failedClip (object \"Episode\"): the stage \"porch\" has no gate, so no wrong answer and no "
               "failed clip; give a \"gate\" or leave out \"failedClip\""},
    {"a wrong answer without a failed clip",
     2,
     {{R"({"name": "wrong", "failedClip": "Episode/Clips/Tape1Scene2Failed2"})", R"({"name": "wrong"})"}},
     kPlayer + "stages/1/answers/0 (object \"Episode\"): the answer \"wrong\" of the stage \"doors\" is wrong and "
               "needs a \"failedClip\" (or \"right\": true)"},
    {"a right answer with a failed clip",
     2,
     {{R"({"name": "right", "right": true})",
       R"({"name": "right", "right": true, "failedClip": "Episode/Clips/Tape1Scene2Failed2"})"}},
     kPlayer + "stages/1/answers/1/failedClip (object \"Episode\"): the answer \"right\" is right: it moves the story "
               "on and has no failed clip"},
    {"a button stage without a right answer",
     2,
     {{R"({"name": "right", "right": true})",
       R"({"name": "right", "failedClip": "Episode/Clips/Tape1Scene2Failed2"})"}},
     kPlayer + "stages/1/answers (object \"Episode\"): the stage \"doors\" has no right answer; expected one with "
               "\"right\": true, or the story stops here"},
    {"a stage of neither answers nor words",
     2,
     {{R"(, "words": ["yes", "no"])", ""}},
     kPlayer + "stages/0 (object \"Episode\"): the stage \"porch\" needs \"answers\" (a row of buttons) or \"words\" "
               "(the words a text field accepts)"},
    {"a stage of both answers and words",
     2,
     {{R"("words": ["yes", "no"])", R"("words": ["yes", "no"], "answers": [{"name": "y", "right": true}])"}},
     kPlayer + "stages/0/words (object \"Episode\"): the stage \"porch\" has both \"answers\" and \"words\"; a stage "
               "is answered by buttons or by a text field"},
    {"two stages of one name",
     2,
     {{R"("name": "riddle")", R"("name": "porch")"}},
     kPlayer + "stages/2/name (object \"Episode\"): another stage is already named \"porch\""},
    {"a stage name with a space",
     2,
     {{R"("name": "porch")", R"("name": "the porch")"}},
     kPlayer + "stages/0/name (object \"Episode\"): \"the porch\" is not a usable name for a stage; expected letters, "
               "digits, \"_\" and \"-\" only (it is written in bound calls)"},
    {"two stages of one clip",
     2,
     {{R"("clip": "Episode/Clips/Tape1Scene2")", R"("clip": "Episode/Clips/Tape1Scene1")"}},
     kPlayer + "stages/1/clip (object \"Episode\"): the clip of the stage \"doors\" is already the clip of another "
               "stage or the end clip; each stage plays a clip of its own"},
    {"a failed clip that is a stage's clip",
     2,
     {{R"("failedClip": "Episode/Clips/Tape1Scene2Failed2")", R"("failedClip": "Episode/Clips/Tape1Scene3")"}},
     kPlayer + "stages/1/answers/0/failedClip (object \"Episode\"): a failed clip of the stage \"doors\" is also a "
               "stage's clip or the end clip; a failed clip is a clip of its own"},
    {"two stages of one prompt",
     2,
     {{R"("prompt": "Episode/Prompts/buttons")", R"("prompt": "Episode/Prompts/inputText")"}},
     kPlayer + "stages/1/prompt (object \"Episode\"): the prompt of the stage \"doors\" is already the prompt of "
               "another stage; each stage has a prompt of its own"},
    {"an object hidden at start that is no prompt",
     2,
     {{R"("hiddenAtStart": ["Episode/Prompts/inputText")", R"("hiddenAtStart": ["Episode/Hints/helpAds1")"}},
     kPlayer + "hiddenAtStart/0 (object \"Episode\"): the object \"Episode/Hints/helpAds1\" is no stage's prompt; the "
               "start-up hides prompts only"},
    {"a prompt shown from the start",
     2,
     {{R"(, "hiddenAtStart": ["Episode/Prompts/inputText", "Episode/Prompts/buttons"])",
       R"(, "hiddenAtStart": ["Episode/Prompts/inputText"])"}},
     kPlayer + "hiddenAtStart (object \"Episode\"): the prompt of the stage \"doors\" (\"Episode/Prompts/buttons\") "
               "is neither hidden by the start-up nor hidden in the data: it would be shown before its clip ends"},
    {"an unknown field of a stage",
     2,
     {{R"("name": "porch")", R"("name": "porch", "clips": [])"}},
     kPlayer + "stages/0/clips (object \"Episode\"): unknown field \"clips\" of EpisodeStage"},
    {"no store link",
     2,
     {{R"(, "storeLinkUrl": "https://play.google.com/store/apps/details?id=com.example.tapes1")", ""}},
     kPlayer + "storeLinkUrl (object \"Episode\"): the field \"storeLinkUrl\" of EpisodePlayer is missing; expected a "
               "text that is not empty"},
    {"a menu button naming no scene",
     1,
     {{R"("op": "LoadEpisode2")", R"("op": "LoadScene", "argument": "episode9")"}},
     "scenes/menu.json: /objects/0/children/1/components/0/onClick/argument (object \"Menu/Episode2\"): no scene "
     "named \"episode9\" in the build list"},
    {"a menu button naming the launch scene",
     1,
     {{R"("op": "LoadEpisode2")", R"("op": "LoadScene", "argument": "launch")"}},
     "scenes/menu.json: /objects/0/children/1/components/0/onClick/argument (object \"Menu/Episode2\"): the scene "
     "\"launch\" is the launch scene, which no operation loads"},
};

class BadEpisodeData : public ::testing::TestWithParam<BadEpisode> {};

TEST_P(BadEpisodeData, IsRefusedWithTheFileThePlaceAndTheField) {
    const BadEpisode& bad = GetParam();
    // The plain World is used here in place of GameWorld because the test has to call start()
    // itself and catch what it throws.
    testing::World world;
    // The types must be registered before the scenes are read, as the scenes name components such
    // as EpisodePlayer.
    registerGameTypes(world.registry);
    // The position in this list is the build index that BadEpisode::scene refers to, and the name
    // gives the file in the error: "episode1" is reported as scenes/episode1.json.
    const char* const names[] = {"launch", "menu", "episode1"};
    for (int i = 0; i < 3; ++i) {
        std::string json = i == 0 ? launchJson(false) : i == 1 ? menuJson() : dataEpisodeJson(1);
        // One scene is changed and the other two stay as they are, so the error can come from the
        // edited scene alone.
        if (i == bad.scene)
            for (const auto& [from, to] : bad.edits) {
                // An edit whose fragment is not in the text would change nothing, and the test
                // would then fail with a misleading "no error". Stopping here names the fragment
                // instead. The check runs before each edit on the text left by the earlier ones,
                // so the order of a row's edits counts.
                ASSERT_NE(json.find(from), std::string::npos) << from;
                replaceAll(json, from, to);
            }
        world.addScene(names[i], json);
    }
    try {
        world.start();
        // FAIL leaves the test function at once, so the check after the try block is reached just
        // when the error was thrown. An exception of another type is not caught here and is
        // reported by GoogleTest as a failure.
        FAIL() << "no error; expected: " << bad.error;
    } catch (const engine::DataError& error) {
        // The whole message is compared, not a part of it, so a change to the wording of an error
        // needs the same change in the table.
        EXPECT_EQ(std::string(error.what()), bad.error);
    }
    EXPECT_FALSE(world.started()) << "nothing loads when any scene is bad";
}

// GoogleTest finds this function through the namespace of BadEpisode, so it has to stay in the
// same one. Without it, a failing case would be printed as the raw bytes of the struct.
void PrintTo(const BadEpisode& bad, std::ostream* out) {
    *out << bad.name;
}

INSTANTIATE_TEST_SUITE_P(Table, BadEpisodeData, ::testing::ValuesIn(kBadEpisodes),
                         [](const ::testing::TestParamInfo<BadEpisode>& param) {
                             std::string name;
                             // Turns "a menu button naming no scene" into
                             // "a_menu_button_naming_no_scene", since spaces are not allowed in
                             // test names. The cast to unsigned char is needed because
                             // std::isalnum is undefined for negative values, which a plain char
                             // can hold.
                             for (const char* c = param.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
} // namespace tapes::game::test
