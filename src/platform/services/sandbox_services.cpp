/*
 * Passes calls on to the sandbox services and merges the state of the two ad services into one
 * view for the frontends. The methods are const because they change only what the shared pointers
 * point to, which lets screenOf work from a pointer to a const SandboxServices.
 */
#include "platform/services/sandbox_services.h"

namespace tapes::services {

void SandboxServices::followNetwork(const std::function<bool()>& isReachable) const {
    primary->followNetwork(isReachable);
    secondary->followNetwork(isReachable);
}

void SandboxServices::setProfile(const SandboxProfile& profile) const {
    primary->setProfile(profile);
    secondary->setProfile(profile);
}

// The limit is handed to each service and is not a total: with 10, the secondary and the push
// service can each hold 10 records.
void SandboxServices::keepRecords(std::size_t limit) const {
    primary->keepRecords(limit);
    secondary->keepRecords(limit);
    push->keepRecords(limit);
}

bool SandboxServices::closeShownAd() const {
    // The secondary service is asked only if the primary closed nothing, so with an ad up in both,
    // one call closes the primary's and the next call the secondary's.
    return primary->closeShownAd() || secondary->closeShownAd();
}

ShownAds SandboxServices::shown() const {
    ShownAds shown;
    if (const auto& ad = primary->shownAd())
        shown.fullScreenAd = ad->adUnitId;
    else if (const auto& placement = secondary->shownPlacement())
        shown.fullScreenAd = *placement;
    shown.banners = primary->shownBanners();
    shown.mediationDebuggerOpen = primary->isMediationDebuggerOpen();
    return shown;
}

SandboxScreen SandboxServices::screenOf(std::shared_ptr<const SandboxServices> services) {
    SandboxScreen screen;
    // Each function holds its own shared pointer, so copies of a single one keep the services
    // alive. The state is worked out afresh at every call.
    screen.state = [services] { return services->shown(); };
    screen.closeAd = [services] { services->closeShownAd(); };
    screen.closeMediationDebugger = [services] { services->primary->closeMediationDebugger(); };
    return screen;
}

SandboxServices makeSandboxServices(engine::GameClock& clock, engine::Trace& trace, const SandboxProfile& profile,
                                    double pushInitLatency) {
    SandboxServices made;
    made.primary = std::make_shared<SandboxPrimaryAdService>(clock, trace, profile);
    made.secondary = std::make_shared<SandboxSecondaryAdService>(clock, trace, profile);
    made.push = std::make_shared<SandboxPushService>(clock, trace, pushInitLatency);
    return made;
}

} // namespace tapes::services
