#pragma once

#include "link/commportdriver.h"
#include "link/coro.h"

#include <QByteArray>
#include <QObject>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>

namespace meterlink {

// How long a reply may take once the front-end awaits it. The line brings a byte in 10 bit times
// at 9600 baud; twice that per byte still due allows for an adapter that hands bytes on in bursts,
// and the margin covers the instrument's own turnaround and a loaded PC. The instrument never
// pauses inside a reply, so a reply that takes longer has been cut short and will not be finished.
struct ReplyDeadline
{
    int bitsPerByte;
    int baud;
    int safetyFactor;
    int turnaroundMs;

    constexpr std::chrono::milliseconds forBytes(int bytesDue) const
    {
        const qint64 lineMs = (qint64(bytesDue) * bitsPerByte * safetyFactor * 1000 + baud - 1) / baud;
        return std::chrono::milliseconds(lineMs + turnaroundMs);
    }
};
inline constexpr ReplyDeadline kReplyDeadline {10, 9600, 2, 400};

// One byte on the line: ten bit times at 9600 baud.
inline constexpr std::chrono::nanoseconds kByteTime {qint64(10) * 1'000'000'000 / 9600};

// One run of the polling loop or of the link test. Each run owns its stop request, so a quick
// Disconnect + Connect can never strand the earlier run.
struct LinkRun
{
    bool StopRequested = false;
    bool LinkFailed = false;
    bool finished = false;
    std::coroutine_handle<> finishWaiter; // a newer run waiting for this one to end
};

// The byte pipe to the instrument: the serial component, the receive buffer and the waits.
class SerialLink : public QObject
{
    Q_OBJECT
public:
    explicit SerialLink(QObject *parent = nullptr);
    ~SerialLink() override;

    ::CommPortDriver CommPortDriver;
    QByteArray RxBuffer;
    bool LoopActive = false;

    // The window's stop request: stops the run in progress, or the next one that does not clear it.
    // What a run sees is its own LinkRun::StopRequested and LinkRun::LinkFailed.
    void setStopRequested(bool on);

    // Runs a coroutine that awaits this link (the polling loop, the link test). The link keeps
    // its frame: whatever is still suspended when the link goes is freed, never resumed.
    void start(Task<void> task) { m_tasks.start(std::move(task)); }

    // A new run becomes the current one; the previous one, if still alive, is asked to stop.
    std::shared_ptr<LinkRun> beginRun(bool clearStop);
    void endRun(const std::shared_ptr<LinkRun> &run);
    const std::shared_ptr<LinkRun> &currentRun() const { return m_run; }

    void PreparePort(int portNumber);
    // Opens port COMn; on failure sets LinkFailed and returns false (the reason is in
    // CommPortDriver.lastOpenError(); telling the user is the caller's part).
    bool OpenLink(int portNumber);
    void send(const QByteArray &bytes);
    void sendByte(quint8 b);

    // Appends received bytes to RxBuffer, in order, whether or not anybody waits.
    void CommPortDriverReceiveData(const QByteArray &chunk);

    // Which waits have a deadline (kReplyDeadline for the bytes still due).
    enum class Deadline {
        None,      // the instrument speaks when it is ready: a status byte, its wake byte
        Reply,     // an answer to what we sent: due at once
        OnceBegun, // a capture frame: none until its first bytes are there
    };

    // Suspends the caller until RxBuffer holds exactly n bytes (more than n are all discarded),
    // the run is asked to stop, the link fails or the deadline passes; co_await yields false in
    // the last case, with RxBuffer emptied. It always lets pending events run once first.
    // One coroutine waits at a time: a newer run waits for the older one to finish instead.
    class WaitAwaiter
    {
    public:
        WaitAwaiter(SerialLink &link, std::shared_ptr<LinkRun> run, int n, bool reply, Deadline deadline)
            : m_link(link),
              m_run(std::move(run)),
              m_n(n),
              m_reply(reply),
              m_deadline(deadline)
        { }
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h);
        bool await_resume() const noexcept { return !m_link.m_lastWaitLate; }

    private:
        SerialLink &m_link;
        std::shared_ptr<LinkRun> m_run;
        int m_n;
        bool m_reply;
        Deadline m_deadline;
    };
    WaitAwaiter WaitForBytes(const std::shared_ptr<LinkRun> &run, int n, Deadline deadline = Deadline::None)
    {
        return {*this, run, n, false, deadline};
    }
    // A frame after which the instrument sends nothing until it hears from us: the port need not
    // be watched while the line is still bringing it.
    WaitAwaiter WaitForReply(const std::shared_ptr<LinkRun> &run, int n) { return {*this, run, n, true, Deadline::Reply}; }

    // Replies whose deadline passed since the link was made; each one's bytes were dropped.
    int missedDeadlines() const { return m_missedDeadlines; }
    // Frames found misaligned (bytes behind them where the instrument cannot be speaking) and
    // dropped; the loop counts them here.
    int misalignedFrames() const { return m_misalignedFrames; }
    void countMisaligned() { ++m_misalignedFrames; }
    // Late and misaligned together: the frames no reading came from.
    int droppedFrames() const { return m_missedDeadlines + m_misalignedFrames; }
    // Bursts of more bytes than awaited that a wait dropped, since the link was made.
    int discardedBursts() const { return m_discardedBursts; }

    // The link's clock, and when the last byte went out and the last wait ended by it.
    std::chrono::nanoseconds now() const { return std::chrono::nanoseconds(m_clock.nsecsElapsed()); }
    std::chrono::nanoseconds lastSent() const { return m_lastSent; }
    // Bytes that came behind the reply the last wait returned with (n bytes): handed on
    // already or still in the terminal.
    qint64 bytesBehind(int n) const;
    // Drops whatever has come, handed on or not.
    void dropReceived();


    // Resumes the caller from a queued call: pending events (repaints, clicks) run first.
    class DispatchAwaiter
    {
    public:
        explicit DispatchAwaiter(SerialLink &link)
            : m_link(link)
        { }
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h);
        void await_resume() const noexcept { }

    private:
        SerialLink &m_link;
    };
    DispatchAwaiter DispatchOnce() { return DispatchAwaiter(*this); }

    // Suspends until the given run has finished (at once if it has).
    class FinishAwaiter
    {
    public:
        explicit FinishAwaiter(std::shared_ptr<LinkRun> run)
            : m_run(std::move(run))
        { }
        bool await_ready() const noexcept { return !m_run || m_run->finished; }
        void await_suspend(std::coroutine_handle<> h) { m_run->finishWaiter = h; }
        void await_resume() const noexcept { }

    private:
        std::shared_ptr<LinkRun> m_run;
    };

    // Number of coroutines currently suspended on this link (for tests).
    int suspendedCount() const;
    // Number of started coroutines not yet finished (for tests).
    int runningTasks() const { return m_tasks.running(); }

Q_SIGNALS:
    // The device vanished while open; the port is closed and the waiting run ends as failed.
    void portLost(const QString &reason);

private:
    struct Waiter
    {
        std::coroutine_handle<> handle;
        std::shared_ptr<LinkRun> run;
        int n = 0;
        bool dispatched = false; // pending events have run once since the wait began
        CommPortDriver::Watch watch = CommPortDriver::Watch::Always;
        Deadline deadline = Deadline::None;
    };

    void scheduleCheck();
    void checkWaiter();
    void onPortLost(const QString &reason);
    void onDeadline();
    void resumeWaiter();

    std::shared_ptr<LinkRun> m_run;
    Waiter m_waiter;
    std::coroutine_handle<> m_dispatchWaiter;
    QElapsedTimer m_clock;
    std::chrono::nanoseconds m_lastSent {0};
    int m_misalignedFrames = 0;
    int m_discardedBursts = 0;
    bool m_checkQueued = false;
    bool m_stopRequested = false;
    bool m_portLost = false;
    bool m_lastWaitLate = false;
    int m_missedDeadlines = 0;
    quint64 m_waitSerial = 0;
    QTimer m_deadlineTimer;
    TaskOwner m_tasks;
};

} // namespace meterlink
