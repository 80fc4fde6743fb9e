// Typed answers at the three text prompts of the game, through the controllers: Episode 1's first prompt (yes
// or no, no gate), its third prompt ("apple", 5 characters) and Episode 2's second prompt ("meat", 4).
#include "game/episode1_manager.h"
#include "game_world.h"
#include "platform/engine/text.h"

#include <gtest/gtest.h>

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

/// One text prompt: how to reach it, where to type, and what each outcome looks like.
struct Stage {
    const char* label;
    int episode;
    int stage;
    const char* field;
    const char* prompt;
    const char* mainClip;
    const char* nextClip;
    const char* failedClip; ///< null: the stage has no failed clip
    bool logsWord;          ///< a gated stage writes the accepted word to the log
};

const Stage kYesNo{"episode 1, stage 1 (yes/no)",
                   1,
                   1,
                   "Episode/Prompts/inputText/Field",
                   "Episode/Prompts/inputText",
                   "Episode/Clips/Tape1Scene1",
                   "Episode/Clips/Tape1Scene2",
                   nullptr,
                   false};
const Stage kApple{"episode 1, stage 3 (apple)",
                   1,
                   3,
                   "Episode/Prompts/Tape1Scene3Input/Field",
                   "Episode/Prompts/Tape1Scene3Input",
                   "Episode/Clips/Tape1Scene3",
                   "Episode/Clips/Tape1End",
                   "Episode/Clips/Tape1Scene3Falied1",
                   true};
const Stage kMeat{"episode 2, stage 2 (meat)",
                  2,
                  2,
                  "Episode/Prompts/Tape2Scene2Input/Field",
                  "Episode/Prompts/Tape2Scene2Input",
                  "Episode/Clips/Tape2Scene2",
                  "Episode/Clips/Tape2End",
                  "Episode/Clips/Tape2Scene2Faile2",
                  true};

struct Case {
    const char* text;
    Outcome yesNo;
    Outcome apple;
    Outcome meat;
};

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
        if (stage.logsWord) {
            const std::string lowered = "log: " + engine::text::toLower(text).value_or("?");
            if (game.count(lowered, before) != 1 || game.count("log: ", before) != 1)
                problems.push_back("the log does not hold exactly the lower-cased text");
        } else if (logged) {
            problems.push_back("an ungated answer was logged");
        }
        if (stage.failedClip && game.shown(stage.failedClip))
            problems.push_back("the failed clip stayed shown");
        return Outcome::MovesOn;
    }
    if (stage.failedClip && game.shown(stage.prompt) && game.playing(stage.failedClip) && !game.shown(stage.mainClip) &&
        !game.shown(stage.nextClip)) {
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
    for (const Case& c : kCases) {
        for (const auto& [stage, expected] : {std::pair{&kYesNo, c.yesNo}, {&kApple, c.apple}, {&kMeat, c.meat}}) {
            SCOPED_TRACE(std::string(stage->label) + ", typed \"" + c.text + "\"");
            std::vector<std::string> problems;
            const Outcome outcome = observe(*stage, c.text, problems);
            EXPECT_STREQ(name(outcome), name(expected));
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
