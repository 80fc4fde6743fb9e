/*
 * Maps screen roles to and from their data names and answers which role an object has by walking
 * up its parents. screenRoleOf rests on roleHolder, the nearest node with a role, while
 * shownDialogs walks the engine's roots downwards and keeps the outermost active dialogs.
 */
#include "platform/engine/screen_role.h"

#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"

#include <array>
#include <utility>

namespace tapes::engine {

namespace {

// Both lookups and the list for messages read this table, so its order is the order messages show.
// None has no entry: no name gives it, and its own name comes out empty.
constexpr std::array<std::pair<ScreenRole, std::string_view>, 6> kNames{{
    {ScreenRole::Picture, "picture"},
    {ScreenRole::Backdrop, "backdrop"},
    {ScreenRole::Bar, "bar"},
    {ScreenRole::Hint, "hint"},
    {ScreenRole::Prompt, "prompt"},
    {ScreenRole::Dialog, "dialog"},
}};

} // namespace

std::optional<ScreenRole> screenRoleFromName(std::string_view name) {
    for (const auto& [role, text] : kNames)
        if (text == name)
            return role;
    return std::nullopt;
}

std::string_view screenRoleName(ScreenRole role) {
    for (const auto& [known, text] : kNames)
        if (known == role)
            return text;
    return "";
}

std::string screenRoleNames() {
    std::string out;
    for (const auto& [role, text] : kNames) {
        if (!out.empty())
            out += ", ";
        out += text;
    }
    return out;
}

const SceneObject* roleHolder(const SceneObject& object) {
    // Starting at the object itself lets its own role win over an ancestor's.
    for (const SceneObject* node = &object; node; node = node->parent())
        if (node->role() != ScreenRole::None)
            return node;
    return nullptr;
}

ScreenRole screenRoleOf(const SceneObject& object) {
    const SceneObject* holder = roleHolder(object);
    return holder ? holder->role() : ScreenRole::None;
}

bool isWithin(const SceneObject& object, const SceneObject& ancestor) {
    for (const SceneObject* node = &object; node; node = node->parent())
        if (node == &ancestor)
            return true;
    return false;
}

std::vector<SceneObject*> shownDialogs(Engine& engine) {
    std::vector<SceneObject*> dialogs;
    for (SceneObject* root : engine.roots()) {
        root->forEachInTree([&](SceneObject& object) {
            // The return ends only this visit; the walk still goes on to the object's children.
            if (object.role() != ScreenRole::Dialog || !object.isActive() || object.isDestroyed())
                return;
            // Goes all the way up, so a dialog under a prompt that is itself under a dialog is
            // left out too.
            for (const SceneObject* above = object.parent(); above; above = above->parent())
                if (above->role() == ScreenRole::Dialog)
                    return; // a dialog inside a dialog is part of it
            dialogs.push_back(&object);
        });
    }
    return dialogs;
}

} // namespace tapes::engine
