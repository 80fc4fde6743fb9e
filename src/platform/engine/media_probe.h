// Asks a media file for its duration, so that every frontend agrees on when a clip ends.
#pragma once

#include <optional>
#include <string>

namespace tapes::engine {

/// Probes media files. Implemented by the desktop layer (FFmpeg); tests may use a fake.
class MediaProbe {
public:
    virtual ~MediaProbe() = default;

    /// Duration of the media file at `path` in seconds, or nothing with `error` set to a one-line reason
    /// ("No such file or directory", "no video stream", ...). Called once per file; the engine caches it.
    [[nodiscard]] virtual std::optional<double> durationSeconds(const std::string& path, std::string& error) = 0;
};

} // namespace tapes::engine
