// Registers the game flow's component types (the main menu, the three episode controllers and the episode
// player of episodes written in data, with its records) by their bound names. The ad manager is registered by
// the ads folder, with the services it needs.
#pragma once

namespace tapes::engine {
class Registry;
} // namespace tapes::engine

namespace tapes::game {

void registerGameTypes(engine::Registry& registry);

} // namespace tapes::game
