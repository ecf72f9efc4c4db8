// The recording reader on any bytes, and the statistics on whatever it reads: an error names a
// line that exists, and every figure of what was read stays finite.
#include "fuzz/fuzzcheck.h"
#include "measure/readingstats.h"
#include "measure/recordingreader.h"

#include <QBuffer>

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray contents(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(contents);
    buffer.open(QIODevice::ReadOnly);
    measure::ReadingStats stats(4096);
    qint64 seen = 0;
    qint64 firstMs = 0;
    const measure::RecordingResult r = measure::ReadRecording(buffer, [&](const measure::RecordedReading &reading) {
        if (seen++ == 0)
            firstMs = reading.msecsSinceEpoch;
        FUZZ_CHECK(!reading.unit.contains(u'\n')); // lines end at LF; a lone CR is text
        stats.add(double(reading.msecsSinceEpoch - firstMs) / 1000.0, reading.value, reading.modeCode);
    });
    FUZZ_CHECK(seen == r.readings);
    const qint64 lines = contents.count('\n') + 1;
    if (!r.ok) {
        FUZZ_CHECK_SAY(r.line >= 1 && r.line <= lines, QStringLiteral("line %1 of %2").arg(r.line).arg(lines));
        FUZZ_CHECK_SAY(r.error.startsWith(QStringLiteral("línea %1: ").arg(r.line)), r.error);
        return 0;
    }
    FUZZ_CHECK(r.error.isEmpty());
    if (stats.count() == 0)
        return 0;
    for (double v : {stats.mean(), stats.minimum(), stats.maximum(), stats.peakToPeak()})
        FUZZ_CHECK_SAY(std::isfinite(v), QString::number(v));
    measure::StabilityOptions options;
    options.removeDrift = contents.size() % 2;
    // As if the readings were a counter's in hertz: the floor and the dead-time correction too.
    measure::SetCounterOptions(options, stats, QStringLiteral("Hz"), contents.size() % 3 ? 0 : 1e-3);
    const measure::StabilityAnalysis a = stats.stability(options);
    for (const measure::StabilityPoint &p : a.allan) {
        FUZZ_CHECK_SAY(std::isnan(p.corrected) || p.corrected >= 0, QString::number(p.corrected));
        FUZZ_CHECK_SAY(std::isnan(p.floor) || p.floor >= 0, QString::number(p.floor));
    }
    for (measure::Deviation d : measure::kAllDeviations) {
        for (const measure::StabilityPoint &p : a.of(d)) {
            const QString what = QStringLiteral("%1 m %2: %3 [%4, %5]").arg(measure::DeviationName(d)).arg(p.m)
                                     .arg(p.deviation).arg(p.low).arg(p.high);
            FUZZ_CHECK_SAY(p.deviation >= 0 && p.tau > 0, what);
            // The time deviations scale with tau, which a file's timestamps can make enormous.
            if (!measure::IsTimeDeviation(d))
                FUZZ_CHECK_SAY(std::isfinite(p.deviation), what);
            if (std::isfinite(p.low) && std::isfinite(p.high) && p.deviation > 0)
                FUZZ_CHECK_SAY(p.low <= p.deviation * (1 + 1e-12) && p.deviation <= p.high * (1 + 1e-12), what);
        }
    }
    return 0;
}
