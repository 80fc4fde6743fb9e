// The abstract base component of every dialog: it sits on the root object of a dialog template.
#pragma once

#include "ui/modal/modal_button.h"
#include "ui/modal/modal_content.h"

#include "platform/engine/component.h"

#include <memory>

namespace tapes::engine {
template <class T> class TypeBuilder;
}

namespace tapes::modal {

/// A dialog. Created by ModalManager from a template, filled once by Show, destroyed by Close (or together
/// with the manager's object, its parent). Holding one past its destruction is safe: Close then does nothing.
class Modal : public engine::Component {
public:
    /// Binds `Close`, so that a template's own controls may close the dialog from data.
    static void describe(engine::TypeBuilder<Modal>& b);

    // Bound names: spelling is intentional.

    /// Destroys the dialog's object and everything under it once the current event has been handled, so code
    /// that runs after Close in the same handler still reaches the dialog's objects.
    virtual void Close();
    /// Fills the dialog from `content` and the caller's button descriptions. Each dialog kind says which content
    /// it takes and raises an error for any other.
    virtual void Show(std::shared_ptr<const ModalContent> content, SharedModalButtons modalButton) = 0;

protected:
    Modal() = default;
};

} // namespace tapes::modal
