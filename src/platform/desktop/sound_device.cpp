#include "platform/desktop/sound_device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace tapes::desktop {

namespace {

constexpr std::size_t kChannels = 2;

/// Feeds SDL's device from a queue of its own, so that it knows when the device took each buffer (SDL's own
/// queue does not say): that moment is where the sound being heard is.
class SdlSoundDevice final : public SoundDevice {
public:
    SdlSoundDevice() = default;
    ~SdlSoundDevice() override {
        if (m_device != 0)
            SDL_CloseAudioDevice(m_device); // waits for the callback to return
    }
    SdlSoundDevice(const SdlSoundDevice&) = delete;
    SdlSoundDevice& operator=(const SdlSoundDevice&) = delete;

    bool open(int rate, std::string& problem) {
        SDL_AudioSpec wanted{};
        wanted.freq = rate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = kChannels;
        wanted.samples = 1024;
        wanted.callback = [](void* self, Uint8* stream, int length) {
            static_cast<SdlSoundDevice*>(self)->take(stream, static_cast<std::size_t>(length));
        };
        wanted.userdata = this;
        // No changes allowed: SDL converts to what the device wants, so the queue's format is the one asked for.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &m_spec, 0);
        if (m_device == 0) {
            problem = std::string("no sound: ") + SDL_GetError();
            return false;
        }
        return true;
    }

    int rate() const override { return m_spec.freq; }
    void queue(const std::int16_t* samples, std::size_t frames) override {
        std::lock_guard lock(m_mutex);
        if (m_read > 0 && m_read >= m_samples.size() / 2) { // keep the buffer from growing without end
            m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(m_read));
            m_read = 0;
        }
        m_samples.insert(m_samples.end(), samples, samples + frames * kChannels);
    }
    std::size_t queuedFrames() const override {
        std::lock_guard lock(m_mutex);
        return (m_samples.size() - m_read) / kChannels;
    }
    void clear() override {
        std::lock_guard lock(m_mutex);
        m_samples.clear();
        m_read = 0;
        m_taken = 0;
    }
    void setPaused(bool paused) override { SDL_PauseAudioDevice(m_device, paused ? 1 : 0); }
    Take lastTake() const override {
        std::lock_guard lock(m_mutex);
        if (m_taken == 0)
            return {};
        const Uint64 now = SDL_GetPerformanceCounter();
        const double ago =
            now > m_takenAt ? static_cast<double>(now - m_takenAt) / static_cast<double>(SDL_GetPerformanceFrequency())
                            : 0.0;
        return {m_taken, ago};
    }

private:
    /// On SDL's sound thread: hands the device its next buffer, silence where the queue runs short.
    void take(Uint8* stream, std::size_t length) {
        std::lock_guard lock(m_mutex);
        const std::size_t wanted = length / sizeof(std::int16_t);
        const std::size_t given = std::min(wanted, m_samples.size() - m_read);
        if (given > 0)
            std::memcpy(stream, m_samples.data() + m_read, given * sizeof(std::int16_t));
        std::memset(stream + given * sizeof(std::int16_t), 0, length - given * sizeof(std::int16_t));
        m_read += given;
        m_taken = given / kChannels;
        m_takenAt = SDL_GetPerformanceCounter();
    }

    SDL_AudioDeviceID m_device = 0;
    SDL_AudioSpec m_spec{};
    mutable std::mutex m_mutex;
    std::vector<std::int16_t> m_samples; ///< queued from m_read on
    std::size_t m_read = 0;
    std::size_t m_taken = 0; ///< frames of the last buffer taken (0: none since cleared, or it was silence)
    Uint64 m_takenAt = 0;
};

} // namespace

std::unique_ptr<SoundDevice> openSdlSoundDevice(int rate, std::string& problem) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        problem = std::string("no sound: ") + SDL_GetError();
        return nullptr;
    }
    auto device = std::make_unique<SdlSoundDevice>();
    if (!device->open(rate, problem))
        return nullptr;
    return device;
}

} // namespace tapes::desktop
