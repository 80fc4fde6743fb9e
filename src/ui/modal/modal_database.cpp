/*
 * Binds the catalogue's fields to its data and finds a dialog template by scanning the entries in
 * order.
 */
#include "ui/modal/modal_database.h"

#include "platform/engine/field_codec.h"

namespace tapes::modal {

void ModalData::describe(engine::TypeBuilder<ModalData>& b) {
    TAPES_FIELD(b, identifier);
    TAPES_FIELD(b, prefab);
}

void ModalDatabase::describe(engine::TypeBuilder<ModalDatabase>& b) {
    TAPES_FIELD(b, m_ModalData);
}

engine::TemplateRef ModalDatabase::GetTemplate(const std::optional<std::string>& identifier) const {
    for (const ModalData& entry : m_ModalData)
        if (entry.identifier == identifier)
            return entry.prefab;
    // Also reached with an empty catalogue; OpenModal treats null as a miss.
    return nullptr;
}

} // namespace tapes::modal
