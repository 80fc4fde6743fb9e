#include "platform/desktop/video_stream.h"

#include <chrono>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tapes::desktop {

namespace {

/// How long the frame loop waits for a clip's first picture (opening and the first frame), so that a clip
/// shows at once when it starts; later pictures are never waited for.
constexpr auto kFirstFrameWait = std::chrono::milliseconds(200);
/// Further ahead than this of the decoded frames, the worker seeks instead of decoding its way there.
constexpr double kSeekAhead = 2.0;

/// Gives freed memory back to the system. A decoder's pictures and tables (megabytes, in the heap arena of the
/// thread that decoded) are freed when it closes, but the allocator keeps the pages for later: the process would
/// stay at its largest through a whole game. Trimming returns the free pages of every arena (about a millisecond,
/// taken on the worker's thread or where a stream is let go).
void returnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

void VideoStream::recycle(media::VideoFrame&& frame) {
    // A picture the decoder made is only referred to (media::VideoFrame::shared): let go of it, so that it goes back
    // to the decoder's own pool now, not when this buffer is decoded into again.
    frame.shared.reset();
    for (auto& plane : frame.planes)
        plane = nullptr;
    if (m_spare.size() < kAhead)
        m_spare.push_back(std::move(frame));
}

VideoStream::VideoStream(const std::string& path, media::PixelLayout layout, Start start)
    : m_path(path), m_layout(layout), m_decoder(std::make_unique<media::VideoDecoder>(path, layout)),
      m_frameStep(m_decoder->frameStep()), m_depth(start == Start::Ahead ? 1 : kAhead), m_thread([this] { work(); }) {}

VideoStream::~VideoStream() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
    m_decoder.reset();
    m_ready.clear();
    m_spare.clear();
    m_current = {};
    returnFreedMemory();
}

void VideoStream::work() {
    std::unique_lock lock(m_mutex);
    double notBefore = 0.0;
    for (;;) {
        m_working = false;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_stop || hasWork(); });
        if (m_stop)
            return;
        m_working = true;
        if (!m_decoder) {
            // Parked: its pictures are asked for (or it is to go elsewhere); the decoder opens again, from the
            // start, and passes over the picture it kept.
            lock.unlock();
            std::unique_ptr<media::VideoDecoder> decoder;
            try {
                decoder = std::make_unique<media::VideoDecoder>(m_path, m_layout);
            } catch (const std::exception&) {
                // The file was read a moment ago; gone or changed since, the clip shows no more of it.
            }
            lock.lock();
            if (!decoder) {
                m_ended = true;
                m_depth = 1;
                continue;
            }
            m_decoder = std::move(decoder);
            notBefore = m_resumeAfter;
            continue;
        }
        if (m_seekTo) {
            notBefore = *m_seekTo;
            m_seekTo.reset();
            lock.unlock();
            m_decoder->seek(notBefore);
            lock.lock();
            m_ended = false;
            continue;
        }
        const std::uint64_t generation = m_generation;
        media::VideoFrame frame;
        if (!m_spare.empty()) {
            frame = std::move(m_spare.front());
            m_spare.pop_front();
        }
        lock.unlock();
        const bool decoded = m_decoder->next(frame, notBefore);
        lock.lock();
        if (generation != m_generation || m_seekTo) {
            recycle(std::move(frame));
            continue;
        }
        notBefore = 0.0;
        if (!decoded) {
            m_ended = true;
            recycle(std::move(frame));
        } else {
            m_ready.push_back(std::move(frame));
        }
        m_changed.notify_all();
        if (decoded && m_depth == 1 && m_ready.size() == 1 && !m_haveCurrent) {
            // Ahead of its clip, the stream keeps its first picture and closes its decoder (a few megabytes of
            // tables and pictures): the picture is shown at once when the clip starts, and the decoder opens
            // again meanwhile, well before the second picture is due.
            m_resumeAfter = m_ready.back().time + m_frameStep;
            std::unique_ptr<media::VideoDecoder> closing = std::move(m_decoder);
            lock.unlock();
            closing.reset();
            returnFreedMemory();
            lock.lock();
        }
    }
}

const media::VideoFrame* VideoStream::frameAt(double seconds) {
    const double target = std::max(0.0, seconds);
    const double tolerance = m_frameStep * 0.25;
    std::unique_lock lock(m_mutex);
    if (m_depth < kAhead) {
        m_depth = kAhead; // the clip plays (or holds a picture): decode ahead of it
        m_changed.notify_all();
    }
    const double newest = !m_ready.empty() ? m_ready.back().time : (m_haveCurrent ? m_current.time : 0.0);
    // A frame is taken up to a quarter frame early, so the picture on screen may start a little after `target`:
    // only a target before that is going back.
    const bool goesBack =
        m_haveCurrent && m_currentGeneration == m_generation && target + tolerance + 1e-6 < m_current.time;
    const bool farAhead = m_haveCurrent && m_currentGeneration == m_generation && target > newest + kSeekAhead;
    if (goesBack || farAhead) {
        ++m_generation;
        m_seekTo = target;
        for (auto& frame : m_ready)
            recycle(std::move(frame));
        m_ready.clear();
        m_changed.notify_all();
    }
    if (!m_haveCurrent)
        m_changed.wait_for(lock, kFirstFrameWait, [this] { return !m_ready.empty() || m_ended; });
    bool taken = false;
    // The first frame of a new start replaces the old picture at once; after that, each frame at its time.
    while (!m_ready.empty() &&
           (!m_haveCurrent || m_currentGeneration != m_generation || m_ready.front().time <= target + tolerance)) {
        if (m_haveCurrent) {
            m_pastStart = m_pastStart || m_currentGeneration == m_generation;
            recycle(std::move(m_current));
        }
        m_current = std::move(m_ready.front());
        m_ready.pop_front();
        m_haveCurrent = true;
        m_currentGeneration = m_generation;
        taken = true;
    }
    if (taken) {
        ++m_serial;
        m_changed.notify_all();
    }
    return m_haveCurrent ? &m_current : nullptr;
}

bool VideoStream::hasWork() const {
    return m_seekTo || (!m_ended && m_ready.size() < m_depth) || (!m_decoder && m_depth > 1);
}

void VideoStream::settle() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_working && !hasWork(); });
}

bool VideoStream::atStart() {
    std::lock_guard lock(m_mutex);
    return !m_pastStart && (!m_haveCurrent || m_current.time <= m_frameStep * 0.5);
}

void VideoStream::rewind() {
    std::lock_guard lock(m_mutex);
    ++m_generation;
    m_seekTo = 0.0;
    m_ended = false; // until the worker finds the end again
    for (auto& frame : m_ready)
        recycle(std::move(frame));
    m_ready.clear();
    if (m_haveCurrent)
        recycle(std::move(m_current));
    m_haveCurrent = false;
    m_pastStart = false;
    m_depth = 1;
    m_changed.notify_all();
}

std::optional<double> VideoStream::nextFrameTime() {
    std::lock_guard lock(m_mutex);
    if (m_ready.empty())
        return std::nullopt;
    return m_ready.front().time;
}

} // namespace tapes::desktop
