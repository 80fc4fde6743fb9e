/*
 * Drives the sandbox ad service through loads, shows, closes and network changes on a clock that
 * moves only when a test advances it, and checks what comes out. Results are read on three
 * channels: events, collected as text lines by EventLog; trace lines, kept by the clock driver;
 * and call records, kept by the service. The usual order in a test is to call the service, advance
 * the clock or run what is due, then take the log and compare it whole, so a missing, extra or
 * misplaced event fails. The fixture shares one driver, service and log within a test.
 */
#include "platform/services/sandbox_primary_ad_service.h"

#include "support/clock_driver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

namespace tapes::services {
namespace {

using Kind = SandboxPrimaryAdService::AdKind;

// Initialisation takes 0.5 s and a load 1 s unless the caller says otherwise; the times in the
// tests below are worked out from these. Text that does not parse fails the test but still yields
// a default profile, so the caller never reads an empty optional.
SandboxProfile profileOf(const char* text, double loadLatency = 1.0, std::optional<double> autoClose = {}) {
    SandboxTiming timing;
    timing.initLatency = 0.5;
    timing.loadLatency = loadLatency;
    timing.autoCloseAfter = autoClose;
    ProfileResult result = parseProfile(text, timing);
    EXPECT_TRUE(result.profile) << result.error;
    return result.profile.value_or(SandboxProfile{});
}

/// Subscribes to every event and writes one line per invocation, in the order they arrive.
struct EventLog {
    std::vector<std::string> lines;

    // Each handler holds a copy of put, and with it this log's address. The log must therefore
    // stay where it was built for as long as the service can raise events.
    explicit EventLog(PrimaryAdEvents& events) {
        auto put = [this](std::string line) { lines.push_back(std::move(line)); };
        // std::to_string turns the bool into a number, so test mode reads "test=1" in the expected
        // lines.
        events.sdkInitialized.add(
            [put](const SdkConfiguration& c) { put("initialized test=" + std::to_string(c.isTestModeEnabled)); });
        events.interstitialLoaded.add([put](const std::string& u) { put("loaded " + u); });
        events.interstitialLoadFailed.add(
            [put](const std::string& u, int c) { put("load-failed " + u + " " + std::to_string(c)); });
        // The unit is written twice, once from the event's own argument and once from its AdInfo.
        // In "displayed a a INTER" both must name the same ad.
        events.interstitialDisplayed.add([put](const std::string& u, const AdInfo& i) {
            put("displayed " + u + " " + i.adUnitId + " " + i.format);
        });
        events.interstitialDisplayFailed.add([put](const std::string& u, const ErrorInfo& e, const AdInfo& i) {
            put("display-failed " + u + " " + std::to_string(e.code) + " " + i.adUnitId);
        });
        events.interstitialHidden.add([put](const std::string& u) { put("hidden " + u); });
        events.rewardedLoaded.add([put](const std::string& u) { put("r.loaded " + u); });
        events.rewardedLoadFailed.add(
            [put](const std::string& u, int c) { put("r.load-failed " + u + " " + std::to_string(c)); });
        events.rewardedFailedToDisplay.add(
            [put](const std::string& u, int c) { put("r.failed-to-display " + u + " " + std::to_string(c)); });
        events.rewardedDisplayed.add([put](const std::string& u) { put("r.displayed " + u); });
        events.rewardedClicked.add([put](const std::string& u) { put("r.clicked " + u); });
        events.rewardedHidden.add([put](const std::string& u) { put("r.hidden " + u); });
        events.rewardedRewardReceived.add([put](const std::string& u, const Reward& r) {
            put("r.reward " + u + " " + r.label + " " + std::to_string(r.amount));
        });
        events.rewardedRewardReceivedWithInfo.add([put](const std::string& u, const Reward& r, const AdInfo& i) {
            put("r.reward-info " + u + " " + r.label + " " + i.format);
        });
    }

    // Hands over the lines and leaves the log empty, so each comparison covers only what arrived
    // since the previous take.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

class PrimarySandbox : public ::testing::Test {
protected:
    // Members are built in the order they are declared: the service needs the driver's clock and
    // trace, and the log needs the service's events. Reordering the declarations would use a
    // member before it exists.
    PrimarySandbox() : service(driver.clock, driver.trace, profileOf("fill")), log(service.events()) {}

    testing::ClockDriver driver;
    SandboxPrimaryAdService service;
    EventLog log;
};

// Both latencies count from the call at t=0, and the load does not wait for initialisation:
// nothing at 0.25, initialised at 0.5, still not ready at 0.75, loaded at 1.0. Steps of 0.25 are
// exact in binary, so each due time is met exactly.
TEST_F(PrimarySandbox, EventsComeLaterThanTheirCallAfterTheLatency) {
    service.initializeSdk();
    service.loadInterstitial("a");
    EXPECT_TRUE(log.lines.empty());
    driver.advance(0.25);
    EXPECT_TRUE(log.lines.empty());
    driver.advance(0.25);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"initialized test=1"}));
    EXPECT_TRUE(service.isInitialized());
    driver.advance(0.25);
    EXPECT_FALSE(service.isInterstitialReady("a"));
    driver.advance(0.25);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"loaded a"}));
    EXPECT_TRUE(service.isInterstitialReady("a"));

    service.showInterstitial("a");
    EXPECT_TRUE(log.lines.empty()); // not inside the call, even with no latency
    driver.runDue();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"displayed a a INTER"}));
}

TEST_F(PrimarySandbox, WithoutANetworkInitialisationWaitsLoadsFailAndALoadedAdStillShows) {
    bool online = true;
    service.followNetwork([&online] { return online; });
    service.loadInterstitial("early");
    driver.advance(1);
    // The service asks through the lambda, which reads this variable by reference, so changing it
    // is all it takes to drop or restore the network.
    online = false;
    service.initializeSdk();
    service.loadInterstitial("a");
    service.loadRewardedAd("r");
    driver.advance(5);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"loaded early", "load-failed a -1009", "r.load-failed r -1009"}));
    EXPECT_FALSE(service.isInitialized()) << "initialisation waits for the network";

    service.showInterstitial("early"); // loaded before the network went: it plays
    driver.runDue();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"displayed early early INTER"}));

    // A load that starts online and ends offline fails the same way.
    online = true;
    // The pending initialisation completes by itself once the network is back; initializeSdk is
    // not called a second time.
    driver.advance(1);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"initialized test=1"}));
    service.loadInterstitial("b");
    driver.advance(0.5);
    online = false;
    driver.advance(0.5);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"load-failed b -1009"}));
    // Initialisation was due at t=1.5 and the network stayed away until t=6, yet the wait is
    // traced once, not at each new attempt.
    const auto lines = driver.traceLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ads: primary.init-waiting (no network)"), 1);
}

// All four loads fall due at t=1.0. The units are requested as c, a, b so that an order by name
// would give a different result from the order of the calls.
TEST_F(PrimarySandbox, EventsDueAtTheSameTimeArriveInCallOrder) {
    for (const char* unit : {"c", "a", "b"})
        service.loadInterstitial(unit);
    service.loadRewardedAd("r");
    driver.advance(1.0);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"loaded c", "loaded a", "loaded b", "r.loaded r"}));
}

// A second load that really started at t=0.5 would finish at 1.5, and a third started at t=1 would
// finish at 2. The 5 s wait covers both, so a single "loaded a" proves they were dropped.
TEST_F(PrimarySandbox, LoadOfALoadingOrReadyUnitIsIgnored) {
    service.loadInterstitial("a");
    driver.advance(0.5);
    service.loadInterstitial("a");
    driver.advance(0.5);
    service.loadInterstitial("a");
    driver.advance(5);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"loaded a"}));
    // The trace runs: load, already loading, loaded, already ready. The ignored calls are
    // therefore at indexes 1 and 3.
    EXPECT_EQ(driver.traceLines()[1], "ads: primary.load a (already loading)");
    EXPECT_EQ(driver.traceLines()[3], "ads: primary.load a (already ready)");
}

TEST_F(PrimarySandbox, ShowOfEachUnitKindReadyOrNot) {
    struct Case {
        Kind kind;
        bool loaded;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {Kind::Interstitial, true, {"displayed u u INTER", "hidden u"}},
        {Kind::Interstitial, false, {"display-failed u 1001 u"}},
        {Kind::Rewarded,
         true,
         {"r.displayed u", "r.reward u coins 10", "r.reward-info u coins REWARDED", "r.hidden u"}},
        {Kind::Rewarded, false, {"r.failed-to-display u 1001"}},
    };
    // Each case gets its own driver and service instead of the fixture's, so no loaded unit or
    // failure count carries over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind == Kind::Rewarded ? "rewarded" : "interstitial") + (c.loaded ? " ready" : ""));
        testing::ClockDriver caseDriver;
        SandboxPrimaryAdService sandbox(caseDriver.clock, caseDriver.trace, profileOf("fill"));
        EventLog events(sandbox.events());
        const auto isReady = [&] {
            return c.kind == Kind::Rewarded ? sandbox.isRewardedAdReady("u") : sandbox.isInterstitialReady("u");
        };
        if (c.loaded) {
            c.kind == Kind::Rewarded ? sandbox.loadRewardedAd("u") : sandbox.loadInterstitial("u");
            caseDriver.advance(1);
            ASSERT_TRUE(isReady());
            events.take();
        }
        c.kind == Kind::Rewarded ? sandbox.showRewardedAd("u") : sandbox.showInterstitial("u");
        EXPECT_FALSE(isReady()); // a shown unit must be loaded again
        // The ad counts as on screen from the show call itself, before its displayed event has
        // been delivered.
        EXPECT_EQ(sandbox.shownAd().has_value(), c.loaded);
        // Display events, or the failure, are delivered here, before the close. The close then
        // queues the reward and hidden events for the second run. With nothing on screen
        // closeShownAd returns false and adds no event.
        caseDriver.runDue();
        EXPECT_EQ(sandbox.closeShownAd(), c.loaded);
        caseDriver.runDue();
        EXPECT_EQ(events.take(), c.events);
        EXPECT_FALSE(sandbox.shownAd());
    }
}

// The time watched runs from show to close. With a threshold of 5 s, 4.5 s earns nothing and
// exactly 5.0 s earns the reward, so the limit is inclusive; the hidden event comes last either
// way.
TEST_F(PrimarySandbox, RewardOnlyWhenWatchedLongEnough) {
    SandboxProfile profile = profileOf("fill");
    profile.timing.rewardAfter = 5;
    service.setProfile(profile);
    for (double watched : {4.5, 5.0}) {
        SCOPED_TRACE(watched);
        service.loadRewardedAd("r");
        driver.advance(1);
        service.showRewardedAd("r");
        driver.advance(watched);
        service.closeShownAd();
        driver.runDue();
        const auto lines = log.take();
        const bool rewarded = std::find(lines.begin(), lines.end(), "r.reward r coins 10") != lines.end();
        EXPECT_EQ(rewarded, watched >= 5.0);
        EXPECT_EQ(lines.back(), "r.hidden r");
    }
}

TEST_F(PrimarySandbox, AutoCloseBelongsToItsOwnShow) {
    service.setProfile(profileOf("fill", 1.0, 5.0));
    service.loadInterstitial("a");
    driver.advance(1); // t=1
    service.showInterstitial("a");
    driver.advance(1); // t=2: closed by the player before its auto-close at t=6
    EXPECT_TRUE(service.closeShownAd());
    // The same unit is shown again on purpose: the unit id cannot tell the two shows apart, so the
    // old timer has to be matched to its own show. The timers are due at 1+5=6 and 3+5=8.
    service.loadInterstitial("a");
    driver.advance(1); // t=3
    service.showInterstitial("a");
    driver.runDue();
    log.take();
    driver.advance(4.5); // t=7.5: the first show's timer ran at t=6 and left this show alone
    EXPECT_TRUE(service.shownAd());
    EXPECT_TRUE(log.lines.empty());
    driver.advance(0.5); // t=8: this show's own auto-close
    EXPECT_FALSE(service.shownAd());
    EXPECT_EQ(log.take(), (std::vector<std::string>{"hidden a"}));
    EXPECT_EQ(driver.traceLines().back(), "ads: primary.hidden a");
    EXPECT_EQ(driver.traceLines()[driver.traceLines().size() - 2], "ads: primary.auto-close a");
}

// The second show is refused with code 1002 even though the first ad's displayed event is still
// waiting. Unlike a show that takes place, a refused one does not use up the loaded ad.
TEST_F(PrimarySandbox, ShowWhileAnotherAdIsOnScreenFailsAndKeepsTheUnit) {
    service.loadInterstitial("a");
    service.loadRewardedAd("r");
    driver.advance(1);
    service.showInterstitial("a");
    service.showRewardedAd("r");
    driver.runDue();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"loaded a", "r.loaded r", "displayed a a INTER",
                                                    "r.failed-to-display r 1002"}));
    EXPECT_TRUE(service.isRewardedAdReady("r"));
    EXPECT_EQ(service.shownAd()->adUnitId, "a");
}

// A broken fill is reported as loaded and ready, and the fault appears only at the show, with code
// 1003. That failed show does use up the ad, so the unit must be loaded again.
TEST_F(PrimarySandbox, BrokenFillIsReadyButFailsToDisplay) {
    service.setProfile(profileOf("fill;a=broken"));
    service.loadInterstitial("a");
    driver.advance(1);
    EXPECT_TRUE(service.isInterstitialReady("a"));
    service.showInterstitial("a");
    driver.runDue();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"loaded a", "display-failed a 1003 a"}));
    EXPECT_FALSE(service.isInterstitialReady("a"));
    EXPECT_FALSE(service.shownAd());
}

// Unit a follows its script, failing and then filling, while b has none and follows the nofill
// rule. The third round gives no line for a, because a is still ready from the second and its load
// is ignored; that leaves five events from six calls.
TEST_F(PrimarySandbox, ProfilesDecideEachLoadPerUnit) {
    service.setProfile(profileOf("nofill;a=fail,fill"));
    for (int i = 0; i < 3; ++i) {
        service.loadInterstitial("a");
        service.loadInterstitial("b");
        driver.advance(1);
    }
    EXPECT_EQ(log.take(), (std::vector<std::string>{"load-failed a 204", "load-failed b 204", "loaded a",
                                                    "load-failed b 204", "load-failed b 204"}));
}

TEST_F(PrimarySandbox, RepeatedFailedShowsAreBoundedUntilTheNextFill) {
    // A handler that answers every failure by showing again, as a fallback cascade may.
    service.events().interstitialDisplayFailed.add(
        [this](const std::string& unit, const ErrorInfo&, const AdInfo&) { service.showInterstitial(unit); });
    // This call and the two the handler makes from the first two failures are reported. The
    // handler's answer to the third failure is the fourth show, which is ignored without an event,
    // and that ends the loop.
    service.showInterstitial("a");
    driver.advance(10);
    EXPECT_EQ(log.take(), (std::vector<std::string>(3, "display-failed a 1001 a")));
    EXPECT_EQ(driver.traceLines().back(), "ads: primary.show a (ignored: 3 failed shows since its last fill)");

    service.loadInterstitial("a");
    driver.advance(1);
    service.showInterstitial("a"); // the fill counts afresh: shows normally
    driver.runDue();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"loaded a", "displayed a a INTER"}));
}

// A click with no ad on screen returns false. One made before the displayed event is delivered is
// accepted, and its event still arrives after that one.
TEST_F(PrimarySandbox, ClickReportsRewardedAds) {
    EXPECT_FALSE(service.clickShownAd());
    service.loadRewardedAd("r");
    driver.advance(1);
    service.showRewardedAd("r");
    EXPECT_TRUE(service.clickShownAd());
    driver.runDue();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"r.loaded r", "r.displayed r", "r.clicked r"}));
}

// Showing b1 twice leaves one entry, since a single hide removes it. Hiding a banner that is not
// shown changes nothing but is still traced, as the fifth call and so at index 4.
TEST_F(PrimarySandbox, BannersAndDebuggerAreVisibleState) {
    service.showBanner("b1");
    service.showBanner("b2");
    service.showBanner("b1");
    service.hideBanner("b1");
    service.hideBanner("zz");
    EXPECT_EQ(service.shownBanners(), (std::vector<std::string>{"b2"}));
    EXPECT_FALSE(service.isMediationDebuggerOpen());
    service.showMediationDebugger();
    EXPECT_TRUE(service.isMediationDebuggerOpen());
    EXPECT_TRUE(service.closeMediationDebugger());
    EXPECT_FALSE(service.closeMediationDebugger());
    EXPECT_EQ(driver.traceLines()[4], "ads: primary.banner.hide zz (not shown)");
}

TEST_F(PrimarySandbox, RecordsAndTracesEveryCallAndEventWithTheKeyMasked) {
    // 9 characters and 77 more make the 86 that the trace states beside the first four.
    const std::string key = "Ab3dEf7h-" + std::string(77, 'k');
    // Switched on before the first call, so that records and trace lines match one to one and
    // share their indexes; record 7 is the "loaded" event.
    service.keepRecords();
    service.setSdkKey(key);
    service.setIsAgeRestrictedUser(false);
    service.setDoNotSell(false);
    service.initializeSdk();
    service.loadInterstitial("max inter");
    EXPECT_FALSE(service.isInterstitialReady("max inter"));
    driver.advance(1);
    service.showInterstitial("max inter");
    driver.runDue();
    service.closeShownAd();
    driver.runDue();

    EXPECT_EQ(driver.traceLines(), (std::vector<std::string>{
                                       "ads: primary.sdk-key Ab3d\u2026(86 chars)",
                                       "ads: primary.age-restricted false",
                                       "ads: primary.do-not-sell false",
                                       "ads: primary.init",
                                       "ads: primary.load \"max inter\"",
                                       "ads: primary.ready \"max inter\" no",
                                       "ads: primary.initialized",
                                       "ads: primary.loaded \"max inter\"",
                                       "ads: primary.show \"max inter\"",
                                       "ads: primary.displayed \"max inter\"",
                                       "ads: primary.close-ad \"max inter\"",
                                       "ads: primary.hidden \"max inter\"",
                                   }));
    const auto& records = service.records();
    ASSERT_EQ(records.size(), driver.traceLines().size());
    EXPECT_EQ(records[0].service, "primary");
    EXPECT_EQ(records[0].operation, "sdk-key");
    EXPECT_EQ(records[0].arguments, (std::vector<std::string>{key})); // passed through unchanged
    EXPECT_EQ(records[7].kind, CallRecord::Kind::Event);
    EXPECT_EQ(records[7].arguments, (std::vector<std::string>{"max inter"}));
    // The needle is the 82 characters after the four the trace may show.
    for (const auto& line : driver.traceLines())
        EXPECT_EQ(line.find(key.substr(4)), std::string::npos) << line;
}

// The load and the initialisation stay in the driver's queue after the service is gone. Advancing
// past both due times runs them, and they must neither touch the dead service nor raise its
// events. The driver and the counter are declared outside the block because they have to outlive
// the service.
TEST(PrimarySandboxLifetime, WorkPostedByADestroyedServiceIsDropped) {
    testing::ClockDriver driver;
    int events = 0;
    {
        SandboxPrimaryAdService service(driver.clock, driver.trace, profileOf("fill"));
        service.events().interstitialLoaded.add([&](const std::string&) { ++events; });
        service.loadInterstitial("a");
        service.initializeSdk();
    }
    EXPECT_EQ(driver.pendingCount(), 2u);
    driver.advance(5);
    EXPECT_EQ(events, 0);
}

} // namespace
} // namespace tapes::services
