/*
 * Gathers the three services and the identifiers taken from the settings into the one shared
 * bundle that ad managers read during a run.
 */
#include "ads/ad_services.h"

#include "platform/services/ad_services.h"
#include "platform/services/push_service.h"
#include "platform/services/service_settings.h"

#include <utility>

namespace tapes::ads {

std::shared_ptr<AdServices> makeAdServices(std::shared_ptr<services::PrimaryAdService> primary,
                                           std::shared_ptr<services::SecondaryAdService> secondary,
                                           std::shared_ptr<services::PushService> push,
                                           const services::ServiceSettings& settings) {
    auto bundle = std::make_shared<AdServices>();
    // A null service is stored as it is; AdsManger::serviceBundle() then returns null for the
    // whole bundle, even if the other two are set.
    bundle->primary = std::move(primary);
    bundle->secondary = std::move(secondary);
    bundle->push = std::move(push);
    // Copied into the bundle's own strings, so `settings` need not outlive this call.
    bundle->adServiceKey = settings.adServiceKey;
    bundle->pushAppId = settings.pushAppId;
    bundle->bannerAdUnitId = settings.bannerAdUnitId;
    return bundle;
}

} // namespace tapes::ads
