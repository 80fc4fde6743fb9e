#include "ui/modal/modal.h"

#include "platform/engine/engine.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/registry.h"

namespace tapes::modal {

void Modal::describe(engine::TypeBuilder<Modal>& b) {
    TAPES_OP(b, Close);
}

void Modal::Close() {
    // Already destroyed (closed twice, or its manager's object went first): there is nothing left to close.
    engine::SceneObject* owner = object();
    if (isDestroyed() || !owner || !hasEngine())
        return;
    engine().destroy(*owner);
}

} // namespace tapes::modal
