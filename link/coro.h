#pragma once

#include <coroutine>
#include <exception>

namespace meterlink {

// A fire-and-forget coroutine: it runs at once up to its first co_await and frees its own frame
// when it finishes. Whoever resumes it must guarantee that what it touches is still alive.
struct Task
{
    struct promise_type
    {
        Task get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
};

} // namespace meterlink
