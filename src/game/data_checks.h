// Load-time checks of the controllers' settings in scene data.
#pragma once

#include <string>

namespace tapes::engine {
class LoadContext;
} // namespace tapes::engine

namespace tapes::game {

/// Fails the load when `url` is not a web link (http or https with a host); an empty `url` passes only when
/// `mayBeEmpty`.
void requireWebLink(engine::LoadContext& context, const std::string& typeName, const char* field,
                    const std::string& url, bool mayBeEmpty);

} // namespace tapes::game
