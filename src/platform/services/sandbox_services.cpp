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

bool SandboxServices::closeShownAd() const {
    return primary->closeShownAd() || secondary->closeShownAd();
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
