// The page's data pack (tapes_page.data): the data folder's files in one JSON document, {"files": {PATH: TEXT, ...}},
// fetched by the page beside its WebAssembly and written into the module's own file system before the game reads
// it. Made by tools/data_pack.py, so that a change of the data is a new pack and never a new build of the module.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace tapes::app {

/// The most files a pack may hold, and the most bytes of all of them together.
inline constexpr std::size_t kMaxPackFiles = 10000;
inline constexpr std::size_t kMaxPackBytes = 64u * 1024u * 1024u;

/// The files of a pack, by their paths inside the data folder. `name`: the pack in messages. Throws
/// engine::DataError at the place of what is wrong: text that is not the JSON of a pack, a path that would leave the
/// folder, a file that is not a string, a file larger than a content file may be, too many files or bytes.
[[nodiscard]] std::map<std::string, std::string> readDataPack(const std::string& text, const std::string& name);

/// Writes `files` as the whole of `folder`: what was in it before goes first. Throws std::runtime_error naming the
/// file that cannot be written.
void writeDataFolder(const std::map<std::string, std::string>& files, const std::filesystem::path& folder);

} // namespace tapes::app
