// What the sandbox ad services put over the game, as the frontends that draw it (the desktop player, the
// browser page) see it, and how the player closes it. Filled from the services by the app.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tapes::services {

/// What the sandbox ad services show over the game right now.
struct ShownAds {
    std::optional<std::string> fullScreenAd; ///< the unit or placement of the full-screen ad on screen
    std::vector<std::string> banners;        ///< units whose banner is shown
    bool mediationDebuggerOpen = false;

    /// A full-screen ad or the mediation debugger covers the whole game (and its clock stands still).
    [[nodiscard]] bool coversGame() const { return fullScreenAd.has_value() || mediationDebuggerOpen; }
    friend bool operator==(const ShownAds&, const ShownAds&) = default;
};

/// A frontend's view of the sandbox ad services.
struct SandboxScreen {
    std::function<ShownAds()> state;
    /// The player closes the full-screen ad / the mediation debugger.
    std::function<void()> closeAd;
    std::function<void()> closeMediationDebugger;
};

} // namespace tapes::services
