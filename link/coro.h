#pragma once

#include <QtGlobal>

#include <coroutine>
#include <exception>
#include <utility>
#include <vector>

namespace meterlink {

namespace detail {
// Frames of Task coroutines (and of the roots that TaskOwner starts) that are alive now.
inline int liveFrames = 0;

struct FrameCount
{
    FrameCount() { ++liveFrames; }
    ~FrameCount() { --liveFrames; }
    FrameCount(const FrameCount &) = delete;
    FrameCount &operator=(const FrameCount &) = delete;
};

template <typename T> struct TaskResult
{
    T value {};
    template <typename U> void return_value(U &&v) { value = std::forward<U>(v); }
    T take() { return std::move(value); }
};

template <> struct TaskResult<void>
{
    void return_void() noexcept { }
    void take() noexcept { }
};
} // namespace detail

// How many coroutine frames of this library are alive; a leak test reads it.
inline int LiveFrames()
{
    return detail::liveFrames;
}

// A coroutine that starts when it is awaited and, when it ends, resumes its awaiter (its
// continuation). The Task object owns the frame: destroying it frees the frame, and with it the
// frames of the tasks that this one is awaiting.
template <typename T = void> class [[nodiscard]] Task
{
public:
    struct promise_type : detail::TaskResult<T>
    {
        detail::FrameCount counted;
        std::coroutine_handle<> continuation;

        Task get_return_object() noexcept { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept
        {
            struct ResumeAwaiter
            {
                bool await_ready() const noexcept { return false; }
                std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept
                {
                    if (auto next = h.promise().continuation)
                        return next;
                    return std::noop_coroutine();
                }
                void await_resume() const noexcept { }
            };
            return ResumeAwaiter {};
        }
        void unhandled_exception() noexcept { std::terminate(); }
    };

    Task(Task &&other) noexcept
        : m_handle(std::exchange(other.m_handle, {}))
    { }
    Task &operator=(Task &&other) noexcept
    {
        if (this != &other) {
            if (m_handle)
                m_handle.destroy();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;
    ~Task()
    {
        if (m_handle)
            m_handle.destroy();
    }

    bool await_ready() const noexcept { return !m_handle || m_handle.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiter) noexcept
    {
        m_handle.promise().continuation = awaiter;
        return m_handle;
    }
    T await_resume() { return m_handle.promise().take(); }

private:
    explicit Task(std::coroutine_handle<promise_type> h)
        : m_handle(h)
    { }
    std::coroutine_handle<promise_type> m_handle;
};

// Starts tasks that nobody awaits and keeps their frames: a task frees itself when it ends, and
// whatever is still suspended when the owner goes is freed with it, never resumed.
class TaskOwner
{
public:
    TaskOwner() = default;
    TaskOwner(const TaskOwner &) = delete;
    TaskOwner &operator=(const TaskOwner &) = delete;
    ~TaskOwner() { destroyAll(); }

    // Runs the task at once, up to its first suspension.
    void start(Task<void> task) { Run(*this, std::move(task)); }

    void destroyAll()
    {
        // Each root's promise leaves the list as its frame goes.
        while (!m_roots.empty())
            m_roots.back().destroy();
    }
    int running() const { return int(m_roots.size()); }

private:
    struct Root
    {
        struct promise_type
        {
            detail::FrameCount counted;
            TaskOwner &owner;

            promise_type(TaskOwner &o, Task<void> &)
                : owner(o)
            {
                owner.m_roots.push_back(std::coroutine_handle<promise_type>::from_promise(*this));
            }
            ~promise_type()
            {
                const auto self = std::coroutine_handle<promise_type>::from_promise(*this);
                std::erase(owner.m_roots, std::coroutine_handle<>(self));
            }
            Root get_return_object() noexcept { return {}; }
            std::suspend_never initial_suspend() noexcept { return {}; }
            std::suspend_never final_suspend() noexcept { return {}; }
            void return_void() noexcept { }
            void unhandled_exception() noexcept { std::terminate(); }
        };
    };

    static Root Run(TaskOwner &, Task<void> task) { co_await task; }

    std::vector<std::coroutine_handle<>> m_roots;
};

} // namespace meterlink
