#include "platform/desktop/clip_sound.h"

#include "platform/engine/clip_player.h"
#include "platform/engine/data_set.h"
#include "platform/engine/engine.h"
#include "platform/media/clip_decoder.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace tapes::desktop {

namespace {

constexpr double kAudioLead = 0.2;   ///< seconds of sound kept queued ahead
constexpr double kAudioDrift = 0.25; ///< further apart than this, the sound jumps to the clip's position
constexpr int kBytesPerSecond = media::AudioDecoder::kSampleRate * 2 * 2;

} // namespace

ClipSound::ClipSound() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        m_problem = std::string("no sound: ") + SDL_GetError();
        return;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = media::AudioDecoder::kSampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (m_device == 0)
        m_problem = std::string("no sound: ") + SDL_GetError();
}

ClipSound::~ClipSound() {
    if (m_device != 0)
        SDL_CloseAudioDevice(m_device);
}

void ClipSound::setMuted(bool muted) {
    m_muted = muted;
    restart();
}

void ClipSound::setVolume(double volume) {
    m_volume = std::clamp(volume, 0.0, 1.0);
    restart();
}

void ClipSound::update(engine::Engine& engine, bool paused, std::vector<std::string>& errors) {
    if (m_device == 0)
        return;
    SDL_PauseAudioDevice(m_device, paused ? 1 : 0);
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
            SDL_ClearQueuedAudio(m_device);
            m_decoder.reset();
            m_clip.reset();
        }
        return;
    }
    if (target != m_clip.lock() || !m_decoder || m_source != target->source()) {
        SDL_ClearQueuedAudio(m_device);
        m_decoder.reset();
        m_clip = target;
        m_source = target->source();
        try {
            m_decoder = std::make_unique<media::AudioDecoder>(engine.data().mediaFile(m_source));
        } catch (const std::exception& error) {
            m_silent[m_source] = true;
            errors.push_back(error.what());
            return;
        }
        m_decoder->seek(target->position());
        m_ended = false;
    }
    const double queued = static_cast<double>(SDL_GetQueuedAudioSize(m_device)) / kBytesPerSecond;
    const double heard = m_decoder->position() - queued;
    if (std::abs(heard - target->position()) > kAudioDrift &&
        !(m_ended && queued <= 0.0 && heard < target->position())) {
        SDL_ClearQueuedAudio(m_device);
        m_decoder->seek(target->position());
        m_ended = false;
    }
    while (!m_ended && static_cast<double>(SDL_GetQueuedAudioSize(m_device)) / kBytesPerSecond < kAudioLead) {
        m_buffer.clear();
        if (!m_decoder->decode(m_buffer)) {
            m_ended = true;
            break;
        }
        const double gain = m_volume * m_volume; // a gentler curve for the +/- steps
        for (auto& sample : m_buffer)
            sample = static_cast<std::int16_t>(std::lround(sample * gain));
        SDL_QueueAudio(m_device, m_buffer.data(), static_cast<Uint32>(m_buffer.size() * sizeof(std::int16_t)));
    }
}

bool ClipSound::hasSound(engine::Engine& engine, const std::string& source) {
    auto found = m_silent.find(source);
    if (found == m_silent.end())
        found = m_silent.emplace(source, !media::hasAudioStream(engine.data().mediaFile(source))).first;
    return !found->second;
}

void ClipSound::restart() {
    if (m_device != 0)
        SDL_ClearQueuedAudio(m_device);
    m_decoder.reset();
    m_clip.reset();
}

} // namespace tapes::desktop
