// The three exports of any set of durations read back to the same pulses.
#include "analyser/captureexport.h"
#include "fuzz/fuzzcheck.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    analyser::DurationArray d {};
    for (std::size_t i = 0; i + 4 <= size && i / 4 < 96; i += 4)
        std::memcpy(&d[i / 4 + 1], data + i, 4);
    const QList<analyser::Pulse> pulses = analyser::ListPulses(d);
    qint64 total = 0;
    bool negative = false;
    for (const analyser::Pulse &p : pulses) {
        total += p.durationUs;
        negative = negative || p.durationUs < 0;
    }
    const QString refusal = analyser::ExportRefusal(pulses);
    FUZZ_CHECK(refusal.isEmpty() == (!pulses.isEmpty() && !negative));
    if (!refusal.isEmpty())
        return 0;
    FUZZ_CHECK(pulses.last().durationUs != 0);

    // CSV: a heading, then each pulse as it is numbered, levelled and timed.
    const QList<QByteArray> rows = analyser::FormatCsv(pulses).split('\n');
    FUZZ_CHECK(rows.size() == pulses.size() + 2 && rows.last().isEmpty());
    for (qsizetype i = 0; i < pulses.size(); ++i) {
        const analyser::Pulse &p = pulses.at(i);
        const QByteArray expected = QByteArray::number(p.number) + ',' + (p.high ? '1' : '0') + ','
            + QByteArray::number(p.startUs) + ',' + QByteArray::number(p.durationUs) + '\r';
        FUZZ_CHECK_SAY(rows.at(i + 1) == expected, QString::fromLatin1(rows.at(i + 1)));
    }

    // Pulse/space: alternating, never empty, adding up to the whole capture.
    qint64 sum = 0;
    QByteArray lastKind;
    for (const QByteArray &line : analyser::FormatPulseSpace(pulses).split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> parts = line.split(' ');
        FUZZ_CHECK(parts.size() == 2 && (parts.at(0) == "pulse" || parts.at(0) == "space"));
        FUZZ_CHECK(parts.at(0) != lastKind);
        lastKind = parts.at(0);
        bool ok = false;
        const qint64 v = parts.at(1).toLongLong(&ok);
        FUZZ_CHECK(ok && v > 0);
        sum += v;
    }
    FUZZ_CHECK(sum == total);

    // VCD: changes at rising times, each one a real change, the last where the capture ends.
    const QByteArray vcd = analyser::FormatVcd(pulses);
    const qsizetype body = vcd.indexOf("$enddefinitions $end\n");
    FUZZ_CHECK(body > 0);
    qint64 time = -1;
    char level = 0;
    for (const QByteArray &line : vcd.mid(body).split('\n').mid(1)) {
        if (line.startsWith('#')) {
            bool ok = false;
            const qint64 t = line.mid(1).toLongLong(&ok);
            FUZZ_CHECK(ok && t > time);
            time = t;
        } else if (line == "1!" || line == "0!") {
            FUZZ_CHECK(line.at(0) != level);
            level = line.at(0);
        } else {
            FUZZ_CHECK(line.isEmpty() || line == "$dumpvars" || line == "$end");
        }
    }
    FUZZ_CHECK(time == total);
    return 0;
}
