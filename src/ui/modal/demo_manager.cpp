#include "ui/modal/demo_manager.h"

#include "ui/modal/modal_button.h"
#include "ui/modal/modal_manager.h"

#include "platform/engine/engine.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/registry.h"

namespace tapes::modal {

void DemoManager::describe(engine::TypeBuilder<DemoManager>& b) {
    TAPES_FIELD(b, button).required();
    TAPES_FIELD(b, button2).required();
    TAPES_FIELD(b, image).required();
    TAPES_OP(b, ShowMessageModal);
    TAPES_OP(b, ShowChangeColorModal);
    TAPES_OP(b, RandomizeImageColor);
}

void DemoManager::onStart() {
    // Weak: a button held past this screen must not call into a freed component.
    std::weak_ptr<DemoManager> self = std::static_pointer_cast<DemoManager>(shared_from_this());
    m_messageListener = button->onClick().add([self] {
        if (auto demo = self.lock())
            demo->ShowMessageModal();
    });
    m_colourListener = button2->onClick().add([self] {
        if (auto demo = self.lock())
            demo->ShowChangeColorModal();
    });
}

void DemoManager::onDestroy() {
    // The buttons may have gone first in the same teardown; their listeners went with them.
    if (auto first = button.lock())
        first->onClick().remove(m_messageListener);
    if (auto second = button2.lock())
        second->onClick().remove(m_colourListener);
}

void DemoManager::ShowMessageModal() {
    auto buttons = makeModalButtons({ModalButton("OK")});
    ModalManager::Show("Modal Title", "Show your message here", buttons);
}

void DemoManager::ShowChangeColorModal() {
    // The action holds this screen so that a dialog outliving it still calls into valid memory.
    auto self = std::static_pointer_cast<DemoManager>(shared_from_this());
    auto buttons = makeModalButtons({
        ModalButton("YES", [self] { self->RandomizeImageColor(); }),
        ModalButton("NO"),
    });
    ModalManager::Show("Change Background Color", "Change background color to a random color", buttons);
}

void DemoManager::RandomizeImageColor() {
    engine::Random& random = engine().random();
    const float red = random.value();
    const float green = random.value();
    const float blue = random.value();
    image->setColour(engine::Colour{red, green, blue, 1.0f});
}

} // namespace tapes::modal
