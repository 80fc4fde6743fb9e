// Media probe backed by FFmpeg's libavformat: reads a clip's duration from its container, or its longest stream.
#pragma once

#include "platform/engine/media_probe.h"

#include <optional>
#include <string>

namespace tapes::media {

/// Probes local media files with libavformat. Only plain files are opened: the path is never read as a URL or
/// another FFmpeg protocol. Constructing one lowers FFmpeg's process-wide log level so that demuxer chatter
/// ("moov atom not found") does not reach the console; failures come back through `error` instead.
class FfmpegMediaProbe final : public tapes::engine::MediaProbe {
public:
    FfmpegMediaProbe();

    /// Duration in seconds; on failure nothing, with `error` set to one line: FFmpeg's reason when the file cannot
    /// be opened or read ("No such file or directory", "Invalid data found when processing input"), or
    /// "no duration in container or streams".
    [[nodiscard]] std::optional<double> durationSeconds(const std::string& path, std::string& error) override;
};

} // namespace tapes::media
