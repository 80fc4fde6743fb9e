/*
 * Connects the menu's controls to scene changes and store links. While the scene data loads, the
 * links and the argument of each bound LoadScene call are checked; at start the ad object is
 * hidden if the device is offline. The numbered episodes and openMenu pass a fixed scene index to
 * changeScene, while LoadScene finds its index by name.
 */
#include "game/main_menu.h"

#include "game/ad_requests.h"
#include "game/data_checks.h"
#include "game/device_steps.h"
#include "game/scene_index.h"
#include "platform/engine/data_set.h"
#include "platform/engine/engine.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/load_context.h"
#include "platform/engine/registry.h"
#include "platform/engine/shown_value.h"

namespace tapes::game {

void MainMenu::describe(engine::TypeBuilder<MainMenu>& b) {
    TAPES_FIELD(b, adsObject).required();
    TAPES_FIELD(b, linkUrl);
    TAPES_FIELD(b, playstoreLinkUrl);
    TAPES_OP(b, LoadEpisode1);
    TAPES_OP(b, LoadEpisode2);
    TAPES_OP(b, LoadEpisode3);
    TAPES_OP(b, openMenu);
    TAPES_OP(b, LoadScene).boundArgument("the name of a scene in the build list", &MainMenu::checkSceneArgument);
    TAPES_OP(b, openLink);
    TAPES_OP(b, openLinkPlaystore);
}

void MainMenu::onDataLoaded(engine::LoadContext& context) {
    // The last argument lets an empty link pass, but one that is filled in must still be a web
    // link.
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
void MainMenu::LoadScene(const std::string& scene) {
    // Checked when the data loaded; the engine logs and ignores an index outside the build list.
    changeScene(engine(), engine().data().findScene(scene));
}

// Runs at load time, so a misspelt scene name fails the load rather than the button press. The
// index is not kept: LoadScene looks the name up again at each call.
void MainMenu::checkSceneArgument(const std::string& scene, engine::LoadContext& context) const {
    const int index = context.findScene(scene);
    // A negative index means that the name was not found.
    if (index < 0)
        context.fail("no scene named " + engine::quotedValue(scene) + " in the build list");
    if (index == kLaunchScene)
        context.fail("the scene " + engine::quotedValue(scene) + " is the launch scene, which no operation loads");
}

void MainMenu::openLink() {
    openStoreLink(engine(), linkUrl);
}
void MainMenu::openLinkPlaystore() {
    openStoreLink(engine(), playstoreLinkUrl);
}

} // namespace tapes::game
