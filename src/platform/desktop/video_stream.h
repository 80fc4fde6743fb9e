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
    /// Frames decoded ahead of the one on screen.
    static constexpr std::size_t kAhead = 3;

    /// Opens the file on the calling thread (throws std::runtime_error naming it, as media::VideoDecoder does),
    /// then decodes on a thread of its own.
    VideoStream(const std::string& path, media::PixelLayout layout);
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

private:
    void work();

    std::unique_ptr<media::VideoDecoder> m_decoder;
    double m_frameStep = 1.0 / 25.0;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<media::VideoFrame> m_ready; ///< decoded, in order, after the one on screen
    std::deque<media::VideoFrame> m_spare; ///< buffers to decode into again
    std::optional<double> m_seekTo;        ///< asked of the worker
    std::uint64_t m_generation = 0;        ///< bumped by each seek; frames of older ones are dropped
    bool m_ended = false;                  ///< the worker reached the end of the stream
    bool m_stop = false;

    // The frame loop's side.
    media::VideoFrame m_current;
    bool m_haveCurrent = false;
    std::uint64_t m_currentGeneration = 0;
    std::uint64_t m_serial = 0;

    std::thread m_thread; // last: starts once everything above is made
};

} // namespace tapes::desktop
