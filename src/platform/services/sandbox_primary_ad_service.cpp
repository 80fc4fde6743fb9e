/*
 * Simulates an ad network: calls are recorded as they are made, and the events that answer them
 * are posted through the recorder instead of being raised inside the call. Interstitial and
 * rewarded ads share one path of load, show and close, where AdKind picks the map of units and the
 * events to raise. A unit goes from Idle to Loading to Ready, and back to Idle when its load fails
 * or its ad is shown. m_shown is one slot for both kinds, so an interstitial on screen also blocks
 * a rewarded ad. The profile supplies load outcomes, delays and the limit on failed shows.
 */
#include "platform/services/sandbox_primary_ad_service.h"

#include <algorithm>
#include <utility>

namespace tapes::services {

namespace {

const char* yesNo(bool value) {
    return value ? "yes" : "no";
}
const char* trueFalse(bool value) {
    return value ? "true" : "false";
}

} // namespace

SandboxPrimaryAdService::SandboxPrimaryAdService(engine::GameClock& clock, engine::Trace& trace, SandboxProfile profile)
    : m_recorder(clock, trace, "ads", "primary"), m_profile(std::move(profile)) {}

void SandboxPrimaryAdService::setSdkKey(const std::string& sdkKey) {
    // The recorder takes the arguments first and their printed form second; maskSecret is applied
    // to the printed form.
    m_recorder.call("sdk-key", {sdkKey}, {maskSecret(sdkKey)});
}

void SandboxPrimaryAdService::setIsAgeRestrictedUser(bool isAgeRestricted) {
    m_recorder.call("age-restricted", {trueFalse(isAgeRestricted)}, {trueFalse(isAgeRestricted)});
}

void SandboxPrimaryAdService::setDoNotSell(bool doNotSell) {
    m_recorder.call("do-not-sell", {trueFalse(doNotSell)}, {trueFalse(doNotSell)});
}

void SandboxPrimaryAdService::initializeSdk() {
    m_recorder.call("init", {}, {});
    m_recorder.post(m_profile.timing.initLatency, [this] {
        // Traced here and not in finishInit, which runs again at each retry and would repeat the
        // line.
        if (!m_network.isReachable())
            m_recorder.event("init-waiting", {}, {"(no network)"});
        finishInit();
    });
}

void SandboxPrimaryAdService::finishInit() {
    // Polls: with no network it posts itself again after kNetworkRetrySeconds, for as long as that
    // takes, and the initialized event waits.
    if (!m_network.isReachable()) {
        m_recorder.post(kNetworkRetrySeconds, [this] { finishInit(); });
        return;
    }
    // Set before the event is raised, so a handler that asks isInitialized gets true.
    m_initialized = true;
    m_recorder.event("initialized", {}, {});
    m_events.sdkInitialized.invoke(SdkConfiguration{true, "ZZ"});
}

void SandboxPrimaryAdService::loadInterstitial(const std::string& adUnitId) {
    load(AdKind::Interstitial, adUnitId);
}

bool SandboxPrimaryAdService::isInterstitialReady(const std::string& adUnitId) {
    return isReady(AdKind::Interstitial, adUnitId);
}

void SandboxPrimaryAdService::showInterstitial(const std::string& adUnitId) {
    show(AdKind::Interstitial, adUnitId);
}

void SandboxPrimaryAdService::loadRewardedAd(const std::string& adUnitId) {
    load(AdKind::Rewarded, adUnitId);
}

bool SandboxPrimaryAdService::isRewardedAdReady(const std::string& adUnitId) {
    return isReady(AdKind::Rewarded, adUnitId);
}

void SandboxPrimaryAdService::showRewardedAd(const std::string& adUnitId) {
    show(AdKind::Rewarded, adUnitId);
}

void SandboxPrimaryAdService::showBanner(const std::string& adUnitId) {
    // The sandbox has a test banner for every unit: showing one needs no creation step.
    m_recorder.call("banner.show", {adUnitId}, {traceToken(adUnitId)});
    // Keeps each unit once, at the place of its first show. A repeated show is recorded but does
    // not move it; hiding and showing it again puts it at the end.
    if (std::find(m_banners.begin(), m_banners.end(), adUnitId) == m_banners.end())
        m_banners.push_back(adUnitId);
}

void SandboxPrimaryAdService::hideBanner(const std::string& adUnitId) {
    const auto found = std::find(m_banners.begin(), m_banners.end(), adUnitId);
    std::vector<std::string> printed{traceToken(adUnitId)};
    // Hiding a banner that is not shown is still recorded; the note appears in the printed form
    // only and the list stays as it is.
    if (found == m_banners.end())
        printed.emplace_back("(not shown)");
    m_recorder.call("banner.hide", {adUnitId}, printed);
    if (found != m_banners.end())
        m_banners.erase(found);
}

void SandboxPrimaryAdService::showMediationDebugger() {
    m_recorder.call("debugger.show", {}, {});
    m_debuggerOpen = true;
}

void SandboxPrimaryAdService::setProfile(SandboxProfile profile) {
    m_profile = std::move(profile);
    // The name is read from m_profile because the parameter has been moved from.
    m_recorder.call("profile", {m_profile.name}, {traceToken(m_profile.name)});
}

bool SandboxPrimaryAdService::closeShownAd() {
    if (!m_shown)
        return false;
    close("close-ad");
    return true;
}

bool SandboxPrimaryAdService::clickShownAd() {
    if (!m_shown)
        return false;
    const ShownAd shown = *m_shown;
    m_recorder.call("click-ad", {shown.adUnitId}, {traceToken(shown.adUnitId)});
    // Only rewarded ads have a click event; a click on an interstitial is recorded and nothing
    // else follows. Either way the ad stays on screen.
    if (shown.kind == AdKind::Rewarded) {
        m_recorder.post(0, [this, unitId = shown.adUnitId] {
            m_recorder.event("rewarded.clicked", {unitId}, {traceToken(unitId)});
            m_events.rewardedClicked.invoke(unitId);
        });
    }
    return true;
}

bool SandboxPrimaryAdService::closeMediationDebugger() {
    if (!m_debuggerOpen)
        return false;
    m_recorder.call("debugger.close", {}, {});
    m_debuggerOpen = false;
    return true;
}

SandboxPrimaryAdService::Unit& SandboxPrimaryAdService::unit(AdKind kind, const std::string& adUnitId) {
    // The index operator creates an Idle unit on first use. Map references survive later
    // insertions, so callers may hold the result while other units are added. The same id in the
    // two maps means two independent units.
    return (kind == AdKind::Rewarded ? m_rewarded : m_interstitials)[adUnitId];
}

void SandboxPrimaryAdService::load(AdKind kind, const std::string& adUnitId) {
    Unit& target = unit(kind, adUnitId);
    const std::string operation = prefix(kind) + "load";
    // A load of a unit that is not Idle starts nothing and raises no event of its own; a load
    // already under way still reports once.
    if (target.state != UnitState::Idle) {
        const char* why = target.state == UnitState::Loading ? "(already loading)" : "(already ready)";
        m_recorder.call(operation, {adUnitId}, {traceToken(adUnitId), why});
        return;
    }
    m_recorder.call(operation, {adUnitId}, {traceToken(adUnitId)});
    target.state = UnitState::Loading;
    // Without a network the request never reaches the ad network: it fails after the latency and takes no
    // outcome of the profile. A network lost while it loads fails it too.
    const bool offline = !m_network.isReachable();
    // The counter moves only when the profile is asked. With the script "fail,fill", an offline
    // first load leaves it at 0, so the next online load still gets "fail". A load that loses its
    // network on the way has already used its outcome.
    const LoadOutcome outcome = offline ? LoadOutcome::Fail : decideLoad(m_profile, adUnitId, target.loads++);
    // Copied now, like the outcome, so that setProfile during the latency does not change the code
    // this load reports.
    const int noFill = m_profile.noFillCode;
    m_recorder.post(m_profile.timing.loadLatency, [this, kind, adUnitId, outcome, noFill, offline] {
        Unit& loaded = unit(kind, adUnitId);
        const bool noNetwork = offline || !m_network.isReachable();
        if (outcome == LoadOutcome::Fail || noNetwork) {
            // A missing network wins over the profile's failure: a load drawn as Fail that also
            // finds no network reports kSandboxNoNetworkCode.
            const int code = noNetwork ? kSandboxNoNetworkCode : noFill;
            // Must come before the event: a handler that retries at once would otherwise be turned
            // away as "(already loading)".
            loaded.state = UnitState::Idle;
            m_recorder.event(prefix(kind) + "load-failed", {adUnitId, std::to_string(code)},
                             {traceToken(adUnitId), std::to_string(code)});
            auto& event = kind == AdKind::Rewarded ? m_events.rewardedLoadFailed : m_events.interstitialLoadFailed;
            event.invoke(adUnitId, code);
            return;
        }
        loaded.state = UnitState::Ready;
        // A broken ad is reported as loaded like a normal one; the flag matters only when it is
        // shown.
        loaded.broken = outcome == LoadOutcome::Broken;
        loaded.failedShows = 0;
        m_recorder.event(prefix(kind) + "loaded", {adUnitId}, {traceToken(adUnitId)});
        auto& event = kind == AdKind::Rewarded ? m_events.rewardedLoaded : m_events.interstitialLoaded;
        event.invoke(adUnitId);
    });
}

bool SandboxPrimaryAdService::isReady(AdKind kind, const std::string& adUnitId) {
    const auto& units = kind == AdKind::Rewarded ? m_rewarded : m_interstitials;
    const auto found = units.find(adUnitId);
    // Uses find so that asking about an unknown unit does not create it. A broken ad counts as
    // ready, and so does one that could not be shown yet because another is on screen.
    const bool ready = found != units.end() && found->second.state == UnitState::Ready;
    m_recorder.call(prefix(kind) + "ready", {adUnitId, yesNo(ready)}, {traceToken(adUnitId), yesNo(ready)});
    return ready;
}

void SandboxPrimaryAdService::show(AdKind kind, const std::string& adUnitId) {
    Unit& target = unit(kind, adUnitId);
    const std::string operation = prefix(kind) + "show";
    // The order of the checks decides which code is reported and what the attempt costs. An
    // unloaded unit is reported first, even when the screen is busy. A busy screen leaves the ad
    // Ready for a later try, while a broken ad is lost.
    if (target.state != UnitState::Ready) {
        failShow(kind, adUnitId, target, kSandboxNotReadyCode, "the ad is not loaded");
        return;
    }
    if (m_shown) {
        failShow(kind, adUnitId, target, kSandboxScreenBusyCode, "another ad is on screen");
        return;
    }
    if (target.broken) {
        target.state = UnitState::Idle; // a broken ad is used up by the attempt
        failShow(kind, adUnitId, target, kSandboxDisplayFailedCode, "the ad failed to display");
        return;
    }

    m_recorder.call(operation, {adUnitId}, {traceToken(adUnitId)});
    // Idle from the moment of the show, so the next ad of this unit can load while this one is
    // still on screen.
    target.state = UnitState::Idle;
    target.failedShows = 0;
    // Filled before the displayed event is delivered, so a second show made right after this one
    // already finds the screen busy.
    m_shown = ShownAd{kind, adUnitId, m_recorder.clock().now()};
    const std::uint64_t serial = ++m_showSerial;
    m_recorder.post(0, [this, kind, adUnitId] {
        m_recorder.event(prefix(kind) + "displayed", {adUnitId}, {traceToken(adUnitId)});
        if (kind == AdKind::Rewarded)
            m_events.rewardedDisplayed.invoke(adUnitId);
        else
            m_events.interstitialDisplayed.invoke(adUnitId, adInfo(kind, adUnitId));
    });
    if (m_profile.timing.autoCloseAfter) {
        m_recorder.post(*m_profile.timing.autoCloseAfter, [this, serial] {
            // Stops an old timer from closing a newer ad. With a 5 s auto-close, ad 1 is shown at
            // 0 s and closed by hand at 2 s, and ad 2 is shown at 3 s. The timer at 5 s holds
            // serial 1, finds 2 and does nothing; ad 2 closes at 8 s.
            if (m_shown && m_showSerial == serial)
                close("auto-close");
        });
    }
}

void SandboxPrimaryAdService::failShow(AdKind kind, const std::string& adUnitId, Unit& target, int code,
                                       const std::string& message) {
    const std::string operation = prefix(kind) + "show";
    // With a limit of 3, the failures that find the count at 0, 1 and 2 raise an event; the fourth
    // finds 3 and is only traced. This ends the loop of a handler that shows again on each
    // failure. A fill or a successful show sets the count back to 0.
    if (target.failedShows >= m_profile.showFailureLimit) {
        m_recorder.call(operation, {adUnitId},
                        {traceToken(adUnitId),
                         "(ignored: " + std::to_string(target.failedShows) + " failed shows since its last fill)"});
        return;
    }
    ++target.failedShows;
    m_recorder.call(operation, {adUnitId}, {traceToken(adUnitId)});
    m_recorder.post(0, [this, kind, adUnitId, code, message] {
        m_recorder.event(prefix(kind) + "display-failed", {adUnitId, std::to_string(code)},
                         {traceToken(adUnitId), std::to_string(code)});
        if (kind == AdKind::Rewarded)
            m_events.rewardedFailedToDisplay.invoke(adUnitId, code);
        else
            m_events.interstitialDisplayFailed.invoke(adUnitId, ErrorInfo{code, message}, adInfo(kind, adUnitId));
    });
}

void SandboxPrimaryAdService::close(const char* how) {
    // Needs an ad on screen, since an empty m_shown must not be dereferenced; the callers check
    // that first.
    const ShownAd shown = std::move(*m_shown);
    // Cleared before the events are posted, so their handlers can already show another ad.
    m_shown.reset();
    m_recorder.call(how, {shown.adUnitId}, {traceToken(shown.adUnitId)});
    // Capturing this reference by value in the lambdas below copies the string, so they do not
    // depend on the local `shown`.
    const std::string& unitId = shown.adUnitId;
    if (shown.kind == AdKind::Rewarded) {
        // Counted in game time from the show call, with the profile in force at closing. With
        // rewardAfter at 5, an ad shown at 10 and closed at 14 earns nothing and only the hidden
        // event follows; at 15 it is rewarded.
        const bool watched = m_recorder.clock().now() - shown.shownAt >= m_profile.timing.rewardAfter;
        if (watched) {
            const Reward reward = sandboxReward();
            const std::vector<std::string> printed{traceToken(unitId), traceToken(reward.label),
                                                   std::to_string(reward.amount)};
            const std::vector<std::string> arguments{unitId, reward.label, std::to_string(reward.amount)};
            m_recorder.post(0, [this, unitId, reward, printed, arguments] {
                m_recorder.event("rewarded.reward", arguments, printed);
                m_events.rewardedRewardReceived.invoke(unitId, reward);
            });
            // Carries the same reward as the event before it, so a handler that granted on both
            // would pay 10 coins twice.
            m_recorder.post(0, [this, unitId, reward, printed, arguments] {
                m_recorder.event("rewarded.reward-with-info", arguments, printed);
                m_events.rewardedRewardReceivedWithInfo.invoke(unitId, reward, adInfo(AdKind::Rewarded, unitId));
            });
        }
    }
    // Posted after the rewards, so that the reward events are queued ahead of the hidden one.
    m_recorder.post(0, [this, kind = shown.kind, unitId] {
        m_recorder.event(prefix(kind) + "hidden", {unitId}, {traceToken(unitId)});
        auto& event = kind == AdKind::Rewarded ? m_events.rewardedHidden : m_events.interstitialHidden;
        event.invoke(unitId);
    });
}

AdInfo SandboxPrimaryAdService::adInfo(AdKind kind, const std::string& adUnitId) {
    return AdInfo{adUnitId, kind == AdKind::Rewarded ? "REWARDED" : "INTER", "Sandbox", "", 0.0};
}

} // namespace tapes::services
