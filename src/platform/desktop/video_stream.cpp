#include "platform/desktop/video_stream.h"

#include <chrono>

namespace tapes::desktop {

namespace {

/// How long the frame loop waits for a clip's first picture (opening and the first frame), so that a clip
/// shows at once when it starts; later pictures are never waited for.
constexpr auto kFirstFrameWait = std::chrono::milliseconds(200);
/// Further ahead than this of the decoded frames, the worker seeks instead of decoding its way there.
constexpr double kSeekAhead = 2.0;

} // namespace

VideoStream::VideoStream(const std::string& path, media::PixelLayout layout)
    : m_decoder(std::make_unique<media::VideoDecoder>(path, layout)), m_frameStep(m_decoder->frameStep()),
      m_thread([this] { work(); }) {}

VideoStream::~VideoStream() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void VideoStream::work() {
    std::unique_lock lock(m_mutex);
    double notBefore = 0.0;
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || m_seekTo || (!m_ended && m_ready.size() < kAhead); });
        if (m_stop)
            return;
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
            m_spare.push_back(std::move(frame));
            continue;
        }
        notBefore = 0.0;
        if (!decoded) {
            m_ended = true;
            m_spare.push_back(std::move(frame));
        } else {
            m_ready.push_back(std::move(frame));
        }
        m_changed.notify_all();
    }
}

const media::VideoFrame* VideoStream::frameAt(double seconds) {
    const double target = std::max(0.0, seconds);
    const double tolerance = m_frameStep * 0.25;
    std::unique_lock lock(m_mutex);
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
            m_spare.push_back(std::move(frame));
        m_ready.clear();
        m_changed.notify_all();
    }
    if (!m_haveCurrent)
        m_changed.wait_for(lock, kFirstFrameWait, [this] { return !m_ready.empty() || m_ended; });
    bool taken = false;
    // The first frame of a new start replaces the old picture at once; after that, each frame at its time.
    while (!m_ready.empty() &&
           (!m_haveCurrent || m_currentGeneration != m_generation || m_ready.front().time <= target + tolerance)) {
        if (m_haveCurrent)
            m_spare.push_back(std::move(m_current));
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
    while (m_spare.size() > kAhead)
        m_spare.pop_back();
    return m_haveCurrent ? &m_current : nullptr;
}

std::optional<double> VideoStream::nextFrameTime() {
    std::lock_guard lock(m_mutex);
    if (m_ready.empty())
        return std::nullopt;
    return m_ready.front().time;
}

} // namespace tapes::desktop
