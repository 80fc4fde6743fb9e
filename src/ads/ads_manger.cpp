#include "ads/ads_manger.h"

#include "platform/engine/engine.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/programmer_error.h"
#include "platform/engine/registry.h"
#include "platform/services/ad_services.h"
#include "platform/services/push_service.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace tapes::ads {

namespace {

/// The retry rule of every ad load: 2 to the power min(6, n) seconds after the n-th consecutive failure
/// (2, 4, 8, 16, 32, 64, 64, ...): the minimum on the integer, the power in double precision, the delay in
/// single precision.
float retryDelaySeconds(std::int32_t attempt) {
    return static_cast<float>(std::pow(2.0, static_cast<double>(std::min<std::int32_t>(6, attempt))));
}

/// Adds one failure. The count stops at its largest value instead of overflowing; the delay stopped growing
/// long before.
std::int32_t countFailure(std::int32_t& attempt) {
    if (attempt < std::numeric_limits<std::int32_t>::max())
        ++attempt;
    return attempt;
}

} // namespace

std::shared_ptr<AdsManger> AdsManger::Instance;

AdsManger::AdsManger(std::shared_ptr<AdServices> bundle) : m_services(bundle) {
    if (bundle) {
        adServiceKey = bundle->adServiceKey;
        BanneradUnitId = bundle->bannerAdUnitId;
    }
}

void AdsManger::describe(engine::TypeBuilder<AdsManger>& b) {
    TAPES_FIELD(b, maxInter1);
    TAPES_FIELD(b, maxInter2);
    TAPES_FIELD(b, maxInter3);
    TAPES_FIELD(b, RewardedadUnitId);
    TAPES_FIELD(b, BanneradUnitId);
    TAPES_FIELD(b, ironSourceId);
    TAPES_FIELD(b, ironSourceInter1);
    TAPES_FIELD(b, ironSourceInter2);

    TAPES_OP(b, showInterstitial);
    TAPES_OP(b, loadInters);
    TAPES_OP(b, InitializeInterstitialAds);
    TAPES_OP(b, ShowRewardedVideo);
    TAPES_OP(b, InitializeRewardedAds);
    TAPES_OP(b, ShowBanner);
    TAPES_OP(b, HideBanner);
    TAPES_OP(b, TestIntegration);
}

std::shared_ptr<AdServices> AdsManger::serviceBundle() const {
    auto bundle = m_services.lock();
    if (!bundle || !bundle->primary || !bundle->secondary || !bundle->push)
        return nullptr;
    return bundle;
}

std::shared_ptr<AdsManger> AdsManger::self() {
    return std::static_pointer_cast<AdsManger>(shared_from_this());
}

bool AdsManger::inPlay() const {
    return !isDestroyed() || Instance.get() == this;
}

std::shared_ptr<AdsManger> AdsManger::answering(const std::weak_ptr<AdsManger>& manager) {
    auto me = manager.lock();
    return me && me->inPlay() ? me : nullptr;
}

void AdsManger::logInfo(const std::string& line) {
    if (hasEngine())
        engine().log().info(line);
}

// ---- Lifecycle -------------------------------------------------------------------------------------------

void AdsManger::onCreate() {
    // A later ad manager replaces an earlier one without a check; the earlier one stays as it is.
    Instance = self();
}

void AdsManger::onStart() {
    startRoutine(StartServices());
}

engine::Routine AdsManger::StartServices() {
    // Never inside the start-up step: the services are first touched on a later frame.
    co_await engine::WaitForSeconds{0};

    const auto bundle = serviceBundle();
    if (!bundle) {
        // A wiring mistake of the program, not a service failure.
        if (hasEngine())
            engine::programmerError(&engine().log(), "AdsManger: created without its ad and push services");
        co_return;
    }

    services::PushService& push = *bundle->push;
    push.beginInit(bundle->pushAppId, std::nullopt);
    push.handleNotificationOpened(&AdsManger::onNotificationOpened);
    push.endInit();
    push.setInFocusDisplayMode(services::InFocusDisplayMode::Notification);

    services::PrimaryAdService& primary = *bundle->primary;
    primary.setSdkKey(adServiceKey);
    primary.setIsAgeRestrictedUser(false);
    primary.setDoNotSell(false);
    // Subscribed before initialising, so that the initialised event cannot be missed.
    primary.events().sdkInitialized.add(
        [weak = std::weak_ptr(self())](const services::SdkConfiguration& configuration) {
            if (const auto me = answering(weak))
                me->HandleSdkInitialized(configuration);
        });
    primary.initializeSdk();

    // At once, without waiting for the initialised event.
    primary.loadInterstitial(maxInter2);

    // The secondary service's state lives for the whole run: only its first user initialises it.
    services::SecondaryAdService& secondary = *bundle->secondary;
    if (!secondary.hasBeenUsedThisRun()) {
        secondary.getService();
        secondary.init(ironSourceId, std::vector<std::string>{ironSourceInter1, ironSourceInter2});
    }
    if (!secondary.isInterstitialReady())
        secondary.loadInterstitial();
    // Through the guard, which tells the handler whether this failure is one to answer.
    bundle->repeats->addSecondaryFailureHandler(
        secondary, [weak = std::weak_ptr(self())](const services::SecondaryAdError& error,
                                                  const ShowRepeatGuard::Verdict& verdict) {
            if (const auto me = answering(weak))
                me->onInterstitialAdShowFailed(error, verdict);
        });
}

void AdsManger::HandleSdkInitialized(const services::SdkConfiguration&) {
    InitializeInterstitialAds();
}

void AdsManger::onNotificationOpened(const services::OpenedNotification&) {}

// ---- Interstitials ---------------------------------------------------------------------------------------

void AdsManger::InitializeInterstitialAds() {
    const auto bundle = serviceBundle();
    if (!bundle)
        return;
    if (!m_interstitialHandlersSubscribed) {
        m_interstitialHandlersSubscribed = true;
        services::PrimaryAdEvents& events = bundle->primary->events();
        const std::weak_ptr<AdsManger> weak = self();
        events.interstitialLoaded.add([weak](const std::string& adUnitId) {
            if (const auto me = answering(weak))
                me->HandleInterstitialLoaded(adUnitId);
        });
        events.interstitialLoadFailed.add([weak](const std::string& adUnitId, int errorCode) {
            if (const auto me = answering(weak))
                me->HandleInterstitialLoadFailed(adUnitId, errorCode);
        });
        events.interstitialDisplayed.add([weak](const std::string& adUnitId, const services::AdInfo& adInfo) {
            if (const auto me = answering(weak))
                me->HandleInterstitialDisplayed(adUnitId, adInfo);
        });
        // Through the guard, which classifies each display failure once, before any ad manager's handler sees it.
        bundle->repeats->addPrimaryFailureHandler(
            *bundle->primary, [weak](const std::string& adUnitId, const services::ErrorInfo& error,
                                     const services::AdInfo& adInfo, const ShowRepeatGuard::Verdict& verdict) {
                if (const auto me = answering(weak))
                    me->HandleInterstitialDisplayFailed(adUnitId, error, adInfo, verdict);
            });
        // The reward event in its form with ad information: subscribed here, and ignored.
        events.rewardedRewardReceivedWithInfo.add(
            [](const std::string&, const services::Reward&, const services::AdInfo&) {});
        events.interstitialHidden.add([weak](const std::string& adUnitId) {
            if (const auto me = answering(weak))
                me->HandleInterstitialHidden(adUnitId);
        });
    }
    RequestInterstitials();
}

void AdsManger::RequestInterstitials() {
    const auto bundle = serviceBundle();
    if (!bundle)
        return;
    // All three, whatever their state: the service ignores loads of units that are loading or ready.
    bundle->primary->loadInterstitial(maxInter3);
    bundle->primary->loadInterstitial(maxInter2);
    bundle->primary->loadInterstitial(maxInter1);
}

void AdsManger::HandleInterstitialLoaded(const std::string&) {
    interRetryAttempt = 0;
}

void AdsManger::HandleInterstitialLoadFailed(const std::string&, int) {
    const std::int32_t attempt = countFailure(interRetryAttempt);
    callAfter(retryDelaySeconds(attempt), &AdsManger::RequestInterstitials);
}

void AdsManger::HandleInterstitialDisplayed(const std::string& adUnitId, const services::AdInfo&) {
    logInfo("Dispayeeed" + adUnitId);
}

void AdsManger::HandleInterstitialDisplayFailed(const std::string& adUnitId, const services::ErrorInfo&,
                                                const services::AdInfo&, const ShowRepeatGuard::Verdict& verdict) {
    const auto bundle = serviceBundle();
    if (!bundle)
        return;
    // Where the guard says the chain ends (maxInter1 has answered its own failure, or an ad of the chain is up),
    // no fallback is shown; the units are requested all the same.
    if (verdict.answer) {
        const std::string fallback = adUnitId == maxInter3 ? maxInter2 : maxInter1;
        bundle->repeats->repeatedPrimaryShow(fallback, adUnitId, verdict);
        bundle->primary->showInterstitial(fallback);
    }
    RequestInterstitials();
}

void AdsManger::HandleInterstitialHidden(const std::string&) {
    RequestInterstitials();
}

void AdsManger::showInterstitial() {
    const auto bundle = serviceBundle();
    if (!bundle)
        return;
    services::PrimaryAdService& primary = *bundle->primary;
    for (const std::string* unit : {&maxInter3, &maxInter2, &maxInter1}) {
        if (primary.isInterstitialReady(*unit)) {
            bundle->repeats->freshPrimaryShow(*unit);
            primary.showInterstitial(*unit);
            return;
        }
    }
    if (IsInterstitialAvailable()) {
        bundle->repeats->freshSecondaryShow();
        bundle->secondary->showInterstitial(ironSourceInter1);
        primary.loadInterstitial(maxInter3);
    }
}

bool AdsManger::IsInterstitialAvailable() {
    const auto bundle = serviceBundle();
    return bundle && bundle->secondary->isInterstitialReady();
}

void AdsManger::loadInters() {
    if (const auto bundle = serviceBundle())
        bundle->secondary->loadInterstitial();
}

void AdsManger::onInterstitialAdShowFailed(const services::SecondaryAdError&, const ShowRepeatGuard::Verdict& verdict) {
    const auto bundle = serviceBundle();
    if (!bundle)
        return;
    // Shown again once; the failure of that repeated show is not repeated.
    if (!verdict.answer)
        return;
    bundle->repeats->repeatedSecondaryShow(verdict);
    bundle->secondary->showInterstitial(ironSourceInter2);
}

// ---- Rewarded video --------------------------------------------------------------------------------------

void AdsManger::ShowRewardedVideo() {
    const auto bundle = serviceBundle();
    if (!bundle)
        return;
    if (bundle->primary->isRewardedAdReady(RewardedadUnitId)) {
        bundle->primary->showRewardedAd(RewardedadUnitId);
        return;
    }
    showInterstitial();
    RequestRewardedAd();
}

void AdsManger::InitializeRewardedAds() {
    const auto bundle = serviceBundle();
    if (!bundle)
        return;
    if (!m_rewardedHandlersSubscribed) {
        m_rewardedHandlersSubscribed = true;
        services::PrimaryAdEvents& events = bundle->primary->events();
        const std::weak_ptr<AdsManger> weak = self();
        events.rewardedLoaded.add([weak](const std::string& adUnitId) {
            if (const auto me = answering(weak))
                me->HandleRewardedLoaded(adUnitId);
        });
        events.rewardedLoadFailed.add([weak](const std::string& adUnitId, int errorCode) {
            if (const auto me = answering(weak))
                me->HandleRewardedLoadFailed(adUnitId, errorCode);
        });
        events.rewardedFailedToDisplay.add([weak](const std::string& adUnitId, int errorCode) {
            if (const auto me = answering(weak))
                me->HandleRewardedDisplayFailed(adUnitId, errorCode);
        });
        // Displayed, clicked, hidden and the reward: subscribed, and ignored. Closing a rewarded ad requests none.
        events.rewardedDisplayed.add([](const std::string&) {});
        events.rewardedClicked.add([](const std::string&) {});
        events.rewardedHidden.add([](const std::string&) {});
        events.rewardedRewardReceived.add([](const std::string&, const services::Reward&) {});
    }
    RequestRewardedAd();
}

void AdsManger::RequestRewardedAd() {
    if (const auto bundle = serviceBundle())
        bundle->primary->loadRewardedAd(RewardedadUnitId);
}

void AdsManger::HandleRewardedLoaded(const std::string&) {
    rewardedRetryAttempt = 0;
}

void AdsManger::HandleRewardedLoadFailed(const std::string&, int) {
    const std::int32_t attempt = countFailure(rewardedRetryAttempt);
    callAfter(retryDelaySeconds(attempt), &AdsManger::RequestRewardedAd);
}

void AdsManger::HandleRewardedDisplayFailed(const std::string&, int) {
    // The reverse of ShowRewardedVideo's fallback: first the request, then the cascade.
    RequestRewardedAd();
    showInterstitial();
}

// ---- Banner and debugging --------------------------------------------------------------------------------

void AdsManger::ShowBanner() {
    if (const auto bundle = serviceBundle())
        bundle->primary->showBanner(BanneradUnitId);
    logInfo("show banner");
}

void AdsManger::HideBanner() {
    if (const auto bundle = serviceBundle())
        bundle->primary->hideBanner(BanneradUnitId);
    logInfo("hide banner");
}

void AdsManger::TestIntegration() {
    if (const auto bundle = serviceBundle())
        bundle->primary->showMediationDebugger();
}

// ---- Registration ----------------------------------------------------------------------------------------

void registerAdsTypes(engine::Registry& registry, std::shared_ptr<AdServices> services) {
    registry.add<AdsManger>("AdsManger", [services] { return std::make_shared<AdsManger>(services); });
}

} // namespace tapes::ads
