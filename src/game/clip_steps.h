// The clip steps of the controllers: hide, show and start, switch from one clip to the next, react to a clip's end.
#pragma once

#include "platform/engine/ref.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace tapes::engine {
class ClipPlayer;
class Component;
class SceneObject;
} // namespace tapes::engine

namespace tapes::game {

/// Hides the clip's object, which stops the clip.
void hideClip(const engine::Ref<engine::ClipPlayer>& clip);
/// Shows the clip's object, then starts the clip: always in this order (a hidden clip cannot start).
void showAndPlay(const engine::Ref<engine::ClipPlayer>& clip);
/// The step inside every answer: hide the object of `leaving`, show the object of `next`, start `next`.
void switchClip(const engine::Ref<engine::ClipPlayer>& leaving, const engine::Ref<engine::ClipPlayer>& next);
/// Subscribes `handler` to every end of `clip` (each pass, if the clip loops). The subscription is never
/// removed; the handler does nothing once `owner` has been destroyed.
void onClipEnd(engine::Component& owner, const engine::Ref<engine::ClipPlayer>& clip, std::function<void()> handler);

/// For a controller's addClipsAhead: a stage is current while its main clip's object or its answer prompt is shown
/// (after a wrong answer the main clip is hidden and the prompt stays); then its answers can start `leadsTo`.
void addStageClipsAhead(std::vector<std::shared_ptr<engine::ClipPlayer>>& out,
                        const engine::Ref<engine::ClipPlayer>& mainClip, const engine::Ref<engine::SceneObject>& prompt,
                        std::initializer_list<const engine::Ref<engine::ClipPlayer>*> leadsTo);
/// The same with the clips in a list (a stage described in data).
void addStageClipsAhead(std::vector<std::shared_ptr<engine::ClipPlayer>>& out,
                        const engine::Ref<engine::ClipPlayer>& mainClip, const engine::Ref<engine::SceneObject>& prompt,
                        const std::vector<const engine::Ref<engine::ClipPlayer>*>& leadsTo);

} // namespace tapes::game
