// The controllers' requests to the device: the offline hide and the store link.
#pragma once

#include "platform/engine/ref.h"

#include <string>

namespace tapes::engine {
class Engine;
} // namespace tapes::engine

namespace tapes::game {

/// Asks the device for the network reachability once and hides `object` when no network is reachable.
void hideWhenOffline(engine::Engine& engine, const engine::ObjectRef& object);
/// Asks the platform to open `url` (the engine refuses and logs anything that is not an http(s) link).
void openStoreLink(engine::Engine& engine, const std::string& url);

} // namespace tapes::game
