#include "game/main_menu.h"

#include "game/ad_requests.h"
#include "game/data_checks.h"
#include "game/device_steps.h"
#include "game/scene_index.h"
#include "platform/engine/engine.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/registry.h"

namespace tapes::game {

void MainMenu::describe(engine::TypeBuilder<MainMenu>& b) {
    TAPES_FIELD(b, adsObject).required();
    TAPES_FIELD(b, linkUrl);
    TAPES_FIELD(b, playstoreLinkUrl);
    TAPES_OP(b, LoadEpisode1);
    TAPES_OP(b, LoadEpisode2);
    TAPES_OP(b, LoadEpisode3);
    TAPES_OP(b, openMenu);
    TAPES_OP(b, openLink);
    TAPES_OP(b, openLinkPlaystore);
}

void MainMenu::onDataLoaded(engine::LoadContext& context) {
    requireWebLink(context, "MainMenu", "linkUrl", linkUrl, true);
    requireWebLink(context, "MainMenu", "playstoreLinkUrl", playstoreLinkUrl, true);
}

void MainMenu::onStart() {
    hideWhenOffline(engine(), adsObject);
}

void MainMenu::LoadEpisode1() {
    changeScene(engine(), kEpisode1Scene);
}
void MainMenu::LoadEpisode2() {
    changeScene(engine(), kEpisode2Scene);
}
void MainMenu::LoadEpisode3() {
    changeScene(engine(), kEpisode3Scene);
}
void MainMenu::openMenu() {
    changeScene(engine(), kMainMenuScene);
}

void MainMenu::openLink() {
    openStoreLink(engine(), linkUrl);
}
void MainMenu::openLinkPlaystore() {
    openStoreLink(engine(), playstoreLinkUrl);
}

} // namespace tapes::game
