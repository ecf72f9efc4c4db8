#include "fileio/appendfile.h"

#include "fileio/systemreason.h"

#include <QFileInfo>

namespace fileio {

WriteResult OpenForAppending(QFile &file, const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return {false, QStringLiteral("%1 no es un archivo normal").arg(path)};
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return {false, InSpanish(file.errorString())};
    return {true, {}};
}

WriteResult AppendRecord(QFile &file, const QByteArray &record)
{
    const qint64 before = file.size();
    // An unbuffered file reports a short write (disk full, size limit) at once; writing on after
    // a short write brings up the system's reason for it.
    qint64 done = 0;
    while (done < record.size()) {
        const qint64 n = file.write(record.constData() + done, record.size() - done);
        if (n <= 0) {
            WriteResult failed {false, file.error() != QFileDevice::NoError
                                           ? InSpanish(file.errorString())
                                           : QStringLiteral("No se ha podido escribir %1").arg(file.fileName())};
            file.resize(before);
            file.close();
            return failed;
        }
        done += n;
    }
    return {true, {}};
}

} // namespace fileio
