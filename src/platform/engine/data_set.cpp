/*
 * Turns the build list, scene files, templates and assets into checked object trees, and keeps
 * what it has loaded. Scenes come in through loadBuildList() or addScene(), which check the outer
 * shape of a document; the objects inside are checked when a tree is built, by checkAll() or on
 * first use. The tree builder calls back through Sources for the files a tree refers to, so
 * loadTemplate() and loadAsset() can nest, and m_loading lists the files open in that chain. A
 * scene, template or asset is stored only once its loader has got through without an error.
 */
#include "platform/engine/data_set.h"

#include "platform/engine/data_source.h"
#include "platform/engine/json_file.h"
#include "platform/engine/load_context.h"
#include "platform/engine/media_probe.h"
#include "platform/engine/registry.h"
#include "platform/engine/shown_value.h"
#include "platform/engine/tree_builder.h"

#include <filesystem>

namespace tapes::engine {

namespace {

/// Marks a file as being loaded for as long as it lives, however its load ends (a file that refers back to
/// itself is caught by finding its mark).
template <class Entry> class LoadingMark {
public:
    // Keeps a reference to the list and not to the new element, because nested marks may make the
    // vector reallocate. If push_back() throws, the destructor does not run, so nothing is popped
    // that was not added.
    LoadingMark(std::vector<Entry>& loading, Entry entry) : m_loading(loading) {
        m_loading.push_back(std::move(entry));
    }
    ~LoadingMark() { m_loading.pop_back(); }
    LoadingMark(const LoadingMark&) = delete;
    LoadingMark& operator=(const LoadingMark&) = delete;

private:
    std::vector<Entry>& m_loading;
};

// Numbers ending in 11 to 13 take "th" whatever their last digit: 112 has lastTwo 12 and gives
// "112th", while 22 goes on to its last digit and gives "22nd".
std::string ordinal(std::size_t n) {
    const std::size_t lastTwo = n % 100;
    const char* suffix = lastTwo >= 11 && lastTwo <= 13 ? "th"
                         : n % 10 == 1                  ? "st"
                         : n % 10 == 2                  ? "nd"
                         : n % 10 == 3                  ? "rd"
                                                        : "th";
    return std::to_string(n) + suffix;
}

/// The data set as the tree builder sees it: the builder asks for referenced files, clip lengths and scene names
/// through this, and so never includes the data set.
class Sources final : public TreeSources {
public:
    explicit Sources(DataSet& data) : m_data(data) {}

    std::string displayName(const std::string& file) const override { return m_data.source().displayName(file); }
    const Registry& registry() const override { return m_data.registry(); }
    std::shared_ptr<Asset> loadAsset(const std::string& path, const LoadContext& from) override {
        return m_data.loadAsset(path, &from);
    }
    std::shared_ptr<const Template> loadTemplate(const std::string& path, const LoadContext& from) override {
        return m_data.loadTemplate(path, &from);
    }
    double mediaDuration(const std::string& mediaPath, const LoadContext& context) override {
        return m_data.mediaDuration(mediaPath, context);
    }
    void noteClip(const std::string& mediaPath) override { m_data.noteClip(mediaPath); }
    std::vector<CaptionCue> mediaCaptions(const std::string& mediaPath) override {
        return m_data.mediaCaptions(mediaPath);
    }
    // Matches names only: number text is not taken as an index here, as it is in
    // DataSet::findScene(). If two scenes share a name, the lower index wins.
    int findSceneNamed(std::string_view name) const override {
        for (std::size_t i = 0; i < m_data.sceneCount(); ++i)
            if (m_data.scene(i).name == name)
                return static_cast<int>(i);
        return -1;
    }

private:
    DataSet& m_data;
};

} // namespace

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
        // Tested before addScene() reads the entry, so "../other.json" as the third entry is
        // refused at "/scenes/2" without the file being opened.
        if (!isContainedPath(scenes[i].get<std::string>(), &reason))
            throw DataError(shown, "/scenes/" + std::to_string(i), "not a file inside the data folder: " + reason);
        addScene(scenes[i].get<std::string>());
    }
}

void DataSet::addScene(const std::string& file) {
    const std::string shown = m_source->displayName(file);
    SceneEntry entry;
    entry.file = file;
    // A registered format is converted into the same document shape, so the checks below serve
    // both kinds of scene file. Non-empty `places` is what later makes buildTree() translate its
    // errors.
    if (const SceneFormat* format = m_registry.findSceneFormat(file)) {
        auto text = m_source->read(file);
        if (!text)
            throw DataError(shown, "", "file not found");
        ConvertedScene converted = format->convert(file, *text, *m_source);
        entry.document = std::move(converted.document);
        entry.places = std::move(converted.places);
        entry.readFiles = std::move(converted.readFiles);
    } else {
        entry.document = parseFile(file);
    }
    const nlohmann::json& document = entry.document;
    if (!document.is_object())
        throw DataError(shown, "", "expected a scene: {\"name\": NAME, \"objects\": [...]}");
    // An unknown key is refused and not ignored, so a misspelt "titel" is reported instead of
    // leaving the scene silently without its title.
    for (const auto& [key, value] : document.items())
        if (key != "name" && key != "title" && key != "objects")
            throw DataError(shown, "/" + key,
                            "unknown key " + quotedValue(key) + "; a scene has name, objects and (optionally) title");
    // contains() has to come first: `document` is const, and operator[] on a const json object is
    // undefined for a missing key.
    if (!document.contains("name") || !document["name"].is_string() || document["name"].get<std::string>().empty())
        throw DataError(shown, "/name", "a scene needs a name (a non-empty string)");
    if (document.contains("title") && !document["title"].is_string())
        throw DataError(shown, "/title", "a scene's title is a string");
    if (!document.contains("objects") || !document["objects"].is_array())
        throw DataError(shown, "/objects", "a scene needs \"objects\": an array of objects");
    entry.name = document["name"].get<std::string>();
    if (document.contains("title"))
        entry.title = document["title"].get<std::string>();
    // Comes last because `document` refers into `entry` and must not be read after the move. A
    // scene that failed a check above takes up no build index.
    m_scenes.push_back(std::move(entry));
}

std::shared_ptr<SceneObject> DataSet::buildTree(const SceneEntry& entry) {
    Sources sources(*this);
    if (entry.places.empty())
        return buildSceneTree(sources, entry.file, entry.document);
    // The builder names faults by their place in the converted document, which is not the text the
    // scene was written in; placedError() maps them back through `places`.
    try {
        return buildSceneTree(sources, entry.file, entry.document);
    } catch (const DataError& error) {
        throw placedError(error, entry.places);
    }
}

void DataSet::checkAll(bool keepForFirstLoad) {
    // Collected aside and installed at the end, so a scene that fails leaves m_checkedTrees as it
    // was. Without keepForFirstLoad the entries are null, which buildScene() takes as "build it
    // now".
    std::vector<std::shared_ptr<SceneObject>> trees;
    for (std::size_t i = 0; i < m_scenes.size(); ++i) {
        auto tree = buildTree(m_scenes[i]);
        trees.push_back(keepForFirstLoad ? std::move(tree) : nullptr);
    }
    m_checkedTrees = std::move(trees);
}

bool DataSet::sceneNamesTag(std::size_t index, std::string_view tag) const {
    // Walks the objects with a stack of its own in place of recursion; the visiting order does not
    // affect the answer. Only components written in the scene's own document count, not those a
    // referenced template would bring in.
    std::vector<const nlohmann::json*> objects;
    for (const auto& object : m_scenes.at(index).document.at("objects"))
        objects.push_back(&object);
    while (!objects.empty()) {
        const nlohmann::json& object = *objects.back();
        objects.pop_back();
        // addScene() checked no deeper than "objects" being an array, so wrong shapes further in
        // are passed over here and left for the build to report.
        if (!object.is_object())
            continue;
        if (const auto components = object.find("components"); components != object.end() && components->is_array())
            for (const auto& component : *components)
                if (component.is_object() && component.contains("type") && component["type"].is_string())
                    if (const TypeInfo* type = m_registry.find(component["type"].get<std::string>()))
                        if (type->hasTag(tag))
                            return true;
        if (const auto children = object.find("children"); children != object.end() && children->is_array())
            for (const auto& child : *children)
                objects.push_back(&child);
    }
    return false;
}

int DataSet::findScene(std::string_view nameOrIndex) const {
    // Names go before numbers: a scene named "2" is found by that name even when another scene has
    // index 2.
    for (std::size_t i = 0; i < m_scenes.size(); ++i)
        if (m_scenes[i].name == nameOrIndex)
            return static_cast<int>(i);
    // Empty text would pass the digit test and make stoi() throw, hence the first condition. At
    // most eight digits are let through, so the largest value, 99999999, fits an int; "007" means
    // index 7.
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
    std::shared_ptr<SceneObject> tree;
    // The list is shorter than m_scenes when checkAll() has not run or scenes were added after it.
    // Moving the tree out leaves null behind, which sends the next call to buildTree().
    if (index < m_checkedTrees.size())
        tree = std::move(m_checkedTrees[index]); // the check's tree, once; a scene loaded again is built afresh
    if (!tree)
        tree = buildTree(entry);
    if (link)
        linkTree(*tree, link);
    return tree;
}

std::shared_ptr<SceneObject> DataSet::buildTemplate(const Template& tmpl, const std::shared_ptr<EngineLink>& link) {
    Sources sources(*this);
    auto tree = buildTemplateTree(sources, tmpl.file(), tmpl.root());
    if (link)
        linkTree(*tree, link);
    return tree;
}

void DataSet::checkReference(const std::string& path, bool asTemplate, const LoadContext* from) const {
    // Never returns: either fail() throws at the place of the reference or the throw after it
    // does. The code below relies on this and does not return after calling it.
    const auto refuse = [&](const std::string& message) {
        if (from)
            from->fail(message);
        throw DataError(m_source->displayName(path), "", message);
    };
    const char* kind = asTemplate ? "template" : "asset";
    for (const Loading& loading : m_loading) {
        if (loading.path != path)
            continue;
        // The same path may be open as the other kind, for instance an asset whose fields name its
        // own file as a template; that gets a message about the wrong kind, not about a cycle.
        if (loading.isTemplate == asTemplate)
            refuse(std::string("the ") + kind + " " + quotedValue(path) +
                   " refers back to itself through its fields (it is being loaded already)");
        refuse(asTemplate ? "the asset " + quotedValue(path) +
                                " is named as a template in its own fields; a template is a file of its own: "
                                "{\"root\": OBJECT}"
                          : "the template " + quotedValue(path) +
                                " is named as an asset in its own fields; an asset is a file of its own: "
                                "{\"type\": ASSET TYPE, FIELD: VALUE, ...}");
    }
    // m_loading holds the files already open, so with 16 in it the requested one would be the
    // 17th, hence the + 1 in the message. Scene files are not entered there and do not count.
    if (m_loading.size() >= kMaxReferenceDepth)
        refuse(std::string("the ") + kind + " " + quotedValue(path) + " would be the " + ordinal(m_loading.size() + 1) +
               " file in one chain of template and asset references; a chain " + "may be at most " +
               std::to_string(kMaxReferenceDepth) + " files long");
}

std::shared_ptr<const Template> DataSet::loadTemplate(const std::string& path, const LoadContext* from) {
    // A path enters this cache only after its load has finished, so a template still being loaded
    // is not found here and goes on to checkReference(), which detects the cycle.
    if (auto it = m_templates.find(path); it != m_templates.end())
        return it->second;
    checkReference(path, true, from);
    const std::string shown = m_source->displayName(path);
    auto document = parseFile(path);
    if (!document.is_object() || document.size() != 1 || !document.contains("root"))
        throw DataError(shown, "", "expected a template: {\"root\": OBJECT}");
    auto tmpl = std::make_shared<const Template>(path, document["root"]);
    {
        // The mark has to cover the build, since that is when the files this template names are
        // loaded and a reference back to `path` must find it. The tree itself is dropped; assets
        // and templates loaded on the way stay cached.
        const LoadingMark loading(m_loading, Loading{path, true});
        buildTemplate(*tmpl, nullptr); // check it once, in full
    }
    m_templates[path] = tmpl;
    return tmpl;
}

std::shared_ptr<Asset> DataSet::loadAsset(const std::string& path, const LoadContext* from) {
    if (auto it = m_assets.find(path); it != m_assets.end())
        return it->second;
    checkReference(path, false, from);
    const std::string shown = m_source->displayName(path);
    auto document = parseFile(path);
    if (!document.is_object() || !document.contains("type") || !document["type"].is_string())
        throw DataError(shown, "/type", "expected an asset: {\"type\": ASSET TYPE, FIELD: VALUE, ...}");
    const std::string typeName = document["type"].get<std::string>();
    const TypeInfo* info = m_registry.find(typeName);
    if (!info || info->kind != TypeKind::Asset)
        throw DataError(shown, "/type", "unknown asset type " + quotedValue(typeName));
    auto asset = info->createAsset();

    {
        const LoadingMark loading(m_loading, Loading{path, false});
        nlohmann::json fields = document;
        // "type" has already chosen the TypeInfo and is no field of the asset, so it is taken out
        // of the copy before the fields are read.
        fields.erase("type");
        Sources sources(*this);
        readAssetFields(sources, path, *info, info->assetSelf(asset.get()), fields);
    }
    // Later calls for this path return the same object, so a change made through one holder is
    // seen by the others.
    m_assets[path] = asset;
    return asset;
}

std::string DataSet::mediaFile(const std::string& mediaPath) const {
    return (std::filesystem::path(m_mediaDirectory) / mediaPath).string();
}

const std::vector<CaptionCue>& DataSet::mediaCaptions(const std::string& mediaPath) {
    // Unset means not read yet, while a folder without a manifest stores an empty set, so the file
    // is not looked for again. A bad manifest throws before the assignment and is read again on
    // the next call.
    if (!m_captions) {
        const std::string name = mediaFile(kCaptionsManifestName);
        const std::optional<std::string> text =
            readContentFileInside(m_mediaDirectory, kCaptionsManifestName, name,
                                  "the captions manifest must be a regular file in the media folder");
        // A media folder without a manifest (clips made elsewhere): clips show their whole subtitle.
        m_captions = text ? parseCaptionCues(*text, name) : CaptionCues{};
    }
    static const std::vector<CaptionCue> none;
    auto found = m_captions->find(mediaPath);
    return found != m_captions->end() ? found->second : none;
}

void DataSet::setCaptionCues(const std::string& manifestText, const std::string& manifestName) {
    // Parsing comes before the assignment, so a bad manifest leaves the earlier cues in place.
    // References got from mediaCaptions() must not be kept across this call.
    m_captions = parseCaptionCues(manifestText, manifestName);
}

double DataSet::mediaDuration(const std::string& mediaPath, const LoadContext& context) {
    // Failures are cached as well as lengths, as an empty duration with its reason, so a clip used
    // in many places is probed once.
    auto it = m_durations.find(mediaPath);
    if (it == m_durations.end()) {
        std::optional<double> duration;
        std::string error;
        if (auto refused = checkRegularFileInside(m_mediaDirectory, mediaPath)) {
            error = *refused + "; a clip must be a regular file inside the media folder";
        } else if (!m_probe) {
            error = "no media probe is available; give the clip a duration";
        } else {
            duration = m_probe->durationSeconds(mediaFile(mediaPath), error);
            // Written as a negated comparison so that NaN is turned away along with zero and
            // negative lengths.
            if (duration && !(*duration > 0.0)) {
                duration.reset();
                error = "the media file has no playable length";
            }
        }
        it = m_durations.emplace(mediaPath, std::make_pair(duration, error)).first;
    }
    // Raised outside the lookup, so a cached failure is still reported at the place of each
    // reference. fail() must not return, because the next statement dereferences the duration.
    if (!it->second.first)
        context.fail("cannot read the clip " + quotedValue(mediaFile(mediaPath)) + ": " + it->second.second);
    return *it->second.first;
}

} // namespace tapes::engine
