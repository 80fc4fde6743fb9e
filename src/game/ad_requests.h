// The game's requests to the live ad manager, and the scene change that asks for an interstitial first.
#pragma once

namespace tapes::engine {
class Engine;
} // namespace tapes::engine

namespace tapes::game {

/// Asks the live ad manager (`AdsManger::Instance`) for an interstitial. Returns at once and reports nothing;
/// when no ad manager has been created yet, nothing is asked.
void requestInterstitial();
/// Asks the live ad manager for a rewarded video (or its fallback). Same rules as requestInterstitial.
void requestRewardedVideo();
/// A scene change: the interstitial request first, then the load of `sceneIndex`, which the engine carries
/// out at the end of the frame. The load never waits for, or depends on, an ad.
void changeScene(engine::Engine& engine, int sceneIndex);

} // namespace tapes::game
