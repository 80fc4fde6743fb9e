// Which part of a screen an object belongs to. The 16:9 canvas places everything by its rectangle; a screen of
// another shape (the page on a phone, upright or sideways) places each part by its role: the picture, the bar of
// controls, the answer prompt and so on. Scene data names the role on an object and its whole subtree shares it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::engine {

class Engine;
class SceneObject;

/// The roles scene data can give (`"role": "prompt"`). docs/ARCHITECTURE.md ("Screen roles") says where each goes.
enum class ScreenRole {
    None,     ///< not given: the object shares its nearest ancestor's role, or is the screen's main content
    Picture,  ///< the clips: the 16:9 picture
    Backdrop, ///< fills the whole screen, behind everything
    Bar,      ///< one row of controls at the picture's top edge (the episode's Menu, Hint, store link)
    Hint,     ///< a hint shown for a while beside the prompt
    Prompt,   ///< an answer prompt: a question and its buttons or text field
    Dialog,   ///< a dialog: over everything; what lies behind it takes no input
};

[[nodiscard]] std::optional<ScreenRole> screenRoleFromName(std::string_view name);
[[nodiscard]] std::string_view screenRoleName(ScreenRole role);
/// "picture, backdrop, bar, hint, prompt, dialog": for messages.
[[nodiscard]] std::string screenRoleNames();

/// The object itself, or its nearest ancestor, that carries a role; null when none does.
[[nodiscard]] const SceneObject* roleHolder(const SceneObject& object);
/// The role the object has through its holder (None when it has none).
[[nodiscard]] ScreenRole screenRoleOf(const SceneObject& object);
/// The dialogs that are shown (active objects with the dialog role, not inside another dialog), in draw order: the
/// current scene's, then the kept objects'. The last one is on top and is the only one that takes input.
[[nodiscard]] std::vector<SceneObject*> shownDialogs(Engine& engine);
/// Whether `object` is `ancestor` or lies under it.
[[nodiscard]] bool isWithin(const SceneObject& object, const SceneObject& ancestor);

} // namespace tapes::engine
