// A manual main loop for service tests: posted work waits in a time-ordered queue until the test advances time.
#pragma once

#include "platform/engine/main_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tapes::services::test {

class FakeMainLoop final : public engine::MainLoop {
public:
    [[nodiscard]] double now() const override { return m_now; }

    void post(double delaySeconds, std::function<void()> work) override {
        const double due = m_now + (delaySeconds > 0 ? delaySeconds : 0.0);
        m_queue.emplace(Key{due, m_nextSequence++}, std::move(work));
    }

    void trace(std::string_view line) override { m_trace.emplace_back(line); }

    /// Runs, in order of due time and then posting order, all work due within `seconds` from now, including
    /// work posted meanwhile; then the clock stands at now + seconds.
    void advance(double seconds) {
        const double until = m_now + seconds;
        int steps = 0;
        while (!m_queue.empty() && m_queue.begin()->first.due <= until) {
            if (++steps > kStepLimit) {
                ADD_FAILURE() << "more than " << kStepLimit << " posted calls at t=" << m_now << ": endless loop?";
                return;
            }
            auto node = m_queue.extract(m_queue.begin());
            m_now = node.key().due;
            node.mapped()();
        }
        m_now = until;
    }

    /// Runs the work that is due now (what the next frame would run).
    void runDue() { advance(0); }

    [[nodiscard]] std::size_t pendingCount() const { return m_queue.size(); }
    [[nodiscard]] const std::vector<std::string>& traceLines() const { return m_trace; }
    std::vector<std::string> takeTrace() { return std::exchange(m_trace, {}); }

private:
    static constexpr int kStepLimit = 100000;

    struct Key {
        double due;
        std::uint64_t sequence;
        bool operator<(const Key& other) const {
            return due != other.due ? due < other.due : sequence < other.sequence;
        }
    };

    double m_now = 0.0;
    std::uint64_t m_nextSequence = 0;
    std::map<Key, std::function<void()>> m_queue;
    std::vector<std::string> m_trace;
};

} // namespace tapes::services::test
