// Everything the app links in: component types of every subsystem, and the services behind them.
#pragma once

#include "platform/services/sandbox_screen.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tapes::engine {
class Engine;
class GameClock;
class Registry;
class Trace;
} // namespace tapes::engine

namespace tapes::app {

class Runner;

/// The services of one run (ads, push), created before the engine and handed to the types that use them.
struct Services;

/// Creates the services from the settings in `dataDir`, on the run's clock and trace (both must outlive
/// them). Throws std::runtime_error on bad settings.
std::shared_ptr<Services> makeServices(const std::string& dataDir, engine::GameClock& clock, engine::Trace& trace);
/// Registers the engine's, the game's, the ad manager's and the dialogs' types.
void registerAllTypes(engine::Registry& registry, const std::shared_ptr<Services>& services);
/// The sandbox ad services feel `engine`'s device network from now on (offline loads fail, initialisation
/// waits for the network). `engine` must outlive their use; every frontend calls this once it has its engine.
void followDeviceNetwork(engine::Engine& engine, Services& services);
/// Gives `services` fresh sandboxes on a new run's `clock` and `trace`, all three starting again from nothing and
/// playing the profile `profileName` (a name or a .json file, as the `ads` command takes it); the ad types
/// registered with `services` (registerAllTypes) hand these to every ad manager created from now on. So one
/// registry and one data set serve any number of fresh engines, one after another: `tapes explore` replays each
/// route on a new one. The engine that used the previous sandboxes must be gone. Throws std::runtime_error for a
/// bad profile.
void renewSandboxes(Services& services, engine::GameClock& clock, engine::Trace& trace, const std::string& profileName);
/// Gives `services` fresh sandboxes on `clock` and `trace` as they were first made (the settings' profile and
/// timing), starting again from nothing: a run whose services served explored runs first (--at) has them back as
/// if nothing had used them. The engines that used the previous sandboxes must be gone.
void restartSandboxes(Services& services, engine::GameClock& clock, engine::Trace& trace);
/// Adds the services' runner commands and state.
void attachServices(engine::Engine& engine, Runner& runner, const std::shared_ptr<Services>& services);

// ---- Frontends that draw the ads themselves (the desktop player) ----

/// Services for a person at the screen: shown ads stay until closed (unless the settings close them).
std::shared_ptr<Services> makeInteractiveServices(const std::string& dataDir, engine::GameClock& clock,
                                                  engine::Trace& trace);

/// The frontends' view of the sandbox ads: what they show over the game, and closing it.
services::SandboxScreen sandboxScreen(const std::shared_ptr<Services>& services);

} // namespace tapes::app
