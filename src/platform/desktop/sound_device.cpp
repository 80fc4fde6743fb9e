#include "platform/desktop/sound_device.h"

#include <SDL.h>

namespace tapes::desktop {

namespace {

constexpr std::size_t kBytesPerFrame = 2 * sizeof(std::int16_t);

class SdlSoundDevice final : public SoundDevice {
public:
    SdlSoundDevice(SDL_AudioDeviceID device, const SDL_AudioSpec& spec) : m_device(device), m_spec(spec) {}
    ~SdlSoundDevice() override { SDL_CloseAudioDevice(m_device); }
    SdlSoundDevice(const SdlSoundDevice&) = delete;
    SdlSoundDevice& operator=(const SdlSoundDevice&) = delete;

    int rate() const override { return m_spec.freq; }
    void queue(const std::int16_t* samples, std::size_t frames) override {
        SDL_QueueAudio(m_device, samples, static_cast<Uint32>(frames * kBytesPerFrame));
    }
    std::size_t queuedFrames() const override { return SDL_GetQueuedAudioSize(m_device) / kBytesPerFrame; }
    void clear() override { SDL_ClearQueuedAudio(m_device); }
    void setPaused(bool paused) override { SDL_PauseAudioDevice(m_device, paused ? 1 : 0); }
    double latency() const override {
        return m_spec.freq > 0 ? static_cast<double>(m_spec.samples) / m_spec.freq : 0.0;
    }

private:
    SDL_AudioDeviceID m_device;
    SDL_AudioSpec m_spec;
};

} // namespace

std::unique_ptr<SoundDevice> openSdlSoundDevice(int rate, std::string& problem) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        problem = std::string("no sound: ") + SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to what the device wants, so the queue's format is the one asked for.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        problem = std::string("no sound: ") + SDL_GetError();
        return nullptr;
    }
    return std::make_unique<SdlSoundDevice>(device, obtained);
}

} // namespace tapes::desktop
