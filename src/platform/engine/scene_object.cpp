/*
 * Implements the scene tree's walks: upwards over parent links for isActive, path and isKept,
 * downwards by name for find. Children are held by shared pointers while the parent link is a
 * plain pointer, so addChild sets it and the destructor clears it.
 */
#include "platform/engine/scene_object.h"

#include "platform/engine/component.h"
#include "platform/engine/engine.h"

namespace tapes::engine {

SceneObject::SceneObject(std::string name) : m_name(std::move(name)) {}

SceneObject::~SceneObject() {
    // Something else may still share a child after this node is gone, and a stale link would send
    // its upward walks into freed memory. A child whose link names another parent is left alone.
    for (auto& child : m_children)
        if (child->m_parent == this)
            child->m_parent = nullptr;
}

bool SceneObject::isActive() const {
    for (const SceneObject* node = this; node; node = node->m_parent) {
        // Tested before the flags, so a scene root's own shown and destroyed flags play no part.
        if (node->m_isSceneRoot)
            return true;
        if (!node->m_shown || node->m_destroyed)
            return false;
    }
    // Not under a scene root: a template being built, or an object that was detached.
    return false;
}

void SceneObject::setShown(bool shown) {
    if (m_shown == shown)
        return;
    m_shown = shown;
    // Told after the flag is stored, so the engine sees the new state; without a link only the
    // flag changes.
    if (m_link && m_link->engine)
        m_link->engine->onShownChanged(*this);
}

void SceneObject::moveBy(float dx, float dy) {
    // Rectangles are absolute, so each descendant needs the same offset to keep its place relative
    // to this object.
    forEachInTree([dx, dy](SceneObject& node) {
        node.m_rect.x += dx;
        node.m_rect.y += dy;
    });
}

std::string SceneObject::path() const {
    std::vector<const SceneObject*> chain;
    const SceneObject* node = this;
    for (; node && !node->m_isSceneRoot && !node->m_name.empty(); node = node->m_parent)
        chain.push_back(node);
    if (node && node->m_isKeptRoot)
        chain.push_back(node); // "kept/...": the prefix tells kept objects from the current scene's

    std::string out;
    // The chain was gathered from the object upwards, so it is read backwards to put the topmost
    // name first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!out.empty())
            out += '/';
        out += (*it)->m_name;
    }
    return out;
}

bool SceneObject::isKept() const {
    for (const SceneObject* node = this; node; node = node->m_parent)
        if (node->m_isKeptRoot)
            return true;
    return false;
}

SceneObject* SceneObject::findChild(std::string_view name) const {
    for (const auto& child : m_children)
        if (child->m_name == name && !child->m_destroyed)
            return child.get();
    return nullptr;
}

SceneObject* SceneObject::find(std::string_view relativePath) const {
    if (relativePath.empty() || relativePath == ".")
        return const_cast<SceneObject*>(this);
    const SceneObject* node = this;
    std::size_t start = 0;
    while (node) {
        const std::size_t slash = relativePath.find('/', start);
        const std::string_view segment =
            relativePath.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // Destroyed children are not matched, and among equal names the first wins. An empty
        // segment, as after the slash in "Prompts/", matches only a child with an empty name.
        node = node->findChild(segment);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return const_cast<SceneObject*>(node);
}

void SceneObject::addChild(std::shared_ptr<SceneObject> child) {
    child->m_parent = this;
    m_children.push_back(std::move(child));
}

void SceneObject::addComponent(std::shared_ptr<Component> component) {
    m_components.push_back(std::move(component));
}

} // namespace tapes::engine
