// Media probe backed by FFmpeg's libavformat: reads the length a clip is timed by, once its header has passed the
// limits of a clip.
#pragma once

#include "platform/engine/media_probe.h"

#include <optional>
#include <string>

namespace tapes::media {

/// Probes local media files with libavformat, as media::openMediaFile opens them: MP4 or MOV files only, never a
/// URL, another FFmpeg protocol or a file a playlist names. Constructing one lowers FFmpeg's process-wide log
/// level so that demuxer chatter ("moov atom not found") does not reach the console; failures come back through
/// `error` instead.
class FfmpegMediaProbe final : public tapes::engine::MediaProbe {
public:
    FfmpegMediaProbe();

    /// The length the game times the clip by (media::clipLength), in seconds. Nothing on failure, with `error`
    /// set to one line: FFmpeg's reason when the file cannot be opened or read ("No such file or directory",
    /// "Invalid data found when processing input (a clip is an MP4 or MOV file)"), why it is no clip by
    /// ClipPlayer's limits (its header's or its video's own picture size, its frame rate, streams or length), or
    /// "no duration in container or streams".
    [[nodiscard]] std::optional<double> durationSeconds(const std::string& path, std::string& error) override;
};

} // namespace tapes::media
