// The services and settings an ad manager works with, handed to it when it is created.
#pragma once

#include "ads/show_repeat_guard.h"

#include <memory>
#include <string>

namespace tapes::services {
class PrimaryAdService;
class SecondaryAdService;
class PushService;
struct ServiceSettings;
} // namespace tapes::services

namespace tapes::ads {

/// One per run, shared by every ad manager: the three services and the identifiers that come from the
/// service settings rather than from scene data. Whoever registers the ad types owns it for the run (the
/// registry's factory keeps it); an ad manager only refers to it.
struct AdServices {
    std::shared_ptr<services::PrimaryAdService> primary;
    std::shared_ptr<services::SecondaryAdService> secondary;
    std::shared_ptr<services::PushService> push;

    std::string adServiceKey;   ///< the primary service's SDK key (secret: never log or trace it in full)
    std::string pushAppId;      ///< the push service's application id (secret)
    std::string bannerAdUnitId; ///< the ad managers' default `BanneradUnitId`; scene data may replace it

    /// Bookkeeping of the ad managers' repeated shows; leave it as it is.
    std::shared_ptr<ShowRepeatGuard> repeats = std::make_shared<ShowRepeatGuard>();
};

/// A bundle with the identifiers from `settings`.
[[nodiscard]] std::shared_ptr<AdServices> makeAdServices(std::shared_ptr<services::PrimaryAdService> primary,
                                                         std::shared_ptr<services::SecondaryAdService> secondary,
                                                         std::shared_ptr<services::PushService> push,
                                                         const services::ServiceSettings& settings);

} // namespace tapes::ads
