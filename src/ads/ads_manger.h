// The ad manager: starts the push service and both ad services, keeps the interstitial units loaded, and shows
// interstitials, rewarded videos and the banner when the game or a control asks.
#pragma once

#include "ads/ad_services.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tapes::engine {
class Registry;
template <class T> class TypeBuilder;
} // namespace tapes::engine

namespace tapes::services {
struct SdkConfiguration;
struct SecondaryAdError;
struct OpenedNotification;
struct Reward;
struct AdInfo;
struct ErrorInfo;
} // namespace tapes::services

namespace tapes::ads {

/// The one component through which the game earns from advertisements. Game flow reaches it only through
/// `Instance`: `if (auto ads = ads::AdsManger::Instance) ads->showInterstitial();`.
///
/// Everything runs on the engine's main thread, service handlers included. Handlers subscribed to the services
/// stay subscribed for the run (nothing is ever unsubscribed), and every ad manager in play answers them: one that
/// is in a scene, and `Instance` even once its scene is gone. An ad manager that is neither (destroyed with its
/// scene and replaced as `Instance` by a later one) is out of play for good: nothing can reach it any more, its
/// handlers do nothing, and the subscriptions do not keep it alive. Without that rule every entry of a scene that
/// holds an ad manager would add one more manager answering every service event for the rest of the run.
/// A destroyed manager's routine and scheduled reloads never run (the engine drops them).
///
/// Each manager subscribes its interstitial handlers, and its rewarded handlers, once: the primary service raises
/// its initialised event again for every ad manager that starts, and each one in play answers it by requesting
/// the three units again, not by subscribing a further set of handlers.
class AdsManger : public engine::Component {
public:
    // Bound by name from scene data: spelling is intentional. Fields in their order of declaration.

    /// The most recently created ad manager; set on creation, never cleared (it may outlive its scene).
    static std::shared_ptr<AdsManger> Instance;

private:
    /// The primary service's SDK key, from the service settings; not a scene setting, never written again.
    std::string adServiceKey;

public:
    std::string maxInter1;        ///< interstitial unit tried third by showInterstitial
    std::string maxInter2;        ///< tried second; also requested first at start-up
    std::string maxInter3;        ///< tried first
    std::string RewardedadUnitId; ///< the rewarded unit
    std::string BanneradUnitId;   ///< the banner unit: the settings' default unless scene data replaces it
    std::string ironSourceId;     ///< the secondary service's app key (secret)
    std::string ironSourceInter1; ///< first secondary ad unit; placement of a normal secondary show
    std::string ironSourceInter2; ///< second secondary ad unit; placement of the repeated show

private:
    std::int32_t rewardedRetryAttempt = 0; ///< consecutive rewarded load failures
    std::int32_t interRetryAttempt = 0;    ///< consecutive interstitial load failures, any of the three units

public:
    /// `bundle` must be kept alive by the caller for the run (the registry's factory does); the manager
    /// refers to it weakly, because the services' subscriptions keep the manager alive.
    explicit AdsManger(std::shared_ptr<AdServices> bundle);

    static void describe(engine::TypeBuilder<AdsManger>& b);

    // ---- Interstitials ----

    /// Shows the first ready unit of maxInter3, maxInter2, maxInter1; else a ready secondary interstitial
    /// (placement ironSourceInter1) followed by a load of maxInter3; else nothing. Returns at once.
    void showInterstitial();
    /// Whether the secondary service has an interstitial ready (the primary service is not asked).
    [[nodiscard]] bool IsInterstitialAvailable();
    /// Asks the secondary service to load an interstitial.
    void loadInters();
    /// Subscribes the interstitial handlers to the primary service (the first time only), then requests all
    /// three units.
    void InitializeInterstitialAds();

    // ---- Rewarded video, banner, debugging ----

    /// Shows the rewarded unit when it is ready; otherwise runs showInterstitial, then requests the rewarded
    /// unit. Returns at once and reports nothing.
    void ShowRewardedVideo();
    /// Subscribes the rewarded handlers to the primary service (the first time only), then requests the rewarded
    /// unit.
    void InitializeRewardedAds();
    /// Shows / hides the primary service's banner of BanneradUnitId and logs "show banner" / "hide banner".
    void ShowBanner();
    void HideBanner();
    /// Opens the primary service's mediation debugging screen.
    void TestIntegration();

protected:
    void onCreate() override;
    void onStart() override;

private:
    engine::Routine StartServices();

    void HandleSdkInitialized(const services::SdkConfiguration& configuration);
    static void onNotificationOpened(const services::OpenedNotification& notification);

    void RequestInterstitials();
    void HandleInterstitialLoaded(const std::string& adUnitId);
    void HandleInterstitialLoadFailed(const std::string& adUnitId, int errorCode);
    void HandleInterstitialDisplayed(const std::string& adUnitId, const services::AdInfo& adInfo);
    void HandleInterstitialDisplayFailed(const std::string& adUnitId, const services::ErrorInfo& error,
                                         const services::AdInfo& adInfo, const ShowRepeatGuard::Verdict& verdict);
    void HandleInterstitialHidden(const std::string& adUnitId);
    void onInterstitialAdShowFailed(const services::SecondaryAdError& error, const ShowRepeatGuard::Verdict& verdict);

    void RequestRewardedAd();
    void HandleRewardedLoaded(const std::string& adUnitId);
    void HandleRewardedLoadFailed(const std::string& adUnitId, int errorCode);
    void HandleRewardedDisplayFailed(const std::string& adUnitId, int errorCode);

    /// The bundle, or null when it is gone or lacks a service (every operation then does nothing).
    [[nodiscard]] std::shared_ptr<AdServices> serviceBundle() const;
    /// This manager, for the handlers to hold (weakly: see answering).
    std::shared_ptr<AdsManger> self();
    /// Whether this manager answers service events: it is in a scene, or it is `Instance`.
    [[nodiscard]] bool inPlay() const;
    /// The manager behind a handler's reference while it is in play; null once it is out of play.
    [[nodiscard]] static std::shared_ptr<AdsManger> answering(const std::weak_ptr<AdsManger>& manager);
    /// Writes an information line to the engine's log, if the engine still exists.
    void logInfo(const std::string& line);

    std::weak_ptr<AdServices> m_services;
    bool m_interstitialHandlersSubscribed = false;
    bool m_rewardedHandlersSubscribed = false;
};

/// Registers `AdsManger` with a factory that hands it `services`, which the registry keeps for the run.
void registerAdsTypes(engine::Registry& registry, std::shared_ptr<AdServices> services);

} // namespace tapes::ads
