// Registers the dialog framework's types and its start-up hook with a registry.
#pragma once

namespace tapes::engine {
class Registry;
}

namespace tapes::modal {

/// Adds Modal (abstract: fields and operations only), GenericModal, ModalManager, DemoManager and the
/// ModalDatabase asset, and the start-up hook "ModalManager.DomainReset". Call once per registry, after the
/// engine's own types.
void registerModalTypes(engine::Registry& registry);

} // namespace tapes::modal
