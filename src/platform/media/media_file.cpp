#include "platform/media/media_file.h"

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace tapes::media {

void FormatContextCloser::operator()(AVFormatContext* context) const {
    avformat_close_input(&context);
}

std::string ffmpegErrorText(int errorCode) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(errorCode, text, sizeof text);
    return text;
}

namespace {

/// Whether the container's header already says all that the probe and the decoders read of it: each stream's
/// codec, a video's size and frame rate, a sound's rate and channels, and a duration. (An MP4 file does.)
/// Reading the stream information on top of that decodes the first frames of each stream, a few milliseconds
/// on every open of a clip.
bool headerStatesEnough(const AVFormatContext& context) {
    if (context.nb_streams == 0 || context.duration == AV_NOPTS_VALUE || context.duration <= 0)
        return false;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream& stream = *context.streams[i];
        const AVCodecParameters& codec = *stream.codecpar;
        if (codec.codec_id == AV_CODEC_ID_NONE)
            return false;
        if (codec.codec_type == AVMEDIA_TYPE_VIDEO &&
            (codec.width <= 0 || codec.height <= 0 || stream.avg_frame_rate.num <= 0 || stream.avg_frame_rate.den <= 0))
            return false;
        if (codec.codec_type == AVMEDIA_TYPE_AUDIO && (codec.sample_rate <= 0 || codec.ch_layout.nb_channels <= 0))
            return false;
    }
    return true;
}

} // namespace

FormatContextPtr openMediaFile(const std::string& path, std::string& error) {
    // "file:" keeps any name a file name, and the whitelist, which FFmpeg hands on to everything the demuxer
    // opens in turn, stops a container (a playlist, say) from reaching out to another protocol.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    const int openResult = avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (openResult < 0) {
        error = ffmpegErrorText(openResult); // avformat_open_input has freed the context already
        return nullptr;
    }
    FormatContextPtr context(raw);
    if (headerStatesEnough(*context))
        return context;
    const int infoResult = avformat_find_stream_info(context.get(), nullptr);
    if (infoResult < 0) {
        error = ffmpegErrorText(infoResult);
        return nullptr;
    }
    return context;
}

} // namespace tapes::media
