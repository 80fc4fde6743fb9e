/*
 * Builds a template by moving its parsed tree into shared storage held as const.
 */
#include "platform/engine/asset.h"

#include <nlohmann/json.hpp>

namespace tapes::engine {

Template::Template(std::string file, nlohmann::json root)
    : m_file(std::move(file)), m_root(std::make_shared<const nlohmann::json>(std::move(root))) {}

} // namespace tapes::engine
