// What the fuzz harnesses share: a data folder packed into one input, a probe that needs no media, and a
// whole run (services, types, data, engine, runner) over a data folder and a script.
#pragma once

#include "platform/engine/media_probe.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tapes::fuzz {

/// Every clip lasts this long: the harnesses run without media files.
class FixedDurationProbe final : public engine::MediaProbe {
public:
    std::optional<double> durationSeconds(const std::string& path, std::string& error) override;
};

/// One file of a packed data folder.
struct PackedFile {
    std::string path; ///< relative, letters, digits, '_', '-', '.' and '/' only
    std::string text;
};

/// A data folder and a script in one input:
///
///     --- build.json
///     {...}
///     --- scenes/menu.json
///     {...}
///     --- script
///     click @LoadEpisode1
///
/// A line "--- NAME" starts a file; NAME "script" is the script. Names that are not plain relative paths
/// (see PackedFile) drop their file, so nothing is ever written outside the folder.
struct PackedInput {
    std::vector<PackedFile> files;
    std::string script;
};

[[nodiscard]] PackedInput unpack(std::string_view input);
[[nodiscard]] std::string pack(const PackedInput& input);

/// A fresh empty folder for this process under the temporary directory (removed at exit).
[[nodiscard]] const std::filesystem::path& scratchFolder();

/// Writes `files` into a fresh `folder` (its old content removed).
void writeFolder(const std::filesystem::path& folder, const std::vector<PackedFile>& files);

/// The script lines a harness runs: at most `maxLines`, and no wait longer than `maxWait` seconds of game time
/// in all (longer waits that the runner accepts are dropped; the ones it refuses are kept).
[[nodiscard]] std::string boundScript(std::string_view script, std::size_t maxLines, double maxWait);

/// Loads the data folder the way `tapes run --headless` does, starts at scene 0 (or at the scene a first line
/// "# scene NAME" names) and runs `script`. Returns the exit status the command would have (0 script passed,
/// 1 a line failed, 2 bad data). Output is dropped. Bad data must be refused with a DataError or a settings
/// error: any other exception from loading aborts, as a finding; so does a line of the output or a data error's
/// message that holds a control byte or invalid UTF-8, or runs past 16000 bytes.
int runHeadless(const std::filesystem::path& dataDir, std::string_view script);

} // namespace tapes::fuzz
