// Interstitials: the show cascade, the display-failure fallback, the retry rule, and the bound on repeats.
#include "ads_test_world.h"

namespace tapes::ads::test {
namespace {

struct CascadeCase {
    const char* name;
    const char* profile; ///< which loads fill decides what is ready when the game asks
    std::vector<std::string> calls;
};

void PrintTo(const CascadeCase& c, std::ostream* os) {
    *os << c.name;
}

class CascadeTest : public AdsManagerTest, public ::testing::WithParamInterface<CascadeCase> {};

TEST_P(CascadeTest, ShowsTheFirstReadyAdAndRequestsOnlyWhatTheCaseSays) {
    startWith(GetParam().profile);
    engine().advance(2.5); // every load of the start-up has answered; the first reload is not due yet
    const std::size_t before = mark();
    if (auto ads = ads::AdsManger::Instance)
        ads->showInterstitial();
    EXPECT_EQ(linesSince(before), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    ReadyUnits, CascadeTest,
    ::testing::Values(
        CascadeCase{"ThirdAndFirst",
                    "nofill;inter-3=fill;inter-1=fill",
                    {"ads: primary.ready inter-3 yes", "ads: primary.show inter-3"}},
        CascadeCase{"SecondOnly",
                    "nofill;inter-2=fill",
                    {"ads: primary.ready inter-3 no", "ads: primary.ready inter-2 yes", "ads: primary.show inter-2"}},
        CascadeCase{"FirstOnly",
                    "nofill;inter-1=fill",
                    {"ads: primary.ready inter-3 no", "ads: primary.ready inter-2 no", "ads: primary.ready inter-1 yes",
                     "ads: primary.show inter-1"}},
        CascadeCase{"SecondaryOnly",
                    "nofill;@secondary=fill",
                    {"ads: primary.ready inter-3 no", "ads: primary.ready inter-2 no", "ads: primary.ready inter-1 no",
                     "ads: secondary.ready yes", "ads: secondary.show iron-1", "ads: primary.load inter-3"}},
        CascadeCase{"Nothing",
                    "nofill",
                    {"ads: primary.ready inter-3 no", "ads: primary.ready inter-2 no", "ads: primary.ready inter-1 no",
                     "ads: secondary.ready no"}}),
    [](const auto& param) { return std::string(param.param.name); });

struct FallbackCase {
    const char* name;
    const char* failedUnit;
    const char* fallbackUnit;
};

void PrintTo(const FallbackCase& c, std::ostream* os) {
    *os << c.name;
}

class DisplayFailureTest : public AdsManagerTest, public ::testing::WithParamInterface<FallbackCase> {};

// The fallback is shown without asking whether it is ready; here nothing is, so it fails too, and that
// failure is answered with the requests alone.
TEST_P(DisplayFailureTest, ShowsTheFallbackUnitOnceThenRequestsAllThree) {
    startWith("nofill");
    engine().advance(2.5);
    const std::string failed = GetParam().failedUnit;
    const std::string fallback = GetParam().fallbackUnit;
    const std::vector<std::string> requests{"ads: primary.load inter-3", "ads: primary.load inter-2",
                                            "ads: primary.load inter-1"};

    const std::size_t before = mark();
    primary->showInterstitial(failed);
    advanceWatching(0.25, before); // the first reload of the start-up is due at 3.02
    std::vector<std::string> expected{"ads: primary.show " + failed, "ads: primary.display-failed " + failed + " 1001",
                                      "ads: primary.show " + fallback};
    expected.insert(expected.end(), requests.begin(), requests.end());
    expected.push_back("ads: primary.display-failed " + fallback + " 1001");
    expected.insert(expected.end(), requests.begin(), requests.end());
    EXPECT_EQ(linesSince(before), expected);
}

INSTANTIATE_TEST_SUITE_P(FailedUnits, DisplayFailureTest,
                         ::testing::Values(FallbackCase{"Third", "inter-3", "inter-2"},
                                           FallbackCase{"Second", "inter-2", "inter-1"},
                                           FallbackCase{"First", "inter-1", "inter-1"},
                                           FallbackCase{"OtherUnit", "someone-else", "inter-1"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(AdsManagerTest, ShownInterstitialLogsDispayeeedAndItsCloseRequestsAllThreeInOrder) {
    startWith("fill");
    engine().advance(2.5);
    ads().showInterstitial();
    engine().runFrame();
    EXPECT_EQ(world.infoLines(), std::vector<std::string>{"Dispayeeedinter-3"});

    const std::size_t before = mark();
    ASSERT_TRUE(primary->closeShownAd());
    engine().runFrame();
    EXPECT_EQ(linesSince(before), (std::vector<std::string>{"ads: primary.close-ad inter-3",
                                                            "ads: primary.hidden inter-3", "ads: primary.load inter-3",
                                                            "ads: primary.load inter-2", "ads: primary.load inter-1"}));
}

// With one unit id for all three units, every failure is one failure of one load.
TEST_F(AdsManagerTest, ConsecutiveLoadFailuresWaitLongerUpTo64SecondsAndASuccessStartsAgain) {
    makeServices("nofill;U=fail,fail,fail,fail,fail,fail,fail,fill");
    world.addScene("launch", "[" + adsObject("Ads", "", "U", "U", "U") + "]");
    world.start();
    engine().advance(250);
    ASSERT_EQ(count("ads: primary.loaded U"), 1);

    // Used and closed, the unit is requested again and fails: the wait is back at 2 seconds.
    ads().showInterstitial();
    engine().runFrame();
    ASSERT_TRUE(primary->closeShownAd());
    engine().advance(10);

    const std::vector<double> delays = delaysBetween("ads: primary.load-failed U 204", "ads: primary.load U");
    const std::vector<double> expected{2, 4, 8, 16, 32, 64, 64, 2, 4};
    ASSERT_EQ(delays.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(delays[i], expected[i], 1e-9) << "failure " << i + 1;
}

TEST_F(AdsManagerTest, TheThreeUnitsShareOneFailureCounter) {
    startWith("nofill");
    engine().advance(10);
    // maxInter2 fails first (requested at start-up), then maxInter3 and maxInter1 (requested on initialisation).
    const auto failed2 = timesOf("ads: primary.load-failed inter-2 204");
    const auto failed3 = timesOf("ads: primary.load-failed inter-3 204");
    const auto failed1 = timesOf("ads: primary.load-failed inter-1 204");
    ASSERT_FALSE(failed2.empty());
    ASSERT_FALSE(failed3.empty());
    ASSERT_FALSE(failed1.empty());

    // Every reload requests all three units, maxInter3 first.
    std::vector<double> reloads;
    for (std::size_t i = 0; i < serviceTrace.lines.size(); ++i) {
        if (withoutNote(serviceTrace.lines[i].text) != "ads: primary.load inter-3")
            continue;
        ASSERT_LT(i + 2, serviceTrace.lines.size());
        EXPECT_EQ(withoutNote(serviceTrace.lines[i + 1].text), "ads: primary.load inter-2");
        EXPECT_EQ(withoutNote(serviceTrace.lines[i + 2].text), "ads: primary.load inter-1");
        reloads.push_back(serviceTrace.lines[i].time);
    }
    ASSERT_EQ(reloads.size(), 4u); // on initialisation, then the three reloads
    EXPECT_NEAR(reloads[1], failed2[0] + 2, 1e-9);
    EXPECT_NEAR(reloads[2], failed3[0] + 4, 1e-9);
    EXPECT_NEAR(reloads[3], failed1[0] + 8, 1e-9);
}

// ---- Bounded repeats: the services answer every show of an ad that is not ready with a failure. ----

TEST_F(AdsManagerTest, AFailedFallbackShowIsNotAnsweredWithAnotherShow) {
    // maxInter3 fills with an ad that fails to display, twice; nothing else ever fills.
    startWith("nofill;inter-3=broken,broken");
    engine().advance(2.5);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const std::size_t before = mark();
        ads().showInterstitial();
        advanceWatching(1.5, before); // the reload has filled by then
        EXPECT_EQ(count("ads: primary.show inter-3", before), 1);
        EXPECT_EQ(count("ads: primary.display-failed inter-3 1003", before), 1);
        EXPECT_EQ(count("ads: primary.show inter-2", before), 1) << "the first fallback is kept";
        EXPECT_EQ(count("ads: primary.display-failed inter-2 1001", before), 1);
        EXPECT_EQ(count("ads: primary.show inter-1", before), 0);
    }
}

TEST_F(AdsManagerTest, AFailedRepeatedSecondaryShowIsNotRepeatedAgain) {
    startWith("nofill;@secondary=broken,broken");
    engine().advance(2.5);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const std::size_t before = mark();
        ads().showInterstitial();
        advanceWatching(1, before);
        EXPECT_EQ(count("ads: secondary.show iron-1", before), 1);
        EXPECT_EQ(count("ads: secondary.show iron-2", before), 1) << "the first repeat is kept";
        EXPECT_EQ(count("ads: secondary.show-failed 1003 \"the interstitial failed to display\"", before), 1);
        EXPECT_EQ(count("ads: secondary.show-failed 1001 \"no interstitial is loaded\"", before), 1);
        ads().loadInters(); // the next broken ad, for the next round
        engine().advance(1.5);
    }
    EXPECT_EQ(count("ads: secondary.load"), 3);
}

// Every ad manager answers a failure once per subscription; the answers' own failures, which reach all of
// them too, are answered by none.
TEST_F(AdsManagerTest, RepeatsStayBoundedWithSeveralAdManagers) {
    startWith("nofill;inter-3=broken;@secondary=broken");
    engine().advance(2.5);
    engine().loadScene(0);
    engine().advance(2.5); // the second ad manager is started and initialised

    const std::size_t before = mark();
    ads().showInterstitial();
    advanceWatching(2, before);
    // The first ad manager subscribed its interstitial handlers on both initialisations, the second once.
    EXPECT_EQ(count("ads: primary.show inter-3", before), 1);
    EXPECT_EQ(count("ads: primary.show inter-2", before), 3);
    EXPECT_EQ(count("ads: primary.display-failed inter-2 1001", before), 3);
    EXPECT_EQ(count("ads: primary.show inter-1", before), 0);

    // Nothing primary is ready now; the secondary broken ad is shown, and each ad manager repeats once.
    const std::size_t beforeSecondary = mark();
    ads().showInterstitial();
    advanceWatching(2, beforeSecondary);
    EXPECT_EQ(count("ads: secondary.show iron-1", beforeSecondary), 1);
    EXPECT_EQ(count("ads: secondary.show iron-2", beforeSecondary), 2);
    EXPECT_EQ(count("ads: secondary.show-failed 1001 \"no interstitial is loaded\"", beforeSecondary), 2);
}

} // namespace
} // namespace tapes::ads::test
