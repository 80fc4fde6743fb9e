// Clip durations written down once by a real media probe and read back where no probe can run (the browser, the
// WebAssembly runner), so that every build agrees to the last bit on when a clip ends.
#pragma once

#include "platform/engine/media_probe.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tapes::engine {

/// The manifest's file name inside a media folder.
inline constexpr const char* kMediaManifestName = "durations.json";

/// Probes every `.mp4` file under `mediaDirectory` (recursively, in path order, hidden files left out) and
/// returns the manifest text: `{"clips": {"ep1/scene1.mp4": 11.8, ...}, "unreadable": {"bad.mp4": "reason"}}`,
/// paths relative to the folder with '/' separators, durations in seconds written so that they read back to the
/// same double; a file the probe cannot read is kept with the probe's reason, so that a build that reads the
/// manifest reports it exactly as the probe would. Throws std::runtime_error when the folder cannot be read.
[[nodiscard]] std::string writeMediaManifest(const std::string& mediaDirectory, MediaProbe& probe);

/// A media probe that answers from a manifest. Paths are looked up relative to the media folder it was made for.
class ManifestMediaProbe final : public MediaProbe {
public:
    /// Parses `manifestText` (the output of writeMediaManifest). Throws DataError naming `manifestName` and the
    /// place when the text is not such a manifest.
    ManifestMediaProbe(std::string mediaDirectory, const std::string& manifestText, const std::string& manifestName);

    /// Reads `<mediaDirectory>/durations.json`. Throws std::runtime_error naming the file when it is missing, and
    /// DataError when it is bad.
    [[nodiscard]] static ManifestMediaProbe fromDirectory(const std::string& mediaDirectory);

    [[nodiscard]] std::optional<double> durationSeconds(const std::string& path, std::string& error) override;

    /// Every clip of the manifest, by relative path.
    [[nodiscard]] const std::map<std::string, double>& durations() const { return m_durations; }

private:
    std::string m_mediaDirectory;
    std::string m_manifestName;
    std::map<std::string, double> m_durations;
    std::map<std::string, std::string> m_unreadable;
};

/// A probe that reads `<mediaDirectory>/durations.json` when first asked; when the manifest is missing or bad,
/// every answer fails with that reason (so the loader names the clip and why it has no duration).
[[nodiscard]] std::unique_ptr<MediaProbe> makeManifestProbe(std::string mediaDirectory);

} // namespace tapes::engine
