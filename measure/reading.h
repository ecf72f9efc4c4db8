#pragma once

#include "link/meterstate.h"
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
    QString text;           // the big display (ReadingText)
    QString unit;           // UnitText: a mode that sets no unit keeps the one before
    QString unitShown;      // the unit box, emptied on the L/C meter and analyser pages
    SiValue si;
    LcMark lcMark = LcMark::None;

    // The analyser's page hides the display: a data frame there is no reading anyone saw.
    bool seen() const;
    CsvReading csv(const QDateTime &time) const { return {time, modeCode, si, text, unitShown}; }
};

// A data frame with the settings it was measured under; previousUnit is the unit of the reading
// before. With lcText (the window's L/C meter page, or mode 64 where there are no pages) the
// frame's own text is the reading of an L/C meter frame; otherwise the formatter's text is, and an
// L/C frame has no value then.
ShownReading ReadingOfFrame(const DataFrame &frame, bool lcText, const QString &previousUnit);

// The same with the settings standing in state (ModeCode, ResolutionCode, WireValue, LongRange),
// the L/C text by mode code.
ShownReading ReadingOfFrame(const QByteArray &frame, const MeterState &state, const QString &previousUnit);

} // namespace measure
