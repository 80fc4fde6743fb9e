// Typed multicast event: add, remove and remove-all of listeners, invoked in subscription order.
// Safe against listeners that add, remove or destroy things while the event is being invoked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tapes::engine {

/// Token returned by Event::add; pass it to Event::remove. 0 is never a valid id.
using ListenerId = std::uint64_t;

/// A list of callbacks raised together.
///
/// Invocation semantics (relied on by dialogs that clear their own listeners from a click handler):
/// - listeners run in the order they were added;
/// - a listener added during an invocation does not run in that invocation;
/// - a listener removed during an invocation, before its turn, does not run in it;
/// - an exception thrown by a listener propagates to whoever invoked the event (the engine's dispatch
///   point logs it); the event stays usable.
template <class... Args> class Event {
public:
    using Listener = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    ListenerId add(Listener listener) {
        const ListenerId id = ++m_lastId;
        m_slots.push_back(Slot{id, std::move(listener)});
        return id;
    }

    /// Removes one listener; unknown or already removed ids are ignored. Returns whether one was removed.
    bool remove(ListenerId id) {
        for (auto& slot : m_slots) {
            if (slot.id == id && slot.listener) {
                slot.listener = nullptr;
                ++m_dead;
                compactIfIdle();
                return true;
            }
        }
        return false;
    }

    void removeAll() {
        for (auto& slot : m_slots) {
            if (slot.listener) {
                slot.listener = nullptr;
                ++m_dead;
            }
        }
        compactIfIdle();
    }

    [[nodiscard]] std::size_t listenerCount() const { return m_slots.size() - m_dead; }
    [[nodiscard]] bool empty() const { return listenerCount() == 0; }

    void invoke(Args... args) {
        const std::size_t end = m_slots.size(); // listeners added from here on wait for the next invocation
        ++m_depth;
        struct DepthGuard {
            Event* event;
            ~DepthGuard() {
                --event->m_depth;
                event->compactIfIdle();
            }
        } guard{this};
        for (std::size_t i = 0; i < end; ++i) {
            // Copy: the listener may remove itself (clearing the slot) while it runs.
            if (!m_slots[i].listener)
                continue;
            Listener listener = m_slots[i].listener;
            listener(args...);
        }
    }

private:
    struct Slot {
        ListenerId id;
        Listener listener; // empty once removed
    };

    void compactIfIdle() {
        if (m_depth != 0 || m_dead == 0)
            return;
        std::erase_if(m_slots, [](const Slot& s) { return !s.listener; });
        m_dead = 0;
    }

    std::vector<Slot> m_slots;
    std::size_t m_dead = 0;
    int m_depth = 0;
    ListenerId m_lastId = 0;
};

} // namespace tapes::engine
