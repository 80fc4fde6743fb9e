// Scene data: the build list, scene files, templates and asset files, read as JSON and checked in full
// before anything is created, so that bad data is reported with its place and never half-loaded.
//
// build.json:   {"scenes": ["scenes/launch.json", "scenes/menu.json", ...]}       (build index = position)
// scene file:   {"name": "menu", "title": "Tape 4: The Well", "objects": [OBJECT, ...]}      (title: optional)
//               or a file of a format registered by its ending (Registry::addSceneFormat: a story file, .tape),
//               read into the same document
// template:     {"root": OBJECT}
// asset file:   {"type": "ModalDatabase", FIELD: VALUE, ...}
// OBJECT:       {"name": "Play", "shown": true, "rect": [x, y, w, h],
//                "components": [{"type": "Button", "onClick": {"target": "Menu", "op": "LoadEpisode1"}}],
//                "children": [OBJECT, ...]}
#pragma once

#include "platform/engine/asset.h"
#include "platform/engine/caption_cues.h"
#include "platform/engine/data_error.h"
#include "platform/engine/data_source.h"
#include "platform/engine/scene_format.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::engine {

class LoadContext;
class MediaProbe;
class Registry;
class SceneObject;
struct EngineLink;

/// The longest chain of template and asset files that refer one to the next (a scene's template holds a dialog
/// manager whose catalogue names another template, ...): the shipped data goes two deep. A longer chain is
/// refused where it names the file one past the limit, so that loading never recurses without bound.
inline constexpr std::size_t kMaxReferenceDepth = 16;

/// All the data of one run: parsed files, loaded assets and templates, probed media durations.
class DataSet {
public:
    struct SceneEntry {
        std::string file;
        std::string name;
        std::string title; ///< what a list of scenes calls it (the menu's button of a tape); may be empty
        nlohmann::json document;
        /// For a scene file of a registered format: where the parts of `document` came from, and the other data
        /// files it was made from. Empty for a JSON scene file.
        std::vector<std::pair<std::string, SourcePlace>> places;
        std::vector<std::string> readFiles;
    };

    /// `mediaDirectory` is where clip sources live; `probe` reads durations of clips that give none in data
    /// (may be null when every clip gives one). The registry and probe must outlive the data set.
    DataSet(const Registry& registry, std::shared_ptr<DataSource> source, std::string mediaDirectory,
            MediaProbe* probe = nullptr);

    /// Reads `buildFile` and every scene it lists (JSON scene files, and files of the formats the registry knows).
    /// Throws DataError.
    void loadBuildList(const std::string& buildFile = "build.json");
    /// Adds one scene file at the next build index (tests; tools). Throws DataError, for a file of a registered
    /// format at the place in that file.
    void addScene(const std::string& file);
    /// Builds every scene once without running anything, so that every error shows at start-up. With
    /// `keepForFirstLoad`, each scene's tree is kept and is the one its first buildScene hands out, so that a run
    /// builds a scene once, not once to check and again to play.
    void checkAll(bool keepForFirstLoad = true);

    [[nodiscard]] std::size_t sceneCount() const { return m_scenes.size(); }
    [[nodiscard]] const SceneEntry& scene(std::size_t index) const { return m_scenes.at(index); }
    /// Whether the document of scene `index` names a component type that carries `tag` (TypeInfo::tags): a scene of
    /// the game's episodes, found without building it.
    [[nodiscard]] bool sceneNamesTag(std::size_t index, std::string_view tag) const;
    /// Build index of a scene by name or by number text, or -1.
    [[nodiscard]] int findScene(std::string_view nameOrIndex) const;

    /// Loads (once) the asset or template file at `path` in the data folder. `from` is the reader of the file
    /// that names it, if any: a cycle, or a chain longer than kMaxReferenceDepth, is reported at its place.
    /// Throws DataError.
    std::shared_ptr<Asset> loadAsset(const std::string& path, const LoadContext* from = nullptr);
    std::shared_ptr<const Template> loadTemplate(const std::string& path, const LoadContext* from = nullptr);
    double mediaDuration(const std::string& mediaPath, const LoadContext& context);
    [[nodiscard]] std::string mediaFile(const std::string& mediaPath) const;
    /// Every clip the data read so far plays (after checkAll: every clip of every scene and template), as paths
    /// in the media folder, sorted.
    [[nodiscard]] const std::set<std::string>& clips() const { return m_clips; }
    void noteClip(const std::string& mediaPath) { m_clips.insert(mediaPath); }
    /// The caption cues of a clip, from the media folder's captions manifest (read once, when first asked);
    /// none when the folder has no manifest or the manifest lists no cues for the clip. Throws DataError naming
    /// the manifest and the place when it is bad.
    const std::vector<CaptionCue>& mediaCaptions(const std::string& mediaPath);
    /// Takes `manifestText` as the captions manifest instead of the media folder's file (the browser page fetches
    /// it). Throws DataError naming `manifestName` when it is bad.
    void setCaptionCues(const std::string& manifestText, const std::string& manifestName);

    /// Builds the objects of a scene (under a fresh scene root) or of a template, linked to `link`; no hook runs.
    /// A scene's first build after checkAll is the tree the check built.
    std::shared_ptr<SceneObject> buildScene(std::size_t index, const std::shared_ptr<EngineLink>& link);
    std::shared_ptr<SceneObject> buildTemplate(const Template& tmpl, const std::shared_ptr<EngineLink>& link);

    [[nodiscard]] const Registry& registry() const { return m_registry; }
    [[nodiscard]] const DataSource& source() const { return *m_source; }

private:
    struct Loading {
        std::string path;
        bool isTemplate;
    };

    nlohmann::json parseFile(const std::string& path);
    /// Builds the tree of a scene; an error in a converted scene is named at its place in the file it came from.
    std::shared_ptr<SceneObject> buildTree(const SceneEntry& entry);
    /// Refuses to start loading `path` (a template or an asset) when it is being loaded already or the chain of
    /// files being loaded is full.
    void checkReference(const std::string& path, bool asTemplate, const LoadContext* from) const;

    const Registry& m_registry;
    std::shared_ptr<DataSource> m_source;
    std::string m_mediaDirectory;
    MediaProbe* m_probe;
    std::vector<SceneEntry> m_scenes;
    std::vector<std::shared_ptr<SceneObject>> m_checkedTrees; // by build index, until the scene's first build
    std::map<std::string, std::shared_ptr<Asset>> m_assets;
    std::map<std::string, std::shared_ptr<const Template>> m_templates;
    std::vector<Loading> m_loading; // the chain of asset and template files being loaded, outermost first
    std::map<std::string, std::pair<std::optional<double>, std::string>> m_durations;
    std::set<std::string> m_clips;
    std::optional<CaptionCues> m_captions; // read when first asked
};

} // namespace tapes::engine
