/*
 * Keeps game time and a heap of posted work, ordered by due time and then by posting. Each piece
 * is stamped with the frame it was posted in, and runDue holds back those of the current frame, so
 * beginFrame must come between posting and running.
 */
#include "platform/engine/game_clock.h"

#include "platform/engine/component.h"

#include <algorithm>
#include <cmath>

namespace tapes::engine {

void GameClock::push(double seconds, bool owned, std::weak_ptr<Component> owner, std::function<void()> work) {
    // The comparison is false for NaN too, so it also becomes 0 and cannot upset the heap's order.
    const double delay = seconds > 0.0 ? seconds : 0.0;
    m_queue.push(Work{m_now + delay, ++m_sequence, m_frame, owned, std::move(owner), std::move(work)});
    m_mostWaiting = std::max(m_mostWaiting, m_queue.size());
}

void GameClock::postAfter(double seconds, std::function<void()> work) {
    push(seconds, false, {}, std::move(work));
}

void GameClock::postAfter(std::weak_ptr<Component> owner, double seconds, std::function<void()> work) {
    push(seconds, true, std::move(owner), std::move(work));
}

void GameClock::Queue::push(Work work) {
    m_items.push_back(std::move(work));
    // The standard heap keeps its greatest item in front; Later ranks later work lower, which puts
    // the earliest there.
    std::push_heap(m_items.begin(), m_items.end(), Later{});
}

GameClock::Work GameClock::Queue::pop() {
    // Moves the earliest item to the back, where it can be taken out; the queue must not be empty.
    std::pop_heap(m_items.begin(), m_items.end(), Later{});
    Work work = std::move(m_items.back());
    m_items.pop_back();
    return work;
}

void GameClock::forEachWaiting(const std::function<void(double due, const Component* owner)>& visit) const {
    for (const Work& work : m_queue.items()) {
        if (!work.owned) {
            visit(work.due, nullptr);
            continue;
        }
        const auto owner = work.owner.lock();
        if (owner && !owner->isDestroyed())
            visit(work.due, owner.get());
    }
}

std::optional<double> GameClock::nextDue() const {
    if (m_queue.empty())
        return std::nullopt;
    return m_queue.top().due;
}

void GameClock::beginFrame(double seconds) {
    m_now += seconds > 0.0 ? seconds : 0.0;
    ++m_frame;
}

void GameClock::settleOn(double time) {
    if (std::abs(m_now - time) < kTimeEpsilon)
        m_now = time;
}

void GameClock::runDue(const RunHooks& hooks) {
    std::vector<Work> notYet; // posted during this frame: they wait for the next one
    // Ten frames of 0.1 sum to just under 1.0; the tolerance still runs work due at 1.0.
    while (!m_queue.empty() && m_queue.top().due <= m_now + kTimeEpsilon) {
        Work work = m_queue.pop();
        if (work.postedFrame >= m_frame) {
            // Pushed straight back, it would be popped again at once and the loop would never end.
            notYet.push_back(std::move(work));
            continue;
        }
        if (work.owned) {
            auto owner = work.owner.lock();
            if (!owner || owner->isDestroyed())
                continue;
        }
        try {
            work.run();
        } catch (...) {
            if (hooks.failed)
                hooks.failed(std::current_exception());
        }
        if (hooks.after)
            hooks.after();
    }
    // Each keeps its sequence number, so work due at the same time still runs in posting order.
    for (auto& work : notYet)
        m_queue.push(std::move(work));
}

void GameClock::clear() {
    m_queue.clear();
}

} // namespace tapes::engine
