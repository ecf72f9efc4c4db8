#include "link/commportdriver.h"

#include "link/portnames.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/ioctl.h>
#endif

Q_LOGGING_CATEGORY(lcLink, "frecuencimetro.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLinkBytes, "frecuencimetro.link.bytes", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLoop, "frecuencimetro.link.loop", QtWarningMsg)

CommPortDriver::CommPortDriver(QObject *parent)
    : QObject(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &CommPortDriver::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &CommPortDriver::onError);
    m_watchAgain.setSingleShot(true);
    m_watchAgain.setTimerType(Qt::PreciseTimer);
    connect(&m_watchAgain, &QTimer::timeout, this, [this] { watchPort(true); });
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

namespace {
// QSerialPort folds the reasons into a few codes; the errno of a plain open tells the user more.
int ProbeOpenErrno(const QString &device)
{
    const QByteArray path = QFile::encodeName(device);
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return EBUSY;
    }
    return errno;
}
} // namespace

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
    // QSerialPort takes a path; a COMn link is resolved so that its lock file names the real device.
    const QFileInfo info(m_device);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : m_device;
    if (target.isEmpty()) {
        m_openError = meterlink::OpenFailureDetail(m_device, ENOENT);
        return false;
    }
    m_port.setPortName(target);
    m_port.setBaudRate(m_baud);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const auto err = m_port.error();
        int code = ProbeOpenErrno(target);
        if (err == QSerialPort::PermissionError && code != EACCES && code != EPERM)
            code = EBUSY;
        m_openError = meterlink::OpenFailureDetail(m_device, code);
        qCInfo(lcLink) << "open" << target << "failed:" << m_port.errorString();
        m_port.clearError();
        return false;
    }
    // Pseudo-terminals refuse the modem-line calls; that is not an open failure.
    m_port.setDataTerminalReady(false);
    m_port.setRequestToSend(true);
    m_port.clearError();
    m_port.clear();
    m_readNotifier = nullptr;
    for (QSocketNotifier *n : m_port.findChildren<QSocketNotifier *>()) {
        if (n->type() == QSocketNotifier::Read && n->socket() == m_port.handle())
            m_readNotifier = n;
    }
    applyWakeCount();
    qCInfo(lcLink) << "opened" << m_device << "->" << target;
    return true;
}

void CommPortDriver::close()
{
    m_watchAgain.stop();
    m_lineWake.forget();
    if (m_port.isOpen()) {
        m_port.close();
        qCInfo(lcLink) << "closed" << m_device;
    }
    m_port.clearError();
}

bool CommPortDriver::isOpen() const
{
    return m_port.isOpen();
}

bool CommPortDriver::sendString(const QByteArray &bytes)
{
    if (!m_port.isOpen())
        return false;
    qCDebug(lcLinkBytes) << "tx" << bytes.toHex(' ');
    qsizetype done = 0;
#ifdef Q_OS_UNIX
    // Straight to the device when nothing is queued before it: the serial port's own way first
    // arms its write notifier and disarms it again, a turn of the event loop each.
    if (m_port.bytesToWrite() == 0) {
        for (;;) {
            const ssize_t n = ::write(int(m_port.handle()), bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += n;
            if (done == bytes.size())
                return true;
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
    }
#endif
    const QByteArray rest = done == 0 ? bytes : bytes.mid(done);
    const bool written = m_port.write(rest) == rest.size();
    // QSerialPort keeps the bytes until its write notifier fires; the instrument is waiting.
    m_port.flush();
    return written;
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
    if (due > 0 && m_port.isOpen())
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
    // to 10 ms late on some kernels, so the port's own notifier is switched.
    if (m_readNotifier)
        m_readNotifier->setEnabled(on);
}

qint64 CommPortDriver::bytesWaiting() const
{
    if (!m_port.isOpen())
        return 0;
    int n = 0;
#ifdef Q_OS_UNIX
    if (::ioctl(int(m_port.handle()), FIONREAD, &n) != 0)
        n = 0;
#endif
    return m_port.bytesAvailable() + n;
}

bool CommPortDriver::watching() const
{
    return m_readNotifier && m_readNotifier->isEnabled();
}

QByteArray CommPortDriver::takeWaiting()
{
    if (!m_port.isOpen())
        return {};
    QByteArray out = m_port.readAll();
#ifdef Q_OS_UNIX
    // The port is non-blocking: a read takes what is there, whatever the wake count.
    char buffer[256];
    for (;;) {
        const ssize_t got = ::read(int(m_port.handle()), buffer, sizeof buffer);
        if (got > 0) {
            out.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
#endif
    if (!out.isEmpty())
        qCDebug(lcLinkBytes) << "rx" << out.toHex(' ');
    return out;
}

void CommPortDriver::applyWakeCount()
{
#ifdef Q_OS_UNIX
    // Reads stay non-blocking and take what is there, whatever the wake count.
    if (!m_port.isOpen())
        return;
    const int fd = int(m_port.handle());
    if (!m_lineWake.isRead() && !m_lineWake.read(fd))
        return;
    if (m_lineWake.count() == m_wakeCount)
        return;
    if (!m_lineWake.set(fd, m_wakeCount))
        qCInfo(lcLink) << "cannot set the wake count:" << ::strerror(errno);
#endif
}

bool CommPortDriver::hungUp() const
{
#ifdef Q_OS_UNIX
    pollfd p {int(m_port.handle()), POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return errno != EINTR;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return true;
#endif
}

void CommPortDriver::onReadyRead()
{
    const QByteArray chunk = m_port.readAll();
    if (chunk.isEmpty())
        return;
    qCDebug(lcLinkBytes) << "rx" << chunk.toHex(' ');
    Q_EMIT ReceiveData(chunk);
}

void CommPortDriver::lose(const QString &reason)
{
    qCWarning(lcLink) << "port lost:" << reason;
    m_watchAgain.stop();
    m_port.close();
    m_port.clearError();
    Q_EMIT PortLost(reason);
}

void CommPortDriver::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError: return;
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError: {
        // A vanished device is reported again and again until the port is closed (a hung-up pty
        // shows up as a read error): close at once or the processor spins.
        if (!m_port.isOpen())
            return; // a failed open reports its own reason
        if (!hungUp()) {
            // Woken for bytes that a stop had already taken: nothing was lost.
            m_port.clearError();
            return;
        }
        lose(m_port.errorString());
        return;
    }
    default:
        // Modem-line refusals on a pty, time-outs and the like are not fatal.
        qCInfo(lcLink) << "serial error" << error << m_port.errorString();
        return;
    }
}
