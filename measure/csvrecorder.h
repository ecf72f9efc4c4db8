#pragma once

#include "measure/csvline.h"

#include <QFile>
#include <QList>
#include <QString>

// Files of CSV lines (csvline.h). Qt Core only (library measurecore).
//
//   CsvRecorder rec;
//   rec.start(path, &error)     appends to path (made if missing), header first if it is empty
//                               (unless header is false);
//                               only a regular file is taken (a FIFO or a device would block)
//   rec.append(line, &error)    one line, on disk before it returns (unbuffered); on a failed
//                               write the partial line is cut off again and the recorder stops
//   rec.stop()
//
//   WriteCsvFile(path, readings, &error)   header and lines in one go, through QSaveFile, so a
//                                          failure leaves any previous file as it was
class CsvRecorder
{
public:
    bool start(const QString &path, QString *error, bool header = true);
    bool append(const QString &line, QString *error);
    void stop();
    bool isRecording() const { return m_file.isOpen(); }
    QString path() const { return m_file.fileName(); }
    qint64 linesWritten() const { return m_lines; }

private:
    bool writeRecord(const QString &line, QString *error);

    QFile m_file;
    qint64 m_lines = 0;
};

bool WriteCsvFile(const QString &path, const QList<measure::CsvReading> &readings, QString *error);
