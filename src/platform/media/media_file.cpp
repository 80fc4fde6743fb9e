#include "platform/media/media_file.h"

extern "C" {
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
    const int infoResult = avformat_find_stream_info(context.get(), nullptr);
    if (infoResult < 0) {
        error = ffmpegErrorText(infoResult);
        return nullptr;
    }
    return context;
}

} // namespace tapes::media
