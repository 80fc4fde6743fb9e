// Typed answers at every text prompt of the test scenes, through the controllers: Episode 1's first prompt (yes
// or no, no gate), its third prompt ("apple", 5 characters) and Episode 2's second prompt ("meat", 4), each found
// in the scenes by its text field.
#include "game/episode1_manager.h"
#include "game_world.h"
#include "platform/engine/text.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace tapes::game::test {
namespace {

enum class Outcome { Nothing, MovesOn, FailedClip };

const char* name(Outcome outcome) {
    switch (outcome) {
    case Outcome::Nothing:
        return "nothing";
    case Outcome::MovesOn:
        return "moves on";
    case Outcome::FailedClip:
        return "failed clip";
    }
    return "?";
}

/// The prompts the table below gives outcomes for, by the operation their text field submits to. Which text
/// prompts there are, where they are and how to reach them come from the test scenes (textPrompts()).
struct Column {
    const char* operation;
    bool logsWord; ///< a gated stage writes the accepted word to the log
};
const Column kColumns[] = {{"ReadStringInput", false}, {"ReadTape1Scene3Input", true}, {"Tape2Scene2InputText", true}};

struct Case {
    const char* text;
    Outcome yesNo; ///< ReadStringInput: "yes" or "no", no gate
    Outcome apple; ///< ReadTape1Scene3Input: "apple", 5 characters
    Outcome meat;  ///< Tape2Scene2InputText: "meat", 4 characters
};

Outcome expectedAt(const Case& c, std::size_t column) {
    const Outcome outcomes[] = {c.yesNo, c.apple, c.meat};
    return outcomes[column];
}

/// One text prompt of the test scenes: how to reach it, where to type, and what moving on looks like.
struct Stage {
    std::string label;
    int episode = 0;
    int stage = 0;        ///< 1-based, in the episode's route
    std::string field;    ///< the text field
    std::string prompt;   ///< the answer prompt holding it
    std::string mainClip; ///< the clip whose end showed the prompt
    std::string nextClip; ///< the clip a right answer plays
    std::size_t column = 0;
};

/// Every text field of every episode of the test scenes, with the column of the table its operation has.
std::vector<Stage> textPrompts() {
    std::vector<Stage> stages;
    for (const FixtureEpisode& episode : fixtureEpisodes()) {
        GameWorld game(GameWorld::Options{.adManager = false, .scene = episode.scene, .settleSeconds = 0});
        game.world.object("Episode").forEachInTree([&](engine::SceneObject& object) {
            const auto* field = object.getComponent<engine::TextField>();
            if (!field)
                return;
            Stage stage;
            stage.episode = episode.episode;
            stage.field = object.path();
            stage.prompt = object.parent()->path();
            const auto& calls = field->boundSubmitCalls().calls;
            const std::string operation = calls.empty() ? std::string() : calls.front().operation;
            stage.label = "episode " + std::to_string(episode.episode) + ", " + operation;
            for (std::size_t k = 0; k < episode.stages.size(); ++k)
                if (stage.field == episode.stages[k].right.path) {
                    stage.stage = static_cast<int>(k) + 1;
                    stage.mainClip = episode.stages[k].clip;
                    stage.nextClip = k + 1 < episode.stages.size() ? episode.stages[k + 1].clip : episode.endClip;
                }
            EXPECT_NE(stage.stage, 0) << "the route of episode " << episode.episode << " does not answer "
                                      << stage.field;
            stage.column = std::size(kColumns);
            for (std::size_t c = 0; c < std::size(kColumns); ++c)
                if (operation == kColumns[c].operation)
                    stage.column = c;
            EXPECT_LT(stage.column, std::size(kColumns)) << "no outcomes in the table for " << stage.label;
            if (stage.stage != 0 && stage.column < std::size(kColumns))
                stages.push_back(stage);
        });
    }
    return stages;
}

constexpr Outcome N = Outcome::Nothing;
constexpr Outcome M = Outcome::MovesOn;
constexpr Outcome F = Outcome::FailedClip;

const Case kCases[] = {
    // The accepted words in any case.
    {"yes", M, N, N},
    {"no", M, N, N},
    {"YES", M, N, N},
    {"yEs", M, N, N},
    {"No", M, N, N},
    {"apple", N, M, N},
    {"APPLE", N, M, N},
    {"ApPlE", N, M, N},
    {"meat", N, N, M},
    {"MEAT", N, N, M},
    {"Meat", N, N, M},
    // Spaces are kept and counted: nothing is trimmed.
    {" yes", N, N, F},
    {"yes ", N, N, F},
    {"apple ", N, N, N},
    {" apple", N, N, N},
    {" meat", N, F, N},
    {"     ", N, F, N},
    {"    ", N, N, F},
    // Other words and lengths.
    {"y", N, N, N},
    {"n", N, N, N},
    {"yess", N, N, F},
    {"nope", N, N, F},
    {"yes please", N, N, N},
    {"appl", N, N, F},
    {"apples", N, N, N},
    {"peach", N, F, N},
    {"12345", N, F, N},
    {"beef", N, N, F},
    {"meats", N, F, N},
    {"", N, N, N},
    // Non-ASCII letters: the gate counts code points, not bytes.
    {"\xC3\x84PPLE", N, F, N}, // "ÄPPLE": 5 code points in 6 bytes, lower-cases to "äpple"
    {"\xC3\xA4pple", N, F, N}, // "äpple"
    {"\xC3\x84PPL", N, N, F},  // "ÄPPL": 4 code points in 5 bytes
    {"M\xC3\x89"
     "AT",
     N, N, F},                                         // "MÉAT": 4 code points in 5 bytes
    {"\xEF\xBC\xB9\xEF\xBC\xA5\xEF\xBC\xB3", N, N, N}, // fullwidth "ＹＥＳ" is not "yes"
    // Text that is not valid UTF-8 is ignored, never repaired.
    {"ye\xFFs", N, N, N},          // would read "yes" with the bad byte dropped
    {"appl\xFF", N, N, N},         // 5 bytes
    {"\xC0\xAF\xC0\xAF", N, N, N}, // overlong forms, 4 bytes
    {"me\xC3", N, N, N},           // truncated sequence
};

Outcome observe(const Stage& stage, const std::string& text, std::vector<std::string>& problems) {
    GameWorld game(sceneOf(stage.episode));
    reachStage(game, stage.episode, stage.stage);
    if (!game.shown(stage.prompt)) {
        problems.push_back("the prompt is not shown before typing");
        return Outcome::Nothing;
    }
    const std::size_t before = game.mark();
    game.type(stage.field, text);
    const std::vector<std::string> after = game.gameSince(before);
    if (after.empty())
        return Outcome::Nothing;

    const bool logged = game.count("log: ", before) > 0;
    if (!game.shown(stage.prompt) && game.playing(stage.nextClip) && !game.shown(stage.mainClip)) {
        if (kColumns[stage.column].logsWord) {
            const std::string lowered = "log: " + engine::text::toLower(text).value_or("?");
            if (game.count(lowered, before) != 1 || game.count("log: ", before) != 1)
                problems.push_back("the log does not hold exactly the lower-cased text");
        } else if (logged) {
            problems.push_back("an ungated answer was logged");
        }
        return Outcome::MovesOn;
    }
    // The failed clip: the prompt stays, the stage's clip gives way to another one than the next stage's.
    const auto playing = engine::playingClips(game.engine());
    if (game.shown(stage.prompt) && !game.shown(stage.mainClip) && !game.shown(stage.nextClip) && playing.size() == 1 &&
        playing.front()->object()->path().rfind("Episode/Clips/", 0) == 0) {
        if (logged)
            problems.push_back("a wrong word was logged");
        return Outcome::FailedClip;
    }
    std::string trace;
    for (const auto& line : after)
        trace += "\n  " + line;
    problems.push_back("unexpected state after typing:" + trace);
    return Outcome::Nothing;
}

TEST(TextAnswers, EachPromptLowerCasesComparesExactlyAndGatesByCodePoints) {
    const std::vector<Stage> stages = textPrompts();
    std::vector<bool> covered(std::size(kColumns), false);
    for (const Stage& stage : stages)
        covered[stage.column] = true;
    for (std::size_t c = 0; c < std::size(kColumns); ++c)
        EXPECT_TRUE(covered[c]) << "no text prompt of the test scenes submits to " << kColumns[c].operation;

    for (const Case& c : kCases) {
        for (const Stage& stage : stages) {
            SCOPED_TRACE(stage.label + ", typed \"" + c.text + "\"");
            std::vector<std::string> problems;
            const Outcome outcome = observe(stage, c.text, problems);
            EXPECT_STREQ(name(outcome), name(expectedAt(c, stage.column)));
            for (const auto& problem : problems)
                ADD_FAILURE() << problem;
        }
    }
}

TEST(TextAnswers, AYesMovesEpisode1ToItsSecondStage) {
    GameWorld game(2);
    game.wait(5);
    game.type("Episode/Prompts/inputText/Field", "Yes");
    EXPECT_EQ(game.controller<Episode1Manager>().hintStage, 2);
}

TEST(TextAnswers, WrongWordsCanBeRepeatedAndTheRightOneThenHidesTheFailedClip) {
    GameWorld game(2);
    reachStage(game, 1, 3);
    game.type("Episode/Prompts/Tape1Scene3Input/Field", "peach");
    game.wait(1);
    game.type("Episode/Prompts/Tape1Scene3Input/Field", "lemon");
    EXPECT_TRUE(game.playing("Episode/Clips/Tape1Scene3Falied1"));
    EXPECT_EQ(game.controller<Episode1Manager>().hintStage, 3);
    game.wait(5); // the failed clip has ended; its object stays shown, and so does the prompt
    EXPECT_TRUE(game.shown("Episode/Clips/Tape1Scene3Falied1"));
    EXPECT_TRUE(game.shown("Episode/Prompts/Tape1Scene3Input"));

    const std::size_t before = game.mark();
    game.type("Episode/Prompts/Tape1Scene3Input/Field", "Apple");
    EXPECT_EQ(game.gameSince(before), (std::vector<std::string>{
                                          "log: apple",
                                          "hidden: Episode/Prompts/Tape1Scene3Input",
                                          "hidden: Episode/Clips/Tape1Scene3Falied1",
                                          "shown: Episode/Clips/Tape1End",
                                          "clip started: Episode/Clips/Tape1End",
                                      }));
}

} // namespace
} // namespace tapes::game::test
