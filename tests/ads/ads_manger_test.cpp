// The ad manager's component side: start-up order and timing, settings, several ad managers in one run, a
// destroyed ad manager, bound names, banner and debugging screen.
#include "ads_test_world.h"

#include "platform/engine/data_error.h"

#include <algorithm>

namespace tapes::ads::test {
namespace {

using services::maskSecret;

TEST_F(AdsManagerTest, StartsThePushThenThePrimaryThenTheSecondaryServiceOnTheFrameAfterItsStart) {
    startWith("fill");
    ASSERT_TRUE(AdsManger::Instance);
    EXPECT_EQ(AdsManger::Instance.get(), &world.component<AdsManger>("Ads"));
    EXPECT_TRUE(serviceTrace.lines.empty()) << "nothing may be asked of a service inside the start-up step";

    engine().runFrame();
    const std::vector<std::string> expected{
        "push: init " + maskSecret(kPushAppId) + " sender=none",
        "push: handle-notification-opened",
        "push: end-init",
        "push: in-focus-display Notification",
        "ads: primary.sdk-key " + maskSecret(testKey()),
        "ads: primary.age-restricted false",
        "ads: primary.do-not-sell false",
        "ads: primary.init",
        "ads: primary.load inter-2",
        "ads: secondary.used-this-run no",
        "ads: secondary.get-service",
        "ads: secondary.init " + maskSecret("iron-app-key") + " [iron-1, iron-2]",
        "ads: secondary.ready no",
        "ads: secondary.load",
    };
    EXPECT_EQ(linesSince(0), expected);

    // The values reach the services exactly as stored.
    EXPECT_EQ(push->records().at(0).arguments, (std::vector<std::string>{kPushAppId, ""}));
    EXPECT_EQ(primary->records().at(0).arguments, std::vector<std::string>{testKey()});
    const auto& init = secondary->records().at(2);
    EXPECT_EQ(init.operation, "init");
    EXPECT_EQ(init.arguments, (std::vector<std::string>{"iron-app-key", "iron-1", "iron-2"}));
    EXPECT_EQ(push->inFocusDisplayMode(), services::InFocusDisplayMode::Notification);

    // Initialised: all three units, maxInter2 again after maxInter3.
    const std::size_t beforeInit = mark();
    engine().advance(0.5);
    EXPECT_EQ(linesSince(beforeInit),
              (std::vector<std::string>{"push: initialized", "ads: primary.initialized", "ads: primary.load inter-3",
                                        "ads: primary.load inter-2", "ads: primary.load inter-1",
                                        "ads: secondary.initialized"}));
    EXPECT_EQ(count("ads: primary.rewarded.load rewarded"), 0) << "rewarded ads wait for the first help press";
}

// A tap in the very first frame, before the start-up routine has run, asks for an interstitial: the cascade gets
// as far as the secondary service's ready query. That query is no use of the service: the start-up still
// initialises it, and the last fallback of the cascade works for the rest of the run.
TEST_F(AdsManagerTest, AnInterstitialAskedForBeforeTheStartUpLeavesTheSecondaryServiceToTheStartUp) {
    startWith("nofill;@secondary=fill");
    ads().showInterstitial(); // the first frame has not run: nothing is initialised yet
    EXPECT_EQ(linesSince(0), (std::vector<std::string>{"ads: primary.ready inter-3 no", "ads: primary.ready inter-2 no",
                                                       "ads: primary.ready inter-1 no", "ads: secondary.ready no"}));
    const std::size_t beforeStart = mark();
    engine().runFrame();
    EXPECT_EQ(count("ads: secondary.used-this-run no", beforeStart), 1);
    EXPECT_EQ(count("ads: secondary.get-service", beforeStart), 1);
    EXPECT_EQ(count("ads: secondary.init " + maskSecret("iron-app-key") + " [iron-1, iron-2]", beforeStart), 1);

    engine().advance(2); // initialised, and its interstitial loaded
    const std::size_t beforeShow = mark();
    ads().showInterstitial();
    EXPECT_EQ(linesSince(beforeShow),
              (std::vector<std::string>{"ads: primary.ready inter-3 no", "ads: primary.ready inter-2 no",
                                        "ads: primary.ready inter-1 no", "ads: secondary.ready yes",
                                        "ads: secondary.show iron-1", "ads: primary.load inter-3"}));
}

TEST_F(AdsManagerTest, OpenedNotificationsAreIgnored) {
    startWith("fill");
    engine().advance(1);
    ASSERT_TRUE(push->openNotification({"n1", "Title", "Body", ""}));
    engine().advance(1);
    EXPECT_EQ(count("push: notification-opened n1"), 1);
    EXPECT_TRUE(world.log.empty());
}

TEST_F(AdsManagerTest, KeysComeFromTheSettingsAndAreNeverPrintedInFull) {
    startWith("fill");
    engine().advance(3);
    AdsManger::Instance->ShowBanner();
    ASSERT_FALSE(primary->records().empty());
    EXPECT_EQ(primary->records().front().arguments.at(0), settings.adServiceKey);
    for (const auto& secret : {settings.adServiceKey, settings.pushAppId, std::string("iron-app-key")}) {
        for (const auto& line : world.trace)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        for (const auto& line : world.log)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST_F(AdsManagerTest, TheSdkKeyIsNoSceneSetting) {
    makeServices("fill");
    world.addScene("launch", "[" + adsObject("Ads", R"(, "adServiceKey": "mine")") + "]");
    EXPECT_THROW(world.start(), engine::DataError);
}

TEST_F(AdsManagerTest, SceneDataFillsTheBoundFieldsAndControlsCallTheBoundOperations) {
    makeServices("fill");
    world.addScene("launch", "[" + adsObject() + R"(,
        {"name": "Banner", "components": [{"type": "Button", "onClick": {"target": "Ads", "op": "ShowBanner"}}]},
        {"name": "Debug",
         "components": [{"type": "Button", "onClick": {"target": "Ads", "op": "TestIntegration"}}]}])");
    world.start();

    const engine::TypeInfo* info = world.registry.find("AdsManger");
    ASSERT_NE(info, nullptr);
    std::vector<std::string> fields;
    for (const auto& field : info->fields)
        fields.push_back(field.name);
    EXPECT_EQ(fields,
              (std::vector<std::string>{"maxInter1", "maxInter2", "maxInter3", "RewardedadUnitId", "BanneradUnitId",
                                        "ironSourceId", "ironSourceInter1", "ironSourceInter2"}));
    std::vector<std::string> operations;
    for (const auto& operation : info->operations)
        operations.push_back(operation.name);
    EXPECT_EQ(operations, (std::vector<std::string>{"showInterstitial", "loadInters", "InitializeInterstitialAds",
                                                    "ShowRewardedVideo", "InitializeRewardedAds", "ShowBanner",
                                                    "HideBanner", "TestIntegration"}));

    const AdsManger& ads = world.component<AdsManger>("Ads");
    EXPECT_EQ(ads.maxInter3, "inter-3");
    EXPECT_EQ(ads.ironSourceInter2, "iron-2");

    world.click("Banner");
    world.click("Debug");
    EXPECT_EQ(world.infoLines(), std::vector<std::string>{"show banner"});
    EXPECT_EQ(primary->shownBanners(), std::vector<std::string>{kBannerUnit});
    EXPECT_TRUE(primary->isMediationDebuggerOpen());
}

struct BannerCase {
    const char* name;
    std::string adsExtra;
    std::string unit;
};

void PrintTo(const BannerCase& c, std::ostream* os) {
    *os << c.name;
}

class BannerTest : public AdsManagerTest, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(BannerTest, ShowAndHideLogTheirLinesWhateverTheServiceHas) {
    startWith("fill", GetParam().adsExtra);
    const std::string& unit = GetParam().unit;
    // Hiding a banner that was never shown still writes its line.
    AdsManger::Instance->HideBanner();
    AdsManger::Instance->ShowBanner();
    AdsManger::Instance->HideBanner();
    EXPECT_EQ(world.infoLines(), (std::vector<std::string>{"hide banner", "show banner", "hide banner"}));
    EXPECT_EQ(linesSince(0),
              (std::vector<std::string>{"ads: primary.banner.hide " + unit, "ads: primary.banner.show " + unit,
                                        "ads: primary.banner.hide " + unit}));
}

INSTANTIATE_TEST_SUITE_P(Units, BannerTest,
                         ::testing::Values(BannerCase{"SettingsDefault", "", kBannerUnit},
                                           BannerCase{"SceneData", R"(, "BanneradUnitId": "0123456789abcdef")",
                                                      "0123456789abcdef"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(AdsManagerTest, ASecondAdManagerStartsEverythingButTheSecondaryInitialisationAgain) {
    startWith("fill;@secondary=fail,fail");
    engine().advance(3);
    std::weak_ptr<AdsManger> weakFirst = AdsManger::Instance;

    const std::size_t beforeReload = mark();
    engine().loadScene(0);
    engine().runFrame(); // the scene is replaced at the end of this frame
    ASSERT_NE(AdsManger::Instance, weakFirst.lock());
    EXPECT_TRUE(weakFirst.expired() || weakFirst.lock()->isDestroyed());
    EXPECT_TRUE(linesSince(beforeReload).empty());
    engine().runFrame();
    EXPECT_EQ(linesSince(beforeReload),
              (std::vector<std::string>{
                  "push: init " + maskSecret(kPushAppId) + " sender=none", "push: handle-notification-opened",
                  "push: end-init", "push: in-focus-display Notification",
                  "ads: primary.sdk-key " + maskSecret(testKey()), "ads: primary.age-restricted false",
                  "ads: primary.do-not-sell false", "ads: primary.init", "ads: primary.load inter-2",
                  "ads: secondary.used-this-run yes", "ads: secondary.ready no", "ads: secondary.load"}));
    EXPECT_EQ(count("ads: secondary.get-service"), 1);
    EXPECT_EQ(count("ads: secondary.init " + maskSecret("iron-app-key") + " [iron-1, iron-2]"), 1);

    // The first ad manager went with its scene and is no longer Instance: out of play, it answers nothing, and
    // nothing keeps it alive. The second one's handlers are subscribed once: one "Dispayeeed" line for one ad.
    EXPECT_FALSE(weakFirst.lock());
    engine().advance(2);
    world.log.clear();
    AdsManger::Instance->showInterstitial();
    engine().runFrame();
    EXPECT_EQ(world.infoLines(), (std::vector<std::string>{"Dispayeeedinter-3"}));

    // A secondary show failure is repeated once, by the ad manager in play.
    const std::size_t beforeFailure = mark();
    secondary->showInterstitial("probe");
    advanceWatching(1, beforeFailure);
    EXPECT_EQ(count("ads: secondary.show iron-2", beforeFailure), 1);
    EXPECT_EQ(count("ads: secondary.show-failed 1001 \"no interstitial is loaded\"", beforeFailure), 2);
}

// Two ad managers in play at once (one kept, one in the scene): both hear every service event, the initialised
// event of either start-up included, and each answers it with its own single set of handlers.
TEST_F(AdsManagerTest, TwoAdManagersInPlayBothAnswerEveryEventWithOneSetOfHandlersEach) {
    makeServices("fill");
    std::string kept = adsObject("KeptAds");
    kept.insert(1, R"("kept": true, )");
    world.addScene("launch", "[" + kept + "]");
    world.addScene("menu", "[" + adsObject("MenuAds") + "]");
    world.start();
    engine().advance(3);
    engine().loadScene(1);
    engine().advance(3); // the second start-up: the kept manager hears this initialisation too
    ASSERT_EQ(AdsManger::Instance->object()->path(), "MenuAds");

    // Each requests the three units on each initialisation it hears: the kept one twice, the menu's once.
    EXPECT_EQ(count("ads: primary.initialized"), 2);
    EXPECT_EQ(count("ads: primary.load inter-1"), 3);

    world.log.clear();
    AdsManger::Instance->showInterstitial();
    engine().runFrame();
    EXPECT_EQ(world.infoLines(), (std::vector<std::string>{"Dispayeeedinter-3", "Dispayeeedinter-3"}));

    // Closing it: each of them requests the three units once.
    const std::size_t beforeClose = mark();
    ASSERT_TRUE(primary->closeShownAd());
    engine().runFrame();
    EXPECT_EQ(count("ads: primary.load inter-3", beforeClose), 2);
    EXPECT_EQ(count("ads: primary.load inter-1", beforeClose), 2);
}

// An ad manager on an object kept across scene loads keeps its reloads going for the whole run: a no-fill in the
// first second is retried until the network fills again, and the next scene change shows an interstitial.
TEST_F(AdsManagerTest, AKeptAdManagerKeepsRetryingAcrossSceneLoadsAndShowsOnceTheNetworkFills) {
    makeServices("nofill");
    std::string kept = adsObject();
    kept.insert(1, R"("kept": true, )");
    world.addScene("launch", "[" + kept + "]");
    world.addScene("menu", R"([{"name": "Menu"}])");
    world.start();
    engine().advance(1.2); // maxInter2 has failed (reload pending); the other two are still loading

    engine().loadScene(1);
    engine().runFrame();
    ASSERT_TRUE(AdsManger::Instance);
    EXPECT_FALSE(AdsManger::Instance->isDestroyed());
    EXPECT_EQ(AdsManger::Instance->object()->path(), "kept/Ads");

    // No fill for five minutes: the units are loaded again and again, never more than 64 s (plus the load's
    // second of latency) apart, up to the end.
    const double from = engine().now();
    engine().advance(300);
    std::vector<double> loads{from};
    for (double time : timesOf("ads: primary.load inter-3")) // carried out, not "(already loading)"
        if (time > from)
            loads.push_back(time);
    loads.push_back(engine().now());
    ASSERT_GE(loads.size(), 8u);
    for (std::size_t i = 1; i < loads.size(); ++i)
        EXPECT_LE(loads[i] - loads[i - 1], 65.0 + 1e-6) << "between " << loads[i - 1] << " and " << loads[i];

    primary->setProfile(services::parseProfile("fill").profile.value());
    engine().advance(65); // the next reload fills
    const std::size_t beforeShow = mark();
    ads().showInterstitial();
    EXPECT_EQ(linesSince(beforeShow),
              (std::vector<std::string>{"ads: primary.ready inter-3 yes", "ads: primary.show inter-3"}));
}

// An ad manager whose object is not kept goes with its scene: its handlers stay subscribed, but its scheduled
// reloads never run.
TEST_F(AdsManagerTest, AnAdManagerDestroyedWithItsSceneRunsNoRetriesButStillAnswersThroughInstance) {
    makeServices("nofill;@secondary=fill");
    world.addScene("launch", "[" + adsObject() + "]");
    world.addScene("menu", R"([{"name": "Menu"}])");
    world.start();
    engine().advance(1.2); // maxInter2 has failed (reload pending); the other two are still loading

    engine().loadScene(1);
    engine().runFrame();
    ASSERT_TRUE(AdsManger::Instance);
    EXPECT_TRUE(AdsManger::Instance->isDestroyed());

    const std::size_t afterDestruction = mark();
    engine().advance(200);
    // Its handlers heard the failures of the other two units, but no reload ever ran.
    EXPECT_EQ(count("ads: primary.load-failed inter-3 204", afterDestruction), 1);
    for (const auto& line : linesSince(afterDestruction))
        EXPECT_EQ(line.rfind("ads: primary.load ", 0), std::string::npos) << line;

    const std::size_t beforeShow = mark();
    if (auto ads = ads::AdsManger::Instance)
        ads->showInterstitial();
    EXPECT_EQ(linesSince(beforeShow),
              (std::vector<std::string>{"ads: primary.ready inter-3 no", "ads: primary.ready inter-2 no",
                                        "ads: primary.ready inter-1 no", "ads: secondary.ready yes",
                                        "ads: secondary.show iron-1", "ads: primary.load inter-3"}));
}

} // namespace
} // namespace tapes::ads::test
