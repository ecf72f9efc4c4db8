#include "link/seriallink.h"

#include <QMetaObject>

namespace meterlink {

namespace {
// A receive buffer nobody drains (no wait running) must not grow without bound; every wait
// clears it at its start anyway.
constexpr qsizetype MaxIdleBuffer = 4096;
} // namespace

SerialLink::SerialLink(QObject *parent)
    : QObject(parent)
{
    connect(&CommPortDriver, &::CommPortDriver::ReceiveData, this, &SerialLink::CommPortDriverReceiveData);
    connect(&CommPortDriver, &::CommPortDriver::PortLost, this, &SerialLink::onPortLost);
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &SerialLink::onDeadline);
    m_clock.start();
}

SerialLink::~SerialLink()
{
    // A suspended run must never be resumed once its window is gone: free the frames instead,
    // whole chains from their roots (a run waiting for an older one to finish included).
    m_tasks.destroyAll();
    m_deadlineTimer.stop();
    m_waiter = {};
    m_dispatchWaiter = {};

    CommPortDriver.close();
}

void SerialLink::setStopRequested(bool on)
{
    m_stopRequested = on;
    if (on && m_run)
        m_run->StopRequested = true;
    if (on)
        scheduleCheck();
}

std::shared_ptr<LinkRun> SerialLink::beginRun(bool clearStop)
{
    if (clearStop)
        m_stopRequested = false;
    auto previous = m_run;
    if (previous && !previous->finished) {
        previous->StopRequested = true;
        scheduleCheck();
    }
    m_run = std::make_shared<LinkRun>();
    m_run->StopRequested = m_stopRequested;
    return m_run;
}

void SerialLink::endRun(const std::shared_ptr<LinkRun> &run)
{
    run->finished = true;
    if (auto h = std::exchange(run->finishWaiter, {})) {
        // Resume the newer run from the event loop, not from inside this run's frame.
        QMetaObject::invokeMethod(
            this, [h] { h.resume(); }, Qt::QueuedConnection);
    }
}

void SerialLink::PreparePort(int portNumber)
{
    if (CommPortDriver.isOpen())
        CommPortDriver.close();
    CommPortDriver.setPort(portNumber & 0xFF);
    CommPortDriver.setBaudRate(9600);
}

bool SerialLink::OpenLink(int portNumber)
{
    PreparePort(portNumber);
    if (m_run)
        m_run->LinkFailed = false;
    if (CommPortDriver.open()) {
        m_portLost = false;
        LoopActive = true;
        return true;
    }
    if (m_run)
        m_run->LinkFailed = true;
    return false;
}

void SerialLink::send(const QByteArray &bytes)
{
    m_lastSent = now();
    // The protocol reports no send failures; the next wait simply goes unanswered.
    if (!CommPortDriver.sendString(bytes))
        qCDebug(lcLoop) << "write failed:" << bytes.toHex(' ');
}

void SerialLink::sendByte(quint8 b)
{
    send(QByteArray(1, char(b)));
}

void SerialLink::CommPortDriverReceiveData(const QByteArray &chunk)
{
    RxBuffer.append(chunk);
    if (m_waiter.handle) {
        if (m_waiter.dispatched)
            checkWaiter();
    } else if (RxBuffer.size() > MaxIdleBuffer) {
        RxBuffer.clear();
    }
}

void SerialLink::WaitAwaiter::await_suspend(std::coroutine_handle<> h)
{
    Q_ASSERT_X(!m_link.m_waiter.handle, "WaitForBytes", "a second coroutine waits on the link");
    m_link.RxBuffer.clear();
    m_link.m_lastWaitLate = false;
    ++m_link.m_waitSerial;
    m_run->LinkFailed = false;
    // The wait is woken when its count is there, not by every byte on the way.
    const auto watch = m_reply ? ::CommPortDriver::Watch::WhenDue : ::CommPortDriver::Watch::Always;
    // A wait whose deadline starts with its first byte has to see that byte as it comes.
    m_link.CommPortDriver.setWakeCount(m_deadline == Deadline::OnceBegun ? 1 : m_n, watch);
    // Whatever is pending runs before a byte can end the wait anyway: every turn of the event
    // loop delivers posted events ahead of the port's notification. Only a wait that ends without
    // any byte needs a turn of its own.
    const bool endsWithoutBytes = m_run->StopRequested || m_link.m_portLost;
    m_link.m_waiter = Waiter {h, m_run, m_n, !endsWithoutBytes, watch, m_deadline};
    if (m_deadline == Deadline::Reply)
        m_link.m_deadlineTimer.start(kReplyDeadline.forBytes(m_n));
    if (endsWithoutBytes)
        m_link.scheduleCheck();
}

void SerialLink::DispatchAwaiter::await_suspend(std::coroutine_handle<> h)
{
    Q_ASSERT_X(!m_link.m_dispatchWaiter, "DispatchOnce", "a second coroutine waits on the link");
    m_link.m_dispatchWaiter = h;
    QMetaObject::invokeMethod(
        &m_link,
        [link = &m_link] {
            if (auto handle = std::exchange(link->m_dispatchWaiter, {}))
                handle.resume();
        },
        Qt::QueuedConnection);
}

qint64 SerialLink::bytesBehind(int n) const
{
    return std::max<qint64>(0, RxBuffer.size() - n) + std::max<qint64>(0, CommPortDriver.bytesWaiting());
}

void SerialLink::dropReceived()
{
    RxBuffer.clear();
    CommPortDriver.takeWaiting();
}

void SerialLink::scheduleCheck()
{
    if (m_checkQueued || !m_waiter.handle)
        return;
    m_checkQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_checkQueued = false;
            if (m_waiter.handle) {
                m_waiter.dispatched = true;
                checkWaiter();
            }
        },
        Qt::QueuedConnection);
}

void SerialLink::checkWaiter()
{
    Waiter &w = m_waiter;
    if (!w.handle)
        return;
    bool done = false;
    if (w.run->StopRequested) {
        // The wait returns with what has arrived, also what the wake count still holds back.
        RxBuffer.append(CommPortDriver.takeWaiting());
        done = true;
    } else if (m_portLost) {
        w.run->LinkFailed = true;
        done = true;
    } else {
        // The instrument sends nothing more until it gets our next byte, so more bytes than
        // awaited mean a garbled reply: drop them all and wait for a fresh one.
        if (RxBuffer.size() > w.n) {
            qCDebug(lcLoop) << "discarded" << RxBuffer.size() << "bytes awaiting" << w.n;
            RxBuffer.clear();
            ++m_discardedBursts;
        }
        done = RxBuffer.size() == w.n;
    }
    if (!done) {
        const int due = w.n - int(RxBuffer.size());
        CommPortDriver.setWakeCount(due, w.watch);
        if (w.deadline == Deadline::OnceBegun && !RxBuffer.isEmpty() && !m_deadlineTimer.isActive())
            m_deadlineTimer.start(kReplyDeadline.forBytes(due));
        return;
    }
    resumeWaiter();
}

void SerialLink::resumeWaiter()
{
    Waiter &w = m_waiter;
    m_deadlineTimer.stop();
    // Between waits every byte is handed on as it comes, as without a wake count.
    CommPortDriver.setWakeCount(1);
    auto h = std::exchange(w.handle, {});
    w.run.reset();
    h.resume();
}

void SerialLink::onDeadline()
{
    if (!m_waiter.handle)
        return;
    // Bytes that are there but not handed on yet (the wake count, a late turn of the event loop)
    // arrived in time.
    const QByteArray waiting = CommPortDriver.takeWaiting();
    if (!waiting.isEmpty()) {
        const quint64 wait = m_waitSerial;
        m_waiter.dispatched = true;
        RxBuffer.append(waiting);
        checkWaiter();
        if (!m_waiter.handle || m_waitSerial != wait)
            return; // complete: the caller may be waiting for something else already
    }
    ++m_missedDeadlines;
    qCInfo(lcLoop).nospace() << "reply deadline passed with " << RxBuffer.size() << " of " << m_waiter.n
                             << " bytes, dropped (" << m_missedDeadlines << " so far)";
    // A cut reply is never interpreted: the caller sees nothing of it.
    RxBuffer.clear();
    m_lastWaitLate = true;
    resumeWaiter();
}

void SerialLink::onPortLost(const QString &reason)
{
    m_portLost = true;
    if (m_run)
        m_run->LinkFailed = true;
    LoopActive = false;
    if (m_waiter.handle)
        scheduleCheck();
    Q_EMIT portLost(reason);
}

int SerialLink::suspendedCount() const
{
    int n = 0;
    if (m_waiter.handle)
        ++n;
    if (m_dispatchWaiter)
        ++n;
    return n;
}

} // namespace meterlink
