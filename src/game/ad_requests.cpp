#include "game/ad_requests.h"

#include "ads/ads_manger.h"
#include "platform/engine/engine.h"

namespace tapes::game {

void requestInterstitial() {
    // The ad manager of the launch scene outlives its scene on purpose; before it exists there is no one to ask.
    if (auto ads = ads::AdsManger::Instance)
        ads->showInterstitial();
}

void requestRewardedVideo() {
    if (auto ads = ads::AdsManger::Instance)
        ads->ShowRewardedVideo();
}

void changeScene(engine::Engine& engine, int sceneIndex) {
    requestInterstitial();
    engine.loadScene(sceneIndex);
}

} // namespace tapes::game
