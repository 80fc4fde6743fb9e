/*
 * Decodes one stream of a clip at a time and hands out pictures or sound timed from the start of
 * the clip. StreamReader does the demuxing and decoding for both decoders: each keeps one in its
 * State, loops on next() and must use the frame left there before calling next() again. Video
 * passes through a look-ahead of one frame, which lets frameAt see whether the picture it holds is
 * still due, and is converted only once chosen. Sound passes through a resampler and is trimmed to
 * the sample after a seek. PictureConverter shares no state with the decoders: it turns a finished
 * YUV picture into RGB bytes in the caller's memory.
 */
#include "platform/media/clip_decoder.h"

#include "platform/media/media_file.h"

#include "platform/engine/shown_value.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tapes::media {

namespace {

/// A demuxer and a decoder for one stream of one file.
struct StreamReader {
    FormatContextPtr format;
    AVCodecContext* codec = nullptr;
    // The packet and the frame are reused for the reader's whole life, so what `frame` refers to
    // lasts only until the following next().
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    // Seconds per timestamp unit of the stream: at 1/12800, a timestamp of 6400 is 0.5 s.
    double timeBase = 0.0;
    bool endOfInput = false;  ///< the demuxer is exhausted and the decoder has been told so
    bool endOfStream = false; ///< the decoder has given its last frame

    StreamReader(const std::string& path, AVMediaType type, const char* what) {
        std::string error;
        format = openMediaFile(path, error);
        if (!format)
            throw std::runtime_error("cannot open the clip " + engine::quotedValue(path) + ": " + error);
        // A constructor that throws gets no destructor call, so the raw FFmpeg pointers made from
        // here on are freed by hand before the exception goes on.
        try {
            const AVCodec* decoder = nullptr;
            stream = av_find_best_stream(format.get(), type, -1, -1, &decoder, 0);
            if (stream < 0 || !decoder)
                throw std::runtime_error("the clip " + engine::quotedValue(path) + " has no " + what + " stream");
            codec = avcodec_alloc_context3(decoder);
            if (!codec)
                throw std::runtime_error("out of memory opening " + engine::quotedValue(path));
            avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
            // The limits go on a context that has its parameters but is not open yet, because
            // avcodec_open2 reads the settings as it starts the decoder.
            limitDecoder(*codec);
            const int status = avcodec_open2(codec, decoder, nullptr);
            if (status < 0)
                throw std::runtime_error(std::string("cannot decode the ") + what + " of " + engine::quotedValue(path) +
                                         ": " + ffmpegErrorText(status));
            packet = av_packet_alloc();
            frame = av_frame_alloc();
            timeBase = av_q2d(format->streams[stream]->time_base);
        } catch (...) {
            release();
            throw;
        }
    }
    ~StreamReader() { release(); }
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // Works on a half-built reader too: FFmpeg's free functions accept a null pointer and set the
    // one they are given to null, so a second call does nothing.
    void release() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        format.reset();
    }

    // A stream may start at a timestamp other than 0. frameTime() takes this offset away and
    // seek() adds it back, so times outside the reader count from the clip's start. A start of
    // 1024 at 1/12800 is 0.08 s.
    double startTime() const {
        const AVStream& s = *format->streams[stream];
        return s.start_time == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(s.start_time) * timeBase;
    }

    /// Seconds from the start of the clip of the frame in `frame`.
    double frameTime() const {
        // FFmpeg's own estimate is preferred, as it also covers frames whose pts is missing; a
        // frame with neither counts as being at 0.
        const std::int64_t pts =
            frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        return pts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(pts) * timeBase - startTime();
    }

    // Lands on a key frame at or before the target, as decoding can only begin there. The first
    // frames that follow may therefore be earlier than `seconds`, and the callers have to pass
    // over them or trim them.
    void seek(double seconds) {
        const double target = std::max(0.0, seconds) + startTime();
        const auto ts = static_cast<std::int64_t>(target / timeBase);
        av_seek_frame(format.get(), stream, ts, AVSEEK_FLAG_BACKWARD);
        // The decoder still holds frames and reference pictures of the old position. The flush
        // drops them and also ends the drained state, so that decoding can go on after the end had
        // been reached.
        avcodec_flush_buffers(codec);
        endOfInput = false;
        endOfStream = false;
    }

    /// Decodes the next frame into `frame`. False at the end of the stream (or on a broken file).
    bool next() {
        while (!endOfStream) {
            // The decoder is asked for a frame before it is fed, because one packet may give no
            // frame or several. EAGAIN is its way of asking for more input.
            int status = avcodec_receive_frame(codec, frame);
            if (status == 0)
                return true;
            if (status == AVERROR_EOF) {
                endOfStream = true;
                break;
            }
            // Any other error ends the stream until a seek clears the flag.
            if (status != AVERROR(EAGAIN)) {
                endOfStream = true;
                break;
            }
            // After the drain has begun there is no more input to give, so a decoder still asking
            // for some would keep this loop going for ever.
            if (endOfInput) {
                endOfStream = true;
                break;
            }
            status = av_read_frame(format.get(), packet);
            if (status < 0) {
                endOfInput = true;
                // A null packet starts the drain: frames held back for reordering come out on the
                // next rounds, until AVERROR_EOF.
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            // Packets of other streams are let go unread; either way the packet is emptied before
            // av_read_frame fills it again.
            if (packet->stream_index == stream)
                avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
        return false;
    }
};

} // namespace

// ---- Video ----

struct VideoDecoder::State {
    StreamReader reader;
    SwsContext* scaler = nullptr;
    /// A frame decoded ahead: it starts after the position last asked for.
    bool havePending = false;
    // The pending frame's pixels stay unconverted in reader.frame, so it must be converted or
    // given up before reader.next() runs again.
    double pendingTime = 0.0;
    double frameStep = 1.0 / 25.0;

    PixelLayout layout = PixelLayout::Rgba;

    State(const std::string& path, PixelLayout wanted) : reader(path, AVMEDIA_TYPE_VIDEO, "video"), layout(wanted) {
        // The step is the rate inverted: 30000/1001 gives about 0.0334 s. An unknown rate (0/0)
        // keeps the default.
        AVRational rate = reader.format->streams[reader.stream]->avg_frame_rate;
        if (rate.num > 0 && rate.den > 0)
            frameStep = av_q2d(av_inv_q(rate));
    }
    ~State() { sws_freeContext(scaler); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Fills `out` from reader.frame in one of three ways: planes shared with the decoder, a
    // conversion to YUV 4:2:0, or a conversion to RGBA. The time is left to the caller to set.
    void convert(VideoFrame& out) {
        AVFrame& in = *reader.frame;
        out.width = in.width;
        out.height = in.height;
        out.layout = layout;
        out.shared.reset();
        const auto width = static_cast<std::size_t>(in.width);
        const auto height = static_cast<std::size_t>(in.height);
        if (layout == PixelLayout::Yuv420) {
            if (in.format == AV_PIX_FMT_YUV420P) {
                // Already planar 4:2:0 (as H.264 clips are): the decoder's picture is kept, not copied.
                AVFrame* kept = av_frame_alloc();
                // The extra reference keeps the decoder's buffers alive after the reader has moved
                // on to other frames.
                if (kept && av_frame_ref(kept, &in) == 0) {
                    // The deleter owns `kept`, so the planes stay valid for as long as someone
                    // holds `shared`. The void pointer keeps FFmpeg's types out of the header.
                    out.shared = std::shared_ptr<const void>(kept, [](const void* frame) {
                        AVFrame* owned = static_cast<AVFrame*>(const_cast<void*>(frame));
                        av_frame_free(&owned);
                    });
                    for (int i = 0; i < 3; ++i) {
                        out.planes[i] = kept->data[i];
                        // A decoder may pad its rows, so this can be more than the width: readers
                        // must step by the pitch.
                        out.pitches[i] = kept->linesize[i];
                    }
                    return;
                }
                // No reference could be taken, so the picture is converted into `pixels` below
                // instead.
                av_frame_free(&kept);
            }
            // Chroma sizes round up so that an odd last column or row keeps its colour. For
            // 853x481, luma takes 410293 bytes and each 427x241 chroma plane 102907, so U starts
            // at 410293, V at 513200, and the buffer holds 616107.
            const std::size_t chromaWidth = (width + 1) / 2;
            const std::size_t chroma = chromaWidth * ((height + 1) / 2);
            out.pixels.resize(width * height + 2 * chroma);
            std::uint8_t* planes[4] = {out.pixels.data(), out.pixels.data() + width * height,
                                       out.pixels.data() + width * height + chroma, nullptr};
            int strides[4] = {in.width, static_cast<int>(chromaWidth), static_cast<int>(chromaWidth), 0};
            // Gives back the same context while sizes and formats match, and otherwise frees it
            // and makes a new one; the old pointer must not be used after the call.
            scaler = sws_getCachedContext(scaler, in.width, in.height, static_cast<AVPixelFormat>(in.format), in.width,
                                          in.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (scaler)
                sws_scale(scaler, in.data, in.linesize, 0, in.height, planes, strides);
            for (int i = 0; i < 3; ++i) {
                out.planes[i] = planes[i];
                out.pitches[i] = strides[i];
            }
            return;
        }
        scaler = sws_getCachedContext(scaler, in.width, in.height, static_cast<AVPixelFormat>(in.format), in.width,
                                      in.height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler)
            return;
        out.pixels.resize(width * height * 4u);
        std::uint8_t* planes[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
        int strides[4] = {in.width * 4, 0, 0, 0};
        sws_scale(scaler, in.data, in.linesize, 0, in.height, planes, strides);
        out.planes[0] = out.pixels.data();
        out.pitches[0] = in.width * 4;
        // A reused `out` may still name planes from an earlier picture.
        out.planes[1] = out.planes[2] = nullptr;
        out.pitches[1] = out.pitches[2] = 0;
    }
};

VideoDecoder::VideoDecoder(const std::string& path, PixelLayout layout)
    : m_state(std::make_unique<State>(path, layout)) {}
VideoDecoder::~VideoDecoder() = default;

double VideoDecoder::frameStep() const {
    return m_state->frameStep;
}

// Both the pending frame and the picture held for frameAt belong to the old position. The reader
// restarts at a key frame, so next() needs the same time as `notBefore` to pass over the frames
// leading up to it.
void VideoDecoder::seek(double seconds) {
    m_state->reader.seek(std::max(0.0, seconds));
    m_state->havePending = false;
    m_haveFrame = false;
}

bool VideoDecoder::next(VideoFrame& out, double notBefore) {
    State& s = *m_state;
    // A frame is on screen from its time until the next frame's: one that is over before `notBefore` is passed
    // over without converting it (after a seek the decoder starts at the key frame before the target).
    for (;;) {
        if (!s.havePending) {
            if (!s.reader.next())
                return false;
            s.pendingTime = s.reader.frameTime();
            s.havePending = true;
        }
        // The factor absorbs rounding in the times. At 25 fps with `notBefore` 2.0, the frame at
        // 1.96 counts as over at 1.9996 and is passed, and the one at 2.0 is given.
        if (s.pendingTime + s.frameStep * 0.99 <= notBefore) {
            s.havePending = false;
            continue;
        }
        s.convert(out);
        out.time = s.pendingTime;
        s.havePending = false;
        return true;
    }
}

// Moves the held picture on while the next decoded frame is due, and leaves the first one that is
// not due pending. The pointer returned is to m_frame, which a later call may fill anew.
const VideoFrame* VideoDecoder::frameAt(double seconds) {
    State& s = *m_state;
    const double target = std::max(0.0, seconds);
    const double tolerance = s.frameStep * 0.25;
    // A frame is taken up to a quarter frame early (below), so the picture may start a little after `target`:
    // only a target before that is going back (seeking on every such frame decoded the clip many times over).
    const bool goesBack = m_haveFrame && target + tolerance + 1e-6 < m_frame.time;
    // The furthest time decoded so far. Up to 2 s beyond it is decoded through: with a frame
    // pending at 10.04, asking for 12.0 decodes on and asking for 12.1 seeks.
    const double ahead = s.havePending ? s.pendingTime : (m_haveFrame ? m_frame.time : 0.0);
    const bool farAhead = m_haveFrame && target > ahead + 2.0;
    if (goesBack || farAhead) {
        s.reader.seek(target);
        s.havePending = false;
        m_haveFrame = false;
    }
    for (;;) {
        if (s.havePending) {
            // Not due yet: it waits in the reader for a later call. With nothing held, any frame
            // is taken, so there is a picture even before the first timestamp.
            if (m_haveFrame && s.pendingTime > target + tolerance)
                break;
            // The pending frame is due (or there is nothing on screen yet): it becomes the picture.
            s.convert(m_frame);
            m_frame.time = s.pendingTime;
            m_haveFrame = true;
            s.havePending = false;
            // Goes up once per conversion, so a call that walks over several frames after a seek
            // raises it by several.
            ++m_serial;
        }
        // At the end of the stream the held picture stays, which is how times past the end get the
        // last frame.
        if (!s.reader.next())
            break;
        s.pendingTime = s.reader.frameTime();
        s.havePending = true;
    }
    return m_haveFrame ? &m_frame : nullptr;
}

// ---- Audio ----

struct AudioDecoder::State {
    StreamReader reader;
    SwrContext* resampler = nullptr;
    double position = 0.0;
    double dropUntil = 0.0; ///< after a seek, samples before this are skipped

    explicit State(const std::string& path) : reader(path, AVMEDIA_TYPE_AUDIO, "audio") {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        // The source format comes from the opened decoder, so this relies on `reader` having been
        // built first.
        const int status =
            swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, kSampleRate, &reader.codec->ch_layout,
                                reader.codec->sample_fmt, reader.codec->sample_rate, 0, nullptr);
        // ~State does not run when this constructor throws, so the resampler is freed here; the
        // finished `reader` member cleans up after itself.
        if (status < 0 || !resampler || swr_init(resampler) < 0) {
            swr_free(&resampler);
            throw std::runtime_error("cannot convert the sound of " + engine::quotedValue(path));
        }
    }
    ~State() { swr_free(&resampler); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
};

AudioDecoder::AudioDecoder(const std::string& path) : m_state(std::make_unique<State>(path)) {}
AudioDecoder::~AudioDecoder() = default;

void AudioDecoder::seek(double seconds) {
    State& s = *m_state;
    s.reader.seek(seconds);
    // Initialising again drops the samples the resampler had buffered from before the seek.
    swr_init(s.resampler);
    s.dropUntil = std::max(0.0, seconds);
    s.position = s.dropUntil;
}

double AudioDecoder::position() const {
    return m_state->position;
}

bool AudioDecoder::decode(std::vector<std::int16_t>& out) {
    State& s = *m_state;
    for (;;) {
        if (!s.reader.next())
            return false;
        AVFrame& frame = *s.reader.frame;
        const double start = s.reader.frameTime();
        // An upper bound that counts samples still buffered from earlier frames; the number really
        // written is `got`.
        const int capacity = swr_get_out_samples(s.resampler, frame.nb_samples);
        if (capacity <= 0)
            continue;
        std::vector<std::int16_t> buffer(static_cast<std::size_t>(capacity) * 2u);
        std::uint8_t* planes[1] = {reinterpret_cast<std::uint8_t*>(buffer.data())};
        const int got = swr_convert(s.resampler, planes, capacity,
                                    const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
        // Nothing came out for this frame, so the next one is tried: a true result always comes
        // with samples.
        if (got <= 0)
            continue;
        std::size_t skip = 0;
        // The frame starts before the target, so its head is cut. With a target of 1.0 and a start
        // of 0.984375, 750 samples go; of 1024, 274 are left and the position becomes about
        // 1.0057.
        if (start < s.dropUntil) {
            skip = static_cast<std::size_t>((s.dropUntil - start) * kSampleRate);
            // The whole chunk lies before the target: dropUntil stays set for the next one.
            if (skip >= static_cast<std::size_t>(got))
                continue;
        }
        const double chunkStart = start + static_cast<double>(skip) / kSampleRate;
        // Offsets are doubled because left and right alternate in the buffer.
        out.insert(out.end(), buffer.begin() + static_cast<std::ptrdiff_t>(skip * 2u),
                   buffer.begin() + static_cast<std::ptrdiff_t>(got) * 2);
        s.position = chunkStart + static_cast<double>(static_cast<std::size_t>(got) - skip) / kSampleRate;
        s.dropUntil = 0.0;
        return true;
    }
}

// ---- Pictures to RGB ----

PictureConverter::~PictureConverter() {
    sws_freeContext(m_scaler);
    sws_freeContext(m_converter);
}

bool PictureConverter::convert(const VideoFrame& frame, ByteOrder order, std::uint8_t* out, int pitch, int width,
                               int height) {
    if (frame.layout != PixelLayout::Yuv420 || frame.width <= 0 || frame.height <= 0 || !out)
        return false;
    // One missing dimension resets both: 1280 by 0 gives the frame's own size, not a proportional
    // height.
    if (width <= 0 || height <= 0) {
        width = frame.width;
        height = frame.height;
    }
    AVPixelFormat format = AV_PIX_FMT_BGR0;
    switch (order) {
    case ByteOrder::Bgrx:
        format = AV_PIX_FMT_BGR0;
        break;
    case ByteOrder::Bgra:
        format = AV_PIX_FMT_BGRA;
        break;
    case ByteOrder::Rgbx:
        format = AV_PIX_FMT_RGB0;
        break;
    case ByteOrder::Rgba:
        format = AV_PIX_FMT_RGBA;
        break;
    }
    const std::uint8_t* planes[4] = {frame.plane(0), frame.plane(1), frame.plane(2), nullptr};
    int pitches[4] = {frame.pitch(0), frame.pitch(1), frame.pitch(2), 0};
    if (width != frame.width || height != frame.height) {
        // Scaled as YUV first, into planes of the shown size (rows a multiple of 64 bytes apart, as the scaler
        // likes them).
        const int lumaPitch = (width + 63) / 64 * 64;
        // Both pitches round up to 64: a width of 854 gives 896 for luma, and its chroma width of
        // 427 gives 448.
        const int chromaPitch = ((width + 1) / 2 + 63) / 64 * 64;
        const auto lumaBytes = static_cast<std::size_t>(lumaPitch) * static_cast<std::size_t>(height);
        const auto chromaBytes = static_cast<std::size_t>(chromaPitch) * static_cast<std::size_t>((height + 1) / 2);
        m_scaled.resize(lumaBytes + 2 * chromaBytes);
        std::uint8_t* scaled[4] = {m_scaled.data(), m_scaled.data() + lumaBytes,
                                   m_scaled.data() + lumaBytes + chromaBytes, nullptr};
        const int scaledPitches[4] = {lumaPitch, chromaPitch, chromaPitch, 0};
        m_scaler = sws_getCachedContext(m_scaler, frame.width, frame.height, AV_PIX_FMT_YUV420P, width, height,
                                        AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_scaler || sws_scale(m_scaler, planes, pitches, 0, frame.height, scaled, scaledPitches) != height)
            return false;
        // From here on the scaled planes stand in for the frame's, so the colour step is the same
        // with or without scaling.
        for (int i = 0; i < 3; ++i) {
            planes[i] = scaled[i];
            pitches[i] = scaledPitches[i];
        }
    }
    SwsContext* previous = m_converter;
    m_converter = sws_getCachedContext(m_converter, width, height, AV_PIX_FMT_YUV420P, width, height, format,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_converter)
        return false;
    // The matrix goes by the picture's own size, as players read it, not by the size it is shown at.
    const int matrix = frame.height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    // A newly made context starts with default coefficients, so the matrix is set again whenever
    // the context was replaced, and otherwise only when the matrix changes.
    if (m_converter != previous || matrix != m_matrix) {
        const int* table = sws_getCoefficients(matrix);
        // The 0 and 1 after the tables are the ranges: limited in, full out. Brightness stays at
        // 0, and 1 << 16 is 1.0 in 16.16 fixed point for contrast and saturation.
        sws_setColorspaceDetails(m_converter, table, 0, table, 1, 0, 1 << 16, 1 << 16);
        m_matrix = matrix;
    }
    std::uint8_t* targets[4] = {out, nullptr, nullptr, nullptr};
    const int targetPitches[4] = {pitch, 0, 0, 0};
    return sws_scale(m_converter, planes, pitches, 0, height, targets, targetPitches) == height;
}

// A file that cannot be opened counts as having no sound, and the reason is dropped.
bool hasAudioStream(const std::string& path) {
    std::string error;
    const FormatContextPtr format = openMediaFile(path, error);
    return format && av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
}

} // namespace tapes::media
