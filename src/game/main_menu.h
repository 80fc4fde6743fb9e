// The main menu controller: opens the episodes and the menu (an interstitial request before every scene
// change), opens two store listing links, and hides one ad-related object when the device is offline.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/ref.h"

#include <string>

namespace tapes::engine {
template <class T> class TypeBuilder;
} // namespace tapes::engine

namespace tapes::game {

/// Keeps no state of its own and records nothing about the episodes: each can be opened at any time. Lives
/// as long as its scene; every load of the menu creates a fresh one. The launch scene's start control and the
/// episodes' menu buttons (`openMenu`) are served by one of their own.
class MainMenu : public engine::Component {
public:
    static void describe(engine::TypeBuilder<MainMenu>& b);

    // Bound by name from scene data: spelling is intentional. Fields in their order of declaration.

    engine::ObjectRef adsObject;  ///< hidden at start when no network is reachable; nothing else is done with it
    std::string linkUrl;          ///< store listing link opened by openLink (may be empty where nothing opens it)
    std::string playstoreLinkUrl; ///< store listing link opened by openLinkPlaystore (likewise)

    /// Interstitial request, then scene 2 (Episode 1).
    void LoadEpisode1();
    /// Interstitial request, then scene 3 (Episode 2).
    void LoadEpisode2();
    /// Interstitial request, then scene 4 (Episode 3).
    void LoadEpisode3();
    /// Interstitial request, then scene 1 (the main menu, rebuilt even when it is the current scene).
    void openMenu();
    /// Interstitial request, then the scene of that name in the build list: an episode added in data alone gets
    /// its menu button this way ({"op": "LoadScene", "argument": "episode4"}). The name is checked when the data
    /// loads; the launch scene cannot be named (no operation loads it).
    void LoadScene(const std::string& scene);
    /// Opens linkUrl; the game stays in its scene.
    void openLink();
    /// Opens playstoreLinkUrl; the game stays in its scene.
    void openLinkPlaystore();

protected:
    void onStart() override;
    void onDataLoaded(engine::LoadContext& context) override;

private:
    void checkSceneArgument(const std::string& scene, engine::LoadContext& context) const;
};

} // namespace tapes::game
