/*
 * Opens dialogs through whichever manager is currently active. Both static Show operations fetch
 * that manager and hand over to OpenModal, which looks up the template, copies it under the
 * manager's object and fills the Modal on the copy's root. The shared state is s_Instance, which
 * enabling and disabling managers change, so a manager must be enabled before the first dialog is
 * shown.
 */
#include "ui/modal/modal_manager.h"

#include "ui/modal/modal_database.h"
#include "ui/modal/modal_errors.h"

#include "platform/engine/engine.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/registry.h"

namespace tapes::modal {

// A strong pointer: it keeps the manager's memory alive until it is reset or replaced, even if the
// scene has already dropped the object.
std::shared_ptr<ModalManager> ModalManager::s_Instance;

void ModalManager::describe(engine::TypeBuilder<ModalManager>& b) {
    TAPES_FIELD(b, m_ModalDatabase);
    TAPES_FIELD(b, m_DefaultIdentifier);
}

void ModalManager::onEnable() {
    // Replaces a previously active manager without disabling it.
    s_Instance = std::static_pointer_cast<ModalManager>(shared_from_this());
}

void ModalManager::onDisable() {
    s_Instance.reset();
}

void ModalManager::DomainReset() {
    // A static outlives a single engine run, so without this a later run in the same process could
    // start with the old manager.
    s_Instance.reset();
}

std::shared_ptr<ModalManager> ModalManager::activeManager() {
    // A copy: the manager stays valid memory for the whole call, whatever the dialog's hooks do to it.
    std::shared_ptr<ModalManager> manager = s_Instance;
    if (!manager)
        throw NoActiveModalManagerError("No active ModalManager: a dialog can only be shown while a ModalManager "
                                        "is enabled in the scene");
    return manager;
}

std::shared_ptr<Modal> ModalManager::Show(const std::string& title, const std::string& body,
                                          SharedModalButtons buttons) {
    std::shared_ptr<ModalManager> manager = activeManager();
    // A local copy, so that the reference passed to OpenModal does not point into the manager's
    // own field.
    const std::optional<std::string> identifier = manager->m_DefaultIdentifier;
    auto content = std::make_shared<GenericModalContent>();
    content->Title = title;
    content->Body = body;
    return manager->OpenModal(identifier, std::move(content), std::move(buttons));
}

std::shared_ptr<Modal> ModalManager::Show(const std::optional<std::string>& identifier,
                                          std::shared_ptr<const ModalContent> content, SharedModalButtons buttons) {
    std::shared_ptr<ModalManager> manager = activeManager();
    return manager->OpenModal(identifier, std::move(content), std::move(buttons));
}

std::shared_ptr<Modal> ModalManager::OpenModal(const std::optional<std::string>& identifier,
                                               std::shared_ptr<const ModalContent> content,
                                               SharedModalButtons buttons) {
    if (!m_ModalDatabase)
        throw MissingModalDatabaseError(displayName() + " has no m_ModalDatabase: set the catalogue in the scene data");
    engine::TemplateRef prefab = m_ModalDatabase->GetTemplate(identifier);
    if (!prefab) {
        // A missing identifier appears in the message as empty text.
        engine().log().error("Error! Failed to get a modal prefab with the identifier: " + identifier.value_or("") +
                             ". Ensure that the identifier matches the one in the database");
        return nullptr;
    }
    // Tested only after the lookup, so an unknown identifier gives null even on a destroyed
    // manager.
    engine::SceneObject* parent = object();
    if (!parent || isDestroyed())
        throw ModalError(displayName() + " has been destroyed and can no longer open dialogs");
    // The copy must exist before Show runs: GenericModal hides its slots on creation, and Show
    // then reveals the ones it fills.
    std::shared_ptr<engine::SceneObject> copy = engine().instantiate(*prefab, *parent);
    std::shared_ptr<Modal> modal = copy->getComponentShared<Modal>();
    if (!modal)
        throw MissingModalComponentError("The dialog template \"" + prefab->file() + "\" has no Modal on its root " +
                                         "object \"" + copy->name() + "\"; its copy stays at " + copy->path());
    modal->Show(std::move(content), std::move(buttons));
    return modal;
}

} // namespace tapes::modal
