/*
 * Models a single interstitial slot: init brings the service up after its latency and once the
 * network is reachable, a load takes the slot from Idle through Loading to Ready, or back to Idle
 * on failure, and a show empties it. The ad on screen is tracked apart from the slot, in
 * m_shownPlacement, so the next ad can load while one is still up. Outcomes arrive as work posted
 * to the clock; of these, the failed show is the one that also invokes a handler in m_events.
 */
#include "platform/services/sandbox_secondary_ad_service.h"

#include <utility>

namespace tapes::services {

SandboxSecondaryAdService::SandboxSecondaryAdService(engine::GameClock& clock, engine::Trace& trace,
                                                     SandboxProfile profile)
    : m_recorder(clock, trace, "ads", "secondary"), m_profile(std::move(profile)) {}

bool SandboxSecondaryAdService::hasBeenUsedThisRun() {
    m_recorder.call("used-this-run", {m_used ? "yes" : "no"}, {m_used ? "yes" : "no"});
    return m_used;
}

void SandboxSecondaryAdService::getService() {
    m_recorder.call("get-service", {}, {});
    m_used = true;
}

void SandboxSecondaryAdService::init(const std::string& appKey, const std::vector<std::string>& adUnits) {
    std::vector<std::string> arguments{appKey};
    arguments.insert(arguments.end(), adUnits.begin(), adUnits.end());
    m_recorder.call("init", std::move(arguments), {maskSecret(appKey), traceList(adUnits)});
    m_used = true;
    // getService sets m_used but not this flag, so an init that follows it still starts the
    // service. A repeated init is traced and goes no further.
    if (m_initStarted)
        return; // the service initialises once a run
    m_initStarted = true;
    m_recorder.post(m_profile.timing.initLatency, [this] {
        if (!m_network.isReachable())
            m_recorder.event("init-waiting", {}, {"(no network)"});
        finishInit();
    });
}

void SandboxSecondaryAdService::finishInit() {
    if (!m_network.isReachable()) {
        // Polls by posting itself again until the network is there. The waiting event is raised by
        // init's own work, so it appears once and not at every retry.
        m_recorder.post(kNetworkRetrySeconds, [this] { finishInit(); });
        return;
    }
    m_initialized = true;
    m_recorder.event("initialized", {}, {});
    // The queue is a flag, not a count: three loads asked for during initialisation start one load
    // here.
    if (m_loadQueued) {
        m_loadQueued = false;
        startLoad();
    }
}

bool SandboxSecondaryAdService::isInterstitialReady() {
    const bool ready = m_state == SlotState::Ready;
    m_recorder.call("ready", {ready ? "yes" : "no"}, {ready ? "yes" : "no"});
    return ready;
}

void SandboxSecondaryAdService::loadInterstitial() {
    // Nothing is served before initialisation: a load asked for while the service initialises waits for it,
    // one asked for before init is refused.
    if (!m_initialized) {
        const bool queue = m_initStarted;
        m_recorder.call("load", {}, {queue ? "(queued until initialised)" : "(refused: not initialised)"});
        m_loadQueued = m_loadQueued || queue;
        return;
    }
    if (m_state != SlotState::Idle) {
        m_recorder.call("load", {}, {m_state == SlotState::Loading ? "(already loading)" : "(already ready)"});
        return;
    }
    m_recorder.call("load", {}, {});
    startLoad();
}

void SandboxSecondaryAdService::startLoad() {
    if (m_state != SlotState::Idle)
        return;
    m_state = SlotState::Loading;
    // Without a network the request fails after the latency and takes no outcome of the profile.
    const bool offline = !m_network.isReachable();
    // The counter advances only when the network is reachable, since the conditional operator
    // skips decideLoad otherwise. After one offline load the next online one still asks for
    // outcome 0, so being offline does not shift the script.
    const LoadOutcome outcome = offline ? LoadOutcome::Fail : decideLoad(m_profile, kSecondaryScriptKey, m_loads++);
    // Copied now, so a setProfile during the load cannot change the code this load fails with.
    const int noFill = m_profile.noFillCode;
    m_recorder.post(m_profile.timing.loadLatency, [this, outcome, noFill, offline] {
        // The network is looked at when the load starts and again when it ends, and being away at
        // either moment fails the load. If it goes away in between, the outcome taken from the
        // profile is already spent.
        const bool noNetwork = offline || !m_network.isReachable();
        if (outcome == LoadOutcome::Fail || noNetwork) {
            const int code = noNetwork ? kSandboxNoNetworkCode : noFill;
            m_state = SlotState::Idle;
            m_recorder.event("load-failed", {std::to_string(code)}, {std::to_string(code)});
            return;
        }
        m_state = SlotState::Ready;
        m_broken = outcome == LoadOutcome::Broken;
        m_failedShows = 0;
        m_recorder.event("loaded", {}, {});
    });
}

void SandboxSecondaryAdService::showInterstitial(const std::string& placementName) {
    if (!m_initialized) {
        failShow(placementName, kSandboxNotInitialisedCode, "the service is not initialised");
        return;
    }
    // This check comes before the busy check. While an ad is on screen and nothing new has loaded,
    // a show reports that it is not ready; it reports busy only when a second ad waits in the
    // slot, and that ad stays Ready for a later show.
    if (m_state != SlotState::Ready) {
        failShow(placementName, kSandboxNotReadyCode, "no interstitial is loaded");
        return;
    }
    if (m_shownPlacement) {
        failShow(placementName, kSandboxScreenBusyCode, "another interstitial is on screen");
        return;
    }
    if (m_broken) {
        m_state = SlotState::Idle; // a broken ad is used up by the attempt
        failShow(placementName, kSandboxDisplayFailedCode, "the interstitial failed to display");
        return;
    }
    m_recorder.call("show", {placementName}, {traceToken(placementName)});
    // The slot is free as soon as the ad goes up, so a load can start before the ad is closed.
    m_state = SlotState::Idle;
    m_failedShows = 0;
    m_shownPlacement = placementName;
    // Identifies this show for its auto-close timer. Say ad 1 closes itself after 30 seconds but
    // the player closes it at 5, and ad 2 goes up at 10: at 30 the timer holds serial 1, finds 2,
    // and leaves ad 2 alone.
    const std::uint64_t serial = ++m_showSerial;
    m_recorder.post(
        0, [this, placementName] { m_recorder.event("displayed", {placementName}, {traceToken(placementName)}); });
    if (m_profile.timing.autoCloseAfter) {
        m_recorder.post(*m_profile.timing.autoCloseAfter, [this, serial] {
            if (m_shownPlacement && m_showSerial == serial)
                close("auto-close");
        });
    }
}

void SandboxSecondaryAdService::failShow(const std::string& placementName, int code, const std::string& description) {
    // Bounds how many failures reach the handlers, so a handler that answers a failure with
    // another show cannot go round for ever. With a limit of 3, three failures are reported and
    // the fourth is only traced, until a load or a successful show resets the count.
    if (m_failedShows >= m_profile.showFailureLimit) {
        m_recorder.call("show", {placementName},
                        {traceToken(placementName),
                         "(ignored: " + std::to_string(m_failedShows) + " failed shows since the last fill)"});
        return;
    }
    ++m_failedShows;
    m_recorder.call("show", {placementName}, {traceToken(placementName)});
    m_recorder.post(0, [this, code, description] {
        m_recorder.event("show-failed", {std::to_string(code), description},
                         {std::to_string(code), traceToken(description)});
        m_events.interstitialShowFailed.invoke(SecondaryAdError{code, description});
    });
}

void SandboxSecondaryAdService::setProfile(SandboxProfile profile) {
    m_profile = std::move(profile);
    m_recorder.call("profile", {m_profile.name}, {traceToken(m_profile.name)});
}

bool SandboxSecondaryAdService::closeShownAd() {
    if (!m_shownPlacement)
        return false;
    close("close-ad");
    return true;
}

void SandboxSecondaryAdService::close(const char* how) {
    // Needs an ad on screen, which both callers check first. The placement is taken out before the
    // reset because the trace line and the posted event still use it.
    const std::string placement = std::move(*m_shownPlacement);
    m_shownPlacement.reset();
    m_recorder.call(how, {placement}, {traceToken(placement)});
    // shownPlacement is already empty when the closed event is raised, as that waits for the
    // clock.
    m_recorder.post(0, [this, placement] { m_recorder.event("closed", {placement}, {traceToken(placement)}); });
}

} // namespace tapes::services
