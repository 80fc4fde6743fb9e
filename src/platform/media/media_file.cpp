#include "platform/media/media_file.h"

#include "platform/engine/clip_player.h"
#include "platform/engine/shown_value.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tapes::media {

using engine::ClipPlayer;

void FormatContextCloser::operator()(AVFormatContext* context) const {
    avformat_close_input(&context);
}

std::string ffmpegErrorText(int errorCode) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(errorCode, text, sizeof text);
    return text;
}

namespace {

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

/// A length as the deep check gives it: seconds to two places, every digit shown ("4294967295.00 s").
std::string seconds(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f s", value);
    return text;
}

std::string pictureLimit() {
    return std::to_string(ClipPlayer::kMaxPictureWidth) + "x" + std::to_string(ClipPlayer::kMaxPictureHeight);
}

/// A stream's format as FFmpeg names it, or by the four letters of the file's sample entry when FFmpeg knows it
/// not.
std::string formatName(const AVCodecParameters& codec) {
    if (codec.codec_id != AV_CODEC_ID_NONE || codec.codec_tag == 0)
        return avcodec_get_name(codec.codec_id);
    char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
    return engine::quotedValue(av_fourcc_make_string(tag, codec.codec_tag));
}

/// A video stream that plays (not a cover picture attached to the file).
bool isMovingVideo(const AVStream& stream) {
    return stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

std::optional<double> streamLength(const AVStream& stream) {
    if (stream.duration == AV_NOPTS_VALUE || stream.duration <= 0 || stream.time_base.num <= 0 ||
        stream.time_base.den <= 0)
        return std::nullopt;
    return static_cast<double>(stream.duration) * av_q2d(stream.time_base);
}

/// The longest length a video or audio stream states, if any does.
std::optional<double> longestStreamLength(const AVFormatContext& context) {
    std::optional<double> longest;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream& stream = *context.streams[i];
        const AVMediaType type = stream.codecpar->codec_type;
        if (!isMovingVideo(stream) && type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (const auto length = streamLength(stream); length && (!longest || *length > *longest))
            longest = length;
    }
    return longest;
}

/// Why the clip open in `context` may not be played, by ClipPlayer's limits, or nothing. With `complete`, what
/// the header leaves unstated (a picture size, a frame rate) is refused too; without, only what it states is
/// held to the limits (before the stream information is read by decoding).
std::optional<std::string> checkLimits(const AVFormatContext& context, bool complete) {
    if (context.nb_streams > ClipPlayer::kMaxStreams)
        return "it holds " + std::to_string(context.nb_streams) + " streams; a clip holds at most " +
               std::to_string(ClipPlayer::kMaxStreams);
    bool video = false;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream& stream = *context.streams[i];
        const AVCodecParameters& codec = *stream.codecpar;
        if (const auto length = streamLength(stream); length && *length > ClipPlayer::kMaxDuration)
            return std::string("its ") +
                   (av_get_media_type_string(codec.codec_type) ? av_get_media_type_string(codec.codec_type) : "data") +
                   " stream states a length of " + seconds(*length) + "; a clip lasts at most " +
                   number(ClipPlayer::kMaxDuration) + " s";
        // A picture or sound this build has no decoder for would play as nothing.
        if (complete && (isMovingVideo(stream) || codec.codec_type == AVMEDIA_TYPE_AUDIO) &&
            !avcodec_find_decoder(codec.codec_id))
            return std::string("its ") + av_get_media_type_string(codec.codec_type) + "'s format (" +
                   formatName(codec) + ") has no decoder here";
        if (codec.codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        if (codec.width > 0 && codec.height > 0) {
            if (auto refused = checkPictureSize(codec.width, codec.height))
                return refused;
        } else if (complete) {
            return std::string("its video does not state its picture size");
        }
        if (!isMovingVideo(stream))
            continue;
        video = true;
        const AVRational rate = stream.avg_frame_rate;
        if (rate.num > 0 && rate.den > 0) {
            const double fps = av_q2d(rate);
            if (!(fps >= ClipPlayer::kMinFrameRate && fps <= ClipPlayer::kMaxFrameRate))
                return "its frame rate is " + number(fps) + " fps; a clip's frame rate is from " +
                       number(ClipPlayer::kMinFrameRate) + " to " + number(ClipPlayer::kMaxFrameRate) + " fps";
        } else if (complete) {
            return std::string("its video does not state its frame rate");
        }
    }
    if (!video && complete)
        return std::string("it holds no video stream; a clip is a video, with or without sound");
    if (const auto length = containerLength(context); length && *length > ClipPlayer::kMaxDuration)
        return "it states a length of " + seconds(*length) + "; a clip lasts at most " +
               number(ClipPlayer::kMaxDuration) + " s";
    return std::nullopt;
}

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

/// Reads the stream information by decoding the first packets, with each decoder held to a clip's picture size.
int findStreamInfo(AVFormatContext& context) {
    const std::string maxPixels =
        std::to_string(static_cast<long long>(ClipPlayer::kMaxPictureWidth) * ClipPlayer::kMaxPictureHeight);
    std::vector<AVDictionary*> options(context.nb_streams, nullptr);
    for (AVDictionary*& streamOptions : options) {
        av_dict_set(&streamOptions, "max_pixels", maxPixels.c_str(), 0);
        av_dict_set(&streamOptions, "threads", "1", 0);
    }
    const int result = avformat_find_stream_info(&context, options.empty() ? nullptr : options.data());
    for (AVDictionary*& streamOptions : options)
        av_dict_free(&streamOptions);
    return result;
}

struct ParserCloser {
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
};
struct CodecContextCloser {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

} // namespace

std::optional<std::string> checkPictureSize(int width, int height) {
    if (width > ClipPlayer::kMaxPictureWidth || height > ClipPlayer::kMaxPictureHeight)
        return "its pictures are " + std::to_string(width) + "x" + std::to_string(height) +
               "; a clip's pictures are at most " + pictureLimit();
    return std::nullopt;
}

void limitDecoder(AVCodecContext& codec) {
    codec.max_pixels = static_cast<std::int64_t>(ClipPlayer::kMaxPictureWidth) * ClipPlayer::kMaxPictureHeight;
    codec.thread_count = 1;
}

std::optional<double> containerLength(const AVFormatContext& context) {
    if (context.duration == AV_NOPTS_VALUE || context.duration <= 0)
        return std::nullopt;
    return static_cast<double>(context.duration) / AV_TIME_BASE;
}

// Which length the game times a clip by. An MP4 file states its length three times over: in its movie header
// (the container's length), in each track's media header, and in each track's table of sample times, from
// which FFmpeg caps each stream's length and by which it finds every packet. In a file as a muxer writes it
// they agree to a few milliseconds, and the container's is taken (rounded to its time scale, as every other
// player reads it too). When they disagree, one was written by hand: the longest stream's length is taken,
// since no stream can claim more than its sample table holds, while a container that says 4294967295 s or 1 s
// of an 11.5 s clip would keep the prompt from ever coming or cut the clip short. `tapes check --deep` names a
// file whose stated lengths and decoded length disagree (kLengthTolerance) either way.
std::optional<double> clipLength(const AVFormatContext& context) {
    const std::optional<double> container = containerLength(context);
    const std::optional<double> streams = longestStreamLength(context);
    if (container && streams)
        return std::fabs(*container - *streams) <= kLengthTolerance ? container : streams;
    return container ? container : streams;
}

FormatContextPtr openMediaFile(const std::string& path, std::string& error) {
    // "file:" keeps any name a file name. The demuxer is named, not guessed from the data (a playlist or a
    // concatenation script named .mp4 is no clip), and the whitelists, which FFmpeg hands on to everything a
    // demuxer opens in turn, stop it from reaching another protocol or demuxer. External data references, which
    // the MP4 demuxer can follow, are left off (they are off by default; stated so that a change shows).
    // A folder, FIFO or device is no clip; opened, a FIFO would wait for a writer for ever. (What does not exist,
    // or cannot be read, FFmpeg names.)
    std::error_code statusError;
    const std::filesystem::file_status status = std::filesystem::status(path, statusError);
    if (std::filesystem::is_directory(status)) {
        error = "Is a directory";
        return nullptr;
    }
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        error = "not a regular file (a FIFO, socket or device)";
        return nullptr;
    }
    const AVInputFormat* demuxer = av_find_input_format("mov");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kClipDemuxer, 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    av_dict_set(&options, "use_absolute_path", "0", 0);
    AVFormatContext* raw = nullptr;
    const int openResult = avformat_open_input(&raw, ("file:" + path).c_str(), demuxer, &options);
    av_dict_free(&options);
    if (openResult < 0) {
        // avformat_open_input has freed the context already.
        error = ffmpegErrorText(openResult);
        if (openResult == AVERROR_INVALIDDATA)
            error += " (a clip is an MP4 or MOV file)";
        return nullptr;
    }
    FormatContextPtr context(raw);
    // What the header states is held to the limits first: the stream information is read by decoding.
    if (auto refused = checkLimits(*context, false)) {
        error = *refused;
        return nullptr;
    }
    if (!headerStatesEnough(*context)) {
        if (const int infoResult = findStreamInfo(*context); infoResult < 0) {
            error = ffmpegErrorText(infoResult);
            return nullptr;
        }
    }
    if (auto refused = checkLimits(*context, true)) {
        error = *refused;
        return nullptr;
    }
    return context;
}

std::optional<std::string> checkCodedPictureSize(AVFormatContext& context) {
    const int index = av_find_best_stream(&context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return std::nullopt;
    const AVCodecParameters& parameters = *context.streams[index]->codecpar;
    const std::unique_ptr<AVCodecParserContext, ParserCloser> parser(av_parser_init(parameters.codec_id));
    const std::unique_ptr<AVCodecContext, CodecContextCloser> codec(avcodec_alloc_context3(nullptr));
    const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!parser || !codec || !packet || avcodec_parameters_to_context(codec.get(), &parameters) < 0)
        return std::nullopt;
    parser->flags |= PARSER_FLAG_COMPLETE_FRAMES; // each packet is one whole picture: none is held back
    // The parser reads the codec's own header from the file's codec record (H.264's avcC) and from the
    // picture data, as the decoder will. A few packets of other streams may come first.
    constexpr int kPacketsToRead = 64;
    for (int read = 0; read < kPacketsToRead && av_read_frame(&context, packet.get()) >= 0; ++read) {
        const bool ours = packet->stream_index == index;
        if (ours) {
            std::uint8_t* out = nullptr;
            int outSize = 0;
            av_parser_parse2(parser.get(), codec.get(), &out, &outSize, packet->data, packet->size, packet->pts,
                             packet->dts, packet->pos);
        }
        av_packet_unref(packet.get());
        if (ours)
            break;
    }
    if (parser->width > 0 && parser->height > 0)
        return checkPictureSize(parser->width, parser->height);
    if (codec->width > 0 && codec->height > 0)
        return checkPictureSize(codec->width, codec->height);
    return std::nullopt;
}

} // namespace tapes::media
