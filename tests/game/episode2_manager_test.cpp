// Episode 2 through its controller: start-up order, a wrong hiding place then the right one, the gated word,
// and the end of the episode.
#include "game/episode2_manager.h"
#include "game_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tapes::game::test {
namespace {

// The prompts are hidden in the reverse of the order in which they are used: the text field
// belongs to stage 2, the buttons to stage 1. The traced paths hold only hides, so the clip's
// start is checked separately.
TEST(Episode2, StartUpHidesTheTextPromptThenTheButtons) {
    GameWorld game(3);
    EXPECT_EQ(game.world.tracedPaths(engine::TraceKind::Hidden),
              (std::vector<std::string>{"Episode/Prompts/Tape2Scene2Input", "Episode/Prompts/Tape2Scene1Options"}));
    EXPECT_TRUE(game.playing("Episode/Clips/Tape2Scene1"));
}

TEST(Episode2, WrongAnswersFirstThenRightOnesRunEveryStepInItsOrder) {
    GameWorld game(3);
    game.wait(5);
    game.click("Episode/Prompts/Tape2Scene1Options/Wrong");
    // The right button comes one second into the failed clip, so two clips run side by side. The
    // failed one ends first, which is why its end stands before that of Tape2Scene2 in the list.
    game.wait(1);
    game.click("Episode/Prompts/Tape2Scene1Options/Right");
    EXPECT_TRUE(game.playing("Episode/Clips/Tape2Scene1Failed1")); // left alone by the right answer
    game.wait(6);
    game.type("Episode/Prompts/Tape2Scene2Input/Field", "pork");
    // There is no wait after the wrong word, so the right one arrives while Tape2Scene2Faile2 has
    // just started. That clip is hidden at once and has no "clip ended" line.
    game.type("Episode/Prompts/Tape2Scene2Input/Field", "mEaT");
    game.wait(7);
    // The two stages treat their failed clips differently: Tape2Scene1Failed1 gets no hidden line
    // from the right answer, Tape2Scene2Faile2 does. Only the accepted word is logged, in lower
    // case as "meat"; "pork" leaves no log line.
    EXPECT_EQ(game.gameSince(0), (std::vector<std::string>{
                                     "clip ended: Episode/Clips/Tape2Scene1",
                                     "shown: Episode/Prompts/Tape2Scene1Options",
                                     "hidden: Episode/Clips/Tape2Scene1",
                                     "shown: Episode/Clips/Tape2Scene1Failed1",
                                     "clip started: Episode/Clips/Tape2Scene1Failed1",
                                     "hidden: Episode/Prompts/Tape2Scene1Options",
                                     "shown: Episode/Clips/Tape2Scene2",
                                     "clip started: Episode/Clips/Tape2Scene2",
                                     "clip ended: Episode/Clips/Tape2Scene1Failed1",
                                     "clip ended: Episode/Clips/Tape2Scene2",
                                     "shown: Episode/Prompts/Tape2Scene2Input",
                                     "hidden: Episode/Clips/Tape2Scene2",
                                     "shown: Episode/Clips/Tape2Scene2Faile2",
                                     "clip started: Episode/Clips/Tape2Scene2Faile2",
                                     "log: meat",
                                     "hidden: Episode/Prompts/Tape2Scene2Input",
                                     "hidden: Episode/Clips/Tape2Scene2Faile2",
                                     "shown: Episode/Clips/Tape2End",
                                     "clip started: Episode/Clips/Tape2End",
                                     "clip ended: Episode/Clips/Tape2End",
                                     "scene: 1 menu",
                                 }));
}

TEST(Episode2, AWrongWordKeepsTheTextFieldShown) {
    GameWorld game(3);
    reachStage(game, 2, 2);
    game.type("Episode/Prompts/Tape2Scene2Input/Field", "BEEF");
    EXPECT_TRUE(game.shown("Episode/Prompts/Tape2Scene2Input"));
    EXPECT_TRUE(game.playing("Episode/Clips/Tape2Scene2Faile2"));
    // The field must outlast the wrong answer by more than a moment: four seconds later it is
    // still up, so "Meat" can be typed without anything having to show the prompt again.
    game.wait(4);
    EXPECT_TRUE(game.shown("Episode/Prompts/Tape2Scene2Input"));
    game.type("Episode/Prompts/Tape2Scene2Input/Field", "Meat");
    EXPECT_TRUE(game.playing("Episode/Clips/Tape2End"));
}

} // namespace
} // namespace tapes::game::test
