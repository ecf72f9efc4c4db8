#pragma once

#include <QObject>

class QSocketNotifier;

namespace sim {

// A single-shot timer with nanosecond resolution (a timerfd in the event loop). Qt's timers
// count whole milliseconds, and a byte at 9600 baud lasts 1.04 ms: rounded up, every paced
// byte would cost the line up to a millisecond more than a real one.
class NsTimer : public QObject
{
    Q_OBJECT

public:
    explicit NsTimer(QObject *parent = nullptr);
    ~NsTimer() override;

    // Fires once, delayNs from now (at the next event-loop turn when 0 or less).
    void start(qint64 delayNs);
    void stop();
    bool isActive() const { return m_active; }

Q_SIGNALS:
    void timeout();

private:
    void onReadable();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    bool m_active = false;
};

} // namespace sim
