/*
 * Fills a dialog made from a template with the caller's texts and buttons, and answers the button
 * clicks. The slots are checked when the template's data is loaded, creation leaves only the first
 * one showing, and Show then writes the texts and attaches one click handler per filled slot.
 * Those handlers share a record with the caller's own array and a weak link to the dialog, so a
 * click works on the array as it is at that moment.
 */
#include "ui/modal/generic_modal.h"

#include "ui/modal/modal_errors.h"

#include "platform/engine/engine.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/load_context.h"
#include "platform/engine/registry.h"

#include <string>

namespace tapes::modal {

namespace {

/// The label that Show will find on a slot once the slot itself is shown: on its object, or below it through
/// shown objects only.
const engine::Label* labelOfShownSlot(const engine::SceneObject& slot) {
    // The slot's own label counts even while the slot is hidden, because Show makes the slot
    // visible before it searches.
    if (const auto* own = slot.getComponent<engine::Label>())
        return own;
    for (const auto& child : slot.children())
        if (const auto* found = child->findComponentInShown<engine::Label>())
            return found;
    return nullptr;
}

} // namespace

void GenericModal::describe(engine::TypeBuilder<GenericModal>& b) {
    b.base<Modal>();
    TAPES_FIELD(b, m_Title).required();
    TAPES_FIELD(b, m_Body).required();
    TAPES_FIELD(b, m_Buttons).required();
}

void GenericModal::onDataLoaded(engine::LoadContext& context) {
    // The fields themselves are required (a title, a body, at least one slot, none of them null).
    engine::LoadContext::Scope scope(context, "m_Buttons");
    for (std::size_t i = 0; i < m_Buttons.size(); ++i) {
        engine::LoadContext::Scope slotScope(context, std::to_string(i));
        const engine::SceneObject* slot = m_Buttons[i]->object();
        // Show unhides only the slot object itself, so a label under a hidden child would stay out
        // of reach; failing here reports that at load rather than as a ModalError from Show.
        if (!slot || !labelOfShownSlot(*slot))
            context.fail("the button slot \"" + (slot ? slot->path() : std::string()) +
                         "\" has no Label on itself or on a shown descendant to show its description's Label");
    }
}

void GenericModal::onCreate() {
    for (auto& slot : m_Buttons)
        slot->object()->hide();
    // Comes after the loop so that slot 0 ends up visible even if the same button is listed again
    // later in the array.
    m_Buttons.at(0)->object()->show();
}

void GenericModal::Show(std::shared_ptr<const ModalContent> content, SharedModalButtons modalButton) {
    if (!content)
        throw MissingContentError("GenericModal::Show on " + (object() ? object()->path() : std::string()) +
                                  " was given no content");
    const auto* generic = dynamic_cast<const GenericModalContent*>(content.get());
    if (!generic)
        throw InvalidContentCastError("GenericModal::Show on " + (object() ? object()->path() : std::string()) +
                                      " takes a GenericModalContent; it was given content of another kind");

    // An unset text is written as an empty string, so the text that the template came with does
    // not stay on the label.
    m_Title->setText(generic->Title.value_or(""));
    m_Body->setText(generic->Body.value_or(""));

    if (!modalButton)
        throw MissingButtonsError("GenericModal::Show on " + (object() ? object()->path() : std::string()) +
                                  " was given no array of button descriptions");

    // Each Show makes a new record; handlers attached by an earlier Show hold their own record and
    // keep reading the array they were given.
    auto record = std::make_shared<ClickRecord>();
    record->modalButton = modalButton;
    record->dialog = std::static_pointer_cast<GenericModal>(shared_from_this());
    m_clickRecord = record;

    const std::size_t given = modalButton->size();
    for (std::size_t i = 0; i < given; ++i) {
        // With 2 slots and 3 descriptions, slots 0 and 1 are filled, then i = 2 logs the error and
        // returns.
        if (i >= m_Buttons.size()) {
            engine().log().error("Maximum number of buttons of this modal is " + std::to_string(m_Buttons.size()) +
                                 ". But " + std::to_string(given) +
                                 " ModalButton was given. To display all buttons increase the size of the button "
                                 "array to at least " +
                                 std::to_string(given));
            return;
        }
        std::shared_ptr<engine::Button> slot = m_Buttons[i].lock();
        if (!slot)
            throw engine::MissingReference("button slot " + std::to_string(i) + " of " + displayName() + " is gone");
        engine::SceneObject* slotObject = slot->object();
        slotObject->show();
        engine::Label* label = slotObject->findComponentInShown<engine::Label>();
        if (!label)
            throw ModalError("the button slot " + slotObject->path() + " has no shown Label for its description");
        label->setText((*modalButton)[i].Label);
        // The handler is stored in the button's own click event, so a strong pointer captured
        // there would make the button keep itself alive.
        std::weak_ptr<engine::Button> weakSlot = slot;
        slot->onClick().add([record, i, weakSlot] { onSlotClicked(record, i, weakSlot); });
    }
}

void GenericModal::onSlotClicked(const std::shared_ptr<ClickRecord>& record, std::size_t index,
                                 const std::weak_ptr<engine::Button>& slot) {
    // The caller may have shortened its array since Show.
    auto description = [&record, index]() -> const ModalButton& {
        // Checked at every lookup, so also after the action has run: if slot 1's action cuts the
        // array to one entry, 1 >= 1 throws before the dialog is closed.
        if (index >= record->modalButton->size())
            throw ModalError("button " + std::to_string(index) + " of a GenericModal was clicked, but the caller's " +
                             "array now has only " + std::to_string(record->modalButton->size()) + " descriptions");
        return (*record->modalButton)[index];
    };
    // Copy the action: it may change the caller's array (and so move the description) while it runs.
    std::function<void()> action = description().Action;
    // Calling an empty std::function would throw, so a button without an action goes straight on
    // to the close step.
    if (action)
        action();
    // Looked up afresh, so an action can still decide whether its own click closes the dialog.
    if (description().CloseOnClick)
        if (auto dialog = record->dialog.lock())
            dialog->Close();
    // Close takes effect after this event, so the slot is still here: clear all of its listeners, this one too.
    if (auto button = slot.lock())
        button->onClick().removeAll();
}

} // namespace tapes::modal
