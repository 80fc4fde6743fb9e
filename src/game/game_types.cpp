/*
 * Enters the game's types in the engine's registry, including the stage and answer records that
 * EpisodePlayer's data is made of, and tells episode components from other types.
 */
#include "game/game_types.h"

#include "game/episode1_manager.h"
#include "game/episode2_manager.h"
#include "game/episode3_manager.h"
#include "game/episode_player.h"
#include "game/main_menu.h"
#include "game/tape_list.h"
#include "platform/engine/registry.h"

namespace tapes::game {

void registerGameTypes(engine::Registry& registry) {
    TAPES_REGISTER(registry, MainMenu);
    TAPES_REGISTER(registry, TapeList);
    TAPES_REGISTER(registry, Episode1Manager);
    TAPES_REGISTER(registry, Episode2Manager);
    TAPES_REGISTER(registry, Episode3Manager);
    TAPES_REGISTER(registry, EpisodePlayer);
    TAPES_REGISTER(registry, EpisodeStage);
    TAPES_REGISTER(registry, EpisodeAnswer);
}

} // namespace tapes::game

namespace tapes::game {

// Both conditions must hold: a record type is not an episode even if it carries the tag.
bool isEpisodeType(const engine::TypeInfo& type) {
    return type.kind == engine::TypeKind::Component && type.hasTag(kEpisodeTag);
}

} // namespace tapes::game
