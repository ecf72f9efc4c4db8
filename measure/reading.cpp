#include "measure/reading.h"

#include "link/wirecodec.h"

namespace measure {

bool ShownReading::seen() const
{
    return modeCode != wire::kModeAnalyser;
}

ShownReading ReadingOfFrame(const QByteArray &frame, const FrameSettings &settings, const QString &previousUnit)
{
    const int mode = settings.modeCode;
    const qint32 value = wire::DecodeWireValue(frame);
    const Reading formatted = FormatReading(mode, settings.resolutionCode, value, settings.longRange, previousUnit);
    ShownReading r;
    r.modeCode = mode;
    r.resolutionCode = settings.resolutionCode;
    r.wireValue = value;
    r.longRange = settings.longRange;
    r.text = formatted.text;
    r.unit = formatted.unit;
    r.unitShown = UnitBoxEmptied(mode) ? QString() : formatted.unit;
    if (mode == wire::kModeLcMeter) {
        const LcReading lc = FormatLcReading(frame);
        r.text = lc.text;
        r.lcMark = lc.mark;
    }
    r.si = ToSi(mode, settings.resolutionCode, value, settings.longRange,
                mode == wire::kModeLcMeter ? frame : QByteArray());
    return r;
}

} // namespace measure
