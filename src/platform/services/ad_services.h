// The two ad-mediation services as the ad manager uses them: the primary service (interstitial, rewarded and
// banner units, a mediation debugger) and the secondary service (interstitials only, the last fallback).
//
// Both deliver every event on the main loop, never inside the call that caused it. Event arguments are valid
// only during the invocation: copy what you keep.
#pragma once

#include "platform/engine/event.h"

#include <string>
#include <vector>

namespace tapes::services {

/// What the primary service reports once it is initialised.
struct SdkConfiguration {
    bool isTestModeEnabled = false;
    std::string countryCode; ///< ISO 3166-1 alpha-2, e.g. "DE"; empty when unknown
};

/// Describes a shown or failed ad of the primary service.
struct AdInfo {
    std::string adUnitId;
    std::string format;      ///< "INTER" or "REWARDED"
    std::string networkName; ///< the mediated network that served it
    std::string placement;   ///< empty: the ad manager shows without a placement
    double revenue = 0.0;    ///< in US dollars; 0 when unknown
};

/// Why the primary service could not display an interstitial.
struct ErrorInfo {
    int code = 0;
    std::string message;
};

/// What a watched rewarded ad grants.
struct Reward {
    std::string label; ///< e.g. "coins"
    int amount = 0;
};

/// The primary service's events. A handler added once stays for the run; the ad manager never removes any.
struct PrimaryAdEvents {
    engine::Event<const SdkConfiguration&> sdkInitialized;

    engine::Event<const std::string& /*adUnitId*/> interstitialLoaded;
    engine::Event<const std::string& /*adUnitId*/, int /*errorCode*/> interstitialLoadFailed;
    engine::Event<const std::string& /*adUnitId*/, const AdInfo&> interstitialDisplayed;
    engine::Event<const std::string& /*adUnitId*/, const ErrorInfo&, const AdInfo&> interstitialDisplayFailed;
    engine::Event<const std::string& /*adUnitId*/> interstitialHidden; ///< closed by the player

    engine::Event<const std::string& /*adUnitId*/> rewardedLoaded;
    engine::Event<const std::string& /*adUnitId*/, int /*errorCode*/> rewardedLoadFailed;
    engine::Event<const std::string& /*adUnitId*/, int /*errorCode*/> rewardedFailedToDisplay;
    engine::Event<const std::string& /*adUnitId*/> rewardedDisplayed;
    engine::Event<const std::string& /*adUnitId*/> rewardedClicked;
    engine::Event<const std::string& /*adUnitId*/> rewardedHidden; ///< closed by the player
    /// Raised before rewardedHidden when a watched rewarded ad closes, together with the form below.
    engine::Event<const std::string& /*adUnitId*/, const Reward&> rewardedRewardReceived;
    /// The same reward, with the ad's information; raised right after rewardedRewardReceived.
    engine::Event<const std::string& /*adUnitId*/, const Reward&, const AdInfo&> rewardedRewardReceivedWithInfo;
};

/// The primary ad-mediation service. Unit ids are passed as given; the service never trims or checks them.
class PrimaryAdService {
public:
    virtual ~PrimaryAdService() = default;

    /// The SDK key (a secret: implementations never print it in full).
    virtual void setSdkKey(const std::string& sdkKey) = 0;
    virtual void setIsAgeRestrictedUser(bool isAgeRestricted) = 0;
    virtual void setDoNotSell(bool doNotSell) = 0;
    /// Starts initialisation, with no list of ad units; sdkInitialized follows. Each call raises it again.
    virtual void initializeSdk() = 0;

    /// Loads work before initialisation has finished. A load of a unit that is loading or ready is ignored.
    virtual void loadInterstitial(const std::string& adUnitId) = 0;
    [[nodiscard]] virtual bool isInterstitialReady(const std::string& adUnitId) = 0;
    /// Shows without a placement. A shown unit is no longer ready. Not ready: interstitialDisplayFailed.
    virtual void showInterstitial(const std::string& adUnitId) = 0;

    virtual void loadRewardedAd(const std::string& adUnitId) = 0;
    [[nodiscard]] virtual bool isRewardedAdReady(const std::string& adUnitId) = 0;
    /// Shows without a placement. Not ready: rewardedFailedToDisplay.
    virtual void showRewardedAd(const std::string& adUnitId) = 0;

    /// Show and hide the banner of a unit; position, size and colour are the service's.
    virtual void showBanner(const std::string& adUnitId) = 0;
    virtual void hideBanner(const std::string& adUnitId) = 0;

    /// Opens the built-in screen that shows how the mediated networks are integrated.
    virtual void showMediationDebugger() = 0;

    [[nodiscard]] virtual PrimaryAdEvents& events() = 0;
};

/// The secondary service's error record.
struct SecondaryAdError {
    int code = 0;
    std::string description;
};

struct SecondaryAdEvents {
    engine::Event<const SecondaryAdError&> interstitialShowFailed;
};

/// The secondary ad-mediation service: interstitials only. Its state lives for the whole run of the program,
/// across scene loads.
class SecondaryAdService {
public:
    virtual ~SecondaryAdService() = default;

    /// True when the service has been used earlier in this run: started by getService() (or init()), as an ad
    /// manager's start-up does. A ready query, a load or a show asked for before any start-up (a tap in the first
    /// frame runs the interstitial cascade down to the ready query) does not count, nor do this query and
    /// events(): the first start-up of a run initialises the service whatever was asked of it before.
    [[nodiscard]] virtual bool hasBeenUsedThisRun() = 0;

    /// The first use of the service in a run; sets up its run-wide state. Later calls change nothing.
    virtual void getService() = 0;
    /// `appKey` is a secret (never printed in full); `adUnits` are passed as given.
    virtual void init(const std::string& appKey, const std::vector<std::string>& adUnits) = 0;

    [[nodiscard]] virtual bool isInterstitialReady() = 0;
    /// Ignored while an interstitial is loading or ready.
    virtual void loadInterstitial() = 0;
    /// A shown interstitial is no longer ready. Not ready: interstitialShowFailed.
    virtual void showInterstitial(const std::string& placementName) = 0;

    [[nodiscard]] virtual SecondaryAdEvents& events() = 0;
};

} // namespace tapes::services
