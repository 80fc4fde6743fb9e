// The one place that knows where the coroutine support library lives on each toolchain.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
namespace tapes::engine::coro {
using std::coroutine_handle;
using std::suspend_always;
} // namespace tapes::engine::coro
#else
#include <experimental/coroutine>
namespace tapes::engine::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
} // namespace tapes::engine::coro
#endif
