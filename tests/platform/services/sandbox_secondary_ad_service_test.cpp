/*
 * Exercises the secondary interstitial service against a clock that moves only when a test says
 * so. Calls such as init, load and show return at once and their outcome arrives when the driver
 * advances or runs what is due, so the tests check the state before and after each step. Most
 * outcomes are read back from the trace, and failed shows from a list that the fixture fills
 * through the service's event. Profiles script whether loads fill, fail or give an ad that does
 * not display.
 */
#include "platform/services/sandbox_secondary_ad_service.h"

#include "support/clock_driver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tapes::services {
namespace {

// The latencies set here are what the advances of 0.5 and 1 in the tests match. value() throws
// when the text does not parse, so a mistyped profile fails the test.
SandboxProfile profileOf(const char* text) {
    SandboxTiming timing;
    timing.initLatency = 0.5;
    timing.loadLatency = 1.0;
    return parseProfile(text, timing).profile.value();
}

class SecondarySandbox : public ::testing::Test {
protected:
    SecondarySandbox() {
        // Each failure is kept as its code, a space and its description, the form the tests
        // compare with.
        service.events().interstitialShowFailed.add([this](const SecondaryAdError& error) {
            failures.push_back(std::to_string(error.code) + " " + error.description);
        });
    }

    /// Initialises the service, as the ad manager's start-up does, and forgets the trace of it.
    void initialise() {
        service.getService();
        service.init("85460dcd1234", {"inter1", "inter2"});
        // This is exactly the init latency of profileOf; a smaller step would leave the service
        // uninitialised and fail the assertion below.
        driver.advance(0.5);
        ASSERT_TRUE(service.isInitialized());
        driver.takeTrace();
    }

    // The driver must stay above the service: members are built in this order and destroyed in
    // reverse, and the service is given the driver's clock and trace.
    testing::ClockDriver driver;
    SandboxSecondaryAdService service{driver.clock, driver.trace, profileOf("fill")};
    std::vector<std::string> failures;
    bool online = true;
};

TEST_F(SecondarySandbox, RemembersBeingUsedEarlierInTheRun) {
    EXPECT_FALSE(service.hasBeenUsedThisRun());
    EXPECT_FALSE(service.hasBeenUsedThisRun()); // asking is not a use
    service.getService();
    EXPECT_TRUE(service.hasBeenUsedThisRun());

    // Only a start-up counts: a ready query, a load or a show asked for before it (a tap in the first frame) leaves
    // the service to be started by the first ad manager's start-up.
    SandboxSecondaryAdService other(driver.clock, driver.trace, profileOf("fill"));
    EXPECT_FALSE(other.isInterstitialReady());
    other.loadInterstitial();
    other.showInterstitial("early");
    EXPECT_FALSE(other.hasBeenUsedThisRun());
    // init counts as a start-up even without getService before it. The first service was already
    // used by now, so the answer belongs to each instance and not to the process.
    other.init("85460dcd1234", {"inter1"});
    EXPECT_TRUE(other.hasBeenUsedThisRun());
}

TEST_F(SecondarySandbox, InitMasksTheAppKeyAndListsTheUnits) {
    service.keepRecords();
    service.getService();
    service.init("85460dcd1234", {"inter one", "inter2"});
    driver.advance(0.5);
    EXPECT_EQ(driver.traceLines(), (std::vector<std::string>{
                                       "ads: secondary.get-service",
                                       "ads: secondary.init 8546\u2026(12 chars) [\"inter one\", inter2]",
                                       "ads: secondary.initialized",
                                   }));
    // Record 0 is getService. The record of init has the key first and unmasked, then the units
    // without the quotes that the trace puts around "inter one".
    EXPECT_EQ(service.records()[1].arguments, (std::vector<std::string>{"85460dcd1234", "inter one", "inter2"}));
    EXPECT_TRUE(service.isInitialized());
}

TEST_F(SecondarySandbox, ShowOfAReadyInterstitialUsesItUp) {
    initialise();
    service.loadInterstitial();
    driver.advance(1);
    ASSERT_TRUE(service.isInterstitialReady());
    service.showInterstitial("placementA");
    // The ad is used up by the call itself, before the displayed event has run.
    EXPECT_FALSE(service.isInterstitialReady());
    EXPECT_EQ(service.shownPlacement(), "placementA");
    driver.runDue();
    // Closing takes two steps like showing: the call is accepted now and the closed event comes
    // with the next turn.
    EXPECT_TRUE(service.closeShownAd());
    driver.runDue();
    EXPECT_FALSE(service.shownPlacement());
    EXPECT_TRUE(failures.empty());
    // isInterstitialReady writes a trace line each time it is asked, so adding or moving a query
    // in the test changes this list; shownPlacement writes none.
    EXPECT_EQ(driver.takeTrace(), (std::vector<std::string>{
                                      "ads: secondary.load",
                                      "ads: secondary.loaded",
                                      "ads: secondary.ready yes",
                                      "ads: secondary.show placementA",
                                      "ads: secondary.ready no",
                                      "ads: secondary.displayed placementA",
                                      "ads: secondary.close-ad placementA",
                                      "ads: secondary.closed placementA",
                                  }));
}

TEST_F(SecondarySandbox, ShowOfANonReadyInterstitialFailsLaterAndBoundedly) {
    initialise();
    // The ad manager answers a failed show with another show: the repeats stop at the profile's limit.
    service.events().interstitialShowFailed.add([this](const SecondaryAdError&) { service.showInterstitial("p2"); });
    // p1 fails, the handler shows p2, which fails, and shows p2 again, which fails: three
    // failures. The fourth show is ignored and raises no event, which ends the loop.
    service.showInterstitial("p1");
    EXPECT_TRUE(failures.empty());
    driver.advance(10);
    EXPECT_EQ(failures, (std::vector<std::string>(3, "1001 no interstitial is loaded")));
    EXPECT_EQ(driver.traceLines()[1], "ads: secondary.show-failed 1001 \"no interstitial is loaded\"");
    EXPECT_EQ(driver.traceLines().back(), "ads: secondary.show p2 (ignored: 3 failed shows since the last fill)");
}

TEST_F(SecondarySandbox, LoadsFollowTheSecondaryScript) {
    initialise();
    // The part after @secondary= is used up load by load: the first load fails, the second gives
    // an ad that reports ready but cannot be displayed.
    service.setProfile(profileOf("fill;@secondary=fail,broken"));
    service.loadInterstitial();
    driver.advance(1);
    EXPECT_FALSE(service.isInterstitialReady());
    service.loadInterstitial();
    driver.advance(1);
    EXPECT_TRUE(service.isInterstitialReady());
    service.showInterstitial("p");
    driver.runDue();
    EXPECT_EQ(failures, (std::vector<std::string>{"1003 the interstitial failed to display"}));
    // A failed display uses the ad up as well, so a new load is needed.
    EXPECT_FALSE(service.isInterstitialReady());
}

TEST_F(SecondarySandbox, ServesNothingBeforeItIsInitialised) {
    service.loadInterstitial(); // before init: refused, and not remembered
    service.showInterstitial("p");
    driver.runDue();
    EXPECT_EQ(failures, (std::vector<std::string>{"1004 the service is not initialised"}));
    service.getService();
    service.init("85460dcd1234", {"inter1", "inter2"});
    service.loadInterstitial(); // while initialising: waits for it
    EXPECT_FALSE(service.isInterstitialReady());
    driver.advance(0.5);
    EXPECT_FALSE(service.isInterstitialReady());
    // The queued load starts its own latency of 1.0 when initialisation ends, so the ad is ready
    // at 0.5 + 1.0 = 1.5 after init and not at 0.5.
    driver.advance(1);
    EXPECT_TRUE(service.isInterstitialReady());
    // There is a single "loaded" line for two load calls: the refused one left nothing behind to
    // run after init.
    EXPECT_EQ(driver.traceLines(), (std::vector<std::string>{
                                       "ads: secondary.load (refused: not initialised)",
                                       "ads: secondary.show p",
                                       "ads: secondary.show-failed 1004 \"the service is not initialised\"",
                                       "ads: secondary.get-service",
                                       "ads: secondary.init 8546\u2026(12 chars) [inter1, inter2]",
                                       "ads: secondary.load (queued until initialised)",
                                       "ads: secondary.ready no",
                                       "ads: secondary.initialized",
                                       "ads: secondary.ready no",
                                       "ads: secondary.loaded",
                                       "ads: secondary.ready yes",
                                   }));
}

TEST_F(SecondarySandbox, WithoutANetworkInitialisationWaitsLoadsFailAndALoadedAdStillShows) {
    // The function is asked again as the test goes on, so flipping the member later takes effect
    // without another followNetwork.
    service.followNetwork([this] { return online; });
    online = false;
    service.getService();
    service.init("85460dcd1234", {"inter1", "inter2"});
    service.loadInterstitial();
    // Ten times the init latency passes here, so only the network can be holding initialisation
    // back.
    driver.advance(5);
    EXPECT_FALSE(service.isInitialized()) << "initialisation waits for the network";
    online = true;
    driver.advance(1);
    EXPECT_TRUE(service.isInitialized());
    driver.advance(1);
    EXPECT_TRUE(service.isInterstitialReady()) << "the queued load ran once initialised";

    online = false;
    service.showInterstitial("p"); // loaded earlier: it plays
    driver.runDue();
    EXPECT_EQ(service.shownPlacement(), "p");
    service.closeShownAd();
    service.loadInterstitial();
    driver.advance(1);
    EXPECT_FALSE(service.isInterstitialReady());
    const auto lines = driver.traceLines();
    // The wait is traced once, however long it lasts.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ads: secondary.init-waiting (no network)"), 1);
    // The last line comes from the ready query just above, so the failed load is the one before
    // it.
    EXPECT_EQ(lines[lines.size() - 2], "ads: secondary.load-failed -1009");
    // A failed load does not raise the show-failed event; the one show of this test succeeded.
    EXPECT_TRUE(failures.empty());
}

} // namespace
} // namespace tapes::services
