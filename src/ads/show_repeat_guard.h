// Tells the ad managers which show failures answer one of their own repeated shows, so that a failed show is
// answered once and the answer's own failure is not answered again.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace tapes::services {
class PrimaryAdService;
class SecondaryAdService;
} // namespace tapes::services

namespace tapes::ads {

/// Run-wide bookkeeping of the repeated shows that the ad managers ask for, shared by every ad manager on the
/// same services.
///
/// The ad managers answer a display failure of a primary unit by showing a fallback unit, and a show failure
/// of the secondary service by showing again, without asking whether anything is ready. A service answers a
/// show of an ad that is not ready with a further failure, so without a bound these answers would feed on each
/// other for ever. The rule: a failure that answers a repeated show is not repeated again.
///
/// A failure event reaches every subscribed handler of every ad manager, and all of them must see it the same
/// way, whatever the earlier handlers did. So the guard watches each event itself, ahead of every ad
/// manager's handler, and classifies each invocation once; the handlers only read the verdict.
///
/// Counting: each repeated show asked for adds one expected failure (of that unit, or of the secondary
/// service); a failure is the answer to a repeated show while such failures are expected, and uses one up. A
/// fresh show (the show cascade's) drops what was still expected for what it shows: a failure that arrives
/// after it belongs to it. A repeated show that succeeds leaves its count behind; that is harmless, since
/// only the next fresh show of the same ad resets it and until then every show of that ad is a repeated one.
class ShowRepeatGuard : public std::enable_shared_from_this<ShowRepeatGuard> {
public:
    /// Subscribes the classifier to the primary service's interstitial display failures. Only the first call
    /// subscribes; call it before subscribing any handler of those failures. The guard must be held by a
    /// shared_ptr (the subscription keeps it alive for the run).
    void watch(services::PrimaryAdService& primary);
    /// The same for the secondary service's interstitial show failures.
    void watch(services::SecondaryAdService& secondary);

    /// The show cascade shows a ready primary unit.
    void freshPrimaryShow(const std::string& adUnitId) { m_expectedPrimaryFailures.erase(adUnitId); }
    /// A display-failure handler shows `adUnitId` as the fallback.
    void repeatedPrimaryShow(const std::string& adUnitId) { ++m_expectedPrimaryFailures[adUnitId]; }
    /// During an interstitial display failure: whether it answers a fallback show.
    [[nodiscard]] bool isRepeatedPrimaryFailure() const { return m_primaryVerdict; }

    /// The show cascade shows a ready secondary interstitial.
    void freshSecondaryShow() { m_expectedSecondaryFailures = 0; }
    /// The secondary show-failure handler shows again.
    void repeatedSecondaryShow() { ++m_expectedSecondaryFailures; }
    /// During a secondary show failure: whether it answers a repeated show.
    [[nodiscard]] bool isRepeatedSecondaryFailure() const { return m_secondaryVerdict; }

private:
    void classifyPrimaryFailure(const std::string& adUnitId);
    void classifySecondaryFailure();

    std::map<std::string, int> m_expectedPrimaryFailures; // by unit id; absent means 0
    int m_expectedSecondaryFailures = 0;
    bool m_primaryVerdict = false;   // for the display failure being delivered
    bool m_secondaryVerdict = false; // for the show failure being delivered
    bool m_watchingPrimary = false;
    bool m_watchingSecondary = false;
};

} // namespace tapes::ads
