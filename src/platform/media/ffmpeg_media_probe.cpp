#include "platform/media/ffmpeg_media_probe.h"

#include "platform/media/media_file.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace tapes::media {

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
    const std::optional<double> duration = clipLength(*context);
    if (!duration) {
        error = "no duration in container or streams";
        return std::nullopt;
    }
    // Last: it reads the first pictures' data, which only a clip that has passed everything else is worth.
    if (auto refused = checkCodedPictureSize(*context)) {
        error = *refused;
        return std::nullopt;
    }
    return duration;
}

} // namespace tapes::media
