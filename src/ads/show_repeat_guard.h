// Tells the ad managers which failed shows to answer with a fallback show, so that every finite fallback chain
// runs to its end and the endless ones stop.
#pragma once

#include "platform/engine/event.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tapes::services {
class PrimaryAdService;
class SecondaryAdService;
struct AdInfo;
struct ErrorInfo;
struct SecondaryAdError;
} // namespace tapes::services

namespace tapes::ads {

/// Run-wide bookkeeping of the fallback shows that the ad managers ask for, shared by every ad manager on the
/// same services.
///
/// The ad managers answer a display failure of a primary unit by showing a fallback unit (maxInter2 after
/// maxInter3, maxInter1 after any other), and a show failure of the secondary service by showing it again,
/// without asking whether anything is ready. A service answers a show of an ad that is not ready with a
/// further failure, so a chain of shows follows from one show of the cascade: maxInter3, maxInter2, maxInter1,
/// maxInter1, ... The chain is endless only where a show answers the failure of its own ad: maxInter1 answering
/// maxInter1, the secondary service answering itself. The rule:
///   - every failure of a chain is answered, except the failure of a show that answered its own ad's failure
///     (so maxInter3, maxInter2, maxInter1, maxInter1 and a secondary show and its one repeat all run);
///   - with several ad managers subscribed, each answers a failure, so one step of a chain may hold several
///     shows; only the first failure of each step is answered (by all of them), the others add nothing new;
///   - a chain ends when one of its shows is displayed: its later failures (the other ad managers' shows of the
///     same step meet a busy screen) are not answered.
///
/// Which show a failure belongs to: a service reports the shows of one ad in the order they were asked for,
/// each with one displayed or failure event, so the guard keeps a queue of the shows asked for per ad. A show
/// of the cascade starts a new chain and forgets what older chains still expected (a failure that arrives after
/// it belongs to it or is unknown; an unknown failure starts a chain of its own).
///
/// Every failure reaches the handlers through the guard, which classifies it once, before any of them runs,
/// and hands each the same verdict. The verdict lives in that one delivery: a service that raises a further
/// failure from inside a handler's show call (a real SDK may) gets a verdict of its own, and the outer delivery
/// goes on with its own.
class ShowRepeatGuard : public std::enable_shared_from_this<ShowRepeatGuard> {
public:
    /// What the guard says about one failure, for the handlers of that delivery.
    struct Verdict {
        bool answer = false; ///< show the fallback; false: the failure ends its chain here
        std::uint64_t chain = 0;
        int step = 0; ///< the failed show's place in its chain (0: the cascade's own show)
    };

    using PrimaryFailureHandler = std::function<void(const std::string& adUnitId, const services::ErrorInfo& error,
                                                     const services::AdInfo& adInfo, const Verdict& verdict)>;
    using SecondaryFailureHandler =
        std::function<void(const services::SecondaryAdError& error, const Verdict& verdict)>;

    /// Subscribes `handler` to the primary service's interstitial display failures, through the guard (which
    /// subscribes itself to the service on the first call, and watches the displayed event too). The guard
    /// must be held by a shared_ptr: the subscriptions keep it alive for the run.
    void addPrimaryFailureHandler(services::PrimaryAdService& primary, PrimaryFailureHandler handler);
    /// The same for the secondary service's interstitial show failures.
    void addSecondaryFailureHandler(services::SecondaryAdService& secondary, SecondaryFailureHandler handler);

    /// The show cascade shows a ready primary unit: a new chain. Call it before the show.
    void freshPrimaryShow(const std::string& adUnitId);
    /// A handler shows `adUnitId` in answer to the failure of `failedUnitId` it was told about. Call it before
    /// the show.
    void repeatedPrimaryShow(const std::string& adUnitId, const std::string& failedUnitId, const Verdict& verdict);

    /// The show cascade shows a ready secondary interstitial: a new chain. Call it before the show.
    void freshSecondaryShow();
    /// The secondary show-failure handler shows again. Call it before the show.
    void repeatedSecondaryShow(const Verdict& verdict);

private:
    /// The chains of one service, by ad (a primary unit id, or one key for the secondary interstitial).
    class Chains {
    public:
        void fresh(const std::string& ad);
        void repeated(const std::string& ad, const std::string& answering, const Verdict& verdict);
        [[nodiscard]] Verdict failed(const std::string& ad);
        void displayed(const std::string& ad);

    private:
        struct Show {
            std::uint64_t chain;
            int step;
            std::optional<std::string> answering; ///< the ad whose failure this show answers
        };
        struct Chain {
            std::set<int> answeredSteps;
            bool ended = false; ///< one of its shows was displayed
        };
        std::uint64_t startChain();

        std::map<std::string, std::deque<Show>> m_pending; // shows asked for, not yet reported, by ad
        std::map<std::uint64_t, Chain> m_chains;
        std::uint64_t m_lastChain = 0;
    };

    Chains m_primary;
    Chains m_secondary;
    engine::Event<const std::string&, const services::ErrorInfo&, const services::AdInfo&, const Verdict&>
        m_primaryFailed;
    engine::Event<const services::SecondaryAdError&, const Verdict&> m_secondaryFailed;
    bool m_watchingPrimary = false;
    bool m_watchingSecondary = false;
};

} // namespace tapes::ads
