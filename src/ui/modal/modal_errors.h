// Errors that the dialog framework raises to its callers when a precondition is broken. Configuration misses
// (an identifier without a template) are logged instead and are not errors.
#pragma once

#include <stdexcept>

namespace tapes::modal {

/// Base of every error raised by the dialog framework.
class ModalError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

/// A show operation was called while no ModalManager is active.
class NoActiveModalManagerError : public ModalError {
public:
    using ModalError::ModalError;
};

/// The active ModalManager has no catalogue (m_ModalDatabase is not set).
class MissingModalDatabaseError : public ModalError {
public:
    using ModalError::ModalError;
};

/// A dialog template's root object carries no Modal. The copy stays in the scene.
class MissingModalComponentError : public ModalError {
public:
    using ModalError::ModalError;
};

/// A dialog was shown with content of a kind it does not take (an invalid cast).
class InvalidContentCastError : public ModalError {
public:
    using ModalError::ModalError;
};

/// A dialog was shown without content.
class MissingContentError : public ModalError {
public:
    using ModalError::ModalError;
};

/// A dialog was shown without an array of button descriptions.
class MissingButtonsError : public ModalError {
public:
    using ModalError::ModalError;
};

} // namespace tapes::modal
