// The primary ad service as a network in test mode: loads take time and fill or fail by the profile, shown
// test ads stay on screen until closed, rewarded ads grant a reward. Every event goes through the main loop.
//
// Implements: PrimaryAdService. Adds for the frontends: closeShownAd / clickShownAd / closeMediationDebugger,
// and the visible state (the ad on screen, the banners shown, whether the debugger is open).
#pragma once

#include "platform/engine/game_clock.h"
#include "platform/engine/trace.h"
#include "platform/services/ad_services.h"
#include "platform/services/network_reachability.h"
#include "platform/services/sandbox_profile.h"
#include "platform/services/service_recorder.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tapes::services {

class SandboxPrimaryAdService final : public PrimaryAdService {
public:
    enum class AdKind { Interstitial, Rewarded };

    /// The ad currently on screen.
    struct ShownAd {
        AdKind kind = AdKind::Interstitial;
        std::string adUnitId;
        double shownAt = 0.0; ///< game time of the show call
    };

    /// `clock` and `trace` must outlive the service; work the clock still holds for a destroyed service is
    /// dropped.
    SandboxPrimaryAdService(engine::GameClock& clock, engine::Trace& trace, SandboxProfile profile);

    void setSdkKey(const std::string& sdkKey) override;
    void setIsAgeRestrictedUser(bool isAgeRestricted) override;
    void setDoNotSell(bool doNotSell) override;
    void initializeSdk() override;

    void loadInterstitial(const std::string& adUnitId) override;
    [[nodiscard]] bool isInterstitialReady(const std::string& adUnitId) override;
    void showInterstitial(const std::string& adUnitId) override;

    void loadRewardedAd(const std::string& adUnitId) override;
    [[nodiscard]] bool isRewardedAdReady(const std::string& adUnitId) override;
    void showRewardedAd(const std::string& adUnitId) override;

    void showBanner(const std::string& adUnitId) override;
    void hideBanner(const std::string& adUnitId) override;
    void showMediationDebugger() override;

    [[nodiscard]] PrimaryAdEvents& events() override { return m_events; }

    /// Follows the device's network from now on (see NetworkReachability).
    void followNetwork(std::function<bool()> isReachable) { m_network.follow(std::move(isReachable)); }

    /// Replaces the profile for loads from now on; loads under way keep their outcome.
    void setProfile(SandboxProfile profile);
    [[nodiscard]] const SandboxProfile& profile() const { return m_profile; }

    /// The player closes the ad on screen: rewards (when watched) then hidden follow. False when none is shown.
    bool closeShownAd();
    /// The player taps the ad on screen (rewarded ads report it). False when none is shown.
    bool clickShownAd();
    /// The player leaves the mediation debugger. False when it was not open.
    bool closeMediationDebugger();

    [[nodiscard]] const std::optional<ShownAd>& shownAd() const { return m_shown; }
    /// Units whose banner is shown, in the order they were first shown.
    [[nodiscard]] const std::vector<std::string>& shownBanners() const { return m_banners; }
    [[nodiscard]] bool isMediationDebuggerOpen() const { return m_debuggerOpen; }
    [[nodiscard]] bool isInitialized() const { return m_initialized; }

    [[nodiscard]] const std::deque<CallRecord>& records() const { return m_recorder.records(); }
    /// Keeps the records of calls and events from now on, the latest `limit` (tests); none are kept otherwise.
    void keepRecords(std::size_t limit = ServiceRecorder::kAllRecords) { m_recorder.keepRecords(limit); }

    /// The reward a watched sandbox rewarded ad grants.
    static Reward sandboxReward() { return Reward{"coins", 10}; }

private:
    enum class UnitState { Idle, Loading, Ready };
    struct Unit {
        UnitState state = UnitState::Idle;
        bool broken = false;   ///< filled with a `broken` ad
        std::size_t loads = 0; ///< loads started, for the profile's scripts and seeded draws
        int failedShows = 0;   ///< since the last fill
    };

    Unit& unit(AdKind kind, const std::string& adUnitId);
    void load(AdKind kind, const std::string& adUnitId);
    bool isReady(AdKind kind, const std::string& adUnitId);
    void show(AdKind kind, const std::string& adUnitId);
    void failShow(AdKind kind, const std::string& adUnitId, Unit& unit, int code, const std::string& message);
    void close(const char* how);
    /// Initialisation ends once the network is reachable: now, or at a later look.
    void finishInit();
    static std::string prefix(AdKind kind) { return kind == AdKind::Rewarded ? "rewarded." : ""; }
    static AdInfo adInfo(AdKind kind, const std::string& adUnitId);

    ServiceRecorder m_recorder;
    NetworkReachability m_network;
    SandboxProfile m_profile;
    PrimaryAdEvents m_events;
    std::map<std::string, Unit> m_interstitials;
    std::map<std::string, Unit> m_rewarded;
    std::optional<ShownAd> m_shown;
    std::uint64_t m_showSerial = 0; ///< tells an auto-close which show it belongs to
    std::vector<std::string> m_banners;
    bool m_debuggerOpen = false;
    bool m_initialized = false;
};

} // namespace tapes::services
