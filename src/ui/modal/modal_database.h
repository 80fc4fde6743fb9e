// The dialog catalogue: an authored asset listing dialog templates under string identifiers.
//
// data/modal/modal_database.json:
//     {"type": "ModalDatabase",
//      "m_ModalData": [{"identifier": "Default", "prefab": "modal/generic_modal.json"}]}
#pragma once

#include "platform/engine/registry.h"

#include <optional>
#include <string>
#include <vector>

namespace tapes::modal {

/// One catalogue entry. Either field may be missing (null in data, or left out).
struct ModalData {
    static void describe(engine::TypeBuilder<ModalData>& b);

    // Bound by name from data: spelling is intentional.
    std::optional<std::string> identifier;
    /// A template whose root carries a Modal, or null.
    engine::TemplateRef prefab;
};

class ModalDatabase : public engine::Asset {
public:
    static void describe(engine::TypeBuilder<ModalDatabase>& b);

    /// The template of the first entry whose identifier equals `identifier` (exact, case-sensitive; two
    /// missing identifiers are equal), even when that entry's template is missing: later entries with the same
    /// identifier are never consulted. Null when that template is missing or when no entry matches.
    [[nodiscard]] engine::TemplateRef GetTemplate(const std::optional<std::string>& identifier) const;

    // Bound by name from data: spelling is intentional.
    /// In authored order, which matters: the lookup takes the first match. Identifiers need not be unique.
    std::vector<ModalData> m_ModalData;
};

} // namespace tapes::modal
