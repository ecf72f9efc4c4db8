#include "analyser/filewriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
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
                           .arg(shown(t.path), QString::fromLocal8Bit(std::strerror(errno)));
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

// Qt's catalogue gives the commonest system reasons in Spanish; these come straight from the
// C library, in whatever language the system speaks.
QString inSpanish(QString reason)
{
#ifdef Q_OS_UNIX
    static const struct
    {
        int code;
        const char *spanish;
    } reasons[] = {
        {EROFS, "Sistema de archivos de sólo lectura"},
        {EISDIR, "Es una carpeta"},
        {ENOTDIR, "Una parte de la ruta no es una carpeta"},
        {EPERM, "Operación no permitida"},
        {EDQUOT, "Cuota de disco excedida"},
        {EFBIG, "Archivo demasiado grande"},
        {EIO, "Error de entrada/salida"},
        {ENAMETOOLONG, "Nombre de archivo demasiado largo"},
        {ELOOP, "Demasiados enlaces simbólicos"},
        {ETXTBSY, "Archivo de texto ocupado"},
    };
    for (const auto &r : reasons) {
        const QString system = QString::fromLocal8Bit(std::strerror(r.code));
        if (!system.isEmpty() && reason.contains(system))
            reason.replace(system, QString::fromUtf8(r.spanish));
    }
#endif
    return reason;
}

WriteResult failure(const QString &reason)
{
    return WriteResult {false, reason};
}

} // namespace

WriteResult WriteFileSafely(const QString &path, const QByteArray &contents)
{
    const Target target = resolve(path);
    if (target.kind == Kind::Other)
        return failure(target.reason);

    // The resolved name, so that the temporary file stands beside the real file and the final
    // rename replaces that file, not the link.
    QSaveFile file(target.path);
    file.setDirectWriteFallback(true);
    // Unbuffered: a buffered device can take a short write (disk full) as success at commit and
    // keep a truncated file, so every count must come from the write itself. Writing on after a
    // short write brings up the system's reason for it.
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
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
        return failure(inSpanish(reason));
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
        return failure(inSpanish(file.errorString()));
    return WriteResult {true, QString()};
}

} // namespace fileio
