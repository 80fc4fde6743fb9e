/*
 * Walks a scene tree in draw order, keeps the last object that qualifies, then climbs from it
 * towards the root to find the control it belongs to. Nothing is cached, so each call sees the
 * scene as it stands.
 */
#include "platform/desktop/hit_test.h"

#include "platform/engine/clip_player.h"
#include "platform/engine/controls.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"

namespace tapes::desktop {

namespace {

// The right and bottom edges lie outside: with x 10 and w 5, 10 is a hit and 15 is not, so two
// rectangles that share an edge do not both claim a point on it.
bool contains(const engine::Rect& rect, CanvasPoint point) {
    return point.x >= rect.x && point.x < rect.x + rect.w && point.y >= rect.y && point.y < rect.y + rect.h;
}

bool catchesClicks(const engine::SceneObject& object) {
    if (object.getComponent<engine::Button>() || object.getComponent<engine::TextField>() ||
        object.getComponent<engine::ClipPlayer>())
        return true;
    const auto* image = object.getComponent<engine::Image>();
    return image && image->colour().a > 0.0f;
}

} // namespace

HitTarget hitTest(engine::SceneObject& root, CanvasPoint point) {
    engine::SceneObject* top = nullptr;
    root.forEachInTree([&](engine::SceneObject& object) {
        if (&object == &root || !object.isActive() || object.isDestroyed())
            return;
        if (contains(object.rect(), point) && catchesClicks(object))
            top = &object;
    });
    HitTarget hit;
    hit.object = top;
    for (engine::SceneObject* at = top; at && at != &root; at = at->parent()) {
        if (auto* button = at->getComponent<engine::Button>()) {
            hit.button = button;
            break;
        }
        if (auto* field = at->getComponent<engine::TextField>()) {
            hit.textField = field;
            break;
        }
    }
    return hit;
}

HitTarget hitTest(engine::Engine& engine, CanvasPoint point) {
    const auto roots = engine.roots();
    // Last root first, as it is drawn on top. A hit on an object without a control still ends the
    // search, so it shields the roots behind it.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        if (HitTarget hit = hitTest(**it, point); hit.object)
            return hit;
    return {};
}

} // namespace tapes::desktop
