/*
 * Hands seven component types of the engine, layouts included, to the given registry through one
 * macro line each; a further type needs its header and a line here.
 */
#include "platform/engine/engine_types.h"

#include "platform/engine/clip_player.h"
#include "platform/engine/controls.h"
#include "platform/engine/registry.h"
#include "platform/engine/scroll_list.h"

namespace tapes::engine {

void registerEngineTypes(Registry& registry) {
    TAPES_REGISTER(registry, Label);
    TAPES_REGISTER(registry, Image);
    TAPES_REGISTER(registry, Button);
    TAPES_REGISTER(registry, TextField);
    TAPES_REGISTER(registry, RowLayout);
    TAPES_REGISTER(registry, ScrollList);
    TAPES_REGISTER(registry, ClipPlayer);
}

} // namespace tapes::engine
