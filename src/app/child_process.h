// Another program run beside the game (the media generator of a watched play): started with its output and errors
// into one pipe, read as it goes, never waited for.
#pragma once

#include "app/watch.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tapes::app {

/// Starts `argv` (the first found on PATH as a shell finds it) in a process group of its own, with no input and its
/// output and errors together into a pipe (the last kKeptOutput bytes are kept). A job that is let go of before it
/// ends is stopped (SIGTERM to its group) and waited for. Throws std::runtime_error when it cannot start.
[[nodiscard]] std::unique_ptr<Job> startProcess(const std::vector<std::string>& argv);
inline constexpr std::size_t kKeptOutput = 64 * 1024;

/// The author's tools: the tools folder of the source tree this program was built from, nothing when it has no media
/// generator (tools/make_media.sh; an installed program). Never one found beside the data folder: a data folder from
/// elsewhere must not choose what this program runs.
[[nodiscard]] std::optional<std::filesystem::path> toolsFolder();

/// The media generator of `tools` (toolsFolder) making the clips of `dataDir` into `mediaDir`: every clip whose
/// words changed, reading the story files with this very program (--tapes), and the shipped clips from `storyFile`
/// when given.
[[nodiscard]] StartJob mediaGenerator(const std::filesystem::path& tools, const std::string& dataDir,
                                      const std::string& mediaDir, const std::optional<std::string>& storyFile);

} // namespace tapes::app
