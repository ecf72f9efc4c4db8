// The waveform geometry for any durations a hand-edited capture file can hold, any zoom level and
// any scroll position: everything stays on the picture and the scroll range follows the sum.
#include "analyser/waveform.h"
#include "fuzz/fuzzcheck.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <cstring>

namespace {

template<typename T>
T take(const std::uint8_t *&data, std::size_t &size)
{
    T v {};
    const std::size_t n = std::min(size, sizeof v);
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const int zoom = take<std::int8_t>(data, size);
    // Small positions are the usual case; now and then any 32-bit position.
    const std::uint8_t positionKind = take<std::uint8_t>(data, size);
    const int position = positionKind & 0x80 ? take<std::int32_t>(data, size) : positionKind & 0x7F;
    analyser::DurationArray d {};
    const bool smallDurations = size > 0 && (data[0] & 1);
    bool allNonNegative = true;
    qint64 sum = 0;
    for (std::size_t i = 1; i < d.size(); ++i) {
        d[i] = smallDurations ? take<std::int16_t>(data, size) : take<std::int32_t>(data, size);
        allNonNegative = allNonNegative && d[i] >= 0;
        sum += d[i];
    }

    const analyser::WaveformGeometry g = analyser::ComputeWaveform(d, zoom, position);
    const analyser::ZoomRow row = analyser::ZoomRowFor(zoom);
    FUZZ_CHECK(row.division == row.scale * row.spacing);
    FUZZ_CHECK(g.zoomScale == row.scale);

    // The axis, then ticks at every multiple of the spacing up to the first one beyond the picture.
    FUZZ_CHECK(!g.axisAndTicks.isEmpty() && g.labels.size() == g.axisAndTicks.size());
    const qint64 windowStart = (qint64(std::max(position, 1)) - 1) * row.division;
    FUZZ_CHECK(g.labels.first().text == QString::number(windowStart));
    for (qsizetype t = 1; t < g.axisAndTicks.size(); ++t) {
        FUZZ_CHECK(g.axisAndTicks[t].x1 == t * row.spacing);
        FUZZ_CHECK(g.labels[t].text == QString::number(windowStart + t * row.division));
    }
    FUZZ_CHECK(g.axisAndTicks.last().x1 > g.width && g.axisAndTicks.last().x1 <= g.width + row.spacing);

    // The trace: levels and edges between the two levels, inside the picture, never going left
    // while every duration is positive, and never more than the 96 durations.
    FUZZ_CHECK(g.trace.size() <= 96 * 3);
    int lastX = 0;
    for (const analyser::WaveLine &l : g.trace) {
        const bool horizontal = l.y1 == l.y2 && (l.y1 == analyser::kTraceHighY || l.y1 == analyser::kTraceLowY);
        const bool edge = l.x1 == l.x2
            && ((l.y1 == analyser::kTraceHighY && l.y2 == analyser::kTraceLowY)
                || (l.y1 == analyser::kTraceLowY && l.y2 == analyser::kTraceHighY));
        FUZZ_CHECK(horizontal || edge);
        FUZZ_CHECK(l.x1 >= 0 && l.x1 <= g.width && l.x2 >= 0 && l.x2 <= g.width);
        if (allNonNegative) {
            FUZZ_CHECK(l.x1 >= lastX);
            FUZZ_CHECK(l.x2 >= l.x1);
            lastX = l.x2;
        }
    }

    FUZZ_CHECK(g.scrollMaximum == std::max<qint64>(sum / row.division, 10));
    const int barMaximum = analyser::ClampScrollMaximum(g.scrollMaximum);
    FUZZ_CHECK(barMaximum >= 1 && barMaximum <= std::numeric_limits<int>::max());
    return 0;
}
