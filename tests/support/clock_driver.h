// Drives a game clock without an engine, for tests of the services: each step jumps straight to the next due
// work (a frame of that length, 0 when it is due now) and runs it, and every trace line is kept.
#pragma once

#include "platform/engine/game_clock.h"
#include "platform/engine/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tapes::testing {

class ClockDriver {
public:
    ClockDriver() {
        trace.events().add([this](const engine::TraceEvent& event) { m_lines.push_back(engine::traceLine(event)); });
    }

    engine::GameClock clock;
    engine::Trace trace;

    /// Runs, in order of due time and then posting order, all work due within `seconds` from now, including
    /// work posted meanwhile; then the clock stands at now + seconds.
    void advance(double seconds) {
        const double until = clock.now() + seconds;
        int steps = 0;
        while (auto due = clock.nextDue()) {
            if (*due > until + engine::GameClock::kTimeEpsilon)
                break;
            if (++steps > kStepLimit) {
                ADD_FAILURE() << "more than " << kStepLimit << " frames at t=" << clock.now() << ": endless loop?";
                return;
            }
            clock.beginFrame(*due - clock.now());
            clock.settleOn(*due);
            clock.runDue({});
        }
        clock.beginFrame(until - clock.now());
        clock.settleOn(until);
    }
    /// Runs the work that is due now (what the next frame would run).
    void runDue() { advance(0); }

    [[nodiscard]] std::size_t pendingCount() const { return clock.waitingCount(); }
    [[nodiscard]] const std::vector<std::string>& traceLines() const { return m_lines; }
    std::vector<std::string> takeTrace() { return std::exchange(m_lines, {}); }

private:
    static constexpr int kStepLimit = 100000;
    std::vector<std::string> m_lines;
};

} // namespace tapes::testing
