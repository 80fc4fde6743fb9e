// The clips ahead (engine::clipsAhead, from the controllers' addClipsAhead): what the page and the window get
// ready before an answer. Every episode of the shipped scenes is played with every kind of answer, right and
// wrong; each clip an answer starts must have been among the clips ahead just before it, and a stage names only
// the clips its own answers lead to.
#include "game_world.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/scene_object.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tapes::game::test {
namespace {

std::set<std::string> aheadPaths(GameWorld& game) {
    std::set<std::string> paths;
    for (const auto& clip : engine::clipsAhead(game.engine()))
        paths.insert(clip->object()->path());
    return paths;
}

struct Answer {
    std::string path; ///< a button, or a text field when `text` is given
    std::string text;
    bool isText = false;
};

Answer tap(std::string path) {
    return {std::move(path), {}, false};
}
Answer typed(std::string path, std::string text) {
    return {std::move(path), std::move(text), true};
}

struct Walk {
    int episode;
    std::vector<Answer> answers;
    /// The clips ahead at each stage's prompt, right after the first clip of the episode ended.
    std::set<std::string> firstAhead;
};

class ClipsAhead : public ::testing::TestWithParam<Walk> {};

TEST_P(ClipsAhead, EveryClipAnAnswerStartsWasAheadOfIt) {
    const Walk& walk = GetParam();
    GameWorld game(GameWorld::Options{.scene = sceneOf(walk.episode), .realScenes = true});
    EXPECT_EQ(aheadPaths(game), walk.firstAhead) << "while the first clip plays";
    for (const Answer& answer : walk.answers) {
        game.wait(GameWorld::kRealClipSeconds + 0.5); // the clip before ends: its prompt is up
        const std::set<std::string> ahead = aheadPaths(game);
        EXPECT_LE(ahead.size(), 2U) << "before " << answer.path;
        const std::size_t from = game.mark();
        if (answer.isText)
            game.type(answer.path, answer.text);
        else
            game.click(answer.path);
        for (const std::string& line : game.since(from)) {
            const std::string started = "clip started: ";
            if (line.rfind(started, 0) == 0) {
                EXPECT_TRUE(ahead.count(line.substr(started.size())))
                    << line << " after " << answer.path << " " << answer.text << " was not ahead";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ShippedEpisodes, ClipsAhead,
    ::testing::Values(
        Walk{1,
             {typed("Episode/Prompts/inputText/Field", "yes"), tap("Episode/Prompts/buttons/Left"),
              tap("Episode/Prompts/buttons/Left"), tap("Episode/Prompts/buttons/Right"),
              typed("Episode/Prompts/Tape1Scene3Input/Field", "pears"),
              typed("Episode/Prompts/Tape1Scene3Input/Field", "apple")},
             {"Episode/Clips/Tape1Scene2"}},
        Walk{2,
             {tap("Episode/Prompts/Tape2Scene1Options/Counter"), tap("Episode/Prompts/Tape2Scene1Options/Freezer"),
              typed("Episode/Prompts/Tape2Scene2Input/Field", "bone"),
              typed("Episode/Prompts/Tape2Scene2Input/Field", "meat")},
             {"Episode/Clips/Tape2Scene2", "Episode/Clips/Tape2Scene1Failed1"}},
        Walk{3,
             {tap("Episode/Prompts/Tape3Scene1Options/Open"), tap("Episode/Prompts/Tape3Scene1Options/Silent"),
              tap("Episode/Prompts/Tape3Scene2Options/Eject"), tap("Episode/Prompts/Tape3Scene2Options/Burn")},
             {"Episode/Clips/Tape3Scene2", "Episode/Clips/Tape3Scene1Failure"}}));

TEST(ClipsAheadOf, AStageNamesItsOwnNextClipsOnlyAndNoneOnceTheEndPlays) {
    GameWorld game(GameWorld::Options{.scene = sceneOf(1), .realScenes = true});
    game.wait(GameWorld::kRealClipSeconds + 0.5);
    game.type("Episode/Prompts/inputText/Field", "yes");
    EXPECT_EQ(aheadPaths(game),
              (std::set<std::string>{"Episode/Clips/Tape1Scene3", "Episode/Clips/Tape1Scene2Failed2"}));
    game.wait(GameWorld::kRealClipSeconds + 0.5);
    game.click("Episode/Prompts/buttons/Left"); // the failed clip plays: not ahead while it plays
    EXPECT_EQ(aheadPaths(game), (std::set<std::string>{"Episode/Clips/Tape1Scene3"}));
    game.wait(GameWorld::kRealClipSeconds + 0.5); // it ended: a second wrong answer starts it again
    EXPECT_EQ(aheadPaths(game),
              (std::set<std::string>{"Episode/Clips/Tape1Scene3", "Episode/Clips/Tape1Scene2Failed2"}));
    game.click("Episode/Prompts/buttons/Right");
    EXPECT_EQ(aheadPaths(game), (std::set<std::string>{"Episode/Clips/Tape1End", "Episode/Clips/Tape1Scene3Falied1"}));
    game.wait(GameWorld::kRealClipSeconds + 0.5);
    game.type("Episode/Prompts/Tape1Scene3Input/Field", "apple");
    EXPECT_TRUE(aheadPaths(game).empty());
}

} // namespace
} // namespace tapes::game::test
