// The help button of the three episodes: which hint each stage shows, the 4 seconds of game time, presses that
// overlap, and a right answer while a hint is up.
#include "game/episode1_manager.h"
#include "game/episode2_manager.h"
#include "game/episode3_manager.h"
#include "game_world.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tapes::game::test {
namespace {

// Drives the three episodes to a chosen prompt, presses Help, and checks which hint comes up and
// for how long. A table gives the stage to reach, an optional direct write to hintStage and the
// hint expected; reachStage answers its way there and shownHints reads back what is visible. The
// remaining tests overlap two presses, answer while a hint is up, and count the rewarded requests
// in the trace. Hint times are measured from the game clock read just after the press.
const std::vector<std::string>& hintsOf(int episode) {
    static const std::vector<std::string> kHints[] = {
        {"Episode/Hints/helpAds1", "Episode/Hints/helpAds2", "Episode/Hints/helpAds3"},
        {"Episode/Hints/helpAds1"},
        {"Episode/Hints/helpAds1", "Episode/Hints/helpAds2"},
    };
    // Episodes count from 1, so episode 3 reads kHints[2]; the argument must be 1, 2 or 3.
    return kHints[episode - 1];
}

// Collects the visible hints in the order of hintsOf, so comparing the result with a one-element
// list also proves that no other hint of the episode is up.
std::vector<std::string> shownHints(GameWorld& game, int episode) {
    std::vector<std::string> out;
    for (const auto& hint : hintsOf(episode))
        if (game.shown(hint))
            out.push_back(hint);
    return out;
}

// Does nothing for episode 2, so a case with setTo only makes sense for episodes 1 and 3.
void setHintStage(GameWorld& game, int episode, std::int32_t stage) {
    if (episode == 1)
        game.controller<Episode1Manager>().hintStage = stage;
    else if (episode == 3)
        game.controller<Episode3Manager>().hintStage = stage;
}

struct HintCase {
    int episode;
    int stage;                         ///< prompt reached by right answers (one past the last: the end clip)
    std::optional<std::int32_t> setTo; ///< hintStage written directly, for values no answer reaches
    const char* expected;              ///< the hint shown, or null for none
};

// The written values show how the controllers differ: in episode 1 a stage of 7, 0 or -1 gives the
// third hint, while in episode 3 a stage of 3 or 0 gives none.
const HintCase kHintCases[] = {
    {1, 1, std::nullopt, "Episode/Hints/helpAds1"},
    {1, 2, std::nullopt, "Episode/Hints/helpAds2"},
    {1, 3, std::nullopt, "Episode/Hints/helpAds3"},
    {1, 4, std::nullopt, "Episode/Hints/helpAds3"}, // the end clip plays; the stage stays at 3
    {1, 1, 7, "Episode/Hints/helpAds3"},
    {1, 1, 0, "Episode/Hints/helpAds3"},
    {1, 1, -1, "Episode/Hints/helpAds3"},
    {2, 1, std::nullopt, "Episode/Hints/helpAds1"},
    {2, 2, std::nullopt, "Episode/Hints/helpAds1"},
    {2, 3, std::nullopt, "Episode/Hints/helpAds1"},
    {3, 1, std::nullopt, "Episode/Hints/helpAds1"},
    {3, 2, std::nullopt, "Episode/Hints/helpAds2"},
    {3, 3, std::nullopt, "Episode/Hints/helpAds2"},
    {3, 1, 3, nullptr},
    {3, 1, 0, nullptr},
};

TEST(Help, EachStageShowsItsHintForFourSecondsOfGameTime) {
    for (const HintCase& c : kHintCases) {
        SCOPED_TRACE("episode " + std::to_string(c.episode) + ", stage " + std::to_string(c.stage) +
                     (c.setTo ? ", hintStage set to " + std::to_string(*c.setTo) : std::string()));
        GameWorld game(sceneOf(c.episode));
        reachStage(game, c.episode, c.stage);
        if (c.setTo)
            setHintStage(game, c.episode, *c.setTo);
        // The manager is the only component on "Episode" in the small scenes, so front() is the
        // object whose routines are counted.
        engine::Component& controller = *game.world.object("Episode").components().front();

        game.click("Episode/Hud/Help");
        const double pressed = game.engine().now();
        const std::vector<std::string> expected =
            c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{};
        EXPECT_EQ(shownHints(game, c.episode), expected);
        EXPECT_EQ(controller.routineCount(), 1u); // a routine runs even when it shows nothing

        // The clock has not moved since the press was timed, so this waits 3.99 seconds and stops
        // just short of the hide.
        game.wait(4.0 - (game.engine().now() - pressed) - 0.01);
        EXPECT_EQ(shownHints(game, c.episode), expected);
        EXPECT_EQ(controller.routineCount(), 1u);
        // Moves on to 4.01 seconds after the press, so the hide is pinned to a window of 0.02
        // seconds.
        game.wait(0.02);
        EXPECT_EQ(shownHints(game, c.episode), std::vector<std::string>{});
        EXPECT_EQ(controller.routineCount(), 0u);
    }
}

TEST(Help, TwoPressesWithinFourSecondsAskForTwoVideosAndTheHintGoesFourSecondsAfterTheFirst) {
    GameWorld game(2);
    reachStage(game, 1, 2);
    // Reaching stage 2 has already added clip and prompt lines to the events; counting from this
    // mark leaves them out.
    const std::size_t before = game.mark();
    game.click("Episode/Hud/Help");
    const double first = game.engine().now();
    game.wait(1);
    game.click("Episode/Hud/Help");
    EXPECT_EQ(game.count(rewardedQuery(), before), 2);
    EXPECT_EQ(game.world.object("Episode").components().front()->routineCount(), 2u);

    // About 3.01 seconds remain here. The first press's routine is then over while the second's,
    // started a second later, is still waiting.
    game.wait(first + 4.01 - game.engine().now());
    EXPECT_FALSE(game.shown("Episode/Hints/helpAds2"));
    // Runs past the end of the second routine too, so the counts below cover both.
    game.wait(2);
    // Each routine hid its own hint once; the second found it hidden already.
    EXPECT_EQ(game.count("shown: Episode/Hints/helpAds2", before), 1);
    EXPECT_EQ(game.count("hidden: Episode/Hints/helpAds2", before), 1);
    // The shorter prefix matches the lines of all three hints, so a total of 1 leaves room for
    // none but helpAds2.
    EXPECT_EQ(game.count("shown: Episode/Hints/helpAds", before), 1); // no other hint came up
    EXPECT_EQ(game.world.object("Episode").components().front()->routineCount(), 0u);
}

TEST(Help, ARightAnswerWhileAHintIsUpLeavesItForItsFourSecondsAndShowsNoOther) {
    GameWorld game(2);
    reachStage(game, 1, 1);
    const std::size_t before = game.mark();
    game.click("Episode/Hud/Help");
    const double pressed = game.engine().now();
    game.wait(1);
    game.type("Episode/Prompts/inputText/Field", "yes");
    EXPECT_TRUE(game.playing("Episode/Clips/Tape1Scene2"));
    EXPECT_TRUE(game.shown("Episode/Hints/helpAds1"));

    // The answer came 1 second after the press and Tape1Scene2 lasts 6, so the clip is still
    // playing when the hint goes.
    game.wait(pressed + 4.01 - game.engine().now());
    EXPECT_FALSE(game.shown("Episode/Hints/helpAds1"));
    EXPECT_EQ(game.count("shown: Episode/Hints/helpAds2", before), 0);
    // The stage had moved on to 2, yet helpAds1 was the hint hidden: the routine keeps to the one
    // it showed.
    EXPECT_EQ(game.controller<Episode1Manager>().hintStage, 2);
}

TEST(Help, EachPressAsksForOneRewardedVideoInEveryEpisode) {
    for (const FixtureEpisode& episode : fixtureEpisodes()) {
        SCOPED_TRACE("episode " + std::to_string(episode.episode));
        GameWorld game(episode.scene);
        const std::size_t before = game.mark();
        // Presses fall at about 0, 2 and 4 seconds, before the 5-second first clip ends, so they
        // overlap and need no prompt on screen.
        for (int press = 0; press < 3; ++press) {
            game.click("Episode/Hud/Help");
            game.wait(2);
        }
        EXPECT_EQ(game.count(rewardedQuery(), before), 3);
    }
}

} // namespace
} // namespace tapes::game::test
