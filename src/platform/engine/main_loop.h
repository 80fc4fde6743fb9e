// What a service behind the engine needs from the main loop: game time, posting work, and the trace.
#pragma once

#include <functional>
#include <string_view>

namespace tapes::engine {

/// The engine's main loop as seen by platform services (ads, push). Implemented by the Engine.
class MainLoop {
public:
    virtual ~MainLoop() = default;

    /// Current game time in seconds.
    [[nodiscard]] virtual double now() const = 0;

    /// Runs `work` on the main loop after `delaySeconds` of game time (0: on the next frame, never inside
    /// the current call). Work posted for the same time runs in posting order. An exception escaping the
    /// work is logged at error level.
    virtual void post(double delaySeconds, std::function<void()> work) = 0;

    /// Writes one line to the frontend's trace (the headless runner prints it with the game time).
    virtual void trace(std::string_view line) = 0;
};

} // namespace tapes::engine
