// Where the desktop player's sound goes: a queue of interleaved 16-bit stereo samples that a device takes in
// buffers and plays at its own rate (which is not quite the rate of the clock the game runs on).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tapes::desktop {

class SoundDevice {
public:
    virtual ~SoundDevice() = default;

    /// Sample frames a second the device is fed at (a frame is two samples, left and right).
    [[nodiscard]] virtual int rate() const = 0;
    /// Appends `frames` sample frames (2 * `frames` samples) to the queue.
    virtual void queue(const std::int16_t* samples, std::size_t frames) = 0;
    /// Sample frames queued and not yet taken by the device.
    [[nodiscard]] virtual std::size_t queuedFrames() const = 0;
    /// Drops everything queued.
    virtual void clear() = 0;
    /// While paused the device takes nothing.
    virtual void setPaused(bool paused) = 0;
    /// The last buffer the device took off the queue: how many sample frames, and how many seconds ago (it
    /// is heard from then on, at the device's rate). Zero frames before the first since the queue was cleared.
    struct Take {
        std::size_t frames = 0;
        double secondsAgo = 0.0;
    };
    [[nodiscard]] virtual Take lastTake() const = 0;
};

/// The default SDL sound device at `rate` frames a second; null, with `problem` saying why, when there is none.
std::unique_ptr<SoundDevice> openSdlSoundDevice(int rate, std::string& problem);

} // namespace tapes::desktop
