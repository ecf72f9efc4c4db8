#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

// What a start-up child reports to the bench on its standard output: the time from its main()
// to the first expose of a window, once that expose has been handled (painted and flushed), its
// peak resident memory and the resident memory after each step of its start. The bench's own
// children and the bare window's program share it.
namespace childreport {

// Started first thing in main().
inline QElapsedTimer sinceMain;

// From /proc/self/status: VmRSS now, VmHWM the peak. (ru_maxrss would carry the parent's peak
// into a child started by fork and exec.)
inline double statusMiB(const QByteArray &key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith(key))
            return l.mid(key.size()).trimmed().split(' ').constFirst().toDouble() / 1024.0;
    return -1;
}

inline double peakRssMiB() { return statusMiB("VmHWM:"); }
inline double residentMiB() { return statusMiB("VmRSS:"); }

inline void line(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Resident memory after each step of a child's start, "step=MiB" separated by ";".
inline QStringList steps;
inline void noteStep(const char *step)
{
    steps << QStringLiteral("%1=%2").arg(QLatin1String(step)).arg(residentMiB(), 0, 'f', 1);
}

// Reports the first expose of any window once it has been handled, then ends the process at once.
class ExposeReporter : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Expose) {
            if (auto *w = qobject_cast<QWindow *>(watched); w && w->isExposed()) {
                m_seen = true;
                QMetaObject::invokeMethod(this, [] {
                    noteStep("shown");
                    line(QStringLiteral("exposed %1 %2 %3")
                             .arg(sinceMain.nsecsElapsed())
                             .arg(peakRssMiB(), 0, 'f', 2)
                             .arg(steps.join(QLatin1Char(';'))));
                    std::_Exit(0);
                }, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace childreport
