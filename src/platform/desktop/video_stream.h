// A clip's pictures decoded ahead on a worker thread, so that a slow frame to decode never holds up the frame
// loop (input, sound, the game clock). The frame loop asks for the picture at a position and gets the latest
// decoded one that is due; the worker keeps a few frames ready behind it.
#pragma once

#include "platform/media/clip_decoder.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tapes::desktop {

class VideoStream {
public:
    /// Frames decoded ahead of the one on screen while the clip plays.
    static constexpr std::size_t kAhead = 3;

    /// When the stream's pictures are wanted.
    enum class Start {
        Now,   ///< the clip plays: pictures are decoded ahead at once
        Ahead, ///< the clip may start later: the first picture is decoded, and the decoder closed until then
    };

    /// Opens the file on the calling thread (throws std::runtime_error naming it, as media::VideoDecoder does),
    /// then decodes on a thread of its own. A stream made ahead of its clip (or rewound) keeps its first picture
    /// and nothing else: a clip ahead costs one picture's memory, not a decoder's (about 4.5 MB at 854x480).
    VideoStream(const std::string& path, media::PixelLayout layout, Start start = Start::Now);
    ~VideoStream();
    VideoStream(const VideoStream&) = delete;
    VideoStream& operator=(const VideoStream&) = delete;

    /// The picture on screen at `seconds`: the latest decoded frame starting at or before it. Going back, or
    /// far ahead, starts decoding again from there; the last picture stays until the new one is ready. The
    /// first picture is waited for (briefly); later ones never are. Null until there is any.
    const media::VideoFrame* frameAt(double seconds);
    /// Bumped each time frameAt hands out a different picture.
    [[nodiscard]] std::uint64_t serial() const { return m_serial; }
    /// The start time of the next decoded frame after the one on screen, if it is ready.
    [[nodiscard]] std::optional<double> nextFrameTime();
    /// Whether the next frameAt near 0 gives the clip's first picture at once: nothing was shown since the stream
    /// was made or rewound, or only its first picture.
    [[nodiscard]] bool atStart();
    /// Goes back to the clip's start to have its first picture ready there (and only it), letting go of the picture
    /// on screen: the next frameAt waits for that first picture, as for a new stream.
    void rewind();
    /// Waits until the worker has done what it can for now: the pictures it keeps ahead are decoded (or the stream
    /// has ended, or it is parked). For tests, which look at pictures without waiting in real time.
    void settle();

private:
    void work();
    /// Keeps `frame`'s buffer to decode into again (a few at most); the mutex is held.
    void recycle(media::VideoFrame&& frame);
    /// Whether the worker has something to do; the mutex is held.
    [[nodiscard]] bool hasWork() const;

    std::string m_path;
    media::PixelLayout m_layout;
    std::unique_ptr<media::VideoDecoder> m_decoder; ///< null while parked (see Start::Ahead); the worker's
    double m_frameStep = 1.0 / 25.0;
    double m_resumeAfter = 0.0; ///< a decoder opened again passes over the pictures that end before this

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<media::VideoFrame> m_ready; ///< decoded, in order, after the one on screen
    std::deque<media::VideoFrame> m_spare; ///< buffers to decode into again
    std::optional<double> m_seekTo;        ///< asked of the worker
    std::size_t m_depth = kAhead;          ///< frames to keep decoded ahead: 1 while ahead, until asked for
    std::uint64_t m_generation = 0;        ///< bumped by each seek; frames of older ones are dropped
    bool m_ended = false;                  ///< the worker reached the end of the stream
    bool m_stop = false;
    bool m_working = false; ///< the worker is at a step, its lock let go

    // The frame loop's side.
    media::VideoFrame m_current;
    bool m_haveCurrent = false;
    bool m_pastStart = false; ///< a picture after the first has been shown since the stream was made or rewound
    std::uint64_t m_currentGeneration = 0;
    std::uint64_t m_serial = 0;

    std::thread m_thread; // last: starts once everything above is made
};

} // namespace tapes::desktop
