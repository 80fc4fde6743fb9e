/*
 * Looks up registered types and their members by name, and keeps start-up hooks and scene formats
 * in the order they were added. The name map owns each TypeInfo and the type map points to the
 * same objects, so either find leads to one description. The find functions return null when
 * nothing matches.
 */
#include "platform/engine/registry.h"

#include <algorithm>

namespace tapes::engine {

const FieldInfo* TypeInfo::findField(std::string_view fieldName) const {
    for (const auto& field : fields)
        if (field.name == fieldName)
            return &field;
    return nullptr;
}

const OperationInfo* TypeInfo::findOperation(std::string_view operationName) const {
    for (const auto& operation : operations)
        if (operation.name == operationName)
            return &operation;
    return nullptr;
}

bool TypeInfo::hasTag(std::string_view tag) const {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

const TypeInfo* Registry::find(std::string_view name) const {
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second.get();
}

const TypeInfo* Registry::find(std::type_index type) const {
    auto it = m_byType.find(type);
    return it == m_byType.end() ? nullptr : it->second;
}

std::string Registry::nameOf(std::type_index type) const {
    if (const TypeInfo* info = find(type))
        return info->name;
    // This fallback is implementation-defined and may be mangled, so it suits messages and not
    // lookups.
    return type.name();
}

std::vector<std::string> Registry::names() const {
    std::vector<std::string> out;
    for (const auto& [name, info] : m_byName)
        out.push_back(name);
    return out;
}

void Registry::addStartupHook(std::string name, std::function<void()> hook) {
    m_startupHooks.emplace_back(std::move(name), std::move(hook));
}

void Registry::addSceneFormat(SceneFormat format) {
    // The "x" is needed because findSceneFormat wants a name longer than the ending. Once ".scene"
    // is registered, ".my.scene" is refused too, since "x.my.scene" already matches. An empty
    // ending would match every file.
    if (format.ending.empty() || format.ending == ".json" || findSceneFormat("x" + format.ending))
        throw std::logic_error("the scene file ending " + format.ending + " is registered twice (or is .json)");
    m_sceneFormats.push_back(std::move(format));
}

const SceneFormat* Registry::findSceneFormat(std::string_view file) const {
    // The first registered match wins, and a file named just ".scene" does not match ".scene".
    for (const SceneFormat& format : m_sceneFormats)
        if (file.size() > format.ending.size() && file.ends_with(format.ending))
            return &format;
    return nullptr;
}

} // namespace tapes::engine
