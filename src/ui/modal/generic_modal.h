// The generic dialog: a title, a body text and a row of button slots, filled from GenericModalContent and the
// caller's button descriptions. Its layout is a template in data (data/modal/generic_modal.json).
#pragma once

#include "ui/modal/modal.h"

#include "platform/engine/controls.h"
#include "platform/engine/ref.h"

#include <memory>
#include <vector>

namespace tapes::modal {

/// Template requirements, checked when the template is loaded: both labels set, at least one slot, and every
/// slot's button object carrying a text label on itself or on a shown descendant.
class GenericModal : public Modal {
public:
    static void describe(engine::TypeBuilder<GenericModal>& b);

    /// Takes a GenericModalContent (or content derived from it): anything else throws InvalidContentCastError and
    /// no content throws MissingContentError, both before any label changes. Sets the title and body, then fills
    /// one slot per description in order: shows its button, sets its first shown label to the description's
    /// Label and attaches a click handler. No array throws MissingButtonsError after title and body are set;
    /// more descriptions than slots log one error and fill every slot. Slots left over stay as creation left
    /// them: hidden, except slot 0.
    void Show(std::shared_ptr<const ModalContent> content, SharedModalButtons modalButton) override;

    // Bound by name from the template data: spelling is intentional.
    engine::Ref<engine::Label> m_Title;
    engine::Ref<engine::Label> m_Body;
    /// The button slots in display order; slot i shows description i.
    std::vector<engine::Ref<engine::Button>> m_Buttons;

protected:
    /// Hides every slot in array order, then shows slot 0 again.
    void onCreate() override;
    void onDataLoaded(engine::LoadContext& context) override;

private:
    /// Shared by the click handlers of one Show: the caller's array itself and the dialog.
    struct ClickRecord {
        SharedModalButtons modalButton;
        std::weak_ptr<GenericModal> dialog; // weak: the dialog holds the record
    };

    /// Slot `index`'s click: run the description's Action, then Close if its CloseOnClick is true (both read
    /// now, from the caller's array), then remove every listener from the slot's click event. An Action that
    /// throws ends the click there: the dialog stays open and the slot keeps its listeners.
    static void onSlotClicked(const std::shared_ptr<ClickRecord>& record, std::size_t index,
                              const std::weak_ptr<engine::Button>& slot);

    /// Keeps the last Show's descriptions alive while the dialog exists.
    std::shared_ptr<ClickRecord> m_clickRecord;
};

} // namespace tapes::modal
