// Everything the app links in: component types of every subsystem, and the services behind them.
#pragma once

#include <memory>
#include <string>

namespace tapes::engine {
class Engine;
class Registry;
} // namespace tapes::engine

namespace tapes::app {

class Runner;

/// The services of one run (ads, push), created before the engine and handed to the types that use them.
struct Services;

/// Creates the services from the settings in `dataDir`. Throws std::runtime_error on bad settings.
std::shared_ptr<Services> makeServices(const std::string& dataDir);
/// Registers the engine's, the game's, the ad manager's and the dialogs' types.
void registerAllTypes(engine::Registry& registry, const std::shared_ptr<Services>& services);
/// Connects the services to the engine's main loop and adds their runner commands and state.
void attachServices(engine::Engine& engine, Runner& runner, const std::shared_ptr<Services>& services);

} // namespace tapes::app
