/*
 * Moves a controller from clip to clip by hiding, showing and starting the clips' objects, and
 * lists the clips that the current stage may start next. Hiding and showing go through one lookup
 * that insists on a live object, while the look-ahead tolerates missing ones.
 */
#include "game/clip_steps.h"

#include "platform/engine/clip_player.h"
#include "platform/engine/scene_object.h"

#include <memory>

namespace tapes::game {

namespace {

// Turns a clip whose object is gone into a MissingReference, so callers can use the result without
// a null test.
engine::SceneObject& clipObject(const engine::Ref<engine::ClipPlayer>& clip) {
    engine::SceneObject* object = clip->object();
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
    hideClip(leaving);
    showAndPlay(next);
}

void onClipEnd(engine::Component& owner, const engine::Ref<engine::ClipPlayer>& clip, std::function<void()> handler) {
    // The subscription outlives the owner, so it holds a weak pointer; a shared one would keep the
    // owner alive. The lock keeps it alive while the handler runs, and isDestroyed catches an
    // owner that is destroyed but still referenced.
    std::weak_ptr<engine::Component> weakOwner = owner.weak_from_this();
    clip->onEndReached().add([weakOwner, handler = std::move(handler)](engine::ClipPlayer&) {
        auto alive = weakOwner.lock();
        if (!alive || alive->isDestroyed())
            return;
        handler();
    });
}

void addStageClipsAhead(std::vector<std::shared_ptr<engine::ClipPlayer>>& out,
                        const engine::Ref<engine::ClipPlayer>& mainClip, const engine::Ref<engine::SceneObject>& prompt,
                        std::initializer_list<const engine::Ref<engine::ClipPlayer>*> leadsTo) {
    // The explicit vector selects the other overload; passing leadsTo on as it is would call this
    // function again without end.
    addStageClipsAhead(out, mainClip, prompt, std::vector<const engine::Ref<engine::ClipPlayer>*>(leadsTo));
}

void addStageClipsAhead(std::vector<std::shared_ptr<engine::ClipPlayer>>& out,
                        const engine::Ref<engine::ClipPlayer>& mainClip, const engine::Ref<engine::SceneObject>& prompt,
                        const std::vector<const engine::Ref<engine::ClipPlayer>*>& leadsTo) {
    const engine::ClipPlayer* main = mainClip.get();
    const bool current = (main && main->object() && main->object()->isActive()) || (prompt && prompt->isActive());
    if (!current)
        return;
    // Clips that no longer exist are skipped, and the rest are appended to what out already holds.
    for (const auto* clip : leadsTo)
        if (auto next = clip->lock())
            out.push_back(std::move(next));
}

} // namespace tapes::game
