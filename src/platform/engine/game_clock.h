// The game clock: game time, and the work posted to run at a time on it (delayed calls, routine waits,
// service events). Made before the services and the engine, which both post to it; the engine advances it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tapes::engine {

class Component;

/// Time only moves when the engine starts a frame (beginFrame): nothing here reads the wall clock. Work is
/// run by runDue, in order of due time and then of posting, and never in the frame it was posted in, so a
/// delay of 0 means "the next frame".
class GameClock {
public:
    /// Two moments closer than this (seconds) are the same moment: sums of frame times round.
    static constexpr double kTimeEpsilon = 1e-9;

    GameClock() = default;
    GameClock(const GameClock&) = delete;
    GameClock& operator=(const GameClock&) = delete;

    /// Game time in seconds since the run began.
    [[nodiscard]] double now() const { return m_now; }
    /// Frames begun so far (0 before the first).
    [[nodiscard]] std::uint64_t frame() const { return m_frame; }

    /// Runs `work` on the next frame.
    void post(std::function<void()> work) { postAfter(0.0, std::move(work)); }
    /// Runs `work` after `seconds` of game time (0 or less: the next frame).
    void postAfter(double seconds, std::function<void()> work);
    /// The same, dropped without running if `owner` is destroyed (or freed) before then.
    void postAfter(std::weak_ptr<Component> owner, double seconds, std::function<void()> work);

    /// When the earliest posted work is due, if any is waiting.
    [[nodiscard]] std::optional<double> nextDue() const;
    /// Pieces of work waiting (dropped ones included until their time comes).
    [[nodiscard]] std::size_t waitingCount() const { return m_queue.size(); }
    /// Calls `visit(due, owner)` for every piece of work still waiting, in no particular order: its due time and the
    /// component it was posted for (null for work posted without one, a service's). Work whose component is gone,
    /// which will be dropped unrun, is left out. A tool that tells moments apart by what the clock will bring reads
    /// it (tapes explore); the game does not.
    void forEachWaiting(const std::function<void(double due, const Component* owner)>& visit) const;
    /// The most pieces that ever waited at once (for soak runs that look for storms of timers).
    [[nodiscard]] std::size_t mostWaiting() const { return m_mostWaiting; }

    /// Starts a frame `seconds` long (less than 0 counts as 0): the clock moves on and the frame count grows.
    void beginFrame(double seconds);
    /// Puts the clock on `time` exactly, when it is within kTimeEpsilon of it: a jump to a due time lands on
    /// it however the sum rounded.
    void settleOn(double time);

    /// What runDue does around each piece of work.
    struct RunHooks {
        std::function<void(std::exception_ptr)> failed; ///< an exception escaped the work
        std::function<void()> after;                    ///< after each piece (the engine frees what it destroyed)
    };
    /// Runs the work due now that was posted before the current frame, including work that becomes due as it
    /// runs; work posted during this frame waits for the next one.
    void runDue(const RunHooks& hooks);

    /// Drops every piece of waiting work without running it (the run is over).
    void clear();

private:
    struct Work {
        double due;
        std::uint64_t sequence;
        std::uint64_t postedFrame;
        bool owned;
        std::weak_ptr<Component> owner;
        std::function<void()> run;
    };
    struct Later {
        bool operator()(const Work& a, const Work& b) const {
            return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
        }
    };
    /// A heap in Later's order (std::push_heap, std::pop_heap): the earliest first, readable as a whole.
    class Queue {
    public:
        [[nodiscard]] bool empty() const { return m_items.empty(); }
        [[nodiscard]] std::size_t size() const { return m_items.size(); }
        [[nodiscard]] const Work& top() const { return m_items.front(); }
        void push(Work work);
        Work pop();
        void clear() { m_items.clear(); }
        [[nodiscard]] const std::vector<Work>& items() const { return m_items; }

    private:
        std::vector<Work> m_items;
    };

    void push(double seconds, bool owned, std::weak_ptr<Component> owner, std::function<void()> work);

    double m_now = 0.0;
    std::uint64_t m_frame = 0;
    std::uint64_t m_sequence = 0;
    Queue m_queue;
    std::size_t m_mostWaiting = 0;
};

} // namespace tapes::engine
