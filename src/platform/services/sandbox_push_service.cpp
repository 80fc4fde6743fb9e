/*
 * Simulates the start of a push service and the opening of a notification, passing each call
 * through the recorder. beginInit arms the start, endInit uses that up and posts the completion
 * after the latency, and openNotification delivers only once that completion has run. Handlers are
 * invoked from work posted to the clock, so none runs inside the openNotification call itself.
 */
#include "platform/services/sandbox_push_service.h"

#include <utility>

namespace tapes::services {

const char* toString(InFocusDisplayMode mode) {
    switch (mode) {
    case InFocusDisplayMode::None:
        return "None";
    case InFocusDisplayMode::InAppAlert:
        return "InAppAlert";
    case InFocusDisplayMode::Notification:
        return "Notification";
    }
    return "?";
}

SandboxPushService::SandboxPushService(engine::GameClock& clock, engine::Trace& trace, double initLatency)
    : m_recorder(clock, trace, "push", "push"), m_initLatency(initLatency) {}

void SandboxPushService::beginInit(const std::string& appId, const std::optional<std::string>& senderNumber) {
    const std::string sender = senderNumber ? "sender=" + traceToken(*senderNumber) : "sender=none";
    m_recorder.call("init", {appId, senderNumber.value_or("")}, {maskSecret(appId), sender});
    m_initBegun = true;
}

void SandboxPushService::handleNotificationOpened(NotificationOpenedHandler handler) {
    m_recorder.call("handle-notification-opened", {}, {});
    m_events.notificationOpened.add(std::move(handler));
}

void SandboxPushService::endInit() {
    if (!m_initBegun) {
        m_recorder.call("end-init", {}, {"(ignored: no initialisation begun)"});
        return;
    }
    m_recorder.call("end-init", {}, {});
    // Using up the flag means a second endInit without a new beginInit is ignored and posts no
    // second completion.
    m_initBegun = false;
    m_recorder.post(m_initLatency, [this] {
        m_initialized = true;
        m_recorder.event("initialized", {}, {});
    });
}

void SandboxPushService::setInFocusDisplayMode(InFocusDisplayMode mode) {
    m_recorder.call("in-focus-display", {toString(mode)}, {toString(mode)});
    m_mode = mode;
}

bool SandboxPushService::openNotification(const OpenedNotification& notification) {
    // The decision is taken at the moment of the call. With a latency of 0.5, a notification
    // opened 0.3 seconds after endInit is dropped, not held until the service is up.
    const bool delivered = m_initialized;
    std::vector<std::string> printed{traceToken(notification.notificationId)};
    if (!delivered)
        printed.emplace_back("(dropped: not initialized)");
    m_recorder.call("open-notification", {notification.notificationId}, printed);
    if (!delivered)
        return false;
    // The notification is captured by value because the caller's object may be gone when the work
    // runs.
    m_recorder.post(0, [this, notification] {
        m_recorder.event("notification-opened", {notification.notificationId},
                         {traceToken(notification.notificationId)});
        m_events.notificationOpened.invoke(notification);
    });
    return true;
}

} // namespace tapes::services
