// Episode 3 through its controller: start-up order, two button stages with their failed clips, and the end
// clip playing with both prompts hidden.
#include "game/episode3_manager.h"
#include "game_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tapes::game::test {
namespace {

// Here the prompts are hidden in the order of their stages, unlike in episode 2, and the vector
// comparison makes that order part of the check.
TEST(Episode3, StartUpHidesTheFirstButtonsThenTheSecond) {
    GameWorld game(4);
    EXPECT_EQ(game.world.tracedPaths(engine::TraceKind::Hidden),
              (std::vector<std::string>{"Episode/Prompts/Tape3Scene1Options", "Episode/Prompts/Tape3Scene2Options"}));
    EXPECT_TRUE(game.playing("Episode/Clips/Tape3Scene1"));
}

TEST(Episode3, WrongAnswersFirstThenRightOnesRunEveryStepInItsOrder) {
    GameWorld game(4);
    game.wait(5);
    game.click("Episode/Prompts/Tape3Scene1Options/Wrong");
    // Three seconds let the first failed clip end before the right button is pressed, so its end
    // is listed before the buttons are hidden. It starts no prompt, and the buttons stay usable.
    game.wait(3);
    game.click("Episode/Prompts/Tape3Scene1Options/Right");
    EXPECT_EQ(game.controller<Episode3Manager>().hintStage, 2);
    game.wait(6);
    // These two presses have no wait between them, so the second failed clip and the end clip
    // start together and both are still playing in the checks below.
    game.click("Episode/Prompts/Tape3Scene2Options/Wrong2");
    game.click("Episode/Prompts/Tape3Scene2Options/Right");
    // The stage remains 2 after the last right answer: this episode has two prompts, and the end
    // clip does not count as another stage.
    EXPECT_EQ(game.controller<Episode3Manager>().hintStage, 2);
    EXPECT_FALSE(game.shown("Episode/Prompts/Tape3Scene1Options"));
    EXPECT_FALSE(game.shown("Episode/Prompts/Tape3Scene2Options"));
    EXPECT_TRUE(game.shown("Episode/Clips/Tape3Scene1Failure")); // ended long ago, left shown
    EXPECT_TRUE(game.playing("Episode/Clips/Tape3Scene2Failure"));
    EXPECT_TRUE(game.playing("Episode/Clips/Tape3End"));
    // Seven seconds cover both running clips. The failed one ends first and triggers nothing; the
    // menu loads only after Tape3End has ended.
    game.wait(7);
    // Each main clip is hidden once, by the wrong answer, so the right answer adds only three
    // lines: buttons hidden, next clip shown, next clip started. Neither failed clip has a hidden
    // line.
    EXPECT_EQ(game.gameSince(0), (std::vector<std::string>{
                                     "clip ended: Episode/Clips/Tape3Scene1",
                                     "shown: Episode/Prompts/Tape3Scene1Options",
                                     "hidden: Episode/Clips/Tape3Scene1",
                                     "shown: Episode/Clips/Tape3Scene1Failure",
                                     "clip started: Episode/Clips/Tape3Scene1Failure",
                                     "clip ended: Episode/Clips/Tape3Scene1Failure",
                                     "hidden: Episode/Prompts/Tape3Scene1Options",
                                     "shown: Episode/Clips/Tape3Scene2",
                                     "clip started: Episode/Clips/Tape3Scene2",
                                     "clip ended: Episode/Clips/Tape3Scene2",
                                     "shown: Episode/Prompts/Tape3Scene2Options",
                                     "hidden: Episode/Clips/Tape3Scene2",
                                     "shown: Episode/Clips/Tape3Scene2Failure",
                                     "clip started: Episode/Clips/Tape3Scene2Failure",
                                     "hidden: Episode/Prompts/Tape3Scene2Options",
                                     "shown: Episode/Clips/Tape3End",
                                     "clip started: Episode/Clips/Tape3End",
                                     "clip ended: Episode/Clips/Tape3Scene2Failure",
                                     "clip ended: Episode/Clips/Tape3End",
                                     "scene: 1 menu",
                                 }));
}

} // namespace
} // namespace tapes::game::test
