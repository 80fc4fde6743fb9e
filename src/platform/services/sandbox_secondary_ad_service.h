// The secondary ad service as a network in test mode: one interstitial slot that loads by the profile (script
// key "@secondary"), shows with a placement name and reports failed shows. Every event goes through the main loop.
//
// Implements: SecondaryAdService. Adds for the frontends: closeShownAd and the placement on screen.
#pragma once

#include "platform/engine/game_clock.h"
#include "platform/engine/trace.h"
#include "platform/services/ad_services.h"
#include "platform/services/network_reachability.h"
#include "platform/services/sandbox_profile.h"
#include "platform/services/service_recorder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tapes::services {

class SandboxSecondaryAdService final : public SecondaryAdService {
public:
    /// `clock` and `trace` must outlive the service; work the clock still holds for a destroyed service is
    /// dropped. The service
    /// is meant to live for the whole run, like the network's own run-wide state.
    SandboxSecondaryAdService(engine::GameClock& clock, engine::Trace& trace, SandboxProfile profile);

    [[nodiscard]] bool hasBeenUsedThisRun() override;
    void getService() override;
    void init(const std::string& appKey, const std::vector<std::string>& adUnits) override;
    [[nodiscard]] bool isInterstitialReady() override;
    void loadInterstitial() override;
    void showInterstitial(const std::string& placementName) override;
    [[nodiscard]] SecondaryAdEvents& events() override { return m_events; }

    /// Follows the device's network from now on (see NetworkReachability).
    void followNetwork(std::function<bool()> isReachable) { m_network.follow(std::move(isReachable)); }

    /// Replaces the profile for loads from now on; a load under way keeps its outcome.
    void setProfile(SandboxProfile profile);
    [[nodiscard]] const SandboxProfile& profile() const { return m_profile; }

    /// The player closes the ad on screen. False when none is shown.
    bool closeShownAd();

    /// The placement of the interstitial on screen.
    [[nodiscard]] const std::optional<std::string>& shownPlacement() const { return m_shownPlacement; }
    [[nodiscard]] bool isInitialized() const { return m_initialized; }

    [[nodiscard]] const std::deque<CallRecord>& records() const { return m_recorder.records(); }
    /// Keeps the records of calls and events from now on, the latest `limit` (tests); none are kept otherwise.
    void keepRecords(std::size_t limit = ServiceRecorder::kAllRecords) { m_recorder.keepRecords(limit); }

private:
    enum class SlotState { Idle, Loading, Ready };

    void failShow(const std::string& placementName, int code, const std::string& description);
    void close(const char* how);
    /// Initialisation ends once the network is reachable: now, or at a later look.
    void finishInit();
    /// Starts loading the slot (it is idle and the service initialised).
    void startLoad();

    ServiceRecorder m_recorder;
    NetworkReachability m_network;
    SandboxProfile m_profile;
    SecondaryAdEvents m_events;
    bool m_used = false; ///< started: getService or init has been called (what hasBeenUsedThisRun tells)
    bool m_initStarted = false;
    bool m_initialized = false;
    bool m_loadQueued = false; ///< asked for while initialising: starts once initialised
    SlotState m_state = SlotState::Idle;
    bool m_broken = false;
    std::size_t m_loads = 0;
    int m_failedShows = 0; ///< since the last fill
    std::optional<std::string> m_shownPlacement;
    std::uint64_t m_showSerial = 0;
};

} // namespace tapes::services
