// The end of every episode: when the end clip ends, one interstitial is requested and then, in the same frame,
// the main menu is loaded; the load waits for no ad, online or offline.
#include "app/listing.h"
#include "game_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tapes::game::test {
namespace {

TEST(EpisodeScenes, TheRoutesCoverEveryEpisodeOfTheScenes) {
    // The tests below go through the episodes that fixtureEpisodes() answers: those must be all the scenes'.
    GameWorld game(GameWorld::Options{.adManager = false, .settleSeconds = 0});
    std::vector<int> listed, routed;
    for (const app::SceneListing* scene : app::listData(game.world.data()).episodes())
        listed.push_back(static_cast<int>(scene->index));
    for (const FixtureEpisode& episode : fixtureEpisodes())
        routed.push_back(episode.scene);
    EXPECT_EQ(routed, listed);
}

TEST(EpisodeEnd, RequestsOneInterstitialThenLoadsTheMenuInTheSameFrame) {
    for (bool online : {true, false}) {
        for (const FixtureEpisode& episode : fixtureEpisodes()) {
            SCOPED_TRACE("episode " + std::to_string(episode.episode) + (online ? ", online" : ", offline"));
            GameWorld game(GameWorld::Options{.online = online, .scene = episode.scene});
            reachStage(game, episode.episode, static_cast<int>(episode.stages.size()) + 1);
            ASSERT_TRUE(game.playing(episode.endClip));
            const std::size_t before = game.mark();
            game.wait(secondsOf(game, episode.endClip));
            EXPECT_EQ(game.engine().sceneIndex(), 1);

            const std::size_t ended = game.find(std::string("clip ended: ") + episode.endClip, before);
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
    for (const FixtureEpisode& episode : fixtureEpisodes()) {
        SCOPED_TRACE("episode " + std::to_string(episode.episode));
        GameWorld game(GameWorld::Options{.adManager = false, .scene = episode.scene, .settleSeconds = 0});
        reachStage(game, episode.episode, static_cast<int>(episode.stages.size()) + 1);
        game.wait(secondsOf(game, episode.endClip));
        EXPECT_EQ(game.engine().sceneIndex(), 1);
        EXPECT_EQ(game.count("ads: "), 0);
    }
}

} // namespace
} // namespace tapes::game::test
