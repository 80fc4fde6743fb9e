// The dialog manager: owns the catalogue reference, is the parent of every dialog copy, and offers the two
// static show operations through which any code opens a dialog without holding a reference to anything.
#pragma once

#include "ui/modal/modal.h"
#include "ui/modal/modal_button.h"
#include "ui/modal/modal_content.h"

#include "platform/engine/component.h"

#include <memory>
#include <optional>
#include <string>

namespace tapes::modal {

class ModalDatabase;

/// One manager is expected to be active at a time: the one enabled last. All of it runs on the main thread.
class ModalManager : public engine::Component {
public:
    static void describe(engine::TypeBuilder<ModalManager>& b);

    // Bound names: spelling is intentional.

    /// The active manager, or null. Set when a manager is enabled, cleared (unconditionally, even when another
    /// manager is the active one) when any manager is disabled, and cleared by DomainReset at start-up.
    static std::shared_ptr<ModalManager> s_Instance;

    /// Opens the dialog under the active manager's m_DefaultIdentifier (read at call time) with a
    /// GenericModalContent of `title` and `body`. Returns the new dialog, or null when the catalogue has no
    /// template under that identifier (the miss is logged). Throws NoActiveModalManagerError before anything
    /// else when no manager is active, and whatever OpenModal and the dialog's Show throw.
    static std::shared_ptr<Modal> Show(const std::string& title, const std::string& body, SharedModalButtons buttons);
    /// Opens the dialog stored under `identifier` with content of the kind it takes; content and buttons are
    /// passed on unchecked. Throws NoActiveModalManagerError when no manager is active.
    static std::shared_ptr<Modal> Show(const std::optional<std::string>& identifier,
                                       std::shared_ptr<const ModalContent> content, SharedModalButtons buttons);

    /// Start-up hook, registered as "ModalManager.DomainReset": clears s_Instance before the first scene loads.
    static void DomainReset();

    // Bound by name from scene data: spelling is intentional.
    /// The catalogue every dialog comes from; null makes every show operation throw MissingModalDatabaseError.
    std::shared_ptr<ModalDatabase> m_ModalDatabase;
    /// Identifier of the dialog that the title-and-body Show opens.
    std::optional<std::string> m_DefaultIdentifier = std::string("Default");

protected:
    void onEnable() override;
    void onDisable() override;

private:
    /// Looks the template up, logs a miss and returns null, or copies it under this manager's object, takes the
    /// Modal on the copy's root and calls its Show. Errors after the copy is made leave the copy in the scene.
    std::shared_ptr<Modal> OpenModal(const std::optional<std::string>& identifier,
                                     std::shared_ptr<const ModalContent> content, SharedModalButtons buttons);

    static std::shared_ptr<ModalManager> activeManager();
};

} // namespace tapes::modal
