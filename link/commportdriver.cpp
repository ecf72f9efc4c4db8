#include "link/commportdriver.h"

#include "fileio/systemreason.h"
#include "link/portnames.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>

Q_LOGGING_CATEGORY(lcLink, "frecuencimetro.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLinkBytes, "frecuencimetro.link.bytes", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLoop, "frecuencimetro.link.loop", QtWarningMsg)

namespace {
// A send gives up when the device has taken nothing of it for this long.
constexpr int kSendTimeoutMs = 500;
} // namespace

CommPortDriver::CommPortDriver(QObject *parent)
    : QObject(parent)
{
    m_watchAgain.setSingleShot(true);
    m_watchAgain.setTimerType(Qt::PreciseTimer);
    connect(&m_watchAgain, &QTimer::timeout, this, [this] { watchPort(true); });
    m_sendGivesUp.setSingleShot(true);
    m_sendGivesUp.setInterval(kSendTimeoutMs);
    connect(&m_sendGivesUp, &QTimer::timeout, this, [this] {
        qCInfo(lcLink) << "send given up," << m_unsent.size() << "bytes not written";
        m_unsent.clear();
        if (m_writeNotifier)
            m_writeNotifier->setEnabled(false);
    });
}

CommPortDriver::~CommPortDriver()
{
    close();
}

void CommPortDriver::setPort(int portNumber)
{
    if (!isOpen())
        m_portNumber = portNumber;
}

bool CommPortDriver::open()
{
    close();
    m_openError.clear();
    const QString dir = m_workingDir.isEmpty() ? QDir::currentPath() : m_workingDir;
    m_device = m_devicePath.isEmpty() ? meterlink::DeviceForPort(m_portNumber, dir) : m_devicePath;
    if (m_device.isEmpty()) {
        m_openError = meterlink::OpenFailureDetail(m_device, ENODEV);
        return false;
    }
    // A COMn link is resolved, so that the lock names the real device.
    const QFileInfo info(m_device);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : m_device;
    if (target.isEmpty()) {
        m_openError = meterlink::OpenFailureDetail(m_device, ENOENT);
        return false;
    }
    if (const meterlink::TerminalResult opened = m_tty.open(target, m_baud); !opened.ok()) {
        m_openError = meterlink::OpenFailureDetail(m_device, opened.error);
        qCInfo(lcLink) << "open" << target << "failed:" << ::strerror(opened.error);
        return false;
    }
    ++m_opens;
    m_readNotifier = new QSocketNotifier(m_tty.handle(), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &CommPortDriver::onReadable);
    m_writeNotifier = new QSocketNotifier(m_tty.handle(), QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &CommPortDriver::onWritable);
    applyWakeCount();
    qCInfo(lcLink) << "opened" << m_device << "->" << target;
    return true;
}

void CommPortDriver::close()
{
    m_watchAgain.stop();
    m_sendGivesUp.stop();
    m_unsent.clear();
    m_lineWake.forget();
    // The notifiers stop watching before the descriptor they watch goes.
    for (QSocketNotifier **n : {&m_readNotifier, &m_writeNotifier}) {
        if (*n) {
            (*n)->setEnabled(false);
            (*n)->deleteLater();
            *n = nullptr;
        }
    }
    if (m_tty.isOpen()) {
        m_tty.close();
        qCInfo(lcLink) << "closed" << m_device;
    }
}

bool CommPortDriver::isOpen() const
{
    return m_tty.isOpen();
}

bool CommPortDriver::sendString(const QByteArray &bytes)
{
    if (!m_tty.isOpen())
        return false;
    qCDebug(lcLinkBytes) << "tx" << bytes.toHex(' ');
    if (!m_unsent.isEmpty()) {
        // Behind what is still queued, in order.
        m_unsent.append(bytes);
        return true;
    }
    const meterlink::TerminalResult written = m_tty.write(bytes.constData(), bytes.size());
    if (!written.ok()) {
        // A device gone reads as hung up too: let the read side see it at once.
        qCInfo(lcLink) << "write failed:" << ::strerror(written.error);
        watchPort(true);
        return false;
    }
    if (written.bytes == bytes.size())
        return true;
    m_unsent = bytes.mid(written.bytes);
    m_writeNotifier->setEnabled(true);
    m_sendGivesUp.start();
    return true;
}

void CommPortDriver::onWritable()
{
    const meterlink::TerminalResult written = m_tty.write(m_unsent.constData(), m_unsent.size());
    if (!written.ok()) {
        qCInfo(lcLink) << "write failed:" << ::strerror(written.error);
        m_unsent.clear();
    } else if (written.bytes > 0) {
        m_unsent.remove(0, written.bytes);
        m_sendGivesUp.start();
    }
    if (m_unsent.isEmpty()) {
        m_sendGivesUp.stop();
        m_writeNotifier->setEnabled(false);
    }
}

void CommPortDriver::setWakeCount(int n, Watch watch)
{
    n = std::clamp(n, 1, MaxWakeCount);
    // A wait looks again after every dispatch: the time it is left unwatched runs from its start.
    if (n == m_wakeCount && watch == Watch::WhenDue && m_watchAgain.isActive())
        return;
    if (n != m_wakeCount) {
        m_wakeCount = n;
        applyWakeCount();
    }
    watchWhenDue(watch);
}

void CommPortDriver::watchWhenDue(Watch watch)
{
    // A terminal's poll wakes the process at every byte that comes, whatever its wake count. The
    // line brings a byte every ten bit times at best, so until all but the last of the awaited
    // bytes can be there nobody needs to watch it; the wake count then holds the last ones back.
    if (!m_readNotifier)
        return;
    m_watchAgain.stop();
    int due = watch == Watch::WhenDue ? m_wakeCount - 1 : 0;
    if (due > 0 && m_tty.isOpen())
        due -= int(bytesWaiting());
    const int ms = due > 0 ? int(qint64(due) * 10 * 1000 / m_baud) : 0;
    if (ms < 2) {
        watchPort(true);
        return;
    }
    watchPort(false);
    m_watchAgain.start(ms);
}

void CommPortDriver::watchPort(bool on)
{
    // An epoll set holding the port, watched by the event loop in place of the port, would spare
    // glib's wake-up at each change; but a byte reaching the terminal then woke the loop only up
    // to 10 ms late on some kernels, so the notifier is switched.
    if (m_readNotifier)
        m_readNotifier->setEnabled(on);
}

qint64 CommPortDriver::bytesWaiting() const
{
    return m_tty.bytesWaiting();
}

bool CommPortDriver::watching() const
{
    return m_readNotifier && m_readNotifier->isEnabled();
}

QByteArray CommPortDriver::takeWaiting()
{
    QByteArray out;
    if (!m_tty.isOpen())
        return out;
    // The device is non-blocking: a read takes what is there, whatever the wake count. A hang-up
    // found here is left to the notifier, which reports it from the event loop.
    m_tty.readAvailable(out);
    if (!out.isEmpty())
        qCDebug(lcLinkBytes) << "rx" << out.toHex(' ');
    return out;
}

void CommPortDriver::applyWakeCount()
{
    // Reads stay non-blocking and take what is there, whatever the wake count.
    if (!m_tty.isOpen())
        return;
    const int fd = m_tty.handle();
    if (!m_lineWake.isRead() && !m_lineWake.read(fd))
        return;
    if (m_lineWake.count() == m_wakeCount)
        return;
    if (!m_lineWake.set(fd, m_wakeCount))
        qCInfo(lcLink) << "cannot set the wake count:" << ::strerror(errno);
}

QString CommPortDriver::hangUpReason(int error)
{
    if (error == 0 || error == EIO)
        return QStringLiteral("el dispositivo se ha desconectado");
    return fileio::SystemReason(error);
}

void CommPortDriver::onReadable()
{
    QByteArray chunk;
    const meterlink::TerminalResult r = m_tty.readAvailable(chunk);
    const quint64 open = m_opens;
    if (!chunk.isEmpty()) {
        qCDebug(lcLinkBytes) << "rx" << chunk.toHex(' ');
        Q_EMIT ReceiveData(chunk);
        // A handler may have closed the port, or opened another.
        if (!m_tty.isOpen() || m_opens != open)
            return;
    }
    if (r.status == meterlink::TerminalResult::Status::HungUp) {
        lose(hangUpReason(r.error));
        return;
    }
    // Woken with nothing to read: bytes a stop had already taken, or the device's own hang-up
    // that a read does not show yet. Left alone, a hang-up would wake the loop again and again.
    if (chunk.isEmpty() && m_tty.reportsHangUp())
        lose(hangUpReason(0));
}

void CommPortDriver::lose(const QString &reason)
{
    qCWarning(lcLink) << "port lost:" << reason;
    close();
    Q_EMIT PortLost(reason);
}
