// What a dialog is shown with: the polymorphic ModalContent and the generic dialog's title-and-body content.
#pragma once

#include <optional>
#include <string>

namespace tapes::modal {

/// Base of every dialog content. Each dialog kind that needs data derives its own content from it. The caller
/// creates the content; a dialog only reads it and does not keep it past its Show.
class ModalContent {
public:
    virtual ~ModalContent() = default;
};

/// Content of GenericModal. Both texts hold no string until set; a dialog shows an unset text as empty.
class GenericModalContent : public ModalContent {
public:
    // Bound names: spelling is intentional.
    std::optional<std::string> Title;
    std::optional<std::string> Body;
};

} // namespace tapes::modal
