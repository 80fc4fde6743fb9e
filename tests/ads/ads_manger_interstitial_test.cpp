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
    std::vector<std::string> fallbacks; ///< the shows that follow, each answering the failure of the one before
};

void PrintTo(const FallbackCase& c, std::ostream* os) {
    *os << c.name;
}

class DisplayFailureTest : public AdsManagerTest, public ::testing::WithParamInterface<FallbackCase> {};

// The fallback is shown without asking whether it is ready; here nothing is, so it fails too and is answered
// in turn, to the end of the chain: maxInter1 answers its own failure once. Every failure requests all three.
TEST_P(DisplayFailureTest, ShowsEachFallbackOfTheChainThenRequestsAllThree) {
    startWith("nofill");
    engine().advance(2.5);
    const std::vector<std::string> requests{"ads: primary.load inter-3", "ads: primary.load inter-2",
                                            "ads: primary.load inter-1"};

    const std::size_t before = mark();
    std::string shown = GetParam().failedUnit;
    primary->showInterstitial(shown);
    advanceWatching(0.25, before); // the first reload of the start-up is due at 3.02
    std::vector<std::string> expected{"ads: primary.show " + shown};
    for (const std::string& fallback : GetParam().fallbacks) {
        expected.push_back("ads: primary.display-failed " + shown + " 1001");
        expected.push_back("ads: primary.show " + fallback);
        expected.insert(expected.end(), requests.begin(), requests.end());
        shown = fallback;
    }
    expected.push_back("ads: primary.display-failed " + shown + " 1001");
    expected.insert(expected.end(), requests.begin(), requests.end());
    EXPECT_EQ(linesSince(before), expected);
}

INSTANTIATE_TEST_SUITE_P(FailedUnits, DisplayFailureTest,
                         ::testing::Values(FallbackCase{"Third", "inter-3", {"inter-2", "inter-1", "inter-1"}},
                                           FallbackCase{"Second", "inter-2", {"inter-1", "inter-1"}},
                                           FallbackCase{"First", "inter-1", {"inter-1"}},
                                           FallbackCase{"OtherUnit", "someone-else", {"inter-1", "inter-1"}}),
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

// ---- The fallback chains: the services answer every show of an ad that is not ready with a failure. ----

struct ChainCase {
    const char* name;
    const char* profile;            ///< what fills: `broken` ads fill but fail to display
    std::vector<std::string> shows; ///< with one ad manager, every show of the chain in order
    const char* endsOn;             ///< the ad displayed at the end ("" for none)
};

void PrintTo(const ChainCase& c, std::ostream* os) {
    *os << c.name;
}

class FallbackChain : public AdsManagerTest, public ::testing::WithParamInterface<std::tuple<ChainCase, int>> {};

/// Every show call of the trace from `from` on, as "inter-2" or "iron-1", in order.
std::vector<std::string> showsIn(const std::vector<std::string>& lines) {
    std::vector<std::string> shows;
    for (const auto& line : lines) {
        for (const char* prefix : {"ads: primary.show ", "ads: secondary.show "})
            if (line.rfind(prefix, 0) == 0)
                shows.push_back(line.substr(std::string(prefix).size()));
    }
    return shows;
}

// One show of the cascade, and the chain that follows from it, with one ad manager and with two (the second
// from a second load of the launch scene: the first one's handlers stay subscribed, twice over, beside the
// second's). Every finite step of the chain is kept; with two ad managers each step may be shown by each of them,
// but the chain takes the same steps and ends on the same ad.
TEST_P(FallbackChain, KeepsEveryFiniteStepAndEndsOnItsAd) {
    const auto& [chain, managers] = GetParam();
    startWith(chain.profile);
    engine().advance(2.5);
    if (managers == 2) {
        engine().loadScene(0);
        engine().advance(2.5); // the second ad manager is started and initialised
    }

    const std::size_t before = mark();
    ads().showInterstitial();
    advanceWatching(1, before);
    const std::vector<std::string> lines = linesSince(before);
    std::vector<std::string> displayed;
    for (const auto& line : lines)
        for (const char* prefix : {"ads: primary.displayed ", "ads: secondary.displayed "})
            if (line.rfind(prefix, 0) == 0)
                displayed.push_back(line.substr(std::string(prefix).size()));
    EXPECT_EQ(displayed, chain.endsOn[0] ? std::vector<std::string>{chain.endsOn} : std::vector<std::string>{});

    const std::vector<std::string> shows = showsIn(lines);
    if (managers == 1) {
        EXPECT_EQ(shows, chain.shows);
        return;
    }
    std::vector<std::string> steps; // the shows with the repeats of one step by several handlers folded
    for (const auto& show : shows)
        if (steps.empty() || steps.back() != show)
            steps.push_back(show);
    std::vector<std::string> expectedSteps;
    for (const auto& show : chain.shows)
        if (expectedSteps.empty() || expectedSteps.back() != show)
            expectedSteps.push_back(show);
    EXPECT_EQ(steps, expectedSteps);
    // Three subscriptions for the primary service, two for the secondary: at most that many shows a step.
    EXPECT_LE(shows.size(), 1 + 3 * (chain.shows.size() - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Chains, FallbackChain,
    ::testing::Combine(
        ::testing::Values(
            ChainCase{"ThirdBrokenSecondMissingFirstReady",
                      "nofill;inter-3=broken;inter-1=fill",
                      {"inter-3", "inter-2", "inter-1"},
                      "inter-1"},
            ChainCase{
                "ThirdBrokenSecondReady", "nofill;inter-3=broken;inter-2=fill", {"inter-3", "inter-2"}, "inter-2"},
            ChainCase{
                "ThirdBrokenNothingElse", "nofill;inter-3=broken", {"inter-3", "inter-2", "inter-1", "inter-1"}, ""},
            ChainCase{
                "SecondBrokenFirstReady", "nofill;inter-2=broken;inter-1=fill", {"inter-2", "inter-1"}, "inter-1"},
            ChainCase{"FirstBrokenAnswersItselfOnce", "nofill;inter-1=broken", {"inter-1", "inter-1"}, ""},
            ChainCase{"SecondaryBrokenRepeatsOnce", "nofill;@secondary=broken", {"iron-1", "iron-2"}, ""}),
        ::testing::Values(1, 2)),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) == 1 ? "_OneAdManager" : "_TwoAdManagers");
    });

// A service may raise a failure from inside the show call that caused it. Each delivery keeps its own verdict:
// the nested failures of a fallback do not change what the other handlers of the outer failure are told.
TEST(ShowRepeatGuardTest, AFailureRaisedInsideTheShowCallGetsAVerdictOfItsOwn) {
    struct Service {
        services::PrimaryAdEvents events;
        std::vector<std::string> shows;
        void show(const std::string& unit) {
            shows.push_back(unit);
            events.interstitialDisplayFailed.invoke(unit, services::ErrorInfo{1001, "not loaded"}, services::AdInfo{});
        }
    };
    struct FakePrimary final : services::PrimaryAdService {
        Service& service;
        explicit FakePrimary(Service& s) : service(s) {}
        void setSdkKey(const std::string&) override {}
        void setIsAgeRestrictedUser(bool) override {}
        void setDoNotSell(bool) override {}
        void initializeSdk() override {}
        void loadInterstitial(const std::string&) override {}
        bool isInterstitialReady(const std::string&) override { return false; }
        void showInterstitial(const std::string& unit) override { service.show(unit); }
        void loadRewardedAd(const std::string&) override {}
        bool isRewardedAdReady(const std::string&) override { return false; }
        void showRewardedAd(const std::string&) override {}
        void showBanner(const std::string&) override {}
        void hideBanner(const std::string&) override {}
        void showMediationDebugger() override {}
        services::PrimaryAdEvents& events() override { return service.events; }
    };
    Service service;
    FakePrimary primary(service);
    auto guard = std::make_shared<ShowRepeatGuard>();
    // Two ad managers' display-failure handlers, as AdsManger has them.
    for (int manager = 0; manager < 2; ++manager) {
        guard->addPrimaryFailureHandler(primary, [&](const std::string& unit, const services::ErrorInfo&,
                                                     const services::AdInfo&, const ShowRepeatGuard::Verdict& verdict) {
            if (!verdict.answer)
                return;
            const std::string fallback = unit == "inter-3" ? "inter-2" : "inter-1";
            guard->repeatedPrimaryShow(fallback, unit, verdict);
            primary.showInterstitial(fallback);
        });
    }
    guard->freshPrimaryShow("inter-3");
    primary.showInterstitial("inter-3");
    // The chain inter-3, inter-2, inter-1, inter-1 as with one ad manager, each step shown once more by the other
    // ad manager's handler, whose failures add nothing.
    EXPECT_EQ(service.shows,
              (std::vector<std::string>{"inter-3", "inter-2", "inter-1", "inter-1", "inter-1", "inter-1", "inter-2"}));
}

} // namespace
} // namespace tapes::ads::test
