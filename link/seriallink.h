#pragma once

#include "link/commportdriver.h"
#include "link/coro.h"

#include <QByteArray>
#include <QObject>

#include <coroutine>
#include <memory>

namespace meterlink {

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
    bool StopRequested() const { return m_stopRequested; }
    void setStopRequested(bool on);
    bool LinkFailed() const { return m_run ? m_run->LinkFailed : m_linkFailed; }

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

    // Suspends the caller until RxBuffer holds exactly n bytes (more than n are all discarded),
    // the run is asked to stop, or the link fails. It always lets pending events run once first.
    // One coroutine waits at a time: a newer run waits for the older one to finish instead.
    class WaitAwaiter
    {
    public:
        WaitAwaiter(SerialLink &link, std::shared_ptr<LinkRun> run, int n, bool reply)
            : m_link(link),
              m_run(std::move(run)),
              m_n(n),
              m_reply(reply)
        { }
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h);
        void await_resume() const noexcept { }

    private:
        SerialLink &m_link;
        std::shared_ptr<LinkRun> m_run;
        int m_n;
        bool m_reply;
    };
    WaitAwaiter WaitForBytes(const std::shared_ptr<LinkRun> &run, int n) { return {*this, run, n, false}; }
    // The same for a reply after which the instrument sends nothing until it hears from us: the
    // port need not be watched while the line is still bringing it.
    WaitAwaiter WaitForReply(const std::shared_ptr<LinkRun> &run, int n) { return {*this, run, n, true}; }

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
    };

    void scheduleCheck();
    void checkWaiter();
    void onPortLost(const QString &reason);

    std::shared_ptr<LinkRun> m_run;
    Waiter m_waiter;
    std::coroutine_handle<> m_dispatchWaiter;
    bool m_checkQueued = false;
    bool m_stopRequested = false;
    bool m_linkFailed = false;
    bool m_portLost = false;
    TaskOwner m_tasks;
};

} // namespace meterlink
