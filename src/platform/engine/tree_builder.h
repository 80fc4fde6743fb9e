// Building object trees from checked scene and template JSON, and reading asset files' fields: the loader's
// side of every data file, with the file and the JSON place in every error. Used by DataSet only, which hands
// itself in as the builder's TreeSources: the builder knows nothing of the data set, so the loader's dependency
// runs one way (data_set.cpp includes this header, this file includes nothing of the data set).
#pragma once

#include "platform/engine/caption_cues.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::engine {

class Asset;
class LoadContext;
class Registry;
class SceneObject;
class Template;
struct EngineLink;
struct TypeInfo;

/// What building a tree asks of the data it comes from, and nothing more: the files' names in messages, the
/// registry of types, the files a tree names (assets and templates, each loaded once by the owner, which also
/// keeps the chain of files being loaded and refuses a cycle at `from`'s place), what the media folder says of a
/// clip, and the build list's scene names. DataSet is the one implementation.
class TreeSources {
public:
    virtual ~TreeSources() = default;
    [[nodiscard]] virtual std::string displayName(const std::string& file) const = 0;
    [[nodiscard]] virtual const Registry& registry() const = 0;
    [[nodiscard]] virtual std::shared_ptr<Asset> loadAsset(const std::string& path, const LoadContext& from) = 0;
    [[nodiscard]] virtual std::shared_ptr<const Template> loadTemplate(const std::string& path,
                                                                       const LoadContext& from) = 0;
    /// A clip's length in seconds; fails at `context`'s place when it cannot be read.
    [[nodiscard]] virtual double mediaDuration(const std::string& mediaPath, const LoadContext& context) = 0;
    /// Notes that the data plays the clip.
    virtual void noteClip(const std::string& mediaPath) = 0;
    [[nodiscard]] virtual std::vector<CaptionCue> mediaCaptions(const std::string& mediaPath) = 0;
    /// The build index of the scene named exactly `name`, or -1.
    [[nodiscard]] virtual int findSceneNamed(std::string_view name) const = 0;
};

/// Builds the objects of a scene document under a fresh scene root, in two passes (objects and components,
/// then fields, so that references may point anywhere in the tree). Nothing runs: no hook, no trace; the tree
/// is linked to no engine. Time and memory are linear in the size of the document. Throws DataError naming
/// `file`.
std::shared_ptr<SceneObject> buildSceneTree(TreeSources& data, const std::string& file, const nlohmann::json& document);

/// The same for a template's root object; references are relative to that root.
std::shared_ptr<SceneObject> buildTemplateTree(TreeSources& data, const std::string& file,
                                               const nlohmann::json& rootObject);

/// Links every object and component of a built tree to an engine, before the engine takes it in.
void linkTree(SceneObject& root, const std::shared_ptr<EngineLink>& link);

/// Reads the fields of an asset file (its JSON without "type") into `self`, an asset of type `info`.
void readAssetFields(TreeSources& data, const std::string& file, const TypeInfo& info, void* self,
                     const nlohmann::json& fields);

} // namespace tapes::engine
