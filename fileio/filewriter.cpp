#include "fileio/filewriter.h"

#include "fileio/systemreason.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fileio {

namespace {

enum class Kind { Missing, Regular, Other };

struct Target
{
    Kind kind = Kind::Missing;
    QString path;   // what the name finally leads to
    QString reason; // why it is refused, for Kind::Other
};

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

#ifdef Q_OS_UNIX
QString kindName(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("una carpeta");
    if (S_ISFIFO(mode))
        return QStringLiteral("una tubería con nombre (FIFO)");
    if (S_ISCHR(mode))
        return QStringLiteral("un dispositivo de caracteres");
    if (S_ISBLK(mode))
        return QStringLiteral("un dispositivo de bloques");
    if (S_ISSOCK(mode))
        return QStringLiteral("un socket");
    return QStringLiteral("un archivo especial");
}
#endif

// Follows symbolic links to what the name finally stands for, without touching anything.
Target resolve(const QString &path)
{
    Target t;
    t.path = path;
#ifdef Q_OS_UNIX
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st = {};
        if (::lstat(QFile::encodeName(t.path).constData(), &st) != 0) {
            if (errno == ENOENT) {
                t.kind = Kind::Missing;
                return t;
            }
            t.kind = Kind::Other;
            t.reason = QStringLiteral("No se puede examinar \"%1\": %2")
                           .arg(shown(t.path), SystemReason(errno));
            return t;
        }
        if (S_ISLNK(st.st_mode)) {
            const QFileInfo link(t.path);
            const QString next = link.symLinkTarget();
            if (next.isEmpty())
                break;
            t.path = next;
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            t.kind = Kind::Regular;
            return t;
        }
        t.kind = Kind::Other;
        t.reason = (t.path == path ? QStringLiteral("\"%1\" es %2, no un archivo normal; no se ha tocado.")
                                         .arg(shown(path), kindName(st.st_mode))
                                   : QStringLiteral("\"%1\" lleva a \"%2\", que es %3, no un archivo "
                                                    "normal; no se ha tocado.")
                                         .arg(shown(path), shown(t.path), kindName(st.st_mode)));
        return t;
    }
    t.kind = Kind::Other;
    t.reason = QStringLiteral("\"%1\": demasiados enlaces simbólicos seguidos.").arg(shown(path));
    return t;
#else
    const QFileInfo info(path);
    if (!info.exists()) {
        t.kind = Kind::Missing;
    } else if (info.isFile()) {
        t.kind = Kind::Regular;
        t.path = info.isSymLink() ? info.canonicalFilePath() : path;
    } else {
        t.kind = Kind::Other;
        t.reason = QStringLiteral("\"%1\" no es un archivo normal; no se ha tocado.").arg(shown(path));
    }
    return t;
#endif
}

WriteResult failure(const QString &reason)
{
    return WriteResult {false, reason};
}

QString sentence(QString text)
{
    text = text.trimmed();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

// A failure that left an existing file as it was says so, so that nobody has to look.
WriteResult failureKeeping(const QString &reason)
{
    return failure(sentence(reason) + QStringLiteral(" El archivo anterior sigue intacto."));
}

#ifdef Q_OS_UNIX
// The folder takes no new file, so the file itself is written over. The old bytes are never given
// up: the new size is reserved before any of them is touched (a full disk refuses here), and they
// are kept in memory to be put back if a write still fails after that (a copy-on-write filesystem
// may need fresh room even for blocks it already holds).
class InPlaceWriter
{
public:
    InPlaceWriter(const QString &path, const QString &shownName)
        : m_path(path),
          m_shown(shownName)
    { }
    ~InPlaceWriter()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    InPlaceWriter(const InPlaceWriter &) = delete;
    InPlaceWriter &operator=(const InPlaceWriter &) = delete;

    static constexpr off_t kLargestKept = off_t(256) * 1024 * 1024;

    // False when the file cannot be taken in hand (why is left empty when it cannot be opened
    // for writing at all); nothing has been changed then.
    bool open(QString *why)
    {
        // No link is followed and nothing may block: the name was resolved to a regular file.
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        struct stat st = {};
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            *why = QStringLiteral("\"%1\" ha cambiado mientras se escribía").arg(m_shown);
            return false;
        }
        // The old bytes are held in memory while the file is written over.
        if (st.st_size > kLargestKept) {
            *why = QStringLiteral("\"%1\" es demasiado grande para conservarlo mientras se escribe en su lugar")
                       .arg(m_shown);
            return false;
        }
        m_old.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (got < m_old.size()) {
            const ssize_t n = ::pread(m_fd, m_old.data() + got, size_t(m_old.size() - got), off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                *why = QStringLiteral("No se puede leer \"%1\" para conservarlo: %2").arg(m_shown, SystemReason(errno));
                return false;
            }
            if (n == 0)
                break;
            got += n;
        }
        m_old.truncate(got);
        return true;
    }

    WriteResult write(const QByteArray &contents)
    {
        const off_t newSize = off_t(contents.size());
        if (newSize > off_t(m_old.size())) {
            const int r = ::posix_fallocate(m_fd, 0, newSize);
            // Filesystems that cannot reserve still get the write, with the old bytes kept.
            if (r != 0 && r != EINVAL && r != EOPNOTSUPP)
                return putBack(SystemReason(r));
        }
        while (m_written < contents.size()) {
            const ssize_t n = ::pwrite(m_fd, contents.constData() + m_written, size_t(contents.size() - m_written),
                                       off_t(m_written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return putBack(n < 0 ? SystemReason(errno)
                                     : QStringLiteral("No se ha podido escribir \"%1\"").arg(m_shown));
            m_written += n;
        }
        // After fsync the bytes are on the disk: closing has nothing left to report.
        if (::ftruncate(m_fd, newSize) != 0 || ::fsync(m_fd) != 0)
            return putBack(SystemReason(errno));
        return WriteResult {true, QString()};
    }

private:
    // Only the first m_written bytes and the size can differ from the old file.
    WriteResult putBack(const QString &reason)
    {
        const qsizetype overwritten = std::min<qsizetype>(m_written, m_old.size());
        for (qsizetype done = 0; done < overwritten;) {
            const ssize_t n = ::pwrite(m_fd, m_old.constData() + done, size_t(overwritten - done), off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        // A failed reservation may have grown the file too.
        [[maybe_unused]] const int truncated = ::ftruncate(m_fd, off_t(m_old.size()));
        ::fsync(m_fd);
        // What counts is what the file holds now, whatever the calls above said.
        if (holdsOldBytes())
            return failureKeeping(reason);
        WriteResult result = failure(sentence(reason)
                                     + QStringLiteral(" No se ha podido restaurar el contenido anterior de \"%1\": "
                                                      "el archivo ha quedado dañado.")
                                           .arg(m_shown));
        result.previousKept = false;
        return result;
    }

    bool holdsOldBytes() const
    {
        struct stat st = {};
        if (::fstat(m_fd, &st) != 0 || st.st_size != off_t(m_old.size()))
            return false;
        QByteArray now(m_old.size() + 1, Qt::Uninitialized);
        qsizetype got = 0;
        while (got < now.size()) {
            const ssize_t n = ::pread(m_fd, now.data() + got, size_t(now.size() - got), off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                break;
            got += n;
        }
        return got == m_old.size() && std::memcmp(now.constData(), m_old.constData(), size_t(got)) == 0;
    }

    QString m_path;
    QString m_shown;
    int m_fd = -1;
    QByteArray m_old;
    qsizetype m_written = 0;
};

// True when this process may not make new files in the folder that holds path.
bool folderRefusesNewFiles(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    return ::faccessat(AT_FDCWD, folder.constData(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM);
}
#endif

} // namespace

WriteResult WriteFileSafely(const QString &path, const QByteArray &contents)
{
    const Target target = resolve(path);
    if (target.kind == Kind::Other)
        return failure(target.reason);
    const bool existed = target.kind == Kind::Regular;
    const auto failed = [existed](const QString &reason) { return existed ? failureKeeping(reason) : failure(reason); };

    // The resolved name, so that the temporary file stands beside the real file and the final
    // rename replaces that file, not the link. No direct-write fallback: QSaveFile's own one
    // truncates the old file before it writes a byte.
    QSaveFile file(target.path);
    // Unbuffered: a buffered device can take a short write (disk full) as success at commit and
    // keep a truncated file, so every count must come from the write itself. Writing on after a
    // short write brings up the system's reason for it.
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
#ifdef Q_OS_UNIX
    if (!ok && existed && folderRefusesNewFiles(target.path)) {
        const QString refused = InSpanish(file.errorString());
        InPlaceWriter inPlace(target.path, shown(path));
        QString why;
        if (!inPlace.open(&why))
            return failureKeeping(why.isEmpty() ? refused : why);
        return inPlace.write(contents);
    }
#endif
    qint64 done = 0;
    while (ok && done < contents.size()) {
        const qint64 n = file.write(contents.constData() + done, contents.size() - done);
        ok = n > 0;
        done += std::max<qint64>(n, 0);
    }
    if (!ok) {
        const QString reason = file.error() != QFileDevice::NoError
            ? file.errorString()
            : QStringLiteral("No se ha podido escribir \"%1\"").arg(shown(path));
        file.cancelWriting();
        return failed(InSpanish(reason));
    }
    // The name may have been swapped for something else meanwhile; the rename would replace it.
    const Target again = resolve(path);
    if (again.kind == Kind::Other || again.path != target.path) {
        file.cancelWriting();
        return failure(again.kind == Kind::Other ? again.reason
                                                 : QStringLiteral("\"%1\" ha cambiado mientras se escribía; no se ha "
                                                                  "tocado.")
                                                       .arg(shown(path)));
    }
    if (!file.commit())
        return failed(InSpanish(file.errorString()));
    return WriteResult {true, QString()};
}

} // namespace fileio
