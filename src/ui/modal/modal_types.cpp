#include "ui/modal/modal_types.h"

#include "ui/modal/demo_manager.h"
#include "ui/modal/generic_modal.h"
#include "ui/modal/modal.h"
#include "ui/modal/modal_database.h"
#include "ui/modal/modal_manager.h"

#include "platform/engine/registry.h"

namespace tapes::modal {

void registerModalTypes(engine::Registry& registry) {
    // Abstract: registered for its name in messages; data cannot create one (it has no factory).
    TAPES_REGISTER(registry, Modal);
    TAPES_REGISTER(registry, GenericModal);
    TAPES_REGISTER(registry, ModalManager);
    TAPES_REGISTER(registry, DemoManager);
    TAPES_REGISTER(registry, ModalDatabase);
    registry.addStartupHook("ModalManager.DomainReset", &ModalManager::DomainReset);
}

} // namespace tapes::modal
