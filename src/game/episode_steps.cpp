/*
 * Free functions that each carry out one step of a menu or story scene: asking for an ad, changing
 * scene, switching clips, judging typed text, showing a hint, checking settings. They keep no
 * state between calls; the ad manager is read afresh from its global instance at each request. The
 * clip steps reach the clip's object through clipObject, and switchClip is built from the other
 * two. The judging functions only return a verdict, so playing a clip in response is left to the
 * caller.
 */
#include "game/episode_steps.h"

#include "ads/ads_manger.h"
#include "platform/engine/clip_player.h"
#include "platform/engine/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/load_context.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/text.h"

#include <memory>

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

namespace {

engine::SceneObject& clipObject(const engine::Ref<engine::ClipPlayer>& clip) {
    engine::SceneObject* object = clip->object();
    // The clip can still be referenced after its object is gone, and the reference returned below
    // needs a live object.
    if (!object)
        throw engine::MissingReference("the clip's object was destroyed");
    return *object;
}

} // namespace

void hideClip(const engine::Ref<engine::ClipPlayer>& clip) {
    clipObject(clip).hide();
}

void showAndPlay(const engine::Ref<engine::ClipPlayer>& clip) {
    clipObject(clip).show();
    clip->Play();
}

void switchClip(const engine::Ref<engine::ClipPlayer>& leaving, const engine::Ref<engine::ClipPlayer>& next) {
    // Hiding comes first, so the two clips are not shown together. If both are the same clip, it
    // is hidden, shown and started again.
    hideClip(leaving);
    showAndPlay(next);
}

void onClipEnd(engine::Component& owner, const engine::Ref<engine::ClipPlayer>& clip, std::function<void()> handler) {
    // Held weakly, so the lasting subscription does not keep the owner alive. The owner must
    // already be managed by a shared_ptr: otherwise this pointer is empty and the handler never
    // runs.
    std::weak_ptr<engine::Component> weakOwner = owner.weak_from_this();
    clip->onEndReached().add([weakOwner, handler = std::move(handler)](engine::ClipPlayer&) {
        // The lock keeps the owner in memory while the handler runs. An owner marked destroyed may
        // still be referenced elsewhere, hence the second test.
        auto alive = weakOwner.lock();
        if (!alive || alive->isDestroyed())
            return;
        handler();
    });
}

JudgedText judgeGatedWord(std::string_view text, std::string_view word) {
    JudgedText judged;
    auto lowered = engine::text::toLower(text);
    if (!lowered)
        return judged;
    judged.lowered = std::move(*lowered);
    // Characters are counted, not bytes: "pâté" is 4 long, though UTF-8 stores it in 6 bytes. With
    // the word "apple", "Apples" has 6 and stays Ignored, "grape" has 5 and is Wrong, "APPLE" is
    // Right.
    if (engine::text::codePointCount(judged.lowered) != engine::text::codePointCount(word))
        return judged;
    judged.verdict = judged.lowered == word ? TextVerdict::Right : TextVerdict::Wrong;
    return judged;
}

JudgedText judgeWords(std::string_view text, std::initializer_list<std::string_view> words) {
    JudgedText judged;
    auto lowered = engine::text::toLower(text);
    if (!lowered)
        return judged;
    judged.lowered = std::move(*lowered);
    // Only the text was lowered, so an entry with a capital could never match. An empty list
    // leaves the verdict at Ignored.
    for (std::string_view word : words)
        if (judged.lowered == word)
            judged.verdict = TextVerdict::Right;
    return judged;
}

engine::Routine showHint(engine::ObjectRef hint) {
    if (engine::SceneObject* shown = hint.get())
        shown->show();
    co_await engine::WaitForSeconds{kHintSeconds};
    // Looked up again, because the object may have been destroyed during the wait.
    if (engine::SceneObject* shown = hint.get())
        shown->hide();
}

void hideWhenOffline(engine::Engine& engine, const engine::ObjectRef& object) {
    // Nothing here shows the object again if the network comes back later.
    if (!engine.device().isNetworkReachable())
        object->hide();
}

void openStoreLink(engine::Engine& engine, const std::string& url) {
    engine.device().openWebLink(url);
}

void requireReferences(engine::LoadContext& context, const std::string& typeName,
                       std::initializer_list<std::pair<const char*, bool>> fields) {
    for (const auto& [field, isSet] : fields) {
        if (isSet)
            continue;
        // Names the field as the place of the failure, for this one report only.
        engine::LoadContext::Scope scope(context, field);
        context.fail("the field \"" + std::string(field) + "\" of " + typeName +
                     " is not set; expected the path of an object in this scene");
    }
}

void requireWebLink(engine::LoadContext& context, const std::string& typeName, const char* field,
                    const std::string& url, bool mayBeEmpty) {
    if (url.empty() && mayBeEmpty)
        return;
    std::string reason;
    // An empty link gets its own reason; for other refused links isWebLink fills it in.
    if (url.empty())
        reason = "it is empty";
    else if (engine::Device::isWebLink(url, &reason))
        return;
    engine::LoadContext::Scope scope(context, field);
    context.fail("the field \"" + std::string(field) + "\" of " + typeName +
                 " needs a store listing link (an https link with a host), but \"" + url + "\" is refused: " + reason);
}

} // namespace tapes::game
