// Registers the game flow's component types (the main menu, the three episode controllers and the episode
// player of episodes written in data, with its records) by their bound names. The ad manager is registered by
// the ads folder, with the services it needs.
#pragma once

namespace tapes::engine {
class Registry;
struct TypeInfo;
} // namespace tapes::engine

namespace tapes::game {

void registerGameTypes(engine::Registry& registry);

/// The registry tag (engine::TypeInfo::tags) of the component types that play an episode: the three episode
/// controllers, and any other type that plays one. A scene holding a component of such a type is an episode.
inline constexpr const char* kEpisodeTag = "episode";
/// Whether components of `type` play an episode.
[[nodiscard]] bool isEpisodeType(const engine::TypeInfo& type);

} // namespace tapes::game
