// How a sandbox service feels the device's network: the frontend hands it the device's reachability query.
#pragma once

#include <functional>
#include <utility>

namespace tapes::services {

/// The sandbox ad services work as a real network client does: while the device reports no network, loads
/// fail with kSandboxNoNetworkCode after their latency and initialisation waits for the network to come back;
/// an ad loaded earlier still shows. Until a query is set the network is always reachable.
class NetworkReachability {
public:
    /// `isReachable` must stay callable for as long as the service lives (the app passes the engine's device).
    void follow(std::function<bool()> isReachable) { m_isReachable = std::move(isReachable); }
    [[nodiscard]] bool isReachable() const { return !m_isReachable || m_isReachable(); }

private:
    std::function<bool()> m_isReachable;
};

/// How often (seconds of game time) a service waiting for the network to initialise looks again.
inline constexpr double kNetworkRetrySeconds = 1.0;

} // namespace tapes::services
