// The sound of the desktop player: plays the sound track of the most recently started clip that has one on
// a sound device, following the clip's position, and says where in the clip the sound being heard is (the
// clock the clip's picture follows).
#pragma once

#include "platform/desktop/sound_device.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tapes::engine {
class ClipPlayer;
class Engine;
} // namespace tapes::engine

namespace tapes::media {
class AudioDecoder;
} // namespace tapes::media

namespace tapes::desktop {

class ClipSound {
public:
    /// Opens the default SDL sound device; without one, problem() says why and nothing is played.
    ClipSound();
    /// Plays on `device` (null: no sound, for the reason in `problem`).
    ClipSound(std::unique_ptr<SoundDevice> device, std::string problem);
    ~ClipSound();
    ClipSound(const ClipSound&) = delete;
    ClipSound& operator=(const ClipSound&) = delete;

    [[nodiscard]] const std::string& problem() const { return m_problem; }
    [[nodiscard]] bool muted() const { return m_muted; }
    void setMuted(bool muted);
    /// 0 to 1.
    [[nodiscard]] double volume() const { return m_volume; }
    void setVolume(double volume);

    /// Keeps the device fed with the sound of the clip to be heard. Call once a frame, after the engine's
    /// frame. `paused`: the sound stands still. Problems opening a clip's sound go to `errors`.
    void update(engine::Engine& engine, bool paused, std::vector<std::string>& errors);

    /// Stops the sound and forgets every clip it knew (which had a sound track): the engine whose clips they were
    /// goes, and a clip of the same name may since have been made again.
    void forget();

    /// Seconds into `clip` of the sound being heard now, while its sound plays (as of the last update);
    /// nothing while another clip's sound plays, its sound is muted, paused or over, or there is no device.
    [[nodiscard]] std::optional<double> heardPosition(const engine::ClipPlayer& clip) const;

private:
    bool hasSound(engine::Engine& engine, const std::string& source);
    void restart();
    [[nodiscard]] double queuedSeconds() const;

    std::unique_ptr<SoundDevice> m_device;
    std::string m_problem;
    std::map<std::string, bool> m_silent;
    std::weak_ptr<engine::ClipPlayer> m_clip;
    std::string m_source;
    std::unique_ptr<media::AudioDecoder> m_decoder;
    std::vector<std::int16_t> m_buffer;
    bool m_ended = false;
    bool m_paused = false;
    bool m_muted = false;
    double m_volume = 0.8;
};

} // namespace tapes::desktop
