// The end of every episode: when the end clip ends, one interstitial is requested and then, in the same frame,
// the main menu is loaded; the load waits for no ad, online or offline.
#include "game_world.h"

#include <gtest/gtest.h>

#include <string>

namespace tapes::game::test {
namespace {

const char* endClipOf(int episode) {
    static const char* const kEnds[] = {"Episode/Clips/Tape1End", "Episode/Clips/Tape2End", "Episode/Clips/Tape3End"};
    return kEnds[episode - 1];
}
constexpr double kEndClipSeconds[] = {8, 7, 7};
constexpr int kStages[] = {3, 2, 2};

TEST(EpisodeEnd, RequestsOneInterstitialThenLoadsTheMenuInTheSameFrame) {
    for (bool online : {true, false}) {
        for (int episode = 1; episode <= 3; ++episode) {
            SCOPED_TRACE("episode " + std::to_string(episode) + (online ? ", online" : ", offline"));
            GameWorld game(GameWorld::Options{.online = online, .scene = sceneOf(episode)});
            reachStage(game, episode, kStages[episode - 1] + 1);
            ASSERT_TRUE(game.playing(endClipOf(episode)));
            const std::size_t before = game.mark();
            game.wait(kEndClipSeconds[episode - 1]);
            EXPECT_EQ(game.engine().sceneIndex(), 1);

            const std::size_t ended = game.find(std::string("clip ended: ") + endClipOf(episode), before);
            const std::size_t query = game.find(interstitialQuery(), before);
            const std::size_t load = game.find("scene: 1 menu", before);
            EXPECT_LT(ended, query);
            EXPECT_LT(query, load);
            EXPECT_LT(load, game.events.size());
            EXPECT_EQ(game.count(interstitialQuery(), before), 1);
        }
    }
}

TEST(EpisodeEnd, WithoutAnAdManagerTheMenuStillLoads) {
    for (int episode = 1; episode <= 3; ++episode) {
        SCOPED_TRACE("episode " + std::to_string(episode));
        GameWorld game(GameWorld::Options{.adManager = false, .scene = sceneOf(episode), .settleSeconds = 0});
        reachStage(game, episode, kStages[episode - 1] + 1);
        game.wait(kEndClipSeconds[episode - 1]);
        EXPECT_EQ(game.engine().sceneIndex(), 1);
        EXPECT_EQ(game.count("ads: "), 0);
    }
}

} // namespace
} // namespace tapes::game::test
