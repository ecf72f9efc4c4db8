#include "measure/csvrecorder.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

// Unbuffered devices report a short write (disk full, size limit) at once; writing on after a
// short write brings up the system's reason for it.
bool writeAll(QFileDevice &file, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QString reason(const QFileDevice &file, const QString &path)
{
    return file.error() != QFileDevice::NoError ? file.errorString()
                                                : QStringLiteral("No se ha podido escribir %1").arg(path);
}

} // namespace

bool CsvRecorder::start(const QString &path, QString *error, bool header)
{
    stop();
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = QStringLiteral("%1 no es un archivo normal").arg(path);
        return false;
    }
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    m_lines = 0;
    if (header && m_file.size() == 0 && !writeRecord(measure::CsvHeader(), error))
        return false;
    return true;
}

bool CsvRecorder::append(const QString &line, QString *error)
{
    if (!isRecording()) {
        if (error)
            *error = QStringLiteral("No se está grabando");
        return false;
    }
    if (!writeRecord(line, error))
        return false;
    ++m_lines;
    return true;
}

bool CsvRecorder::writeRecord(const QString &line, QString *error)
{
    const qint64 before = m_file.size();
    if (writeAll(m_file, measure::CsvRecord(line)))
        return true;
    if (error)
        *error = reason(m_file, m_file.fileName());
    // A reader of the file then sees whole lines only.
    m_file.resize(before);
    stop();
    return false;
}

void CsvRecorder::stop()
{
    if (m_file.isOpen())
        m_file.close();
}

bool WriteCsvFile(const QString &path, const QList<measure::CsvReading> &readings, QString *error)
{
    QByteArray contents = measure::CsvRecord(measure::CsvHeader());
    for (const measure::CsvReading &r : readings)
        contents += measure::CsvRecord(measure::CsvLine(r));

    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = QStringLiteral("%1 no es un archivo normal").arg(path);
        return false;
    }
    QSaveFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && writeAll(file, contents) && file.commit();
    if (!ok) {
        if (error)
            *error = reason(file, path);
        file.cancelWriting();
        return false;
    }
    if (error)
        error->clear();
    return true;
}
