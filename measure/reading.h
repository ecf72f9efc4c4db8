#pragma once

#include "measure/csvline.h"
#include "measure/readingformat.h"
#include "measure/siconvert.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// What one data frame means, worked out once: the window, its outlets and meter-log all take
// this value. Qt Core only (library measurecore).
namespace measure {

// A data frame with what it was measured under: the settings the instrument confirmed before
// the "D" that fetched it and the long-range flag of its slot's status byte.
struct DataFrame
{
    QByteArray bytes; // the eight bytes as received
    qint32 value = 0; // bytes 1 to 4 decoded
    int modeCode = 0;
    int resolutionCode = 0;
    bool longRange = false;
};

struct ShownReading
{
    int modeCode = 0;       // the mode the reading counts under
    int resolutionCode = 0; // a change of it starts the statistics afresh
    qint32 wireValue = 0;   // the frame's first four bytes, decoded
    bool longRange = false; // the slot's status byte said so
    QString text;           // the big display (ReadingText): the formatter's digits
    QString unit;           // UnitText: a mode that sets no unit keeps the one before
    QString unitShown;      // the unit box, emptied on the L/C meter and analyser pages
    SiValue si;
    LcMark lcMark = LcMark::None;

    // An L/C meter frame (mode 64) read as the meter's own text, for a client whose rule shows it
    // (the window's L/C meter page; mode 64 itself where there are no pages).
    struct LcView
    {
        QString text;
        LcMark mark = LcMark::None;
        SiValue si;
    };
    std::optional<LcView> lc;

    // The reading under a client's L/C rule: the frame's own text, mark and value, or the
    // formatter's digits (an L/C frame then has no value).
    ShownReading shownAs(bool lcText) const;

    // The analyser's page hides the display: a data frame there is no reading anyone saw.
    bool seen() const;
    CsvReading csv(const QDateTime &time) const { return {time, modeCode, si, text, unitShown}; }
};

// The one value of a data frame, both readings of an L/C frame in it; previousUnit is the unit of
// the reading before.
ShownReading ReadingOfFrame(const DataFrame &frame, const QString &previousUnit);
// The same under a client's L/C rule.
ShownReading ReadingOfFrame(const DataFrame &frame, bool lcText, const QString &previousUnit);

} // namespace measure
