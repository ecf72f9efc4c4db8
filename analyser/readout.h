#pragma once

#include "analyser/captureexport.h"
#include "analyser/waveform.h"

#include <QString>

namespace analyser {

// The number of the pulse whose level line covers column x of the drawn plot, or 0 where no
// pulse is drawn (before the trace, after it, or a pulse too short for a pixel of its own).
int PulseAtX(const WaveformGeometry &geometry, int x);

// "Pulso 3, nivel alto", its start and its duration in microseconds, one per line.
QString PulseReadout(const Pulse &pulse);

// The time at column x of a plot drawn at this zoom level and scroll position (x = 1 is the
// window start), and the scroll position at another level that shows that time near column x.
qint64 TimeAtX(int zoomLevel, int scrollPosition, int x);
int PositionShowing(qint64 timeUs, int x, int zoomLevel);

} // namespace analyser
