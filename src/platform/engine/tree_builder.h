// Building object trees from checked scene and template JSON, and reading asset files' fields: the loader's
// side of every data file, with the file and the JSON place in every error. Used by DataSet only.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>

namespace tapes::engine {

class DataSet;
class SceneObject;
struct EngineLink;
struct TypeInfo;

/// Builds the objects of a scene document under a fresh scene root, in two passes (objects and components,
/// then fields, so that references may point anywhere in the tree). Nothing runs: no hook, no trace; the tree
/// is linked to no engine. Time and memory are linear in the size of the document. Throws DataError naming
/// `file`.
std::shared_ptr<SceneObject> buildSceneTree(DataSet& data, const std::string& file, const nlohmann::json& document);

/// The same for a template's root object; references are relative to that root.
std::shared_ptr<SceneObject> buildTemplateTree(DataSet& data, const std::string& file,
                                               const nlohmann::json& rootObject);

/// Links every object and component of a built tree to an engine, before the engine takes it in.
void linkTree(SceneObject& root, const std::shared_ptr<EngineLink>& link);

/// Reads the fields of an asset file (its JSON without "type") into `self`, an asset of type `info`.
void readAssetFields(DataSet& data, const std::string& file, const TypeInfo& info, void* self,
                     const nlohmann::json& fields);

} // namespace tapes::engine
