#pragma once

#include "measure/readingstats.h"
#include "measure/recordingreader.h"

#include <QList>
#include <QString>

// A recording read for the statistics: the readings of one mode, whichever stretches of the file
// they are in (the time between stretches is a gap to the deviations), and a count of the rest.
// Qt Core only (library measurecore).
namespace measure {

struct ModeTally
{
    int modeCode = 0;
    qint64 readings = 0;
};

struct RecordingSelection
{
    RecordingResult read;
    QList<ModeTally> modes; // in the order the file first has them
    int modeCode = 0;       // the mode analysed
    qint64 leftOut = 0;     // readings of the other modes
};

// Reads path into 'into' (reset first): the readings of modeCode, or with 0 those of the mode with
// the most readings. A mode the file does not have is an error that names the ones it has.
RecordingSelection LoadRecordingMode(const QString &path, int modeCode, StatsReadings &into,
                                     const RecordingProgress &progress = {});

// "315 lecturas de otros modos quedan fuera (Periodo 300, Contador 15)"; empty with none left out.
QString LeftOutText(const RecordingSelection &selection);

// The status-bar name of a mode, or "modo n" for one this version does not know.
QString ModeLabel(int modeCode);

} // namespace measure
