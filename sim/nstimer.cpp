#include "sim/nstimer.h"

#include <QSocketNotifier>

#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

namespace sim {

NsTimer::NsTimer(QObject *parent)
    : QObject(parent)
{
    m_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &NsTimer::onReadable);
    }
}

NsTimer::~NsTimer()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void NsTimer::start(qint64 delayNs)
{
    if (m_fd < 0)
        return;
    // A zero it_value would disarm the timer: the shortest wait is one nanosecond.
    const qint64 ns = delayNs > 0 ? delayNs : 1;
    itimerspec when {};
    when.it_value.tv_sec = time_t(ns / 1'000'000'000);
    when.it_value.tv_nsec = long(ns % 1'000'000'000);
    ::timerfd_settime(m_fd, 0, &when, nullptr);
    m_active = true;
}

void NsTimer::stop()
{
    if (m_fd < 0 || !m_active)
        return;
    const itimerspec off {};
    ::timerfd_settime(m_fd, 0, &off, nullptr);
    m_active = false;
}

void NsTimer::onReadable()
{
    std::uint64_t expirations = 0;
    if (::read(m_fd, &expirations, sizeof expirations) != sizeof expirations || !m_active)
        return;
    m_active = false;
    Q_EMIT timeout();
}

} // namespace sim
