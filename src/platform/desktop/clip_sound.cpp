/*
 * Keeps a short queue of decoded sound on the device, in step with the clip being heard. Once a
 * frame, update picks the clip, opens or moves the decoder when the clip changes or the sound has
 * drifted, and tops up the queue. Muting and volume changes drop the decoder and the queue; the
 * next update that has sound to play starts again at the clip's own position.
 */
#include "platform/desktop/clip_sound.h"

#include "platform/engine/clip_player.h"
#include "platform/engine/data_set.h"
#include "platform/engine/engine.h"
#include "platform/media/clip_decoder.h"

#include <algorithm>
#include <cmath>

namespace tapes::desktop {

namespace {

constexpr double kAudioLead = 0.2;   ///< seconds of sound kept queued ahead
constexpr double kAudioDrift = 0.25; ///< further apart than this, the sound jumps to the clip's position

} // namespace

ClipSound::ClipSound() {
    m_device = openSdlSoundDevice(media::AudioDecoder::kSampleRate, m_problem);
}

ClipSound::ClipSound(std::unique_ptr<SoundDevice> device, std::string problem)
    : m_device(std::move(device)), m_problem(std::move(problem)) {}

// Defined here because destroying the decoder needs its full type, which the header only declares.
ClipSound::~ClipSound() = default;

void ClipSound::setMuted(bool muted) {
    m_muted = muted;
    restart();
}

void ClipSound::setVolume(double volume) {
    m_volume = std::clamp(volume, 0.0, 1.0);
    // What is queued was scaled with the old volume, so it is dropped for the change to be heard
    // at once.
    restart();
}

double ClipSound::queuedSeconds() const {
    return m_device->rate() > 0 ? static_cast<double>(m_device->queuedFrames()) / m_device->rate() : 0.0;
}

void ClipSound::update(engine::Engine& engine, bool paused, std::vector<std::string>& errors) {
    if (!m_device)
        return;
    m_device->setPaused(paused);
    m_paused = paused;
    if (paused)
        return;
    std::shared_ptr<engine::ClipPlayer> target;
    const auto playing = engine::playingClips(engine);
    for (auto it = playing.rbegin(); it != playing.rend(); ++it) {
        if (hasSound(engine, (*it)->source())) {
            target = *it;
            break;
        }
    }
    if (!target || m_muted || m_volume <= 0.0) {
        if (m_decoder) {
            m_device->clear();
            m_decoder.reset();
            m_clip.reset();
        }
        return;
    }
    if (target != m_clip.lock() || !m_decoder || m_source != target->source()) {
        m_device->clear();
        m_decoder.reset();
        m_clip = target;
        m_source = target->source();
        try {
            m_decoder = std::make_unique<media::AudioDecoder>(engine.data().mediaFile(m_source));
        } catch (const std::exception& error) {
            // Marked silent so that later updates pass this source over instead of failing again
            // each frame, until forget clears the mark.
            m_silent[m_source] = true;
            errors.push_back(error.what());
            return;
        }
        m_decoder->seek(target->position());
        m_ended = false;
    }
    const double queued = queuedSeconds();
    const double heard = m_decoder->position() - queued;
    // With the decoder at 5.2 s and 0.2 s queued, 5.0 is heard; a clip at 5.3 is 0.3 away, so the
    // sound jumps. A track shorter than its clip is the exception: once played out it is left
    // silent, unless the clip jumps back by more than the drift.
    if (std::abs(heard - target->position()) > kAudioDrift &&
        !(m_ended && queued <= 0.0 && heard < target->position())) {
        m_device->clear();
        m_decoder->seek(target->position());
        m_ended = false;
    }
    while (!m_ended && queuedSeconds() < kAudioLead) {
        m_buffer.clear();
        if (!m_decoder->decode(m_buffer)) {
            m_ended = true;
            break;
        }
        const double gain = m_volume * m_volume; // a gentler curve for the +/- steps
        // The gain is at most 1, so the product still fits 16 bits; volume 0.5 gives 0.25.
        for (auto& sample : m_buffer)
            sample = static_cast<std::int16_t>(std::lround(sample * gain));
        m_device->queue(m_buffer.data(), m_buffer.size() / 2);
    }
}

std::optional<double> ClipSound::heardPosition(const engine::ClipPlayer& clip) const {
    if (!m_device || !m_decoder || m_paused || m_clip.lock().get() != &clip)
        return std::nullopt;
    const double queued = queuedSeconds();
    if (m_ended && queued <= 0.0)
        return std::nullopt; // all of it has been played: the rest of the clip is silent
    // The buffer the device took last is being heard from the moment it took it; the queue starts after it.
    const SoundDevice::Take take = m_device->lastTake();
    const double rate = m_device->rate() > 0 ? m_device->rate() : 1.0;
    const double buffer = static_cast<double>(take.frames) / rate;
    // A decoder at 5.0 with 0.15 queued and a last buffer 0.05 long, taken 0.02 ago, gives 4.82.
    // The cap keeps the position within that buffer when the next take is late.
    return std::max(0.0, m_decoder->position() - queued - buffer + std::min(buffer, take.secondsAgo));
}

bool ClipSound::hasSound(engine::Engine& engine, const std::string& source) {
    // True in the map means no sound track; the answer is kept so the file is not probed every
    // frame.
    auto found = m_silent.find(source);
    if (found == m_silent.end())
        found = m_silent.emplace(source, !media::hasAudioStream(engine.data().mediaFile(source))).first;
    return !found->second;
}

void ClipSound::forget() {
    restart();
    m_silent.clear();
    m_source.clear();
    m_ended = false;
}

void ClipSound::restart() {
    if (m_device)
        m_device->clear();
    m_decoder.reset();
    m_clip.reset();
}

} // namespace tapes::desktop
