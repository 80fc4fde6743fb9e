// Rewarded video: the interstitial fallback, the alternation it leads to, the retry rule once the rewarded
// handlers are subscribed, and a failed rewarded display.
#include "ads_test_world.h"

namespace tapes::ads::test {
namespace {

TEST_F(AdsManagerTest, HelpPressesAlternateBetweenARewardedAdAndTheInterstitialFallback) {
    startWith("fill");
    engine().advance(2.5);

    // First press of the run: nothing was requested, so the cascade runs, then the rewarded unit is requested.
    std::size_t before = mark();
    ads().ShowRewardedVideo();
    EXPECT_EQ(linesSince(before),
              (std::vector<std::string>{"ads: primary.rewarded.ready rewarded no", "ads: primary.ready inter-3 yes",
                                        "ads: primary.show inter-3", "ads: primary.rewarded.load rewarded"}));
    engine().runFrame();
    ASSERT_TRUE(primary->closeShownAd());
    engine().advance(2);

    // Second press: the rewarded ad is ready, it is shown and nothing else happens.
    before = mark();
    ads().ShowRewardedVideo();
    EXPECT_EQ(linesSince(before), (std::vector<std::string>{"ads: primary.rewarded.ready rewarded yes",
                                                            "ads: primary.rewarded.show rewarded"}));
    engine().runFrame();
    ASSERT_TRUE(primary->closeShownAd());
    engine().advance(2);
    EXPECT_EQ(count("ads: primary.rewarded.load rewarded", before), 0) << "closing requests no rewarded ad";

    // Third press: the interstitial fallback again, then a new rewarded request.
    before = mark();
    ads().ShowRewardedVideo();
    EXPECT_EQ(linesSince(before),
              (std::vector<std::string>{"ads: primary.rewarded.ready rewarded no", "ads: primary.ready inter-3 yes",
                                        "ads: primary.show inter-3", "ads: primary.rewarded.load rewarded"}));
}

TEST_F(AdsManagerTest, WithNothingReadyTheRewardedRequestIsStillMadeButNotRetried) {
    startWith("nofill");
    engine().advance(2.5);
    const std::size_t before = mark();
    ads().ShowRewardedVideo();
    EXPECT_EQ(linesSince(before),
              (std::vector<std::string>{"ads: primary.rewarded.ready rewarded no", "ads: primary.ready inter-3 no",
                                        "ads: primary.ready inter-2 no", "ads: primary.ready inter-1 no",
                                        "ads: secondary.ready no", "ads: primary.rewarded.load rewarded"}));
    // Without InitializeRewardedAds nobody hears the failure.
    engine().advance(300);
    EXPECT_EQ(count("ads: primary.rewarded.load-failed rewarded 204"), 1);
    EXPECT_EQ(count("ads: primary.rewarded.load rewarded"), 1);
}

// Interstitials fail all along: their counter climbs, the rewarded one does not follow it.
TEST_F(AdsManagerTest, RewardedLoadFailuresFollowTheRetryRuleOfTheirOwnCounter) {
    startWith("nofill;rewarded=fail,fail,fail,fail,fail,fail,fail,fill");
    engine().advance(2.5);
    ads().InitializeRewardedAds();
    engine().advance(250);
    ASSERT_EQ(count("ads: primary.rewarded.loaded rewarded"), 1);

    // Shown and closed; the next press finds none ready and requests one, which fails: 2 seconds again.
    ads().ShowRewardedVideo();
    engine().runFrame();
    ASSERT_TRUE(primary->closeShownAd());
    engine().advance(2);
    ads().ShowRewardedVideo();
    engine().advance(10);

    const std::vector<double> delays =
        delaysBetween("ads: primary.rewarded.load-failed rewarded 204", "ads: primary.rewarded.load rewarded");
    const std::vector<double> expected{2, 4, 8, 16, 32, 64, 64, 2, 4};
    ASSERT_EQ(delays.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(delays[i], expected[i], 1e-9) << "failure " << i + 1;
}

TEST_F(AdsManagerTest, AFailedRewardedDisplayRequestsFirstThenRunsTheCascade) {
    startWith("fill;rewarded=broken");
    engine().advance(2.5);
    ads().InitializeRewardedAds();
    engine().advance(1.5);

    const std::size_t before = mark();
    ads().ShowRewardedVideo();
    engine().runFrame();
    EXPECT_EQ(linesSince(before),
              (std::vector<std::string>{
                  "ads: primary.rewarded.ready rewarded yes", "ads: primary.rewarded.show rewarded",
                  "ads: primary.rewarded.display-failed rewarded 1003", "ads: primary.rewarded.load rewarded",
                  "ads: primary.ready inter-3 yes", "ads: primary.show inter-3"}));
}

} // namespace
} // namespace tapes::ads::test
