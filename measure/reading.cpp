#include "measure/reading.h"

#include "link/wirecodec.h"

namespace measure {

bool ShownReading::seen() const
{
    return modeCode != wire::kModeAnalyser;
}

ShownReading ReadingOfFrame(const DataFrame &frame, bool lcText, const QString &previousUnit)
{
    const int mode = frame.modeCode;
    const Reading formatted = FormatReading(mode, frame.resolutionCode, frame.value, frame.longRange, previousUnit);
    ShownReading r;
    r.modeCode = mode;
    r.resolutionCode = frame.resolutionCode;
    r.text = formatted.text;
    r.unit = formatted.unit;
    r.unitShown = UnitBoxEmptied(mode) ? QString() : formatted.unit;
    const bool lc = lcText && mode == wire::kModeLcMeter;
    if (lc) {
        const LcReading text = FormatLcReading(frame.bytes);
        r.text = text.text;
        r.lcMark = text.mark;
    }
    r.si = ToSi(mode, frame.resolutionCode, frame.value, frame.longRange, lc ? frame.bytes : QByteArray());
    return r;
}

ShownReading ReadingOfFrame(const QByteArray &frame, const MeterState &state, const QString &previousUnit)
{
    const DataFrame data {frame, state.WireValue, state.ModeCode, state.ResolutionCode, state.LongRange};
    return ReadingOfFrame(data, state.ModeCode == wire::kModeLcMeter, previousUnit);
}

} // namespace measure
