// Files a command writes for its user (a drawn graph, a screenshot, a manifest): one rule for every one of them.
// The path names a regular file, which is replaced, or nothing yet, in a folder that exists; anything else there
// (a link, a folder, a named pipe, a device, a socket) is refused and left as it is. The content goes into a new
// file beside it, which is renamed over the path once it is whole, so that a reader never sees half a file and a
// failed write leaves what was there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tapes::engine {

/// Why `path` cannot be written as an output file ("it is a named pipe (FIFO); ..."), or nothing when it can. The
/// rule as it stands now: writeOutputFile asks again just before it renames.
[[nodiscard]] std::optional<std::string> refusedOutputPath(const std::string& path);

/// Writes `content` to `path` whole or not at all, by the rule above, readable as any new file the user makes (the
/// umask's permissions). Returns why it was not written, or nothing when it was.
[[nodiscard]] std::optional<std::string> writeOutputFile(const std::string& path, std::string_view content);

} // namespace tapes::engine
