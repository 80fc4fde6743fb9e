#include "platform/media/ffmpeg_media_probe.h"

#include "platform/media/media_file.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace tapes::media {

namespace {

/// Container duration in seconds, or nothing when the container does not state one.
std::optional<double> containerDuration(const AVFormatContext& context) {
    if (context.duration == AV_NOPTS_VALUE || context.duration <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(context.duration) / AV_TIME_BASE;
}

/// Longest stated stream duration in seconds, or nothing when no stream states one.
std::optional<double> longestStreamDuration(const AVFormatContext& context) {
    std::optional<double> longest;
    for (unsigned int i = 0; i < context.nb_streams; ++i) {
        const AVStream& stream = *context.streams[i];
        if (stream.duration == AV_NOPTS_VALUE || stream.duration <= 0) {
            continue;
        }
        const double seconds = static_cast<double>(stream.duration) * av_q2d(stream.time_base);
        if (!longest || seconds > *longest) {
            longest = seconds;
        }
    }
    return longest;
}

} // namespace

FfmpegMediaProbe::FfmpegMediaProbe() {
    // Errors about files we cannot read are reported through `error`; FFmpeg would print them (and more) to stderr
    // as well, in the middle of the trace. AV_LOG_ERROR is not enough: a file that is not media already logs at
    // that level. Fatal messages still come through.
    av_log_set_level(AV_LOG_FATAL);
}

std::optional<double> FfmpegMediaProbe::durationSeconds(const std::string& path, std::string& error) {
    const FormatContextPtr context = openMediaFile(path, error);
    if (!context)
        return std::nullopt;

    std::optional<double> duration = containerDuration(*context);
    if (!duration) {
        duration = longestStreamDuration(*context);
    }
    if (!duration) {
        error = "no duration in container or streams";
    }
    return duration;
}

} // namespace tapes::media
