// Routines: lazy C++20 coroutine tasks owned by a component, resumed by the engine's main loop.
//
//     engine::Routine ShowHint(engine::ObjectRef hint) {   // parameters by value
//         hint->show();
//         co_await engine::WaitForSeconds{4};             // game time; 0 resumes on the next frame
//         hint->hide();
//     }
//     ...
//     startRoutine(ShowHint(helpAds1));
#pragma once

#include "platform/engine/coroutine.h"

#include <cstdint>
#include <exception>
#include <utility>

namespace tapes::engine {

class Component;

/// A move-only handle to a suspended coroutine. Starting it hands it to a component
/// (Component::startRoutine), which owns it from then on and destroys it with itself.
class [[nodiscard]] Routine {
public:
    struct promise_type {
        Component* owner = nullptr; // set by startRoutine; the owner outlives every step of its routines
        std::uint64_t id = 0;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (m_handle)
                m_handle.destroy();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (m_handle)
            m_handle.destroy();
    }

    /// Gives up ownership of the coroutine frame.
    Handle release() { return std::exchange(m_handle, nullptr); }

private:
    explicit Routine(Handle handle) : m_handle(handle) {}
    Handle m_handle;
};

/// Suspends the routine for `seconds` of game time. 0 (or less) resumes on the next frame, never the same one.
/// Kept trivially destructible on purpose: g++ 12 can destroy members of temporary awaiters twice.
struct WaitForSeconds {
    double seconds = 0.0;

    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const;
    void await_resume() const noexcept {}
};

} // namespace tapes::engine
