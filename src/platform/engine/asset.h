// Authored files that are not scenes: data assets (the dialog catalogue) and templates (object trees copied
// into a scene).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>

namespace tapes::engine {

/// Base of data assets: authored files that are not scene objects (the dialog catalogue).
class Asset {
public:
    virtual ~Asset() = default;
};

/// A tree of objects authored in its own file, copied into a scene by Engine::instantiate.
class Template {
public:
    Template(std::string file, nlohmann::json root);
    [[nodiscard]] const std::string& file() const { return m_file; }
    /// The root object's JSON, already checked when the template was loaded.
    [[nodiscard]] const nlohmann::json& root() const { return *m_root; }

private:
    std::string m_file;
    std::shared_ptr<const nlohmann::json> m_root; // held apart so that this header needs no JSON parser
};
using TemplateRef = std::shared_ptr<const Template>;

} // namespace tapes::engine
