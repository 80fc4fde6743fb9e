// The description of one dialog button, created by whoever opens the dialog.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tapes::modal {

/// One button of a dialog. A dialog reads `Label` when it is shown, and `Action` and `CloseOnClick` when the
/// button is clicked, so changes made after Show take effect at the click.
struct ModalButton {
    ModalButton() = default;
    /// `{"OK"}`, `{"YES", [] { ... }}`, `{"Keep", nullptr, false}`.
    ModalButton(std::string label, std::function<void()> action = nullptr, bool closeOnClick = true) // NOLINT
        : Label(std::move(label)), Action(std::move(action)), CloseOnClick(closeOnClick) {}

    // Bound names: spelling is intentional.
    std::string Label;
    /// Run on click; may be empty.
    std::function<void()> Action;
    /// When true the dialog closes itself after the click, after `Action` has run.
    bool CloseOnClick = true;
};

/// The caller's own array of descriptions. A dialog keeps it (not a copy) for as long as it has click handlers,
/// so it is passed with shared ownership.
using ModalButtonArray = std::vector<ModalButton>;
using SharedModalButtons = std::shared_ptr<ModalButtonArray>;

/// `makeModalButtons({{"YES", randomize}, {"NO"}})`.
inline SharedModalButtons makeModalButtons(ModalButtonArray buttons) {
    return std::make_shared<ModalButtonArray>(std::move(buttons));
}

} // namespace tapes::modal
