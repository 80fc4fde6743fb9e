// The push-notification service as the ad manager starts it: a two-step initialisation with an application id
// and a notification-opened handler, and the display mode for notifications arriving in the foreground.
#pragma once

#include "platform/engine/event.h"

#include <functional>
#include <optional>
#include <string>

namespace tapes::services {

/// How a notification that arrives while the game is in the foreground is presented.
enum class InFocusDisplayMode {
    None,         ///< not shown
    InAppAlert,   ///< an alert inside the game
    Notification, ///< an ordinary system notification
};

/// A notification the player opened. Valid only during the handler call: copy what you keep.
struct OpenedNotification {
    std::string notificationId;
    std::string title;
    std::string body;
    std::string actionId; ///< the button pressed; empty when the notification itself was opened
};

using NotificationOpenedHandler = std::function<void(const OpenedNotification&)>;

struct PushEvents {
    engine::Event<const OpenedNotification&> notificationOpened;
};

class PushService {
public:
    virtual ~PushService() = default;

    /// Begins an initialisation. `appId` is a secret (never printed in full); `senderNumber` is the
    /// optional sender (project) number of the notification transport, nothing for none.
    virtual void beginInit(const std::string& appId, const std::optional<std::string>& senderNumber) = 0;
    /// Adds `handler` to notificationOpened for the initialisation in progress. It stays for the run.
    virtual void handleNotificationOpened(NotificationOpenedHandler handler) = 0;
    /// Finishes the initialisation begun by beginInit.
    virtual void endInit() = 0;
    virtual void setInFocusDisplayMode(InFocusDisplayMode mode) = 0;

    [[nodiscard]] virtual PushEvents& events() = 0;
};

} // namespace tapes::services
