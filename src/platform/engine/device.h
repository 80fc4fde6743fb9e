// The device as game code sees it: network reachability, web links, and the shared random generator.
#pragma once

#include "platform/engine/web_link_opener.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace tapes::engine {

/// Network reachability and link opening. Reachability is set by the frontend (runner command, tests).
class Device {
public:
    Device();

    [[nodiscard]] bool isNetworkReachable() const { return m_networkReachable; }
    void setNetworkReachable(bool reachable) { m_networkReachable = reachable; }

    /// Opens an http or https link. Anything else (another scheme, spaces or control characters, no host)
    /// is refused and reported through `onRefused`. Returns whether the link was handed to the opener.
    bool openWebLink(std::string_view url);

    void setWebLinkOpener(std::shared_ptr<WebLinkOpener> opener) { m_opener = std::move(opener); }
    [[nodiscard]] WebLinkOpener& webLinkOpener() { return *m_opener; }

    /// Called for every link handed over (the trace) and every link refused (the error log).
    std::function<void(const std::string& url)> onOpened;
    std::function<void(const std::string& url, const std::string& reason)> onRefused;

    /// True for "http://host..." and "https://host..." with no whitespace or control characters.
    [[nodiscard]] static bool isWebLink(std::string_view url, std::string* reason = nullptr);

private:
    bool m_networkReachable = true;
    std::shared_ptr<WebLinkOpener> m_opener;
};

/// The shared uniform random generator. Deterministic for a given seed.
class Random {
public:
    explicit Random(std::uint32_t seed = 5489u) : m_generator(seed) {}
    void seed(std::uint32_t seed) { m_generator.seed(seed); }

    /// Uniform over [0, 1], both ends included.
    float value() { return static_cast<float>(static_cast<double>(m_generator()) / 4294967295.0); }

private:
    std::mt19937 m_generator;
};

} // namespace tapes::engine
