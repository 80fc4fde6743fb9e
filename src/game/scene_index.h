// The scenes of the game by build index (their position in data/build.json). Every load is by index and
// replaces the current scene; the game carries no state from one scene to the next.
#pragma once

namespace tapes::game {

/// Loaded by the engine when the game starts; no operation of the game loads it.
inline constexpr int kLaunchScene = 0;
/// Loaded by `openMenu` and at the end of every episode.
inline constexpr int kMainMenuScene = 1;
/// Episode 1, controlled by `Episode1Manager`; loaded by `LoadEpisode1`.
inline constexpr int kEpisode1Scene = 2;
/// Episode 2, controlled by `Episode2Manager`; loaded by `LoadEpisode2`.
inline constexpr int kEpisode2Scene = 3;
/// Episode 3, controlled by `Episode3Manager`; loaded by `LoadEpisode3`.
inline constexpr int kEpisode3Scene = 4;

} // namespace tapes::game
