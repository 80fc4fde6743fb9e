#include "platform/media/ffmpeg_media_probe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <memory>

namespace tapes::media {

namespace {

struct FormatContextCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;

std::string ffmpegErrorText(int errorCode) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(errorCode, text, sizeof text);
    return text;
}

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
    // "file:" keeps a name such as "http:x" or "pipe:0" a file name, and the whitelist stops a container (a
    // playlist, say) from reaching out to another protocol.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* rawContext = nullptr;
    const int openResult = avformat_open_input(&rawContext, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (openResult < 0) {
        error = ffmpegErrorText(openResult); // avformat_open_input has freed the context already.
        return std::nullopt;
    }
    const FormatContextPtr context(rawContext);

    const int infoResult = avformat_find_stream_info(context.get(), nullptr);
    if (infoResult < 0) {
        error = ffmpegErrorText(infoResult);
        return std::nullopt;
    }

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
