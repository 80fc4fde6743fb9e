/*
 * Builds object trees from scene and template JSON and fills asset records, tracking the JSON
 * place so that an error can name it. A build first runs createObject down the document, making
 * objects and components, indexing objects by path and queueing each component with its JSON.
 * fillFields then works through that queue, when findObject can already resolve references, and
 * the checks put off by checkLater come last. FileContext holds the shared position, which both
 * passes move as they go. The JSON document must outlive the build, and a TreeBuilder serves one
 * tree.
 */
#include "platform/engine/tree_builder.h"

#include "platform/engine/component.h"
#include "platform/engine/data_source.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/json_place.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/shown_value.h"

#include <optional>
#include <unordered_map>

namespace tapes::engine {

/// What every reader of one data file shares: its name, the JSON place being read, the data set behind it.
/// On its own it reads asset files, which hold records but no objects.
class FileContext : public LoadContext {
public:
    FileContext(TreeSources& data, std::string file) : m_data(data), m_file(std::move(file)) {}

    DataError errorAt(const std::string& message) const override {
        return DataError(m_data.displayName(m_file), place(), message);
    }
    // An asset file has no objects, so a reference read from one finds nothing; TreeBuilder
    // overrides this with a lookup in its index.
    std::shared_ptr<SceneObject> findObject(std::string_view) const override { return nullptr; }
    std::shared_ptr<Asset> loadAsset(const std::string& path) override {
        // The path is checked before the data source sees it, so a path leading out of the data
        // folder fails at the place that names it. Passing *this on lets a failure in loading be
        // reported at that same place.
        checkDataPath(path);
        return m_data.loadAsset(path, *this);
    }
    std::shared_ptr<const Template> loadTemplate(const std::string& path) override {
        checkDataPath(path);
        return m_data.loadTemplate(path, *this);
    }
    double mediaDuration(const std::string& mediaPath) override { return m_data.mediaDuration(mediaPath, *this); }
    void noteClip(const std::string& mediaPath) override { m_data.noteClip(mediaPath); }
    std::vector<CaptionCue> mediaCaptions(const std::string& mediaPath) override {
        return m_data.mediaCaptions(mediaPath);
    }
    const Registry& registry() const override { return m_data.registry(); }
    int findScene(std::string_view name) const override { return m_data.findSceneNamed(name); }
    void checkLater(std::function<void(LoadContext&)> check) override {
        // The pointer and object path are copied now, because both will have moved on by the time
        // the check runs.
        m_later.push_back(LaterCheck{m_pointer, objectPath(), std::move(check)});
    }
    void push(std::string key) override { m_pointer.push_back(std::move(key)); }
    void pop() override { m_pointer.pop_back(); }

    /// Runs the checks queued by checkLater, in the order they were queued, each at its own place (checks it
    /// queues in turn run too).
    void runLaterChecks() {
        // Goes by index and asks for the size on each turn, since a running check may call
        // checkLater and grow the vector. For the same reason the entry is moved out first: growth
        // may reallocate the storage and would leave a reference or iterator into it dangling.
        for (std::size_t i = 0; i < m_later.size(); ++i) {
            auto check = std::move(m_later[i]);
            m_pointer = std::move(check.pointer);
            setObjectPath(check.objectPath);
            check.run(*this);
        }
        // Leaves the context as it was before any reading: no queued checks, the place at the top
        // of the file, no object path.
        m_later.clear();
        m_pointer.clear();
        setObjectPath({});
    }

protected:
    /// The object being read, for error places (none in an asset file).
    virtual std::string objectPath() const { return {}; }
    virtual void setObjectPath(const std::string& /*path*/) {}

    /// The JSON pointer of the value being read.
    std::string place() const {
        // Tokens "objects", "0", "name" give "/objects/0/name"; with no tokens the result is
        // empty, which in JSON Pointer means the whole document. jsonPointerToken is applied to
        // each token before it is joined, so a key's own characters are not mixed up with the
        // separators.
        std::string out;
        for (const auto& token : m_pointer)
            out += "/" + jsonPointerToken(token);
        return out;
    }

    TreeSources& m_data;
    std::string m_file;
    // The keys and array indexes from the top of the file down to the value being read. Each push
    // needs its pop, or later errors name the wrong place; fillFields and runLaterChecks replace
    // the whole vector instead.
    std::vector<std::string> m_pointer;

private:
    struct LaterCheck {
        std::vector<std::string> pointer;
        std::string objectPath;
        std::function<void(LoadContext&)> run;
    };

    std::vector<LaterCheck> m_later;

    void checkDataPath(const std::string& path) const {
        std::string reason;
        if (!isContainedPath(path, &reason))
            fail(quotedValue(path) + " is not a file inside the data folder: " + reason);
    }
};

/// Builds one tree (a scene's objects or a template's root) in two passes: objects and components first,
/// then fields, so that references may point anywhere in the tree. Nothing runs: no hook, no trace. The tree is
/// linked to no engine (see linkTree). Every step is linear in the size of the tree: objects are found by path
/// in an index of the tree being built, not by walking each parent's children.
class TreeBuilder final : public FileContext {
public:
    TreeBuilder(TreeSources& data, std::string file) : FileContext(data, std::move(file)) {}

    std::shared_ptr<SceneObject> buildScene(const nlohmann::json& document) {
        auto root = std::make_shared<SceneObject>("");
        // Must be set before the first createObject: that call reads it to allow "kept", to leave
        // the root out of paths and to decide whether a rect is inherited.
        root->m_isSceneRoot = true;
        m_root = root;
        m_isTemplate = false;
        {
            Scope objects(*this, "objects");
            const auto& list = document.at("objects");
            for (std::size_t i = 0; i < list.size(); ++i) {
                Scope index(*this, std::to_string(i));
                root->addChild(createObject(list[i], *root, ""));
            }
        }
        fillFields();
        return root;
    }

    std::shared_ptr<SceneObject> buildTemplate(const nlohmann::json& rootObject) {
        m_isTemplate = true;
        std::shared_ptr<SceneObject> root;
        {
            Scope scope(*this, "root");
            // createObject needs a parent, and a template's root has none, so an unnamed holder
            // stands in. Its empty name keeps it out of the paths in messages. It dies at the end
            // of this block, which is why the root's parent pointer is cleared before that.
            auto holder = std::make_shared<SceneObject>("");
            // Passing no key marks this object as the root that references start from, so it is
            // left out of the path index and reached through m_root.
            root = createObject(rootObject, *holder, std::nullopt);
            root->m_parent = nullptr;
        }
        // Set before fillFields, because findObject answers null as long as there is no root.
        m_root = root;
        fillFields();
        return root;
    }

    static void link(SceneObject& root, const std::shared_ptr<EngineLink>& link) {
        root.forEachInTree([&link](SceneObject& object) {
            // Objects and their components hold the link separately, so both are set; an object or
            // component added to the tree after this call is not covered by it.
            object.m_link = link;
            for (const auto& component : object.m_components)
                component->m_link = link;
        });
    }

    // LoadContext
    DataError errorAt(const std::string& message) const override {
        return DataError(m_data.displayName(m_file), place(), message, m_objectPath);
    }

    std::shared_ptr<SceneObject> findObject(std::string_view path) const override {
        if (!m_root)
            return nullptr;
        if (path.empty() || path == ".")
            return m_isTemplate ? m_root : nullptr; // a scene's root is invisible: not something data refers to
        // The same answer as m_root->find(path): names hold no "/" and are never "." or empty, so a path with
        // such a segment names nothing here either.
        const auto found = m_byPath.find(std::string(path));
        // The index holds plain pointers; the tree owns the objects. shared_from_this turns the
        // pointer found into a shared owner, which needs the object to be held by a shared_ptr
        // already, as createObject's make_shared ensures.
        return found != m_byPath.end() ? found->second->shared_from_this() : nullptr;
    }

protected:
    std::string objectPath() const override { return m_objectPath; }
    void setObjectPath(const std::string& path) override { m_objectPath = path; }

private:
    // A component made in the first pass whose fields are still to be read. `json` points into the
    // caller's document and is not a copy. The pointer and object path let the second pass report
    // errors at the component's own place.
    struct PendingComponent {
        std::shared_ptr<Component> component;
        const nlohmann::json* json;
        std::vector<std::string> pointer;
        std::string objectPath;
    };

    std::string pathOf(const SceneObject& parent, const std::string& name) const {
        // A scene's root and a template's temporary holder add nothing to the path, so an object
        // directly under either is shown by its name alone; below that, "Menu" and "Title" give
        // "Menu/Title".
        std::string parentPath = parent.m_isSceneRoot || parent.m_name.empty() ? "" : parent.path();
        return parentPath.empty() ? name : parentPath + "/" + name;
    }

    /// `parentKey`: the parent's path from the object that references start at (the scene's top, the template's
    /// root), "" at that top; nothing for the template's root itself, which "." names.
    std::shared_ptr<SceneObject> createObject(const nlohmann::json& json, SceneObject& parent,
                                              const std::optional<std::string>& parentKey) {
        if (!json.is_object())
            detail::expected(*this, json, "an object: {\"name\": ..., \"components\": [...], \"children\": [...]}");
        // True just for direct children of a scene's root. It decides both whether "kept" may be
        // given and whether the name "kept" is refused.
        const bool topOfScene = parent.m_isSceneRoot && !m_isTemplate;
        // Unknown keys are refused before anything is read, so a misspelt optional key such as
        // "show" gives an error and is not silently ignored.
        for (const auto& [key, value] : json.items()) {
            if (key != "name" && key != "shown" && key != "rect" && key != "role" && key != "components" &&
                key != "children" && key != "kept") {
                Scope scope(*this, key);
                fail("unknown key " + quotedValue(key) +
                     "; an object has name, shown, rect, role, components and children (and, "
                     "at the top of a scene, kept)");
            }
        }
        std::string name;
        {
            Scope scope(*this, "name");
            auto it = json.find("name");
            if (it == json.end())
                fail("an object needs a name");
            Codec<std::string>::read(*it, *this, name);
            // "/" separates names in a path, and "." and ".." read as path steps, so an object
            // with such a name could not be reached by a reference. findObject relies on this
            // rule.
            if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
                fail(quotedValue(name) + " is not a usable object name; expected a non-empty name without \"/\"");
            if (topOfScene && name == "kept")
                fail("\"kept\" is the path prefix of the objects kept across scene loads; name the object otherwise");
        }
        auto object = std::make_shared<SceneObject>(name);
        // The path by which references find this object, which differs from the path in messages
        // inside a template. With root "Card" and child "Title", the child's key is "Title" while
        // messages show "Card/Title". In a scene both are the same.
        std::optional<std::string> key;
        if (parentKey) {
            key = parentKey->empty() ? name : *parentKey + "/" + name;
            // emplace leaves the map unchanged when the key is taken. Two objects share a key just
            // when they share a parent and a name, so this one lookup finds duplicates without
            // going through the siblings.
            if (!m_byPath.emplace(*key, object.get()).second) {
                Scope scope(*this, "name");
                fail("another object under the same parent is already named " + quotedValue(name));
            }
        } else {
            key.emplace(); // the template's root: its children's paths start at their own names
        }
        object->m_parent = &parent; // provisional, for paths in messages; addChild sets it for real
        const std::string objectPath = pathOf(parent, name);
        // Kept so that the parent's path is back in force once this object and its subtree are
        // done; errors in the parent's remaining JSON would otherwise name the last child.
        const std::string savedPath = m_objectPath;
        m_objectPath = objectPath;

        if (auto it = json.find("kept"); it != json.end()) {
            Scope scope(*this, "kept");
            if (!topOfScene)
                fail(m_isTemplate ? "a template's objects cannot be kept across scene loads"
                                  : "only a scene's top-level objects can be kept across scene loads (a child is "
                                    "kept with its parent)");
            Codec<bool>::read(*it, *this, object->m_keepAcrossLoads);
        }
        if (auto it = json.find("shown"); it != json.end()) {
            Scope scope(*this, "shown");
            Codec<bool>::read(*it, *this, object->m_shown);
        }
        // Without a "rect" the object takes its parent's, so this has to come before the children
        // are created: they copy from this object in turn. A top-level object of a scene has no
        // parent rect to take and keeps the one it was constructed with.
        if (auto it = json.find("rect"); it != json.end()) {
            Scope scope(*this, "rect");
            Codec<Rect>::read(*it, *this, object->m_rect);
        } else if (!parent.m_isSceneRoot) {
            object->m_rect = parent.m_rect;
        }
        if (auto it = json.find("role"); it != json.end()) {
            Scope scope(*this, "role");
            std::string role;
            Codec<std::string>::read(*it, *this, role);
            const auto known = screenRoleFromName(role);
            if (!known)
                fail(quotedValue(role) + " is not a screen role; expected one of " + screenRoleNames());
            object->m_role = *known;
        }
        // Components come before children, so the queue runs from parent to child, and within one
        // object in the order of the array. fillFields reads fields and calls onDataLoaded in that
        // order.
        if (auto it = json.find("components"); it != json.end()) {
            Scope scope(*this, "components");
            if (!it->is_array())
                detail::expected(*this, *it, "an array of components");
            for (std::size_t i = 0; i < it->size(); ++i) {
                Scope index(*this, std::to_string(i));
                object->addComponent(createComponent((*it)[i], object));
            }
        }
        if (auto it = json.find("children"); it != json.end()) {
            Scope scope(*this, "children");
            if (!it->is_array())
                detail::expected(*this, *it, "an array of objects");
            for (std::size_t i = 0; i < it->size(); ++i) {
                Scope index(*this, std::to_string(i));
                // `key` becomes the children's parentKey. For a template's root it is empty but
                // present, so the children are indexed by their own names.
                object->addChild(createObject((*it)[i], *object, key));
            }
        }
        m_objectPath = savedPath;
        return object;
    }

    std::shared_ptr<Component> createComponent(const nlohmann::json& json, const std::shared_ptr<SceneObject>& object) {
        if (!json.is_object())
            detail::expected(*this, json, "a component: {\"type\": NAME, FIELD: VALUE, ...}");
        auto typeIt = json.find("type");
        if (typeIt == json.end() || !typeIt->is_string()) {
            Scope scope(*this, "type");
            fail("a component needs a \"type\" naming a registered component type");
        }
        const std::string typeName = typeIt->get<std::string>();
        const TypeInfo* info = m_data.registry().find(typeName);
        // A name may be registered for something other than a component, or without a way to
        // create one; such names are reported just like unknown ones.
        if (!info || info->kind != TypeKind::Component || !info->createComponent) {
            Scope scope(*this, "type");
            fail("unknown component type " + quotedValue(typeName));
        }
        auto component = info->createComponent();
        // fillFields reads m_type again to find the fields, and the owner is set here as well, so
        // both are in place before any field is read.
        component->m_type = info;
        component->m_object = object;
        if (auto it = json.find("enabled"); it != json.end()) {
            Scope scope(*this, "enabled");
            Codec<bool>::read(*it, *this, component->m_enabled);
        }
        // Just "type" and "enabled" have been read so far. The other fields may refer to objects
        // further down the document, so they wait until the whole tree exists.
        m_pending.push_back(PendingComponent{component, &json, m_pointer, m_objectPath});
        return component;
    }

    void fillFields() {
        // Nothing may be added to m_pending during this loop, or its iterators could become
        // invalid; createComponent, which adds to it, runs in the first pass.
        for (auto& pending : m_pending) {
            m_pointer = pending.pointer;
            m_objectPath = pending.objectPath;
            const TypeInfo& info = *pending.component->m_type;
            // Field readers take an untyped pointer, so the type's own function converts the
            // Component pointer to the one they expect.
            void* self = info.componentSelf(pending.component.get());
            for (const auto& [key, value] : pending.json->items()) {
                // Both were handled by createComponent and are not fields of the type, so looking
                // them up would fail as unknown.
                if (key == "type" || key == "enabled")
                    continue;
                Scope scope(*this, key);
                const FieldInfo* field = info.findField(key);
                if (!field)
                    fail("unknown field " + quotedValue(key) + " of " + info.name);
                field->read(self, value, *this);
            }
            detail::checkRequiredFields(info, self, *pending.json, *this);
            // At this point this component's fields are read, but those of components later in the
            // queue are not. A check that depends on another component's fields belongs in
            // checkLater, which runs after this loop.
            pending.component->onDataLoaded(*this);
        }
        runLaterChecks();
    }

    std::shared_ptr<SceneObject> m_root;
    bool m_isTemplate = false;
    std::string m_objectPath;
    std::vector<PendingComponent> m_pending;
    std::unordered_map<std::string, SceneObject*> m_byPath; // every object but a template's root, by findObject path
};

// A new builder for each tree: the path index and the queue of components are not emptied after a
// build, so a second one would meet the first one's entries.
std::shared_ptr<SceneObject> buildSceneTree(TreeSources& data, const std::string& file,
                                            const nlohmann::json& document) {
    TreeBuilder builder(data, file);
    return builder.buildScene(document);
}

std::shared_ptr<SceneObject> buildTemplateTree(TreeSources& data, const std::string& file,
                                               const nlohmann::json& rootObject) {
    TreeBuilder builder(data, file);
    return builder.buildTemplate(rootObject);
}

void linkTree(SceneObject& root, const std::shared_ptr<EngineLink>& link) {
    TreeBuilder::link(root, link);
}

void readAssetFields(TreeSources& data, const std::string& file, const TypeInfo& info, void* self,
                     const nlohmann::json& fields) {
    // Assets are read like records, with the file's own places in messages.
    FileContext context(data, file);
    detail::readRecordFields(info, self, fields, context);
    // Needed here because no fillFields runs for an asset; without it, checks queued while reading
    // the fields would be dropped with the context.
    context.runLaterChecks();
}

} // namespace tapes::engine
