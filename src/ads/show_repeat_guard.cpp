#include "ads/show_repeat_guard.h"

#include "platform/services/ad_services.h"

#include <utility>

namespace tapes::ads {

namespace {
/// The secondary service has one interstitial: its shows are all of one ad.
const std::string kSecondaryAd = "@secondary";
} // namespace

// ---- One service's chains ---------------------------------------------------------------------------------

std::uint64_t ShowRepeatGuard::Chains::startChain() {
    const std::uint64_t id = ++m_lastChain;
    m_chains[id];
    return id;
}

void ShowRepeatGuard::Chains::fresh(const std::string& ad) {
    // A new chain: whatever older chains still expected is forgotten (a show the service never reported, such
    // as one it ignored, must not be taken for one of this chain's).
    m_pending.clear();
    m_chains.clear();
    m_pending[ad].push_back(Show{startChain(), 0, std::nullopt});
}

void ShowRepeatGuard::Chains::repeated(const std::string& ad, const std::string& answering, const Verdict& verdict) {
    if (!m_chains.count(verdict.chain))
        return; // the chain was forgotten for a newer one: the show is unknown to it and starts its own if it fails
    m_pending[ad].push_back(Show{verdict.chain, verdict.step + 1, answering});
}

ShowRepeatGuard::Verdict ShowRepeatGuard::Chains::failed(const std::string& ad) {
    Show show{0, 0, std::nullopt};
    auto pending = m_pending.find(ad);
    if (pending != m_pending.end() && !pending->second.empty()) {
        show = pending->second.front();
        pending->second.pop_front();
    } else {
        show.chain = startChain(); // a show the guard was not told about: it starts a chain of its own
    }
    Chain& chain = m_chains[show.chain];
    Verdict verdict{false, show.chain, show.step};
    const bool answeredItsOwnAd = show.answering && *show.answering == ad;
    if (!chain.ended && !answeredItsOwnAd)
        verdict.answer = chain.answeredSteps.insert(show.step).second;
    return verdict;
}

void ShowRepeatGuard::Chains::displayed(const std::string& ad) {
    auto pending = m_pending.find(ad);
    if (pending == m_pending.end() || pending->second.empty())
        return;
    const std::uint64_t chain = pending->second.front().chain;
    pending->second.pop_front();
    if (auto found = m_chains.find(chain); found != m_chains.end())
        found->second.ended = true;
}

// ---- The guard ----------------------------------------------------------------------------------------------

void ShowRepeatGuard::addPrimaryFailureHandler(services::PrimaryAdService& primary, PrimaryFailureHandler handler) {
    if (!m_watchingPrimary) {
        m_watchingPrimary = true;
        auto self = shared_from_this();
        primary.events().interstitialDisplayed.add(
            [self](const std::string& adUnitId, const services::AdInfo&) { self->m_primary.displayed(adUnitId); });
        primary.events().interstitialDisplayFailed.add(
            [self](const std::string& adUnitId, const services::ErrorInfo& error, const services::AdInfo& adInfo) {
                const Verdict verdict = self->m_primary.failed(adUnitId); // this delivery's own
                self->m_primaryFailed.invoke(adUnitId, error, adInfo, verdict);
            });
    }
    m_primaryFailed.add(std::move(handler));
}

void ShowRepeatGuard::addSecondaryFailureHandler(services::SecondaryAdService& secondary,
                                                 SecondaryFailureHandler handler) {
    if (!m_watchingSecondary) {
        m_watchingSecondary = true;
        secondary.events().interstitialShowFailed.add(
            [self = shared_from_this()](const services::SecondaryAdError& error) {
                const Verdict verdict = self->m_secondary.failed(kSecondaryAd);
                self->m_secondaryFailed.invoke(error, verdict);
            });
    }
    m_secondaryFailed.add(std::move(handler));
}

void ShowRepeatGuard::freshPrimaryShow(const std::string& adUnitId) {
    m_primary.fresh(adUnitId);
}

void ShowRepeatGuard::repeatedPrimaryShow(const std::string& adUnitId, const std::string& failedUnitId,
                                          const Verdict& verdict) {
    m_primary.repeated(adUnitId, failedUnitId, verdict);
}

void ShowRepeatGuard::freshSecondaryShow() {
    m_secondary.fresh(kSecondaryAd);
}

void ShowRepeatGuard::repeatedSecondaryShow(const Verdict& verdict) {
    m_secondary.repeated(kSecondaryAd, kSecondaryAd, verdict);
}

} // namespace tapes::ads
