/*
 * Checks the bundle that holds the primary ad, secondary ad and push services together, all made
 * by one factory on one clock and trace. Calls on the bundle, such as closing an ad, following the
 * network or changing the profile, are made once and their effect is then read from the individual
 * services. The screen view is tested on the same services, since the frontends read and close ads
 * through it.
 */
#include "platform/services/sandbox_services.h"

#include "support/clock_driver.h"

#include <gtest/gtest.h>

namespace tapes::services {
namespace {

SandboxProfile profileOf(const char* text) {
    SandboxTiming timing;
    timing.initLatency = 0.5;
    timing.loadLatency = 1.0;
    // Without auto-close a shown ad stays up however far the clock moves, so the tests decide when
    // each one closes.
    timing.autoCloseAfter = std::nullopt;
    return parseProfile(text, timing).profile.value();
}

class SandboxServicesTest : public ::testing::Test {
protected:
    testing::ClockDriver driver;
    // The last argument is the latency of the push service; the ad services take theirs from the
    // profile.
    SandboxServices sandboxes = makeSandboxServices(driver.clock, driver.trace, profileOf("fill"), 2.0);

    /// Puts an interstitial of the primary service ("a") and one of the secondary service on screen.
    void showBoth() {
        sandboxes.secondary->getService();
        sandboxes.secondary->init("key", {"p"});
        // The secondary service has to be initialised before it loads, while the primary one loads
        // here without an init call.
        driver.advance(0.5);
        sandboxes.primary->loadInterstitial("a");
        sandboxes.secondary->loadInterstitial();
        // Both loads were asked for at the same moment, so one load latency of 1.0 serves both.
        driver.advance(1);
        sandboxes.primary->showInterstitial("a");
        sandboxes.secondary->showInterstitial("placement");
        driver.runDue();
        ASSERT_TRUE(sandboxes.primary->shownAd());
        ASSERT_TRUE(sandboxes.secondary->shownPlacement());
    }
};

TEST_F(SandboxServicesTest, TheFactoryMakesAllThreeOnTheGivenClockAndTrace) {
    sandboxes.push->beginInit("app", std::nullopt);
    sandboxes.push->endInit();
    // 1.9 lies just short of the push latency of 2.0, and the next 0.1 reaches it.
    driver.advance(1.9);
    EXPECT_FALSE(sandboxes.push->isInitialized());
    driver.advance(0.1);
    EXPECT_TRUE(sandboxes.push->isInitialized());

    sandboxes.primary->loadInterstitial("a");
    driver.advance(1);
    EXPECT_TRUE(sandboxes.primary->isInterstitialReady("a"));
    EXPECT_FALSE(driver.traceLines().empty());
}

TEST_F(SandboxServicesTest, CloseShownAdClosesThePrimaryAdFirstThenTheSecondary) {
    showBoth();
    // Each call closes one ad at most and tells whether there was one, so with two on screen the
    // third call returns false.
    EXPECT_TRUE(sandboxes.closeShownAd());
    EXPECT_FALSE(sandboxes.primary->shownAd());
    EXPECT_TRUE(sandboxes.secondary->shownPlacement());
    EXPECT_TRUE(sandboxes.closeShownAd());
    EXPECT_FALSE(sandboxes.secondary->shownPlacement());
    EXPECT_FALSE(sandboxes.closeShownAd());
}

TEST_F(SandboxServicesTest, TheScreenShowsThePrimaryAdFirstAndClosesThroughTheServices) {
    // The frontends' view holds the services alive and reads them fresh each time it is asked.
    auto shared = std::make_shared<SandboxServices>(sandboxes);
    const SandboxScreen screen = SandboxServices::screenOf(shared);
    // Drops the test's own reference, so the screen works below only because it holds one itself.
    // The copied bundle still refers to the same services, which is why showBoth is visible
    // through it.
    shared.reset();
    EXPECT_EQ(screen.state(), ShownAds{});

    showBoth();
    EXPECT_EQ(screen.state().fullScreenAd, "a");
    EXPECT_TRUE(screen.state().coversGame());
    screen.closeAd();
    // The primary ad is reported by its ad unit and the secondary one by its placement.
    EXPECT_EQ(screen.state().fullScreenAd, "placement");
    screen.closeAd();
    EXPECT_FALSE(screen.state().coversGame());

    // The debugger opens on a later turn, and it covers the game with no ad on screen.
    sandboxes.primary->showMediationDebugger();
    driver.runDue();
    EXPECT_TRUE(screen.state().coversGame());
    screen.closeMediationDebugger();
    EXPECT_FALSE(screen.state().mediationDebuggerOpen);
}

TEST_F(SandboxServicesTest, FollowNetworkReachesBothAdServices) {
    bool online = false;
    // Captured by reference, so the assignment further down is what brings the network back for
    // the services.
    sandboxes.followNetwork([&online] { return online; });
    sandboxes.secondary->getService();
    sandboxes.secondary->init("key", {"p"});
    sandboxes.primary->loadInterstitial("a");
    driver.advance(3);
    EXPECT_FALSE(sandboxes.secondary->isInitialized());
    EXPECT_FALSE(sandboxes.primary->isInterstitialReady("a"));
    online = true;
    driver.advance(1);
    EXPECT_TRUE(sandboxes.secondary->isInitialized());
}

TEST_F(SandboxServicesTest, SetProfileReachesBothAdServices) {
    // The fixture built the services with "fill", so a primary load that stays empty after twice
    // its latency shows the new rule at work.
    sandboxes.setProfile(profileOf("nofill"));
    sandboxes.primary->loadInterstitial("a");
    sandboxes.secondary->loadInterstitial();
    driver.advance(2);
    EXPECT_FALSE(sandboxes.primary->isInterstitialReady("a"));
    EXPECT_FALSE(sandboxes.secondary->isInterstitialReady());
}

} // namespace
} // namespace tapes::services
