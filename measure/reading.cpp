#include "measure/reading.h"

#include "link/wirecodec.h"

namespace measure {

bool ShownReading::seen() const
{
    return modeCode != wire::kModeAnalyser;
}

ShownReading ShownReading::shownAs(bool lcText) const
{
    ShownReading r = *this;
    if (lcText && lc) {
        r.text = lc->text;
        r.lcMark = lc->mark;
        r.si = lc->si;
    }
    return r;
}

ShownReading ReadingOfFrame(const DataFrame &frame, const QString &previousUnit)
{
    const int mode = frame.modeCode;
    const Reading formatted = FormatReading(mode, frame.resolutionCode, frame.value, frame.longRange, previousUnit);
    ShownReading r;
    r.modeCode = mode;
    r.resolutionCode = frame.resolutionCode;
    r.wireValue = frame.value;
    r.longRange = frame.longRange;
    r.text = formatted.text;
    r.unit = formatted.unit;
    r.unitShown = UnitBoxEmptied(mode) ? QString() : formatted.unit;
    r.si = ToSi(mode, frame.resolutionCode, frame.value, frame.longRange);
    if (mode == wire::kModeLcMeter) {
        const LcReading text = FormatLcReading(frame.bytes);
        r.lc = ShownReading::LcView {text.text, text.mark,
                                     ToSi(mode, frame.resolutionCode, frame.value, frame.longRange, frame.bytes)};
    }
    return r;
}

ShownReading ReadingOfFrame(const DataFrame &frame, bool lcText, const QString &previousUnit)
{
    return ReadingOfFrame(frame, previousUnit).shownAs(lcText);
}

} // namespace measure
