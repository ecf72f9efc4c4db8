#include "link/commportdriver.h"

#include "link/portnames.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif

Q_LOGGING_CATEGORY(lcLink, "frecuencimetro.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLinkBytes, "frecuencimetro.link.bytes", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLoop, "frecuencimetro.link.loop", QtWarningMsg)

CommPortDriver::CommPortDriver(QObject *parent)
    : QObject(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &CommPortDriver::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &CommPortDriver::onError);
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
    applyWakeCount();
    qCInfo(lcLink) << "opened" << m_device << "->" << target;
    return true;
}

void CommPortDriver::close()
{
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
    const bool written = m_port.write(bytes) == bytes.size();
    // QSerialPort keeps the bytes until its write notifier fires; the instrument is waiting.
    m_port.flush();
    return written;
}

void CommPortDriver::setWakeCount(int n)
{
    n = std::clamp(n, 1, MaxWakeCount);
    if (n == m_wakeCount)
        return;
    m_wakeCount = n;
    applyWakeCount();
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
        if (got <= 0)
            break;
        out.append(buffer, got);
    }
#endif
    if (!out.isEmpty())
        qCDebug(lcLinkBytes) << "rx" << out.toHex(' ');
    return out;
}

void CommPortDriver::applyWakeCount()
{
#ifdef Q_OS_UNIX
    // In raw mode a terminal reports itself readable once VMIN bytes are waiting (VTIME 0: no
    // timer); reads stay non-blocking and take what is there.
    if (!m_port.isOpen())
        return;
    termios t {};
    const int fd = int(m_port.handle());
    if (::tcgetattr(fd, &t) != 0 || t.c_cc[VMIN] == m_wakeCount)
        return;
    t.c_cc[VMIN] = cc_t(m_wakeCount);
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        qCInfo(lcLink) << "cannot set the wake count:" << ::strerror(errno);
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
        const QString reason = m_port.errorString();
        qCWarning(lcLink) << "port lost:" << reason;
        m_port.close();
        m_port.clearError();
        Q_EMIT PortLost(reason);
        return;
    }
    default:
        // Modem-line refusals on a pty, time-outs and the like are not fatal.
        qCInfo(lcLink) << "serial error" << error << m_port.errorString();
        return;
    }
}
