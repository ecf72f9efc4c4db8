#include "analyser/readout.h"

#include <algorithm>
#include <limits>

namespace analyser {

int PulseAtX(const WaveformGeometry &geometry, int x)
{
    // Two lines per pulse: its level, then the edge at its end. A level line runs from where
    // the pulse starts up to the column of its closing edge, which belongs to the next pulse.
    const qsizetype pulses = geometry.trace.size() / 2;
    for (qsizetype i = 0; i < pulses; ++i) {
        const WaveLine &level = geometry.trace.at(2 * i);
        if (x >= level.x1 && x < level.x2)
            return int(i + 1);
    }
    return 0;
}

QString PulseReadout(const Pulse &pulse)
{
    return QStringLiteral("Pulso %1, nivel %2\nInicio: %3 \u00B5s\nDuración: %4 \u00B5s")
        .arg(pulse.number)
        .arg(pulse.high ? QStringLiteral("alto") : QStringLiteral("bajo"))
        .arg(pulse.startUs)
        .arg(pulse.durationUs);
}

qint64 TimeAtX(int zoomLevel, int scrollPosition, int x)
{
    const ZoomRow row = ZoomRowFor(zoomLevel);
    const qint64 windowStart = qint64(std::max(scrollPosition, 1) - 1) * row.division;
    return std::max<qint64>(windowStart + qint64(x - 1) * row.scale, 0);
}

int PositionShowing(qint64 timeUs, int x, int zoomLevel)
{
    const ZoomRow row = ZoomRowFor(zoomLevel);
    const qint64 windowStart = std::max<qint64>(timeUs - qint64(x - 1) * row.scale, 0);
    return int(std::min<qint64>(windowStart / row.division + 1, std::numeric_limits<int>::max()));
}

} // namespace analyser
