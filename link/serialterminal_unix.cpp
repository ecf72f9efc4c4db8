#include "link/serialterminal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace meterlink {

static_assert(sizeof(termios) <= 128);

namespace {

termios *saved(std::array<unsigned char, 128> &raw) { return reinterpret_cast<termios *>(raw.data()); }

bool speedFor(qint32 baud, speed_t *speed)
{
    struct Rate
    {
        qint32 baud;
        speed_t code;
    };
    static constexpr Rate rates[] = {
        {1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600},   {115200, B115200},
        {230400, B230400},
    };
    for (const Rate &r : rates) {
        if (r.baud == baud) {
            *speed = r.code;
            return true;
        }
    }
    return false;
}

bool retryable(int e) { return e == EINTR; }

} // namespace

SerialTerminal::~SerialTerminal()
{
    close();
}

QString SerialTerminal::lockFilePath(const QString &path)
{
    // The UUCP convention as Qt's serial port keeps it: "LCK.." and the name below /dev with '/'
    // as '_', in the first readable lock directory where that file exists or may be made. The
    // same path on both sides is what makes the lock mean anything.
    QString name = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
    name.replace(u'/', u'_');
    name.prepend(QLatin1String("/LCK.."));
    const QString dirs[] = {
        QStringLiteral("/var/lock"),       QStringLiteral("/etc/locks"),
        QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"),
        QStringLiteral("/tmp"),             QStringLiteral("/var/tmp"),
        QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock"),
        QStandardPaths::writableLocation(QStandardPaths::TempLocation),
    };
    for (const QString &dir : dirs) {
        const QFileInfo info(dir);
        const QString file = dir + name;
        if (info.isReadable() && (QFile::exists(file) || info.isWritable()))
            return file;
    }
    return {};
}

TerminalResult SerialTerminal::open(const QString &path, qint32 baud)
{
    close();
    speed_t speed = B9600;
    if (!speedFor(baud, &speed))
        return TerminalResult::failed(EINVAL);
    // Another program on the same device (one on Qt's serial port, or root, whom the exclusive
    // flag does not stop) keeps the lock for as long as it has the port open.
    std::unique_ptr<QLockFile> lock;
    if (const QString lockPath = lockFilePath(path); !lockPath.isEmpty()) {
        lock = std::make_unique<QLockFile>(lockPath);
        if (!lock->tryLock()) {
            if (lock->error() == QLockFile::LockFailedError)
                return TerminalResult::failed(EBUSY);
            lock.reset(); // no lock may be made here; the exclusive flag still holds
        }
    }
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do
        fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && retryable(errno));
    if (fd < 0)
        return TerminalResult::failed(errno);
    const auto fail = [fd] {
        const int e = errno;
        ::close(fd);
        return TerminalResult::failed(e);
    };
    // A plain file fails here with ENOTTY: it is no serial port.
    if (::ioctl(fd, TIOCEXCL) != 0)
        return fail();
    termios t {};
    if (::tcgetattr(fd, &t) != 0)
        return fail();
    std::memcpy(m_saved.data(), &t, sizeof t);
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8;
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    // Reads take what is there; the driver raises VMIN while it awaits a known count.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0 || ::tcsetattr(fd, TCSANOW, &t) != 0)
        return fail();
    // Pseudo-terminals refuse the modem-line calls (ENOTTY, EINVAL): that is no open failure.
    const int dtr = TIOCM_DTR;
    const int rts = TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &dtr);
    ::ioctl(fd, TIOCMBIS, &rts);
    // Both queues start empty: nothing from before the open is taken for a reply.
    ::tcflush(fd, TCIOFLUSH);
    m_fd = fd;
    m_haveSaved = true;
    m_lock = std::move(lock);
    return TerminalResult::done();
}

void SerialTerminal::close()
{
    if (m_fd < 0)
        return;
    if (m_haveSaved)
        ::tcsetattr(m_fd, TCSANOW, saved(m_saved));
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
    m_haveSaved = false;
    m_lock.reset();
}

TerminalResult SerialTerminal::readAvailable(QByteArray &out)
{
    if (m_fd < 0)
        return TerminalResult::hungUp(EBADF);
    char buffer[512];
    qsizetype taken = 0;
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got > 0) {
            out.append(buffer, got);
            taken += got;
            if (size_t(got) < sizeof buffer)
                return TerminalResult::done(taken);
            continue;
        }
        if (got == 0) {
            // A terminal in raw mode with VTIME 0 never reads 0 bytes while it lives: a hung-up
            // tty (a USB adapter pulled) reads as end of file.
            return TerminalResult::hungUp(0);
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return TerminalResult::done(taken);
        // A pty whose other side closed reads EIO; any other read error breaks the link as well.
        return TerminalResult::hungUp(errno);
    }
}

TerminalResult SerialTerminal::write(const char *data, qsizetype size)
{
    if (m_fd < 0)
        return TerminalResult::failed(EBADF);
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (done == 0)
            return TerminalResult::failed(n < 0 ? errno : EIO);
        break;
    }
    return TerminalResult::done(done);
}

int SerialTerminal::bytesWaiting() const
{
    int n = 0;
    if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &n) != 0)
        return 0;
    return n;
}

bool SerialTerminal::reportsHangUp() const
{
    if (m_fd < 0)
        return true;
    pollfd p {m_fd, POLLIN, 0};
    int r;
    do
        r = ::poll(&p, 1, 0);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return true;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace meterlink
