// The push service in test mode: the initialisation completes after a delay, and opened notifications can be
// simulated. Every event goes through the main loop.
//
// Implements: PushService. Adds: openNotification (a notification the player opens) and the visible state.
#pragma once

#include "platform/engine/game_clock.h"
#include "platform/engine/trace.h"
#include "platform/services/push_service.h"
#include "platform/services/service_recorder.h"

#include <optional>
#include <string>
#include <vector>

namespace tapes::services {

class SandboxPushService final : public PushService {
public:
    /// `initLatency`: seconds of game time from endInit to the service being initialised.
    SandboxPushService(engine::GameClock& clock, engine::Trace& trace, double initLatency);

    void beginInit(const std::string& appId, const std::optional<std::string>& senderNumber) override;
    void handleNotificationOpened(NotificationOpenedHandler handler) override;
    void endInit() override;
    void setInFocusDisplayMode(InFocusDisplayMode mode) override;
    [[nodiscard]] PushEvents& events() override { return m_events; }

    /// The player opens `notification`: its handlers run on the main loop. Before any initialisation has
    /// finished the notification is dropped, as a device without the service registered would. Returns
    /// whether it will be delivered.
    bool openNotification(const OpenedNotification& notification);

    [[nodiscard]] bool isInitialized() const { return m_initialized; }
    [[nodiscard]] InFocusDisplayMode inFocusDisplayMode() const { return m_mode; }

    [[nodiscard]] const std::deque<CallRecord>& records() const { return m_recorder.records(); }
    /// Keeps the records of calls and events from now on, the latest `limit` (tests); none are kept otherwise.
    void keepRecords(std::size_t limit = ServiceRecorder::kAllRecords) { m_recorder.keepRecords(limit); }

private:
    ServiceRecorder m_recorder;
    double m_initLatency;
    PushEvents m_events;
    bool m_initBegun = false;
    bool m_initialized = false;
    InFocusDisplayMode m_mode = InFocusDisplayMode::InAppAlert;
};

/// "None", "InAppAlert" or "Notification".
[[nodiscard]] const char* toString(InFocusDisplayMode mode);

} // namespace tapes::services
