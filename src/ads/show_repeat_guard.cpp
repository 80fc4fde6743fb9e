#include "ads/show_repeat_guard.h"

#include "platform/services/ad_services.h"

namespace tapes::ads {

void ShowRepeatGuard::watch(services::PrimaryAdService& primary) {
    if (m_watchingPrimary)
        return;
    m_watchingPrimary = true;
    primary.events().interstitialDisplayFailed.add(
        [self = shared_from_this()](const std::string& adUnitId, const services::ErrorInfo&, const services::AdInfo&) {
            self->classifyPrimaryFailure(adUnitId);
        });
}

void ShowRepeatGuard::watch(services::SecondaryAdService& secondary) {
    if (m_watchingSecondary)
        return;
    m_watchingSecondary = true;
    secondary.events().interstitialShowFailed.add(
        [self = shared_from_this()](const services::SecondaryAdError&) { self->classifySecondaryFailure(); });
}

void ShowRepeatGuard::classifyPrimaryFailure(const std::string& adUnitId) {
    const auto found = m_expectedPrimaryFailures.find(adUnitId);
    m_primaryVerdict = found != m_expectedPrimaryFailures.end() && found->second > 0;
    if (m_primaryVerdict && --found->second == 0)
        m_expectedPrimaryFailures.erase(found);
}

void ShowRepeatGuard::classifySecondaryFailure() {
    m_secondaryVerdict = m_expectedSecondaryFailures > 0;
    if (m_secondaryVerdict)
        --m_expectedSecondaryFailures;
}

} // namespace tapes::ads
