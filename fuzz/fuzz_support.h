// What the fuzz harnesses share: a data folder packed into one input, a probe that needs no media, the real
// FFmpeg probe, and a whole run over a data folder and a script: as `tapes run --headless` (services, types,
// data, engine, runner), as the browser page (the media folder's duration and caption manifests, the page's
// frames) and as `tapes check --deep`.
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

/// Every clip lasts this long: for the harnesses that run without media files.
class FixedDurationProbe final : public engine::MediaProbe {
public:
    std::optional<double> durationSeconds(const std::string& path, std::string& error) override;
};

/// Whether `text` (one line, or one message) is as messages must be: no control byte (a C0 byte, DEL or a C1
/// control) and no other character that changes how a line reads unseen (a bidirectional control, a line or
/// paragraph separator), well-formed UTF-8, and of bounded length. Aborts, as a finding, when it is not; `what`
/// names it in the finding.
void checkPrintable(std::string_view text, const char* what);

/// Whether to show on stderr what a run printed and how it ended (TAPES_FUZZ_SHOW set: for replaying one input).
[[nodiscard]] bool showing();

/// The FFmpeg media probe of the native `tapes` command, made once.
[[nodiscard]] engine::MediaProbe& ffmpegProbe();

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
/// (see PackedFile) drop their file, so nothing is ever written outside the folder. A file's text runs up to the
/// next such line and keeps every byte, so clips can be packed too ("--- media/a.mp4"); only the newline before
/// the next "--- " belongs to the mark.
struct PackedInput {
    std::vector<PackedFile> files;
    std::string script;
};

/// The packed form is written by fuzz/make_seeds.py (its pack()).
[[nodiscard]] PackedInput unpack(std::string_view input);

/// A fresh empty folder for this process under the temporary directory (removed at exit).
[[nodiscard]] const std::filesystem::path& scratchFolder();

/// Writes `files` into a fresh `folder` (its old content removed).
void writeFolder(const std::filesystem::path& folder, const std::vector<PackedFile>& files);

/// The script lines a harness runs: at most `maxLines`, and no wait longer than `maxWait` seconds of game time
/// in all (longer waits that the runner accepts are dropped; the ones it refuses are kept).
[[nodiscard]] std::string boundScript(std::string_view script, std::size_t maxLines, double maxWait);

/// A stand-in for the secret `secret`: the same length and the same kinds of characters (each letter or digit
/// moved on within lowercase hexadecimal digits, the other lowercase letters, or capitals), so that every check
/// passes or fails on it as on the secret, but a text that neither `input` nor `shown` holds, so that wherever a
/// run shows it, it came from the secret. Empty when there is none (no letter or digit).
[[nodiscard]] std::string standIn(std::string_view secret, std::string_view input, std::string_view shown = {});

/// Texts that no run may print (secrets): from now on every line of the output and every message of the runs
/// below is searched for them. watchedSeen() says which of them were printed since.
void watchFor(std::vector<std::string> texts);
[[nodiscard]] std::vector<std::string> watchedSeen();

/// What the first lines of a script may ask of a run, as comments the runner skips:
///
///     # scene NAME     start at that scene instead of scene 0
///     # deep           check the folder as `tapes check --deep` does (every clip decoded) before the run
struct ScriptOptions {
    std::string scene;
    bool deep = false;
};
[[nodiscard]] ScriptOptions scriptOptions(std::string_view script);

/// Loads the data folder the way `tapes run --headless` does (clips in `dataDir`/media, durations from `probe`),
/// starts at scene 0 or the scene the script names (ScriptOptions) and runs `script`. Returns the exit status the
/// command would have (0 script passed, 1 a line failed, 2 bad data). Output is dropped. Bad data must be refused
/// with a DataError or a settings error: any other exception from loading aborts, as a finding; so does a line of
/// the output or a data error's message that holds a control byte or invalid UTF-8, or runs past 16000 bytes.
int runHeadless(const std::filesystem::path& dataDir, std::string_view script, engine::MediaProbe& probe);

/// The same folder as the browser page plays it: clip durations from the manifest `dataDir`/media/durations.json
/// and caption cues from `dataDir`/media/captions.json (each read as text, as the page fetches them; no caption
/// file is the page's empty text), the services made for a person at the screen, and every `wait` played as the
/// page's frames of at most 0.25 s (its longest at 2.5 times the speed), each frame's JSON read back. Besides
/// runHeadless's findings: a frame that is not JSON, whose game time is not the time the frames gave, or that
/// shows a clip without a length.
int runPage(const std::filesystem::path& dataDir, std::string_view script);

/// `tapes check --deep --data dataDir --media dataDir/media` as the command runs it (the real FFmpeg probe and
/// whole-file clip check). Returns its exit status; what it prints is checked as runHeadless's output is.
int checkDeep(const std::filesystem::path& dataDir);

/// The duration manifest of `dataDir`/media as tapes_media_manifest writes it with the FFmpeg probe, read back as
/// the page and the WebAssembly runner read it: it must parse, and answer for every clip exactly what the FFmpeg
/// probe answers (the same duration to the last bit, or the same reason). Anything else aborts, as a finding.
void checkManifestRoundTrip(const std::filesystem::path& dataDir);

} // namespace tapes::fuzz
