/*
 * Passes two controller requests on to the engine's device: hiding an object when no network is
 * reachable, and opening a link.
 */
#include "game/device_steps.h"

#include "platform/engine/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"

namespace tapes::game {

void hideWhenOffline(engine::Engine& engine, const engine::ObjectRef& object) {
    if (!engine.device().isNetworkReachable())
        object->hide();
}

void openStoreLink(engine::Engine& engine, const std::string& url) {
    engine.device().openWebLink(url);
}

} // namespace tapes::game
