/*
 * Turns a camera file into a delivery clip by checking the source in this process and leaving the
 * conversion to the ffmpeg program. readFootage describes the source, planDelivery derives the
 * clip's size, rate and bitrate from that, convertFootage runs ffmpeg with both, and
 * checkDeliveryClip reads a finished file back against the same requirements. When there is sound
 * ffmpeg runs twice: the first run measures loudness, and readLoudnessReport carries its numbers
 * from standard error into the filters of the second. Failures are passed back as short texts;
 * where a function returns an optional string, an empty optional means success.
 */
#include "platform/media/footage.h"

#include "platform/engine/clip_player.h"
#include "platform/engine/shown_value.h"
#include "platform/media/clip_check.h"
#include "platform/media/media_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp, so that the child runs with this process's environment.
extern char** environ;

namespace tapes::media {

namespace {

using engine::ClipPlayer;

/// The largest source picture read: an 8K camera's (a delivery clip is scaled down from it).
constexpr long long kLargestSourcePixels = 8192LL * 8192LL;
/// The sound's loudness range the normalisation aims for (the EBU's default for programmes), in LU.
constexpr double kTargetRange = 11.0;
/// The true peak the normalisation aims under: below the ceiling, because the AAC encoder's output peaks a little
/// higher than its input.
constexpr double kTruePeakAim = -1.5;
/// Sound quieter than this (integrated, LUFS) is left as it is: raised to the target, it would be mostly noise. The
/// measurement's absolute gate is -70 LUFS.
constexpr double kQuietest = -60.0;

// These deleters let unique_ptr own FFmpeg objects on every early return. FFmpeg's functions null
// the pointer they are given, which here is only the deleter's own copy.
struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

std::string formatList() {
    std::string list;
    const auto& formats = footageFormats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        list += formats[i].name;
        // The last but one entry is followed by "and", the others before the end by a comma:
        // "MOV/MP4, Matroska/WebM, MPEG program stream, MPEG transport stream and AVI files".
        list += i + 2 == formats.size() ? " and " : (i + 1 < formats.size() ? ", " : "");
    }
    return list + " files";
}

std::string seconds(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f s", value);
    return text;
}

// Nothing when the stream states no usable length, so that the caller can turn to the container's.
// A duration of 900000 at 1/90000 is 10 s.
std::optional<double> streamSeconds(const AVStream& stream) {
    if (stream.duration == AV_NOPTS_VALUE || stream.duration <= 0 || stream.time_base.num <= 0 ||
        stream.time_base.den <= 0)
        return std::nullopt;
    return static_cast<double>(stream.duration) * av_q2d(stream.time_base);
}

// The names are those the scale filter takes for its matrix options. Any space not listed,
// untagged video included, gives an empty string, on which planDelivery chooses by the picture's
// height.
std::string matrixName(AVColorSpace space) {
    switch (space) {
    case AVCOL_SPC_BT709:
        return "bt709";
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return "bt601";
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return "bt2020";
    default:
        return "";
    }
}

/// Decodes packets of the streams `wanted` (index, what messages call it) until a frame comes out of each; why one
/// gives none, or nothing.
std::optional<std::string> decodeFirstFrames(AVFormatContext& context,
                                             const std::vector<std::pair<int, const char*>>& wanted) {
    // One stream's progress. An error is only remembered, since later packets may still decode; it
    // reaches the message if no frame ever comes.
    struct Decoding {
        int index = -1;
        const char* what = "";
        std::unique_ptr<AVCodecContext, CodecCloser> codec;
        bool done = false;
        int lastError = 0;
    };
    std::vector<Decoding> streams;
    for (const auto& [index, what] : wanted) {
        const AVStream& stream = *context.streams[index];
        const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
        if (!decoder)
            return std::string("its ") + what + "'s format (" + avcodec_get_name(stream.codecpar->codec_id) +
                   ") has no decoder here";
        Decoding decoding;
        decoding.index = index;
        decoding.what = what;
        decoding.codec.reset(avcodec_alloc_context3(decoder));
        if (!decoding.codec || avcodec_parameters_to_context(decoding.codec.get(), stream.codecpar) < 0)
            return std::string("out of memory");
        // Frame threading would hold pictures back before the first one comes out. Like the pixel
        // limit below, this has to be set before the decoder opens.
        decoding.codec->thread_count = 1;
        decoding.codec->max_pixels = kLargestSourcePixels;
        if (const int opened = avcodec_open2(decoding.codec.get(), decoder, nullptr); opened < 0)
            return std::string("its ") + what + " does not decode: " + ffmpegErrorText(opened);
        streams.push_back(std::move(decoding));
    }
    const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!packet || !frame)
        return std::string("out of memory");
    // Only whether a frame comes out matters, so the frame is dropped at once. EAGAIN and
    // AVERROR_EOF just mean that there is none now.
    const auto receive = [&](Decoding& decoding) {
        const int received = avcodec_receive_frame(decoding.codec.get(), frame.get());
        if (received == 0)
            decoding.done = true;
        else if (received != AVERROR(EAGAIN) && received != AVERROR_EOF)
            decoding.lastError = received;
        av_frame_unref(frame.get());
    };
    const auto allDone = [&] {
        return std::all_of(streams.begin(), streams.end(), [](const Decoding& d) { return d.done; });
    };
    // Some seconds of packets: a stream may start with pictures that need the ones before them.
    constexpr int kPackets = 4000;
    // One pass over the file serves all the streams, each packet going to the decoder still
    // waiting for it. The limit keeps a stream that never decodes from having a long file read to
    // its end.
    for (int read = 0; read < kPackets && !allDone(); ++read) {
        if (av_read_frame(&context, packet.get()) < 0)
            break;
        for (Decoding& decoding : streams) {
            if (decoding.done || packet->stream_index != decoding.index)
                continue;
            // EAGAIN here means the decoder wants its output taken first, which receive() does
            // next, so it is not kept as an error.
            if (const int sent = avcodec_send_packet(decoding.codec.get(), packet.get());
                sent < 0 && sent != AVERROR(EAGAIN))
                decoding.lastError = sent;
            receive(decoding);
        }
        av_packet_unref(packet.get());
    }
    for (Decoding& decoding : streams) {
        if (decoding.done)
            continue;
        // The packets ended first. Draining brings out a picture the decoder was holding back, as
        // it may with a very short stream.
        avcodec_send_packet(decoding.codec.get(), nullptr);
        receive(decoding);
        if (!decoding.done)
            return std::string("its ") + decoding.what + " (" +
                   avcodec_get_name(context.streams[decoding.index]->codecpar->codec_id) + ") does not decode" +
                   (decoding.lastError < 0 ? ": " + ffmpegErrorText(decoding.lastError)
                                           : std::string(": no frame comes out of it"));
    }
    return std::nullopt;
}

// Rounds to the nearest even number, since 4:2:0 chroma covers pixels in pairs: 607.5 gives 608,
// 853.33 gives 854, and 0.4 gives 2.
int evenAtLeastTwo(double value) {
    const long long even = std::llround(value / 2.0) * 2;
    return static_cast<int>(std::max(2LL, even));
}

// The default format leaves out trailing zeros: 11.0 becomes "11" and -1.5 stays "-1.5".
std::string number(double value, const char* format = "%.6g") {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

/// The sound's chain up to its measurement: at 48 kHz from the first picture's time on (a track that starts late
/// is filled in with silence, gaps too), mixed down to stereo in floating point (no clipping on the way).
std::string soundChain(const FootageSource& source) {
    // Both runs build on this chain, so the loudness measured is that of the very samples
    // normalised later. It has no output label, because the callers append more filters.
    return "[0:" + std::to_string(source.audioStream) +
           "]aresample=48000:async=1:first_pts=0,aformat=sample_fmts=fltp:channel_layouts=stereo";
}

// Both runs must name the same targets: the offset reported by the first is relative to them.
std::string loudnormTarget() {
    return "loudnorm=I=" + number(kTargetLoudness) + ":TP=" + number(kTruePeakAim) + ":LRA=" + number(kTargetRange);
}

// These must come before the output's arguments: ffmpeg applies options to the next file named, so
// the whitelists and the format have to precede -i.
std::vector<std::string> inputArguments(const FootageSource& source) {
    // The file is read as what it was probed to be, with that demuxer only and the file protocol only: whatever
    // the file holds by the time ffmpeg reads it, it opens nothing else. "file:" keeps any name a file name (one
    // starting with "-" or naming a protocol).
    return {"-protocol_whitelist", "file", "-format_whitelist",  source.demuxer, "-f",
            source.demuxer,        "-i",   "file:" + source.path};
}

/// Runs `arguments` (the program first, found on PATH), standard input from /dev/null, standard output dropped,
/// and gives back what it wrote to standard error. Its exit status, or -1 with `printed` saying why it did not run
/// or was stopped.
int runProgram(const std::vector<std::string>& arguments, std::string& printed,
               const std::function<bool()>& stopRequested) {
    printed.clear();
    int errorPipe[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that adddup2 makes on its
    // standard error does not carry the flag and stays open.
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        printed = std::string("cannot make a pipe: ") + std::strerror(errno);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    // argv needs writable strings, so the arguments are copied; the pointers taken below are into
    // `owned`, which must not change before the spawn.
    std::vector<std::string> owned = arguments;
    std::vector<char*> argv;
    for (std::string& argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent's copy of the write end is closed right after this. While it stayed open, the
    // read loop would never see the end of the pipe.
    posix_spawn_file_actions_destroy(&actions);
    ::close(errorPipe[1]);
    // posix_spawnp returns its error number instead of setting errno.
    if (spawned != 0) {
        ::close(errorPipe[0]);
        printed = "cannot run " + arguments[0] + " (" + std::strerror(spawned) + "); on Debian: apt-get install " +
                  arguments[0];
        return -1;
    }
    bool stopped = false;
    char buffer[16384];
    for (;;) {
        pollfd waiting{errorPipe[0], POLLIN, 0};
        // The timeout has stopRequested asked about ten times a second even while the program
        // prints nothing.
        const int ready = ::poll(&waiting, 1, 100);
        // The signal is sent once, and reading goes on until the pipe closes, so a program that
        // still prints while it shuts down is not blocked on a full pipe.
        if (stopRequested && stopRequested() && !stopped) {
            ::kill(pid, SIGTERM);
            stopped = true;
        }
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            continue;
        const ssize_t n = ::read(errorPipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the pipe: no process holds its write end any more.
        if (n <= 0)
            break;
        // Only the end is read: a long conversion may print many warnings.
        printed.append(buffer, static_cast<std::size_t>(n));
        // Past 1 MiB the text is cut to its last 512 KiB. Cutting from the front matters, because
        // the loudness report and the final errors come last.
        if (printed.size() > (1u << 20))
            printed.erase(0, printed.size() - (1u << 19));
    }
    ::close(errorPipe[0]);
    int status = 0;
    // The child has to be waited for even after a stop, or it would stay behind as a zombie; a
    // signal arriving meanwhile only restarts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (stopped) {
        printed = "stopped";
        return -1;
    }
    // 127 is the status a child ends with when the program could not be started after the spawn
    // call itself had succeeded.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        printed = "cannot run " + arguments[0] + "; on Debian: apt-get install " + arguments[0];
        return -1;
    }
    // A death by signal is given as shells give it, 128 plus the number: SIGKILL (9) is 137. That
    // leaves -1 to mean not run or stopped.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

/// The last few lines of what a program printed, for a message.
std::string lastLines(const std::string& printed, std::size_t count = 3) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < printed.size()) {
        // A carriage return ends a line as well, and empty pieces are left out below, so "\r\n"
        // does not make an extra line.
        std::size_t end = printed.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = printed.size();
        if (end > start)
            lines.push_back(printed.substr(start, end - start));
        start = end + 1;
    }
    std::string out;
    // Starts `count` lines before the end, or at the first when there are fewer: five lines and a
    // count of 3 start at index 2.
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        out += (out.empty() ? "" : " / ") + lines[i];
    return out.empty() ? std::string("(it printed nothing)") : out;
}

/// The boxes at the top of an MP4 file in order, up to the media data: "ftyp", "moov", "mdat", ...
std::vector<std::string> topBoxes(const std::string& path) {
    std::vector<std::string> boxes;
    std::ifstream file(path, std::ios::binary);
    std::uint64_t at = 0;
    // The guard bounds the walk at 64 boxes, however small they are.
    for (int guard = 0; file && guard < 64; ++guard) {
        unsigned char head[16];
        file.seekg(static_cast<std::streamoff>(at));
        if (!file.read(reinterpret_cast<char*>(head), 8))
            break;
        // A box starts with its size, big-endian and including this header, then its four-letter
        // type. Bytes 00 00 00 20 mean 32, so the next box is 32 bytes further on.
        std::uint64_t size =
            (std::uint64_t{head[0]} << 24) | (std::uint64_t{head[1]} << 16) | (std::uint64_t{head[2]} << 8) | head[3];
        boxes.emplace_back(reinterpret_cast<const char*>(head + 4), 4);
        // A size of 1 says that the real size follows the type as 64 bits, as for media data over
        // 4 GiB.
        if (size == 1) {
            if (!file.read(reinterpret_cast<char*>(head + 8), 8))
                break;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | head[i];
        }
        // A size under 8 cannot cover its own header; that includes 0, a box running to the end of
        // the file. "mdat" is already in the list when the walk stops at it.
        if (size < 8 || boxes.back() == "mdat")
            break;
        at += size;
    }
    return boxes;
}

} // namespace

// The first string of each entry is the demuxer's full name as FFmpeg gives it. readFootage
// compares it whole, so one alias such as "mp4" would not match.
const std::vector<FootageFormat>& footageFormats() {
    static const std::vector<FootageFormat> formats = {
        {"mov,mp4,m4a,3gp,3g2,mj2", "MOV/MP4"},
        {"matroska,webm", "Matroska/WebM"},
        {"mpeg", "MPEG program stream"},
        {"mpegts", "MPEG transport stream"},
        {"avi", "AVI"},
    };
    return formats;
}

// The checks run from cheap to costly: file type, first bytes, header, stated properties, and
// finally decoding. The first that fails sets `error` and ends the call.
std::optional<FootageSource> readFootage(const std::string& path, std::string& error) {
    // What FFmpeg would print about a file it cannot read comes back in `error` instead.
    av_log_set_level(AV_LOG_FATAL);
    std::error_code statusError;
    const auto status = std::filesystem::status(path, statusError);
    if (!std::filesystem::exists(status)) {
        error = "no such file";
        return std::nullopt;
    }
    // Asked before anything opens the path, since opening a FIFO could wait for a writer.
    if (!std::filesystem::is_regular_file(status)) {
        error = "not a regular file (a folder, FIFO, socket or device); tapes import reads a camera file";
        return std::nullopt;
    }
    const std::string url = "file:" + path;
    // First only what the file reads as, from its first bytes, before any demuxer opens it: a playlist's demuxer
    // would open the files it names as soon as it reads its header.
    const AVInputFormat* probed = nullptr;
    {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        AVIOContext* io = nullptr;
        const int opened = avio_open2(&io, url.c_str(), AVIO_FLAG_READ, nullptr, &options);
        // FFmpeg takes the options it knows out of the dictionary and leaves the rest, so it is
        // freed whether or not the open succeeded.
        av_dict_free(&options);
        if (opened < 0) {
            error = ffmpegErrorText(opened);
            return std::nullopt;
        }
        // Only the demuxer is wanted from this handle. `probed` points at FFmpeg's own static
        // description, so it stays valid once the handle is closed, and the file is opened again
        // below.
        const int score = av_probe_input_buffer2(io, &probed, url.c_str(), nullptr, 0, 0);
        avio_closep(&io);
        if (score < 0 || !probed) {
            error = ffmpegErrorText(score) + " (tapes import reads " + formatList() + ")";
            return std::nullopt;
        }
    }
    FootageSource source;
    source.path = path;
    source.demuxer = probed->name;
    const auto& formats = footageFormats();
    const auto known = std::find_if(formats.begin(), formats.end(),
                                    [&](const FootageFormat& format) { return source.demuxer == format.demuxer; });
    if (known == formats.end()) {
        error = std::string("it reads as ") + (probed->long_name ? probed->long_name : probed->name) + " (" +
                probed->name + "), which is no camera file; tapes import reads " + formatList();
        return std::nullopt;
    }
    source.formatName = known->name;

    // The last two options belong to the MOV demuxer and keep it from following references to
    // media in other files. A demuxer without them leaves them in the dictionary, which is no
    // error.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", probed->name, 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    av_dict_set(&options, "use_absolute_path", "0", 0);
    AVFormatContext* raw = nullptr;
    const int opened = avformat_open_input(&raw, url.c_str(), probed, &options);
    av_dict_free(&options);
    if (opened < 0) {
        error = ffmpegErrorText(opened) +
                (opened == AVERROR_INVALIDDATA ? " (tapes import reads " + formatList() + ")" : std::string());
        return std::nullopt;
    }
    // avformat_open_input frees the context itself on failure, so ownership is taken only after
    // success.
    const std::unique_ptr<AVFormatContext, FormatCloser> context(raw);
    {
        const std::string maxPixels = std::to_string(kLargestSourcePixels);
        // FFmpeg wants one dictionary per stream here. Finding the stream details may open
        // decoders, so the pixel limit has to hold already at this point.
        std::vector<AVDictionary*> streamOptions(context->nb_streams, nullptr);
        for (AVDictionary*& each : streamOptions) {
            av_dict_set(&each, "max_pixels", maxPixels.c_str(), 0);
            av_dict_set(&each, "threads", "1", 0);
        }
        const int found =
            avformat_find_stream_info(context.get(), streamOptions.empty() ? nullptr : streamOptions.data());
        for (AVDictionary*& each : streamOptions)
            av_dict_free(&each);
        if (found < 0) {
            error = ffmpegErrorText(found);
            return std::nullopt;
        }
    }
    // The picture: the best moving video stream (not a cover picture).
    int video = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // A cover picture is a video stream too. If FFmpeg settled on one, the loop below takes the
    // first video stream that is not a cover; a file with nothing else ends as having no picture.
    if (video >= 0 && (context->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        video = -1;
    for (unsigned i = 0; video < 0 && i < context->nb_streams; ++i)
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(context->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            video = static_cast<int>(i);
    if (video < 0) {
        error = "it holds no picture (no video stream); a clip is a video, with or without sound";
        return std::nullopt;
    }
    const AVStream& picture = *context->streams[video];
    const AVCodecParameters& codec = *picture.codecpar;
    source.videoStream = video;
    source.videoCodec = avcodec_get_name(codec.codec_id);
    source.width = codec.width;
    source.height = codec.height;
    if (source.width <= 0 || source.height <= 0) {
        error = "its video does not state its picture size";
        return std::nullopt;
    }
    const AVRational aspect = av_guess_sample_aspect_ratio(context.get(), context->streams[video], nullptr);
    // An unknown aspect comes back with a zero numerator and leaves the default in place.
    if (aspect.num > 0 && aspect.den > 0)
        source.pixelAspect = av_q2d(aspect);
    std::size_t matrixSize = 0;
    if (const auto* matrix = reinterpret_cast<const std::int32_t*>(
            av_stream_get_side_data(&picture, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize));
        matrix && matrixSize >= 9 * sizeof(std::int32_t)) {
        // The matrix turns the picture counter-clockwise by this angle; the turn asked for is the other way.
        const double angle = -av_display_rotation_get(matrix);
        // FFmpeg gives NaN for a matrix it cannot read an angle from; the rotation then keeps its
        // default.
        if (std::isfinite(angle)) {
            // fmod keeps the sign of its input, so 360 is added and the remainder taken again: -90
            // becomes 270, and 360 becomes 0.
            const double turned = std::fmod(std::fmod(angle, 360.0) + 360.0, 360.0);
            const long quarter = std::lround(turned / 90.0);
            // Up to one degree of rounding is allowed: 89.5 passes as a quarter turn, while 45 is
            // refused.
            if (std::fabs(turned - 90.0 * static_cast<double>(quarter)) > 1.0) {
                error = "its header turns the picture by " + number(turned, "%.1f") +
                        " degrees; tapes import turns pictures by quarter turns only";
                return std::nullopt;
            }
            // An angle such as 359.6 rounds to a fourth quarter, which the remainder brings back
            // to 0.
            source.rotation = static_cast<int>((quarter % 4) * 90);
        }
    }
    // The average over the stream comes first, and FFmpeg's guess at the base rate stands in when
    // there is none.
    const AVRational rate = picture.avg_frame_rate.num > 0 && picture.avg_frame_rate.den > 0 ? picture.avg_frame_rate
                                                                                             : picture.r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        source.frameRate = av_q2d(rate);
    // All four orders are interlaced: TT and BB store and show the same field first, TB and BT
    // differ between the two. An unknown order counts as progressive.
    source.interlaced = codec.field_order == AV_FIELD_TT || codec.field_order == AV_FIELD_BB ||
                        codec.field_order == AV_FIELD_TB || codec.field_order == AV_FIELD_BT;
    source.colourMatrix = matrixName(codec.color_space);

    // The length: its pictures' where stated, else the file's.
    std::optional<double> length = streamSeconds(picture);
    // The container's duration is in microseconds: 12500000 is 12.5 s.
    if (!length && context->duration != AV_NOPTS_VALUE && context->duration > 0)
        length = static_cast<double>(context->duration) / AV_TIME_BASE;
    if (!length) {
        error = "it does not say how long it lasts";
        return std::nullopt;
    }
    source.seconds = *length;
    if (source.seconds > ClipPlayer::kMaxDuration) {
        error = "it lasts " + seconds(source.seconds) + "; a clip lasts at most " +
                number(ClipPlayer::kMaxDuration, "%g") + " s (an hour): cut it first";
        return std::nullopt;
    }
    if (source.seconds < ClipPlayer::kMinDuration) {
        error = "it lasts " + seconds(source.seconds) + "; a clip lasts at least " +
                number(ClipPlayer::kMinDuration, "%g") + " s";
        return std::nullopt;
    }

    // The sound: the default track, else the best one FFmpeg finds.
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            ++source.audioTracks;
    // Naming the video as the related stream makes FFmpeg prefer sound of the same programme,
    // which matters in a transport stream that carries several.
    source.audioStream = av_find_best_stream(context.get(), AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
    // FFmpeg's various error codes become a plain -1, the value for no sound.
    if (source.audioStream < 0)
        source.audioStream = -1;
    if (source.audioStream >= 0) {
        const AVCodecParameters& sound = *context->streams[source.audioStream]->codecpar;
        source.audioCodec = avcodec_get_name(sound.codec_id);
        source.audioChannels = sound.ch_layout.nb_channels;
    }

    // Both streams taken must decode, from their start.
    std::vector<std::pair<int, const char*>> decoded = {{video, "video"}};
    if (source.audioStream >= 0)
        decoded.emplace_back(source.audioStream, "sound");
    if (auto refused = decodeFirstFrames(*context, decoded)) {
        error = *refused;
        return std::nullopt;
    }
    return source;
}

int deliveryFrameRate(double rate) {
    // Written as a negation so that NaN, for which every comparison is false, gets the default
    // too.
    if (!(rate > 0.0) || !std::isfinite(rate))
        return 25;
    // How far `rate` is from a whole multiple or fraction of a delivery rate, relatively: 60 is 30 twice over, 50 is
    // 25 twice, 24 is near 25 once.
    const auto distance = [rate](double delivery) {
        // The larger rate is divided by the smaller, so the ratio is at least 1. For 29.97 the
        // distance is about 0.001 to 30 and 0.166 to 25; for 15 it is 0 to 30 and 0.2 to 25.
        const double ratio = rate >= delivery ? rate / delivery : delivery / rate;
        return std::fabs(ratio - std::round(ratio)) / ratio;
    };
    // A tie goes to 30: 150 is a whole multiple of both rates.
    return distance(25.0) < distance(30.0) ? 25 : 30;
}

std::optional<DeliveryPlan> planDelivery(const FootageSource& source, FootageFit fit, std::string& error) {
    DeliveryPlan plan;
    // Widens the stored picture to square pixels: 720 across at an aspect of 64/45 is 1024. This
    // must come before the turn below, since the aspect describes the picture as stored.
    double width = static_cast<double>(source.width) * (source.pixelAspect > 0.0 ? source.pixelAspect : 1.0);
    double height = source.height;
    if (source.rotation == 90 || source.rotation == 270)
        std::swap(width, height);
    const int maxWidth = ClipPlayer::kMaxPictureWidth;
    const int maxHeight = ClipPlayer::kMaxPictureHeight;
    // A square picture is not upright and takes the other branch, without bars.
    if (height > width) {
        if (fit == FootageFit::Refuse) {
            error = "its picture stands upright (" + std::to_string(evenAtLeastTwo(width)) + "x" +
                    std::to_string(evenAtLeastTwo(height)) +
                    (source.rotation ? " once turned as its header asks" : "") +
                    "); a clip is wider than it is tall: give --fit pad to put it between black bars";
            return std::nullopt;
        }
        // Into a 16:9 frame as tall as the picture (at most 1080 lines), between bars.
        plan.height = std::min(evenAtLeastTwo(height), maxHeight);
        // An upright 480x640 picture gets a frame 640 high and 1137.8 wide, rounded to 1138. The
        // scale is then 1, so the picture keeps its 480x640 inside it.
        plan.width = std::min(evenAtLeastTwo(plan.height * 16.0 / 9.0), maxWidth);
        const double scale = std::min(plan.width / width, plan.height / height);
        plan.pictureWidth = std::min(evenAtLeastTwo(width * scale), plan.width);
        plan.pictureHeight = std::min(evenAtLeastTwo(height * scale), plan.height);
    } else {
        // The 1.0 keeps small pictures from being enlarged. The frame then equals the picture,
        // which tells convertArguments to add no bars.
        const double scale = std::min({1.0, maxWidth / width, maxHeight / height});
        plan.pictureWidth = std::min(evenAtLeastTwo(width * scale), maxWidth);
        plan.pictureHeight = std::min(evenAtLeastTwo(height * scale), maxHeight);
        plan.width = plan.pictureWidth;
        plan.height = plan.pictureHeight;
    }
    plan.frameRate = deliveryFrameRate(source.frameRate);
    plan.seconds = source.seconds;
    plan.silent = source.audioStream < 0;
    // Untagged video is read as players read it: HD as BT.709, SD as BT.601. The clip is written in the matrix the
    // players assume for its size (the window's converter too).
    plan.inMatrix = !source.colourMatrix.empty() ? source.colourMatrix : (source.height > 576 ? "bt709" : "bt601");
    // Goes by the clip's own height, not the source's, so a tall source scaled down to 576 lines
    // or fewer changes to BT.601.
    plan.outMatrix = plan.height > 576 ? "bt709" : "bt601";
    // 8 Mbit/s at 1080p, less in proportion to the pixels, at least 1 Mbit/s.
    const double pixels = static_cast<double>(plan.width) * plan.height;
    // 1280x720 has 4/9 of the pixels of 1080p and gets 3555 kbit/s; 640x360 would get 888 and is
    // raised to 1000.
    plan.maxBitrateKbits = static_cast<int>(std::clamp(8000.0 * pixels / (1920.0 * 1080.0), 1000.0, 8000.0));
    return plan;
}

std::optional<Loudness> readLoudnessReport(const std::string& printed, bool output) {
    // loudnorm prints its report as a JSON object of strings, the last thing it prints.
    const std::size_t open = printed.rfind('{');
    if (open == std::string::npos)
        return std::nullopt;
    // The report has no nested objects, so the first closing brace after the last opening one ends
    // it.
    const std::size_t close = printed.find('}', open);
    if (close == std::string::npos)
        return std::nullopt;
    // With exceptions turned off, broken text gives a discarded value, which is not an object and
    // is turned away by the next test.
    const nlohmann::json report = nlohmann::json::parse(printed.substr(open, close - open + 1), nullptr, false);
    if (!report.is_object())
        return std::nullopt;
    // One report holds both sets: what came into the filter and what went out of it.
    const std::string prefix = output ? "output_" : "input_";
    const auto value = [&](const std::string& key) -> std::optional<double> {
        const auto found = report.find(key);
        if (found == report.end() || !found->is_string())
            return std::nullopt;
        const std::string text = found->get<std::string>();
        char* end = nullptr;
        errno = 0;
        const double parsed = std::strtod(text.c_str(), &end);
        // strtod also accepts "-inf", which loudnorm prints for silence. The finite test turns
        // that into no value, and so no report, which convertFootage takes to mean a silent track.
        if (end == text.c_str() || *end != '\0' || errno != 0 || !std::isfinite(parsed))
            return std::nullopt;
        return parsed;
    };
    const auto integrated = value(prefix + "i");
    const auto peak = value(prefix + "tp");
    const auto range = value(prefix + "lra");
    const auto threshold = value(prefix + "thresh");
    const auto offset = value("target_offset");
    // The second run needs all five, so a partial report counts as none.
    if (!integrated || !peak || !range || !threshold || !offset)
        return std::nullopt;
    return Loudness{*integrated, *peak, *range, *threshold, *offset};
}

std::vector<std::string> measureArguments(const FootageSource& source) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-loglevel", "info"};
    const auto input = inputArguments(source);
    args.insert(args.end(), input.begin(), input.end());
    // The report is printed at the info level, so a lower one would lose it. Only the sound is
    // mapped, and the null muxer writes no file.
    args.insert(args.end(), {"-filter_complex", soundChain(source) + "," + loudnormTarget() + ":print_format=json[a]",
                             "-map", "[a]", "-f", "null", "-"});
    return args;
}

std::vector<std::string> convertArguments(const FootageSource& source, const DeliveryPlan& plan,
                                          const std::optional<Loudness>& measured, const std::string& target,
                                          unsigned threads) {
    const std::string rate = std::to_string(plan.frameRate);
    // The picture: deinterlaced where it is interlaced, at a constant rate from 0 (a first picture late is held
    // from 0; pictures at uneven times are taken at even ones), scaled to square pixels with its colours carried
    // over to the clip's matrix, padded into its frame where it stands upright. (ffmpeg has turned it upright
    // already, by its header's rotation, before this chain.)
    std::string picture = "[0:" + std::to_string(source.videoStream) + "]";
    // Only frames marked as interlaced are changed, so progressive ones in a mixed source stay as
    // they are.
    if (source.interlaced)
        picture += "yadif=deint=interlaced,";
    // The rate is set before scaling, so frames that are dropped, as every second one from 50 to
    // 25, are never scaled. setsar=1 belongs here because the planned size already includes the
    // pixel aspect.
    picture += "fps=fps=" + rate + ":start_time=0,scale=w=" + std::to_string(plan.pictureWidth) +
               ":h=" + std::to_string(plan.pictureHeight) + ":flags=bicubic:in_color_matrix=" + plan.inMatrix +
               ":out_color_matrix=" + plan.outMatrix + ":out_range=tv,format=yuv420p,setsar=1";
    // Centres the picture: 480x640 in 1138x640 sits at x = 329, with a bar of the same width on
    // the other side.
    if (plan.width != plan.pictureWidth || plan.height != plan.pictureHeight)
        picture += ",pad=w=" + std::to_string(plan.width) + ":h=" + std::to_string(plan.height) +
                   ":x=(ow-iw)/2:y=(oh-ih)/2:color=black";
    picture += "[v]";
    // The sound: brought to the target by the measurement, back at 48 kHz, carried on with silence to the end of
    // the pictures; or, with no sound in the source, silence.
    std::string sound;
    // This source never ends by itself; the -t below cuts it to the clip's length.
    if (plan.silent) {
        sound = "anullsrc=r=48000:cl=stereo[a]";
    } else {
        sound = soundChain(source);
        // With measured values and linear=true, loudnorm can apply one gain to the whole track
        // instead of following it as it goes. The report it prints here is what convertFootage
        // reads back as the applied levels.
        if (measured)
            sound += "," + loudnormTarget() + ":measured_I=" + number(measured->integrated, "%.2f") +
                     ":measured_TP=" + number(measured->truePeak, "%.2f") +
                     ":measured_LRA=" + number(measured->range, "%.2f") +
                     ":measured_thresh=" + number(measured->threshold, "%.2f") +
                     ":offset=" + number(measured->offset, "%.2f") + ":linear=true:print_format=json";
        // loudnorm may give its output at a higher rate, hence the resampling. apad adds silence
        // without end, so here too -t is what finishes the file.
        sound += ",aresample=48000,apad[a]";
    }
    const std::string seconds = number(plan.seconds, "%.3f");
    const std::string maxrate = std::to_string(plan.maxBitrateKbits) + "k";
    // The buffer holds two seconds at the highest rate.
    const std::string bufsize = std::to_string(plan.maxBitrateKbits * 2) + "k";
    // The stream's colour tags have to agree with the matrix the scaler wrote; for BT.601 they go
    // by the name smpte170m.
    const std::string colours = plan.outMatrix == "bt709" ? "bt709" : "smpte170m";
    // The info level is needed only when a second report is to be read; otherwise only errors are
    // printed.
    std::vector<std::string> args = {"ffmpeg",   "-nostdin",  "-hide_banner",
                                     "-nostats", "-loglevel", measured ? "info" : "error"};
    const auto input = inputArguments(source);
    args.insert(args.end(), input.begin(), input.end());
    // checkDeliveryClip requires much of what is set here: H.264 in yuv420p, the frame rate, AAC
    // at 48 kHz in stereo, and the index at the front, which +faststart brings about. A change
    // here needs the matching change there.
    args.insert(args.end(),
                {"-filter_complex", picture + ";" + sound, "-map", "[v]", "-map", "[a]", "-t", seconds,
                 // H.264 High profile, yuv420p; a key frame every two seconds (the first at 0), so that seeking
                 // stays quick.
                 "-c:v", "libx264", "-preset", "medium", "-crf", "20", "-maxrate", maxrate, "-bufsize", bufsize,
                 "-profile:v", "high", "-pix_fmt", "yuv420p", "-g", std::to_string(plan.frameRate * 2), "-r", rate,
                 "-colorspace", colours, "-color_primaries", plan.outMatrix == "bt709" ? "bt709" : "smpte170m",
                 "-color_trc", colours, "-color_range", "tv", "-c:a", "aac", "-b:a", "160k", "-ar", "48000", "-ac", "2",
                 // Nothing of the source's own: no tags (a phone's place and time), chapters, subtitles or data.
                 "-map_metadata", "-1", "-map_chapters", "-1", "-sn", "-dn", "-threads",
                 std::to_string(std::max(1u, threads)), "-filter_threads", "1", "-movflags", "+faststart", "-f", "mp4",
                 "-y", "file:" + target});
    return args;
}

std::optional<std::string> convertFootage(const FootageSource& source, const DeliveryPlan& plan,
                                          const std::string& target,
                                          const std::function<void(const std::string&)>& step,
                                          const std::function<bool()>& stopRequested, SoundLevels& levels) {
    // Cleared first, so that an early return leaves no levels from a previous call.
    levels = {};
    std::string printed;
    std::optional<Loudness> measured;
    if (!plan.silent) {
        step("measuring the sound's loudness (EBU R128)");
        const int status = runProgram(measureArguments(source), printed, stopRequested);
        // Below zero, `printed` is already the whole message, either "stopped" or why the program
        // could not run. A positive status is ffmpeg's own failure and is explained by its last
        // lines.
        if (status < 0)
            return printed;
        if (status != 0)
            return "ffmpeg could not read the sound: " + lastLines(printed);
        measured = readLoudnessReport(printed);
        if (measured && measured->integrated < kQuietest) {
            step("the sound is all but silent (" + number(measured->integrated, "%.1f") +
                 " LUFS): it is left as it is");
            // Without a measurement the second run leaves loudnorm out, and `levels` stays empty.
            measured.reset();
        } else if (!measured) {
            step("the sound is silent: it is left as it is");
        }
    }
    step("converting to " + std::to_string(plan.width) + "x" + std::to_string(plan.height) + " at " +
         std::to_string(plan.frameRate) + " fps" + (plan.silent ? ", with a silent sound track" : ""));
    unsigned threads = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when it does not know, which becomes 2 threads; more than
    // 8 are not used.
    threads = std::clamp(threads == 0 ? 2u : threads, 1u, 8u);
    // runProgram clears `printed` first, so any report read below is from this run.
    const int status = runProgram(convertArguments(source, plan, measured, target, threads), printed, stopRequested);
    if (status < 0)
        return printed;
    if (status != 0)
        return "ffmpeg could not convert it: " + lastLines(printed);
    levels.measured = measured;
    if (measured)
        levels.applied = readLoudnessReport(printed, true);
    return std::nullopt;
}

// Goes from the header's fields to the order of the boxes, then to the first decoded picture, and
// to findDamage last. Returns the first thing found wrong, or nothing for a clip that meets them
// all.
std::optional<std::string> checkDeliveryClip(const std::string& path) {
    std::string error;
    const FormatContextPtr context = openMediaFile(path, error);
    if (!context)
        return error;
    const int video = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(context.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video < 0 || audio < 0)
        return std::string("it does not hold one picture and one sound");
    const AVStream& picture = *context->streams[video];
    const AVCodecParameters& v = *picture.codecpar;
    if (v.codec_id != AV_CODEC_ID_H264)
        return std::string("its video is ") + avcodec_get_name(v.codec_id) + ", not h264";
    if (v.width % 2 != 0 || v.height % 2 != 0)
        return "its pictures are " + std::to_string(v.width) + "x" + std::to_string(v.height) + ", not of even size";
    const double rate = av_q2d(picture.avg_frame_rate);
    // The tolerance only absorbs rounding: 30000/1001, or 29.97, is refused.
    if (std::fabs(rate - 25.0) > 1e-6 && std::fabs(rate - 30.0) > 1e-6)
        return "its frame rate is " + number(rate) + " fps, not 25 or 30";
    const AVCodecParameters& a = *context->streams[audio]->codecpar;
    if (a.codec_id != AV_CODEC_ID_AAC || a.sample_rate != 48000 || a.ch_layout.nb_channels != 2)
        return std::string("its sound is ") + avcodec_get_name(a.codec_id) + " at " + std::to_string(a.sample_rate) +
               " Hz in " + std::to_string(a.ch_layout.nb_channels) + " channels, not AAC 48 kHz stereo";
    const auto boxes = topBoxes(path);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    // topBoxes stops at the media data, so an index lying after it is usually just absent from the
    // list; both cases give the same message.
    if (moov == boxes.end() || (mdat != boxes.end() && mdat < moov))
        return std::string("its index (the movie box) comes after its media data");
    // The first picture: a key frame at 0, in yuv420p (the header does not say).
    const AVCodec* decoder = avcodec_find_decoder(v.codec_id);
    const std::unique_ptr<AVCodecContext, CodecCloser> codec(decoder ? avcodec_alloc_context3(decoder) : nullptr);
    const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!codec || !packet || !frame || avcodec_parameters_to_context(codec.get(), &v) < 0)
        return std::string("its video cannot be decoded here");
    limitDecoder(*codec);
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return std::string("its video cannot be decoded here");
    bool first = true;
    int format = AV_PIX_FMT_NONE;
    // Feeds the decoder until it gives one picture. Once the file has ended, a round without a
    // picture returns, so the loop cannot go on for ever.
    while (format == AV_PIX_FMT_NONE) {
        const int read = av_read_frame(context.get(), packet.get());
        if (read >= 0 && packet->stream_index != video) {
            av_packet_unref(packet.get());
            continue;
        }
        if (read >= 0 && first) {
            first = false;
            // Only the first video packet is tested. Zero is the same instant in any time base, so
            // the timestamps need no conversion.
            if (!(packet->flags & AV_PKT_FLAG_KEY) || packet->pts != 0 ||
                (picture.start_time != AV_NOPTS_VALUE && picture.start_time != 0))
                return std::string("its first picture is not a key frame at 0");
        }
        // At the end of the file a null packet drains the decoder, which brings out the picture of
        // a clip too short to push it out earlier.
        avcodec_send_packet(codec.get(), read >= 0 ? packet.get() : nullptr);
        av_packet_unref(packet.get());
        if (avcodec_receive_frame(codec.get(), frame.get()) == 0)
            format = frame->format;
        else if (read < 0)
            return std::string("its video gives no picture");
    }
    if (format != AV_PIX_FMT_YUV420P) {
        const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
        return std::string("its pictures are ") + (name ? name : "of an unknown format") + ", not yuv420p";
    }
    if (auto damage = findDamage(path))
        return "damaged at " + seconds(damage->seconds) + ": " + damage->reason;
    return std::nullopt;
}

} // namespace tapes::media
