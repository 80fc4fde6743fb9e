/*
 * Turns JSON data files into scene objects, components, templates and assets, and reports a
 * mistake with the file, the JSON place and, inside a tree, the object path. DataSet keeps the
 * parsed scene documents and builds a fresh tree from them on request, while templates, assets and
 * media durations are cached by path. TreeBuilder creates a tree's objects before it fills their
 * components' fields. A field that names another template or asset goes back through the context
 * to the same DataSet, so loads nest, and the set of paths being loaded catches files that refer
 * to each other in a circle.
 */
#include "platform/engine/data.h"

#include "platform/engine/component.h"
#include "platform/engine/json_file.h"
#include "platform/engine/json_place.h"
#include "platform/engine/media_probe.h"
#include "platform/engine/scene_object.h"

#include <filesystem>

namespace tapes::engine {

// ---- Sources -------------------------------------------------------------------------------------------

std::optional<std::string> DirectoryDataSource::read(const std::string& path) const {
    // With std::filesystem's operator/, an absolute path would replace m_directory altogether.
    // This method checks nothing itself; the scene, template and asset paths named in data files
    // pass isContainedPath before they get here.
    return readTextFile(std::filesystem::path(m_directory) / path);
}

std::string DirectoryDataSource::displayName(const std::string& path) const {
    return (std::filesystem::path(m_directory) / path).lexically_normal().string();
}

std::optional<std::string> MemoryDataSource::read(const std::string& path) const {
    auto it = m_files.find(path);
    if (it == m_files.end())
        return std::nullopt;
    return it->second;
}

// Judges the text of the path alone, without looking at the disk, so "a/../b" is refused although
// it would stay inside. `reason` may be null and is left untouched when the path is accepted.
bool isContainedPath(std::string_view path, std::string* reason) {
    auto fail = [&](const char* why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (path.empty())
        return fail("the path is empty");
    if (path.front() == '/')
        return fail("the path is absolute");
    if (path.find('\\') != std::string_view::npos)
        return fail("the path contains a backslash");
    if (path.find(':') != std::string_view::npos)
        return fail("the path contains a colon");
    if (path.find('\0') != std::string_view::npos)
        return fail("the path contains a NUL byte");
    std::size_t start = 0;
    // The <= lets a trailing slash show up as an empty segment: for "a/" (size 2) the first pass
    // moves start to 2, and the second takes substr(2, 0), which is refused. For "a" start becomes
    // 2, past size 1, and the loop ends.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view segment = path.substr(start, end - start);
        if (segment.empty())
            return fail("the path has an empty segment");
        if (segment == "." || segment == "..")
            return fail("the path has a \".\" or \"..\" segment");
        start = end + 1;
    }
    return true;
}

// ---- Tree building --------------------------------------------------------------------------------------

/// What every reader of one data file shares: its name, the JSON place being read, the data set behind it.
/// On its own it reads asset files, which hold records but no objects.
class FileContext : public LoadContext {
public:
    FileContext(DataSet& data, std::string file) : m_data(data), m_file(std::move(file)) {}

    DataError errorAt(const std::string& message) const override {
        return DataError(m_data.source().displayName(m_file), place(), message);
    }
    std::shared_ptr<SceneObject> findObject(std::string_view) const override { return nullptr; }
    std::shared_ptr<Asset> loadAsset(const std::string& path) override {
        // Checked here, where the place of the reference is known, so the message points at the
        // field that names the file and not at the file itself.
        checkDataPath(path);
        return m_data.loadAsset(path);
    }
    std::shared_ptr<const Template> loadTemplate(const std::string& path) override {
        checkDataPath(path);
        return m_data.loadTemplate(path);
    }
    double mediaDuration(const std::string& mediaPath) override { return m_data.mediaDuration(mediaPath, *this); }
    const Registry& registry() const override { return m_data.registry(); }
    void push(std::string key) override { m_pointer.push_back(std::move(key)); }
    void pop() override { m_pointer.pop_back(); }

protected:
    /// The JSON pointer of the value being read.
    std::string place() const {
        // The tokens "objects", "0", "name" give "/objects/0/name"; with no tokens the result is
        // empty, which in a JSON pointer means the whole document.
        std::string out;
        for (const auto& token : m_pointer)
            out += "/" + jsonPointerToken(token);
        return out;
    }

    DataSet& m_data;
    std::string m_file;
    std::vector<std::string> m_pointer;

private:
    void checkDataPath(const std::string& path) const {
        std::string reason;
        if (!isContainedPath(path, &reason))
            fail("\"" + path + "\" is not a file inside the data folder: " + reason);
    }
};

/// Builds one tree (a scene's objects or a template's root) in two passes: objects and components first,
/// then fields, so that references may point anywhere in the tree. Nothing runs: no hook, no trace.
class TreeBuilder final : public FileContext {
public:
    TreeBuilder(DataSet& data, std::string file, std::shared_ptr<EngineLink> link)
        : FileContext(data, std::move(file)), m_link(std::move(link)) {}

    std::shared_ptr<SceneObject> buildScene(const nlohmann::json& document) {
        auto root = std::make_shared<SceneObject>("");
        // Set before the first child is created, because createObject reads it to tell a top-level
        // object, which may be kept and does not inherit a rectangle.
        root->m_isSceneRoot = true;
        root->m_link = m_link;
        m_root = root;
        m_isTemplate = false;
        {
            Scope objects(*this, "objects");
            const auto& list = document.at("objects");
            for (std::size_t i = 0; i < list.size(); ++i) {
                Scope index(*this, std::to_string(i));
                // Each object is attached before the next one is created, so the check for
                // duplicate names sees its earlier siblings.
                root->addChild(createObject(list[i], *root));
            }
        }
        // m_root is set and the whole tree stands by now, so findObject can resolve a reference to
        // an object that comes later in the file.
        fillFields();
        return root;
    }

    std::shared_ptr<SceneObject> buildTemplate(const nlohmann::json& rootObject) {
        m_isTemplate = true;
        std::shared_ptr<SceneObject> root;
        {
            Scope scope(*this, "root");
            // createObject needs a parent, so it gets a nameless temporary one. That is freed at
            // the end of this block, which is why the root's parent pointer is cleared first.
            auto holder = std::make_shared<SceneObject>("");
            root = createObject(rootObject, *holder);
            root->m_parent = nullptr;
        }
        m_root = root;
        fillFields();
        return root;
    }

    // LoadContext
    DataError errorAt(const std::string& message) const override {
        return DataError(m_data.source().displayName(m_file), place(), message, m_objectPath);
    }

    std::shared_ptr<SceneObject> findObject(std::string_view path) const override {
        if (!m_root)
            return nullptr;
        if (path.empty() || path == ".")
            return m_isTemplate ? m_root : nullptr; // a scene's root is invisible: not something data refers to
        SceneObject* found = m_root->find(path);
        return found ? found->shared_from_this() : nullptr;
    }

private:
    // A component created in the first pass, waiting for its fields. `json` points into the
    // document being read, which must stay alive and unchanged until fillFields is done; `pointer`
    // and `objectPath` keep its place for messages in the second pass.
    struct PendingComponent {
        std::shared_ptr<Component> component;
        const nlohmann::json* json;
        std::vector<std::string> pointer;
        std::string objectPath;
    };

    std::string pathOf(const SceneObject& parent, const std::string& name) const {
        std::string parentPath = parent.m_isSceneRoot || parent.m_name.empty() ? "" : parent.path();
        return parentPath.empty() ? name : parentPath + "/" + name;
    }

    // Creates one object with its components and, by recursion, its descendants, but does not
    // attach it to `parent`: the caller does that. A failure leaves through an exception, so no
    // half-built object is returned.
    std::shared_ptr<SceneObject> createObject(const nlohmann::json& json, SceneObject& parent) {
        if (!json.is_object())
            detail::expected(*this, json, "an object: {\"name\": ..., \"components\": [...], \"children\": [...]}");
        const bool topOfScene = parent.m_isSceneRoot && !m_isTemplate;
        for (const auto& [key, value] : json.items()) {
            // "kept" is let through at every level so that the check further down can say why it
            // is not allowed there.
            if (key != "name" && key != "shown" && key != "rect" && key != "components" && key != "children" &&
                key != "kept") {
                Scope scope(*this, key);
                fail("unknown key \"" + key +
                     "\"; an object has name, shown, rect, components and children (and, "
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
            if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
                fail("\"" + name + "\" is not a usable object name; expected a non-empty name without \"/\"");
            if (parent.findChild(name))
                fail("another object under the same parent is already named \"" + name + "\"");
            if (topOfScene && name == "kept")
                fail("\"kept\" is the path prefix of the objects kept across scene loads; name the object otherwise");
        }
        auto object = std::make_shared<SceneObject>(name);
        object->m_link = m_link;
        object->m_parent = &parent; // provisional, for paths in messages; addChild sets it for real
        const std::string objectPath = pathOf(parent, name);
        // The recursion into children overwrites m_objectPath; the old value is put back at the
        // end so that the caller's messages name the right object again.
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
        // The rectangle is settled before the children are created, since a child without one
        // copies its parent's at that point. A top-level scene object without one keeps
        // SceneObject's own default.
        if (auto it = json.find("rect"); it != json.end()) {
            Scope scope(*this, "rect");
            Codec<Rect>::read(*it, *this, object->m_rect);
        } else if (!parent.m_isSceneRoot) {
            object->m_rect = parent.m_rect;
        }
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
                object->addChild(createObject((*it)[i], *object));
            }
        }
        m_objectPath = savedPath;
        return object;
    }

    // Creates the component and sets its type, engine link and object, but reads only `enabled`;
    // the other keys wait for fillFields, when the objects and components they may refer to exist.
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
        // A type registered without a createComponent function, or of another kind such as an
        // asset, is reported like an unknown name.
        if (!info || info->kind != TypeKind::Component || !info->createComponent) {
            Scope scope(*this, "type");
            fail("unknown component type \"" + typeName + "\"");
        }
        auto component = info->createComponent();
        component->m_type = info;
        component->m_link = m_link;
        component->m_object = object;
        if (auto it = json.find("enabled"); it != json.end()) {
            Scope scope(*this, "enabled");
            Codec<bool>::read(*it, *this, component->m_enabled);
        }
        m_pending.push_back(PendingComponent{component, &json, m_pointer, m_objectPath});
        return component;
    }

    // Second pass: reads the fields of the pending components in creation order. A builder serves
    // one tree, as m_pending is not emptied afterwards.
    void fillFields() {
        for (auto& pending : m_pending) {
            // Puts back the place saved in the first pass, so that the key pushed below extends
            // the component's own pointer, as in /objects/0/components/1/text.
            m_pointer = pending.pointer;
            m_objectPath = pending.objectPath;
            const TypeInfo& info = *pending.component->m_type;
            void* self = info.componentSelf(pending.component.get());
            for (const auto& [key, value] : pending.json->items()) {
                // Already read by createComponent; they belong to the component entry itself, not
                // to the type's fields.
                if (key == "type" || key == "enabled")
                    continue;
                Scope scope(*this, key);
                const FieldInfo* field = info.findField(key);
                // Relies on fail throwing, since `field` is used right after.
                if (!field)
                    fail("unknown field \"" + key + "\" of " + info.name);
                field->read(self, value, *this);
            }
            detail::checkRequiredFields(info, self, *pending.json, *this);
            // Called once this component's own fields are in. Components later in m_pending are
            // not filled yet, so the hook cannot count on their values.
            pending.component->onDataLoaded(*this);
        }
        m_pointer.clear();
        m_objectPath.clear();
    }

    std::shared_ptr<EngineLink> m_link;
    std::shared_ptr<SceneObject> m_root;
    bool m_isTemplate = false;
    std::string m_objectPath;
    std::vector<PendingComponent> m_pending;
};

// ---- Data set ----------------------------------------------------------------------------------------

DataSet::DataSet(const Registry& registry, std::shared_ptr<DataSource> source, std::string mediaDirectory,
                 MediaProbe* probe)
    : m_registry(registry), m_source(std::move(source)), m_mediaDirectory(std::move(mediaDirectory)), m_probe(probe) {}

nlohmann::json DataSet::parseFile(const std::string& path) {
    const std::string shown = m_source->displayName(path);
    auto text = m_source->read(path);
    if (!text)
        throw DataError(shown, "", "file not found");
    return parseJson(*text, shown);
}

// The order of the list sets the scene indices, as entries are appended to m_scenes. Only the
// outer shape of a scene file is checked here; its objects are checked when the scene is built.
void DataSet::loadBuildList(const std::string& buildFile) {
    auto document = parseFile(buildFile);
    const std::string shown = m_source->displayName(buildFile);
    if (!document.is_object() || !document.contains("scenes") || !document["scenes"].is_array())
        throw DataError(shown, "", "expected {\"scenes\": [SCENE FILE, ...]}");
    const auto& scenes = document["scenes"];
    if (scenes.empty())
        throw DataError(shown, "/scenes", "the build list is empty; expected at least scene 0");
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        if (!scenes[i].is_string())
            throw DataError(shown, "/scenes/" + std::to_string(i), "expected the path of a scene file (a string)");
        std::string reason;
        if (!isContainedPath(scenes[i].get<std::string>(), &reason))
            throw DataError(shown, "/scenes/" + std::to_string(i), "not a file inside the data folder: " + reason);
        addScene(scenes[i].get<std::string>());
    }
}

void DataSet::addScene(const std::string& file) {
    auto document = parseFile(file);
    const std::string shown = m_source->displayName(file);
    if (!document.is_object())
        throw DataError(shown, "", "expected a scene: {\"name\": NAME, \"objects\": [...]}");
    for (const auto& [key, value] : document.items())
        if (key != "name" && key != "objects")
            throw DataError(shown, "/" + key, "unknown key \"" + key + "\"; a scene has name and objects");
    if (!document.contains("name") || !document["name"].is_string() || document["name"].get<std::string>().empty())
        throw DataError(shown, "/name", "a scene needs a name (a non-empty string)");
    if (!document.contains("objects") || !document["objects"].is_array())
        throw DataError(shown, "/objects", "a scene needs \"objects\": an array of objects");
    std::string name = document["name"].get<std::string>();
    // The document is kept whole because buildScene reads it again for each new tree; the name was
    // copied out before the move.
    m_scenes.push_back(SceneEntry{file, std::move(name), std::move(document)});
}

// Builds each scene and throws the tree away; a mistake surfaces as the exception. The null link
// leaves the components without an engine. Templates, assets and durations loaded on the way stay
// cached.
void DataSet::checkAll() {
    for (std::size_t i = 0; i < m_scenes.size(); ++i)
        buildScene(i, nullptr);
}

int DataSet::findScene(std::string_view nameOrIndex) const {
    // Names win over numbers: a scene called "2" is found before the scene at index 2. If two
    // scenes share a name, the first is returned.
    for (std::size_t i = 0; i < m_scenes.size(); ++i)
        if (m_scenes[i].name == nameOrIndex)
            return static_cast<int>(i);
    // Digits only and at most eight of them, so the largest value, 99999999, fits an int and stoi
    // does not throw. With three scenes, "2" gives 2 and "3" falls through to -1.
    if (!nameOrIndex.empty() && nameOrIndex.find_first_not_of("0123456789") == std::string_view::npos &&
        nameOrIndex.size() < 9) {
        const int index = std::stoi(std::string(nameOrIndex));
        if (index < static_cast<int>(m_scenes.size()))
            return index;
    }
    return -1;
}

std::shared_ptr<SceneObject> DataSet::buildScene(std::size_t index, const std::shared_ptr<EngineLink>& link) {
    const SceneEntry& entry = m_scenes.at(index);
    TreeBuilder builder(*this, entry.file, link);
    return builder.buildScene(entry.document);
}

std::shared_ptr<SceneObject> DataSet::buildTemplate(const Template& tmpl, const std::shared_ptr<EngineLink>& link) {
    TreeBuilder builder(*this, tmpl.file(), link);
    return builder.buildTemplate(tmpl.root());
}

std::shared_ptr<const Template> DataSet::loadTemplate(const std::string& path) {
    if (auto it = m_templates.find(path); it != m_templates.end())
        return it->second;
    const std::string shown = m_source->displayName(path);
    // A path in m_loading here means that checking this template led back to it: A names B, B
    // names A, and the second request for A ends here. m_loading is shared with loadAsset, so
    // circles that run through assets are caught too.
    if (m_loading.count(path))
        throw DataError(shown, "", "the template refers back to itself through its fields");
    auto document = parseFile(path);
    if (!document.is_object() || document.size() != 1 || !document.contains("root"))
        throw DataError(shown, "", "expected a template: {\"root\": OBJECT}");
    auto tmpl = std::make_shared<const Template>(path, document["root"]);
    m_loading.insert(path);
    try {
        buildTemplate(*tmpl, nullptr); // check it once, in full
    } catch (...) {
        // Without this, a later request for the path would report a circle instead of the real
        // error.
        m_loading.erase(path);
        throw;
    }
    m_loading.erase(path);
    m_templates[path] = tmpl;
    return tmpl;
}

// Returns the one instance kept for this path: references to the same file share it, unlike a
// template, which is built anew by each buildTemplate call.
std::shared_ptr<Asset> DataSet::loadAsset(const std::string& path) {
    if (auto it = m_assets.find(path); it != m_assets.end())
        return it->second;
    const std::string shown = m_source->displayName(path);
    if (m_loading.count(path))
        throw DataError(shown, "", "the asset refers back to itself through its fields");
    auto document = parseFile(path);
    if (!document.is_object() || !document.contains("type") || !document["type"].is_string())
        throw DataError(shown, "/type", "expected an asset: {\"type\": ASSET TYPE, FIELD: VALUE, ...}");
    const std::string typeName = document["type"].get<std::string>();
    const TypeInfo* info = m_registry.find(typeName);
    if (!info || info->kind != TypeKind::Asset)
        throw DataError(shown, "/type", "unknown asset type \"" + typeName + "\"");
    auto asset = info->createAsset();

    // Assets are read like records, with the file's own places in messages.
    m_loading.insert(path);
    try {
        FileContext context(*this, path);
        // "type" picks the asset type and is not read as a field, so it is taken out of a copy
        // first.
        nlohmann::json fields = document;
        fields.erase("type");
        detail::readRecordFields(*info, info->assetSelf(asset.get()), fields, context);
    } catch (...) {
        m_loading.erase(path);
        throw;
    }
    m_loading.erase(path);
    // Cached after the fields are read, so a half-filled asset is never handed out.
    m_assets[path] = asset;
    return asset;
}

std::string DataSet::mediaFile(const std::string& mediaPath) const {
    return (std::filesystem::path(m_mediaDirectory) / mediaPath).string();
}

// The result is cached per media path, failures included: a bad file is probed once, but each clip
// that asks for it gets the error at its own place in the data.
double DataSet::mediaDuration(const std::string& mediaPath, const LoadContext& context) {
    auto it = m_durations.find(mediaPath);
    if (it == m_durations.end()) {
        std::optional<double> duration;
        std::string error;
        if (!m_probe) {
            error = "no media probe is available; give the clip a duration";
        } else {
            duration = m_probe->durationSeconds(mediaFile(mediaPath), error);
            // Written as !(x > 0.0) so that a NaN is refused along with zero and negative lengths.
            if (duration && !(*duration > 0.0)) {
                duration.reset();
                error = "the media file has no playable length";
            }
        }
        it = m_durations.emplace(mediaPath, std::make_pair(duration, error)).first;
    }
    if (!it->second.first)
        context.fail("cannot read the clip \"" + mediaFile(mediaPath) + "\": " + it->second.second);
    return *it->second.first;
}

} // namespace tapes::engine
