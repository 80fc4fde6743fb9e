// A textual view of the dialogs open in the current scene, for the headless runner's `state` command.
#pragma once

#include <string>
#include <vector>

namespace tapes::engine {
class Engine;
}

namespace tapes::modal {

/// One line per open dialog (every Modal in the current scene that is not destroyed), in scene order:
///     ModalManager/GenericModal: title "Modal Title", buttons "OK"
/// A GenericModal lists its title label's text and the labels of its shown button slots ("buttons none" when
/// none is shown); another dialog kind gives its type name instead of a title. A dialog whose object is not
/// active ends with ", hidden". Texts are quoted with \" \\ \n \t and \xNN escapes.
std::vector<std::string> describeOpenDialogs(engine::Engine& engine);

} // namespace tapes::modal
