#pragma once

#include <QIODevice>
#include <QString>

#include <functional>

// Reads the readings back from a recording: the program's CSV recordings and meter-log's CSV
// (csvline.h), in UTF-8 or in the Latin-1 of earlier versions, CR LF or LF, with or without the
// header line. Qt Core only (library measurecore).
//
//   ReadRecordingFile(path, [](const RecordedReading &r) { ... })
//
// Each data line with a value gives one RecordedReading, in file order; a line without a value
// (a reading the program could not convert) is counted and passed over. A line that is not a
// recording's line stops the reading with its number in the result.
namespace measure {

struct RecordedReading
{
    qint64 msecsSinceEpoch = 0; // from the line's own UTC offset
    double timeSeconds = 0;     // the same in seconds (to about a microsecond)
    double value = 0;       // SI value, as written (may be non-finite: the statistics skip it)
    int modeCode = 0;       // the mode's code; names this version does not know get codes above 255
    QString unit;           // SI unit
};

struct RecordingResult
{
    bool ok = false;
    QString error;       // what is wrong, with the line number; empty when ok
    qint64 line = 0;     // the line the error is on
    qint64 readings = 0; // readings passed on
    qint64 withoutValue = 0;
};

// A line longer than this is no recording's line (the longest real one is under 200 bytes).
constexpr qint64 kRecordingLineLimit = 4096;

// progress, where given, hears the share of the device read (0 to 1) every few thousand lines.
using RecordingProgress = std::function<void(double share)>;
RecordingResult ReadRecording(QIODevice &device, const std::function<void(const RecordedReading &)> &sink,
                              const RecordingProgress &progress = {});
RecordingResult ReadRecordingFile(const QString &path, const std::function<void(const RecordedReading &)> &sink,
                                  const RecordingProgress &progress = {});

} // namespace measure
