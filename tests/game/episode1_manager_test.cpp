// Episode 1 through its controller: start-up, the order of every step, wrong and right buttons, the end, the
// offline start, the store link, and a fresh start after leaving the episode.
#include "game/episode1_manager.h"
#include "game_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tapes::game::test {
namespace {

/// The World's whole trace from the line `first` on, without service lines.
std::vector<std::string> traceFrom(const GameWorld& game, const std::string& first) {
    // The list begins with `first` itself, because the flag is set before the line is considered
    // for output. If `first` is not in the trace, the flag stays false and the result is empty, so
    // a comparison with expected lines fails.
    std::vector<std::string> out;
    bool on = false;
    for (const auto& line : game.world.trace) {
        on = on || line == first;
        // rfind with position 0 can match only at the start of a line, so these are prefix tests:
        // a line that has "ads: " further in is kept.
        if (on && line.rfind("ads: ", 0) != 0 && line.rfind("push: ", 0) != 0)
            out.push_back(line);
    }
    return out;
}

// Comparing whole lists fixes the order and the number of steps: the clip starts first, then the
// two prompts are hidden. Tape1Scene3Input has no line here, so a start-up that also traced a hide
// for it would fail.
TEST(Episode1, StartUpHidesTheFirstTwoPromptsInOrderWhileTheFirstClipPlays) {
    GameWorld game(2);
    EXPECT_EQ(traceFrom(game, "scene: 2 episode1"), (std::vector<std::string>{
                                                        "scene: 2 episode1",
                                                        "clip started: Episode/Clips/Tape1Scene1",
                                                        "hidden: Episode/Prompts/inputText",
                                                        "hidden: Episode/Prompts/buttons",
                                                    }));
    // While online the ad object stays up; the offline start below differs from this one by
    // exactly that one extra hidden line.
    EXPECT_TRUE(game.shown("Episode/Hud/adsOject"));
    EXPECT_EQ(game.controller<Episode1Manager>().hintStage, 1);
}

TEST(Episode1, OfflineStartHidesTheAdObjectFirstAndPlaysTheSame) {
    GameWorld game(GameWorld::Options{.online = false, .scene = 2});
    EXPECT_EQ(traceFrom(game, "scene: 2 episode1"), (std::vector<std::string>{
                                                        "scene: 2 episode1",
                                                        "clip started: Episode/Clips/Tape1Scene1",
                                                        "hidden: Episode/Hud/adsOject",
                                                        "hidden: Episode/Prompts/inputText",
                                                        "hidden: Episode/Prompts/buttons",
                                                    }));
    // Episode 1 has three stages to answer, so stage 4 means the end clip is playing. Eight
    // seconds let it run out, and its end loads scene 1, the menu.
    reachStage(game, 1, 4);
    EXPECT_TRUE(game.playing("Episode/Clips/Tape1End"));
    game.wait(8);
    EXPECT_EQ(game.engine().sceneIndex(), 1);
}

// Each answer needs the wait before it, since a prompt is shown only when the clip before it ends:
// 5 seconds for the first clip, then 6, 7 and 8 for the ones that follow. An answer given earlier
// would meet a hidden prompt.
TEST(Episode1, RightAnswersRunEveryStepInItsOrder) {
    GameWorld game(2);
    game.wait(5);
    game.type("Episode/Prompts/inputText/Field", "no");
    game.wait(6);
    game.click("Episode/Prompts/buttons/Right");
    game.wait(7);
    // Capitals show that case does not matter: the word is logged as "apple" and accepted. That
    // log line comes before the prompt is hidden.
    game.type("Episode/Prompts/Tape1Scene3Input/Field", "APPLE");
    game.wait(8);
    // Mark 0 lies after start-up, so the list opens with the first clip ending. Each right answer
    // gives the same run: prompt hidden, old clip hidden, next clip shown, next clip started.
    EXPECT_EQ(game.gameSince(0), (std::vector<std::string>{
                                     "clip ended: Episode/Clips/Tape1Scene1",
                                     "shown: Episode/Prompts/inputText",
                                     "hidden: Episode/Prompts/inputText",
                                     "hidden: Episode/Clips/Tape1Scene1",
                                     "shown: Episode/Clips/Tape1Scene2",
                                     "clip started: Episode/Clips/Tape1Scene2",
                                     "clip ended: Episode/Clips/Tape1Scene2",
                                     "shown: Episode/Prompts/buttons",
                                     "hidden: Episode/Prompts/buttons",
                                     "hidden: Episode/Clips/Tape1Scene2",
                                     "shown: Episode/Clips/Tape1Scene3",
                                     "clip started: Episode/Clips/Tape1Scene3",
                                     "clip ended: Episode/Clips/Tape1Scene3",
                                     "shown: Episode/Prompts/Tape1Scene3Input",
                                     "log: apple",
                                     "hidden: Episode/Prompts/Tape1Scene3Input",
                                     "hidden: Episode/Clips/Tape1Scene3",
                                     "shown: Episode/Clips/Tape1End",
                                     "clip started: Episode/Clips/Tape1End",
                                     "clip ended: Episode/Clips/Tape1End",
                                     "scene: 1 menu",
                                 }));
}

TEST(Episode1, WrongButtonPlaysTheFailedClipAndKeepsTheButtonsThenTheRightOneMovesOn) {
    GameWorld game(2);
    reachStage(game, 1, 2);
    auto& episode = game.controller<Episode1Manager>();
    // The stage has to be 2 here, or the later checks that it stays at 2 and then becomes 3 would
    // prove nothing.
    ASSERT_EQ(episode.hintStage, 2);

    // The mark limits the comparison to what this one press causes; it is taken again before the
    // right button for the same reason.
    std::size_t before = game.mark();
    game.click("Episode/Prompts/buttons/Wrong");
    EXPECT_EQ(game.gameSince(before), (std::vector<std::string>{
                                          "hidden: Episode/Clips/Tape1Scene2",
                                          "shown: Episode/Clips/Tape1Scene2Failed2",
                                          "clip started: Episode/Clips/Tape1Scene2Failed2",
                                      }));
    EXPECT_TRUE(game.shown("Episode/Prompts/buttons"));
    // One second puts the second press in the middle of the failed clip, which takes up to three
    // seconds to end.
    game.wait(1);
    game.click("Episode/Prompts/buttons/Wrong2"); // another wrong button, bound to the same operation
    EXPECT_TRUE(game.playing("Episode/Clips/Tape1Scene2Failed2"));
    EXPECT_EQ(episode.hintStage, 2);

    before = game.mark();
    game.click("Episode/Prompts/buttons/Right");
    // Tape1Scene2 has no hidden line this time, because the wrong answer already hid it.
    EXPECT_EQ(game.gameSince(before), (std::vector<std::string>{
                                          "hidden: Episode/Prompts/buttons",
                                          "shown: Episode/Clips/Tape1Scene3",
                                          "clip started: Episode/Clips/Tape1Scene3",
                                      }));
    EXPECT_EQ(episode.hintStage, 3);
    // The failed clip is left alone: still shown, still playing to its end.
    EXPECT_TRUE(game.shown("Episode/Clips/Tape1Scene2Failed2"));
    EXPECT_TRUE(game.playing("Episode/Clips/Tape1Scene2Failed2"));
    // Three more seconds are enough for the failed clip to end, while Tape1Scene3 needs longer. So
    // the checks below see the failed clip still shown after its end, and the next clip unaffected
    // by it.
    game.wait(3);
    EXPECT_TRUE(game.shown("Episode/Clips/Tape1Scene2Failed2"));
    EXPECT_TRUE(game.playing("Episode/Clips/Tape1Scene3"));
}

TEST(Episode1, AFailedClipEndingRevealsNothing) {
    GameWorld game(2);
    reachStage(game, 1, 2);
    game.click("Episode/Prompts/buttons/Wrong");
    // Marking after the click leaves out the lines of the clip's start, so the only line expected
    // is its end. A main clip's end would be followed by a shown prompt.
    const std::size_t before = game.mark();
    game.wait(3);
    EXPECT_EQ(game.gameSince(before), (std::vector<std::string>{"clip ended: Episode/Clips/Tape1Scene2Failed2"}));
}

TEST(Episode1, StoreLinkOpensItsListingAndStaysInTheScene) {
    GameWorld game(2);
    game.click("Episode/Hud/StoreLink");
    EXPECT_EQ(game.gameSince(0), (std::vector<std::string>{"link: " + episodeLink(1)}));
    EXPECT_EQ(game.engine().sceneIndex(), 2);
}

TEST(Episode1, LeavingAndOpeningItAgainStartsFromTheFirstClipAtStageOne) {
    GameWorld game(2);
    // Leaving at stage 3 gives the check for stage 1 below something to catch: a value carried
    // over from the old scene would still be 3.
    reachStage(game, 1, 3);
    game.click("Episode/Hud/Help");
    game.click("Episode/Hud/Menu");
    ASSERT_EQ(game.engine().sceneIndex(), 1);
    game.click("Menu/Episode1");
    ASSERT_EQ(game.engine().sceneIndex(), 2);

    // The controller is fetched after the scene was loaded again, so this reads the new one and
    // not a reference kept from the scene that was left.
    EXPECT_EQ(game.controller<Episode1Manager>().hintStage, 1);
    EXPECT_TRUE(game.playing("Episode/Clips/Tape1Scene1"));
    for (const char* hidden :
         {"Episode/Clips/Tape1Scene2", "Episode/Clips/Tape1Scene3", "Episode/Clips/Tape1Scene2Failed2",
          "Episode/Clips/Tape1Scene3Falied1", "Episode/Clips/Tape1End", "Episode/Prompts/inputText",
          "Episode/Prompts/buttons", "Episode/Prompts/Tape1Scene3Input", "Episode/Hints/helpAds1",
          "Episode/Hints/helpAds2", "Episode/Hints/helpAds3"})
        EXPECT_FALSE(game.shown(hidden)) << hidden;
    // The hint routine of the left scene died with it: nothing of the old scene happens 4 seconds later.
    const std::size_t before = game.mark();
    // The new first clip gets 5 seconds to finish in the other tests, so it is still running after
    // 4 and adds no line of its own.
    game.wait(4);
    EXPECT_EQ(game.gameSince(before), std::vector<std::string>{});
}

} // namespace
} // namespace tapes::game::test
