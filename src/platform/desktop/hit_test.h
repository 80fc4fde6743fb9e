// Which control a click lands on: the topmost drawn object under the point, in draw order.
#pragma once

#include "platform/desktop/canvas_view.h"

namespace tapes::engine {
class Engine;
class Button;
class SceneObject;
class TextField;
} // namespace tapes::engine

namespace tapes::desktop {

/// What lies under a point. Both controls null: nothing to press (or something drawn over the controls).
struct HitTarget {
    engine::SceneObject* object = nullptr; ///< the topmost drawn object under the point, if any
    engine::Button* button = nullptr;      ///< the button on that object or its nearest ancestor with one
    engine::TextField* textField = nullptr;
};

/// Objects are drawn in data order, parents before children, so the last active object under the point that
/// draws something (an image that is not fully transparent, a clip, a button or a text field) is on top.
/// Labels do not catch clicks: the text of a button belongs to it. A hit on an image or clip inside a button
/// counts for the button. Hidden objects and what lies under them are ignored.
HitTarget hitTest(engine::SceneObject& root, CanvasPoint point);
/// The same over everything the engine draws: the current scene, then the objects kept across scene loads
/// (drawn last, so on top).
HitTarget hitTest(engine::Engine& engine, CanvasPoint point);

} // namespace tapes::desktop
