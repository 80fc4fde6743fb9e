#include "app/registration.h"

#include "app/runner.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_types.h"
#include "platform/engine/registry.h"

#ifdef TAPES_WITH_GAME
#include "game/game_types.h"
#endif

namespace tapes::app {

struct Services {};

std::shared_ptr<Services> makeServices(const std::string&) { return std::make_shared<Services>(); }

void registerAllTypes(engine::Registry& registry, const std::shared_ptr<Services>&) {
    engine::registerEngineTypes(registry);
#ifdef TAPES_WITH_GAME
    game::registerGameTypes(registry);
#endif
}

void attachServices(engine::Engine&, Runner&, const std::shared_ptr<Services>&) {}

} // namespace tapes::app
