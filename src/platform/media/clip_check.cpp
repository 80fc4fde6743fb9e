#include "platform/media/clip_check.h"

#include "platform/media/media_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace tapes::media {

namespace {

// The decoders say why a packet fails only in their log ("error while decoding MB 0 1, bytestream 211"). While a
// file is checked, the error lines logged on its thread are kept for the message instead of being printed; the
// check's decoders run on that one thread (thread_count 1: the files, not the frames, are spread over threads).
thread_local std::string* t_logged = nullptr;

void keepDecoderLog(void* context, int level, const char* format, va_list args) {
    if (!t_logged) {
        av_log_default_callback(context, level, format, args);
        return;
    }
    if (level > AV_LOG_ERROR || !t_logged->empty())
        return;
    char text[256];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '.'))
        line.pop_back();
    *t_logged = line;
}

void installLogKeeper() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(keepDecoderLog); });
}

/// Keeps the decoder log lines of this thread in `logged` for its lifetime.
class LogCapture {
public:
    explicit LogCapture(std::string& logged) { t_logged = &logged; }
    ~LogCapture() { t_logged = nullptr; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
};

struct CodecContextCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

/// One video or audio stream being decoded, and how far its data has reached.
struct StreamCheck {
    const AVStream* stream = nullptr;
    std::unique_ptr<AVCodecContext, CodecContextCloser> codec;
    const char* kind = "video";
    const char* unit = "picture"; ///< what one frame of it is, for messages
    bool anyPacket = false;
    double reached = 0.0; ///< end of the last packet, in seconds from the stream's start
};

/// Seconds from the stream's start of a time in its time base.
double streamSeconds(const AVStream& stream, std::int64_t time) {
    const std::int64_t start = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
    return std::max(0.0, static_cast<double>(time - start) * av_q2d(stream.time_base));
}

std::string withLog(std::string reason, const std::string& logged) {
    if (!logged.empty())
        reason += " (" + logged + ")";
    return reason;
}

/// Takes every frame the decoder has ready; a failure or a frame the decoder marks as damaged is the damage.
std::optional<std::string> drainFrames(StreamCheck& check, AVFrame& frame) {
    for (;;) {
        const int result = avcodec_receive_frame(check.codec.get(), &frame);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return std::nullopt;
        if (result < 0)
            return std::string("the ") + check.kind + " does not decode: " + ffmpegErrorText(result);
        const bool damaged = frame.decode_error_flags != 0 || (frame.flags & AV_FRAME_FLAG_CORRUPT) != 0;
        // A picture the decoder made within its pixel limit may still be wider or taller than a clip's.
        std::optional<std::string> oversized;
        if (check.stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            oversized = checkPictureSize(frame.width, frame.height);
        av_frame_unref(&frame);
        if (damaged)
            return std::string("the decoder marks a ") + check.unit + " as damaged";
        if (oversized)
            return *oversized;
    }
}

std::optional<ClipDamage> decodeAll(AVFormatContext& format, std::string& logged) {
    std::vector<StreamCheck> checks(format.nb_streams);
    bool video = false;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        AVStream& stream = *format.streams[i];
        const AVMediaType type = stream.codecpar->codec_type;
        if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) ||
            (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
            stream.discard = AVDISCARD_ALL;
            continue;
        }
        StreamCheck& check = checks[i];
        check.stream = &stream;
        check.kind = type == AVMEDIA_TYPE_VIDEO ? "video" : "audio";
        check.unit = type == AVMEDIA_TYPE_VIDEO ? "picture" : "block of sound";
        const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
        if (!decoder)
            return ClipDamage{0.0, std::string("no decoder for its ") + check.kind + " (" +
                                       avcodec_get_name(stream.codecpar->codec_id) + ")"};
        check.codec.reset(avcodec_alloc_context3(decoder));
        if (!check.codec || avcodec_parameters_to_context(check.codec.get(), stream.codecpar) < 0)
            return ClipDamage{0.0, std::string("cannot set up the ") + check.kind + " decoder"};
        limitDecoder(*check.codec); // one thread: the files, not the frames, are spread over threads
        check.codec->pkt_timebase = stream.time_base;
        // A bitstream error fails the packet rather than being hidden by concealment.
        check.codec->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
        if (const int opened = avcodec_open2(check.codec.get(), decoder, nullptr); opened < 0)
            return ClipDamage{
                0.0, withLog(std::string("the ") + check.kind + " decoder does not start: " + ffmpegErrorText(opened),
                             logged)};
        video = video || type == AVMEDIA_TYPE_VIDEO;
    }
    if (!video)
        return ClipDamage{0.0, "it holds no video stream; a clip is a video, with or without sound"};

    const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!packet || !frame)
        return ClipDamage{0.0, "out of memory"};
    double reached = 0.0; // the furthest time any stream's data has reached
    for (;;) {
        logged.clear();
        const int read = av_read_frame(&format, packet.get());
        if (read == AVERROR_EOF)
            break;
        if (read < 0)
            return ClipDamage{reached, withLog("the data cannot be read on: " + ffmpegErrorText(read), logged)};
        const int index = packet->stream_index;
        if (index < 0 || static_cast<unsigned>(index) >= checks.size() || !checks[index].codec) {
            av_packet_unref(packet.get());
            continue;
        }
        StreamCheck& check = checks[index];
        const std::int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const double at = stamp == AV_NOPTS_VALUE ? check.reached : streamSeconds(*check.stream, stamp);
        const double length =
            packet->duration > 0 ? static_cast<double>(packet->duration) * av_q2d(check.stream->time_base) : 0.0;
        if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0) {
            av_packet_unref(packet.get());
            return ClipDamage{
                at, withLog(std::string("the ") + check.kind + " data is cut off or marked as corrupt", logged)};
        }
        int sent = avcodec_send_packet(check.codec.get(), packet.get());
        while (sent == AVERROR(EAGAIN)) {
            if (auto failure = drainFrames(check, *frame))
                return ClipDamage{at, withLog(*failure, logged)};
            sent = avcodec_send_packet(check.codec.get(), packet.get());
        }
        av_packet_unref(packet.get());
        if (sent < 0)
            return ClipDamage{
                at, withLog(std::string("the ") + check.kind + " does not decode: " + ffmpegErrorText(sent), logged)};
        if (auto failure = drainFrames(check, *frame))
            return ClipDamage{at, withLog(*failure, logged)};
        check.anyPacket = true;
        check.reached = std::max(check.reached, at + length);
        reached = std::max(reached, check.reached);
    }

    const double stated = format.duration != AV_NOPTS_VALUE && format.duration > 0
                              ? static_cast<double>(format.duration) / AV_TIME_BASE
                              : 0.0;
    for (StreamCheck& check : checks) {
        if (!check.codec)
            continue;
        logged.clear();
        if (avcodec_send_packet(check.codec.get(), nullptr) >= 0)
            if (auto failure = drainFrames(check, *frame))
                return ClipDamage{check.reached, withLog(*failure, logged)};
        if (!check.anyPacket)
            return ClipDamage{0.0, std::string("its ") + check.kind + " stream holds no data"};
        // A file cut short still states its whole length; its data stops early.
        const double streamLength = check.stream->duration != AV_NOPTS_VALUE && check.stream->duration > 0
                                        ? static_cast<double>(check.stream->duration) * av_q2d(check.stream->time_base)
                                        : stated;
        if (check.reached + kLengthTolerance < streamLength) {
            char text[160];
            std::snprintf(text, sizeof text, "the %s stops here, before the %.2f s the file states", check.kind,
                          streamLength);
            return ClipDamage{check.reached, text};
        }
    }
    // The length the game times the clip by must be the length it plays, and the container's own statement (what
    // other players, a browser's among them, may go by) must agree.
    char text[200];
    if (const auto timed = clipLength(format); timed && std::fabs(reached - *timed) > kLengthTolerance) {
        std::snprintf(text, sizeof text, "it decodes to %.2f s, but the game would time it by the %.2f s it states",
                      reached, *timed);
        return ClipDamage{std::min(reached, *timed), text};
    }
    if (const auto container = containerLength(format);
        container && std::fabs(reached - *container) > kLengthTolerance) {
        std::snprintf(text, sizeof text, "its container states %.2f s, but it decodes to %.2f s", *container, reached);
        return ClipDamage{std::min(reached, *container), text};
    }
    return std::nullopt;
}

} // namespace

std::optional<ClipDamage> findDamage(const std::string& path) {
    installLogKeeper();
    std::string logged;
    const LogCapture capture(logged);
    std::string error;
    // The video's own header is read first, on a demuxer of its own: a decoder told of a picture larger than a
    // clip's refuses to make it, but only after setting up its tables for it.
    {
        const FormatContextPtr header = openMediaFile(path, error);
        if (!header)
            return ClipDamage{0.0, "it does not open: " + error};
        if (auto refused = checkCodedPictureSize(*header))
            return ClipDamage{0.0, *refused};
    }
    const FormatContextPtr format = openMediaFile(path, error);
    if (!format)
        return ClipDamage{0.0, "it does not open: " + error};
    return decodeAll(*format, logged);
}

std::optional<DamagedFile> findFirstDamaged(const std::vector<std::string>& paths, unsigned workers) {
    installLogKeeper(); // before any worker logs
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::optional<DamagedFile> first;
    auto work = [&] {
        for (;;) {
            // Files are handed out in order, so once one is found damaged no later one needs checking.
            const std::size_t index = next.fetch_add(1);
            if (index >= paths.size())
                return;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (first && first->index < index)
                    return;
            }
            std::optional<ClipDamage> damage;
            try {
                damage = findDamage(paths[index]);
            } catch (const std::exception& exception) {
                damage = ClipDamage{0.0, std::string("it could not be checked: ") + exception.what()};
            }
            if (damage) {
                const std::lock_guard<std::mutex> lock(mutex);
                if (!first || index < first->index)
                    first = DamagedFile{index, std::move(*damage)};
            }
        }
    };
    const std::size_t count = std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(paths.size(), 1));
    std::vector<std::thread> threads;
    try {
        for (std::size_t i = 1; i < count; ++i)
            threads.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started (and this one) check every file all the same.
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
    return first;
}

unsigned checkWorkers() {
    unsigned count = std::thread::hardware_concurrency();
#ifdef __linux__
    // hardware_concurrency counts the machine's processors, not the ones this process is pinned to (taskset).
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const unsigned allowed = static_cast<unsigned>(CPU_COUNT(&set));
        if (allowed > 0 && (count == 0 || allowed < count))
            count = allowed;
    }
#endif
    return std::clamp(count, 1u, 8u);
}

} // namespace tapes::media
