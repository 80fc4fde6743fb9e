/*
 * Runs the timed hint as a coroutine, which takes its reference by value to keep it across the
 * wait.
 */
#include "game/hints.h"

#include "platform/engine/scene_object.h"

namespace tapes::game {

engine::Routine showHint(engine::ObjectRef hint) {
    if (engine::SceneObject* shown = hint.get())
        shown->show();
    co_await engine::WaitForSeconds{kHintSeconds};
    if (engine::SceneObject* shown = hint.get())
        shown->hide();
}

} // namespace tapes::game
