// A node of a scene: a name, a parent, children, components and a shown flag of its own.
#pragma once

#include "platform/engine/rect.h"
#include "platform/engine/screen_role.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tapes::engine {

class Component;
struct EngineLink;

/// Owned by its parent (the scene root owns the top-level objects). An object is active when it and all its
/// ancestors are shown; hiding one deactivates its subtree (components get onDisable, clips stop).
class SceneObject : public std::enable_shared_from_this<SceneObject> {
public:
    explicit SceneObject(std::string name);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    [[nodiscard]] const std::string& name() const { return m_name; }
    [[nodiscard]] SceneObject* parent() const { return m_parent; }
    [[nodiscard]] const std::vector<std::shared_ptr<SceneObject>>& children() const { return m_children; }
    [[nodiscard]] const std::vector<std::shared_ptr<Component>>& components() const { return m_components; }

    /// The object's own flag.
    [[nodiscard]] bool isShown() const { return m_shown; }
    /// Shown, and every ancestor shown too (the scene root always is).
    [[nodiscard]] bool isActive() const;
    void setShown(bool shown);
    void show() { setShown(true); }
    void hide() { setShown(false); }

    [[nodiscard]] bool isDestroyed() const { return m_destroyed; }

    /// Placement in the 1280x720 reference canvas (absolute, not relative to the parent).
    [[nodiscard]] const Rect& rect() const { return m_rect; }
    /// Moves this object and everything under it by (dx, dy) canvas pixels. Scene data gives each object its
    /// place; layouts (RowLayout) move them from there.
    void moveBy(float dx, float dy);

    /// Kept across scene loads: the object and everything under it stay when another scene loads (set in
    /// the scene data on a top-level object; the engine then moves it under its kept root).
    [[nodiscard]] bool isKept() const;

    /// The role scene data gives this object itself (None when it gives none; see screenRoleOf for the one it
    /// shares with its ancestors). Only frontends whose screen is not the 16:9 canvas place objects by it.
    [[nodiscard]] ScreenRole role() const { return m_role; }

    /// Path from the top of its scene: "Episode/Prompts/inputText". The scene root itself has an empty path.
    /// Objects kept across scene loads have paths under the prefix "kept/" ("kept/AdsManger").
    [[nodiscard]] std::string path() const;
    /// Finds a descendant by a relative path ("Prompts/inputText"); "." or "" is this object.
    [[nodiscard]] SceneObject* find(std::string_view relativePath) const;
    [[nodiscard]] SceneObject* findChild(std::string_view name) const;

    /// First component of type T on this object, or null.
    template <class T> [[nodiscard]] T* getComponent() const {
        for (const auto& component : m_components)
            if (auto* typed = dynamic_cast<T*>(component.get()))
                return typed;
        return nullptr;
    }
    template <class T> [[nodiscard]] std::shared_ptr<T> getComponentShared() const {
        for (const auto& component : m_components)
            if (auto typed = std::dynamic_pointer_cast<T>(component))
                return typed;
        return nullptr;
    }
    /// First component of type T on this object or a shown descendant, depth first, this object first.
    /// Hidden objects (and what lies under them) are skipped.
    template <class T> [[nodiscard]] T* findComponentInShown() const {
        if (!m_shown)
            return nullptr;
        if (auto* own = getComponent<T>())
            return own;
        for (const auto& child : m_children)
            if (auto* found = child->template findComponentInShown<T>())
                return found;
        return nullptr;
    }

    /// Calls `visit` for this object and every descendant, parents before children, in data order.
    template <class F> void forEachInTree(F&& visit) {
        visit(*this);
        for (std::size_t i = 0; i < m_children.size(); ++i)
            m_children[i]->forEachInTree(visit);
    }

private:
    friend class Engine;
    friend class TreeBuilder;

    void addChild(std::shared_ptr<SceneObject> child);
    void addComponent(std::shared_ptr<Component> component);

    std::string m_name;
    SceneObject* m_parent = nullptr; // the parent owns this object, so it outlives it
    std::vector<std::shared_ptr<SceneObject>> m_children;
    std::vector<std::shared_ptr<Component>> m_components;
    std::shared_ptr<EngineLink> m_link;                              // empty while a tree is being built and checked
    std::unordered_map<std::string, std::uint64_t> m_lastCopyNumber; // copies made under this object, by name
    Rect m_rect;
    ScreenRole m_role = ScreenRole::None;
    bool m_shown = true;
    bool m_destroyed = false;
    bool m_isSceneRoot = false;
    bool m_isKeptRoot = false;      // the engine's root of the objects kept across scene loads (also a root)
    bool m_keepAcrossLoads = false; // set by the loader on a top-level object that the data marks as kept
};

} // namespace tapes::engine
