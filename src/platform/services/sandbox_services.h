// The three sandbox services of one run, made together: the primary and the secondary ad service and the push
// service. The app and the test worlds make them here, on the run's clock and trace.
#pragma once

#include "platform/services/sandbox_primary_ad_service.h"
#include "platform/services/sandbox_profile.h"
#include "platform/services/sandbox_push_service.h"
#include "platform/services/sandbox_screen.h"
#include "platform/services/sandbox_secondary_ad_service.h"

#include <functional>
#include <memory>

namespace tapes::engine {
class GameClock;
class Trace;
} // namespace tapes::engine

namespace tapes::services {

struct SandboxServices {
    std::shared_ptr<SandboxPrimaryAdService> primary;
    std::shared_ptr<SandboxSecondaryAdService> secondary;
    std::shared_ptr<SandboxPushService> push;

    /// Both ad services follow the device's network from now on (see NetworkReachability).
    void followNetwork(const std::function<bool()>& isReachable) const;
    /// All three keep the records of their calls and events from now on, the latest `limit` (tests).
    void keepRecords(std::size_t limit = ServiceRecorder::kAllRecords) const;
    /// Both ad services play `profile` from now on.
    void setProfile(const SandboxProfile& profile) const;
    /// Closes the full-screen ad on screen: the primary service's, else the secondary's. False when none is shown.
    bool closeShownAd() const;
    /// What the ad services show over the game now (the primary service's full-screen ad before the secondary's).
    [[nodiscard]] ShownAds shown() const;
    /// The frontends' view of these services; the services stay alive as long as the view.
    [[nodiscard]] static SandboxScreen screenOf(std::shared_ptr<const SandboxServices> services);
};

/// Both ad services play `profile`; the push service finishes its start `pushInitLatency` seconds of game time
/// after endInit. They post on `clock` and trace on `trace`, which must outlive them.
[[nodiscard]] SandboxServices makeSandboxServices(engine::GameClock& clock, engine::Trace& trace,
                                                  const SandboxProfile& profile, double pushInitLatency);

} // namespace tapes::services
