#pragma once

#include "measure/csvline.h"
#include "measure/readingformat.h"
#include "measure/siconvert.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What one data frame means, worked out once: the window, its outlets and meter-log all take
// this value. Qt Core only (library measurecore).
namespace measure {

struct ShownReading
{
    int modeCode = 0;       // the mode the reading counts under
    int resolutionCode = 0; // a change of it starts the statistics afresh
    qint32 wireValue = 0;   // the frame's first four bytes, decoded
    bool longRange = false; // the slot's status byte said so
    QString text;           // the big display (ReadingText)
    QString unit;           // UnitText: a mode that sets no unit keeps the one before
    QString unitShown;      // the unit box, emptied on the L/C meter and analyser pages
    SiValue si;
    LcMark lcMark = LcMark::None;

    // The analyser's page hides the display: a data frame there is no reading anyone saw.
    bool seen() const;
    CsvReading csv(const QDateTime &time) const { return {time, modeCode, si, text, unitShown}; }
};

// What a data frame is read under: the mode and resolution codes standing for it and the slot's
// long-range flag. The value is the frame's own.
struct FrameSettings
{
    int modeCode = 0;
    int resolutionCode = 0;
    bool longRange = false;
};

// The frame just received; previousUnit is the unit of the reading before. On the L/C meter the
// frame's own text is the reading.
ShownReading ReadingOfFrame(const QByteArray &frame, const FrameSettings &settings, const QString &previousUnit);

} // namespace measure
