// Everything the app links in: component types of every subsystem, and the services behind them.
#pragma once

#include <memory>
#include <string>

namespace tapes::engine {
class Engine;
class Registry;
} // namespace tapes::engine

namespace tapes::desktop {
struct SandboxScreen;
} // namespace tapes::desktop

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

// ---- The desktop player (`tapes play`) ----

/// Services for a person at the screen: shown ads stay until closed (unless the settings close them).
std::shared_ptr<Services> makeInteractiveServices(const std::string& dataDir);
/// Connects the services to the engine's main loop and gives the player what the sandbox ads show.
desktop::SandboxScreen attachServicesToPlayer(engine::Engine& engine, const std::shared_ptr<Services>& services);

} // namespace tapes::app
