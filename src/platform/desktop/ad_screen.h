// What the sandbox ad services put over the game on the desktop, and where their controls sit.
#pragma once

#include "platform/desktop/canvas_view.h"
#include "platform/engine/rect.h"
#include "platform/services/sandbox_screen.h"

namespace tapes::desktop {

using services::SandboxScreen;
using services::ShownAds;

/// Where the close button of a full-screen ad or of the mediation debugger sits in the canvas: the bottom-left
/// corner, away from the episode's Hint and Menu (top right and top left), so that a second click meant for them
/// does not close the ad that the first one brought up. The page puts its Close there too.
inline constexpr float kCloseButtonRect[4] = {24.0f, 632.0f, 160.0f, 64.0f};
/// Height of the banner strip at the bottom of the canvas; it covers (and takes the clicks of) what is below.
inline constexpr float kBannerHeight = 56.0f;

inline bool onBanner(CanvasPoint point, const ShownAds& ads) {
    return !ads.banners.empty() && point.y >= engine::kCanvasHeight - kBannerHeight;
}

inline bool insideClose(CanvasPoint point) {
    return point.x >= kCloseButtonRect[0] && point.x < kCloseButtonRect[0] + kCloseButtonRect[2] &&
           point.y >= kCloseButtonRect[1] && point.y < kCloseButtonRect[1] + kCloseButtonRect[3];
}

} // namespace tapes::desktop
