// The exports of any set of durations read back to the same pulses; the readers of the Pronto and
// LIRC texts take any bytes.
#include "analyser/captureexport.h"
#include "fuzz/fuzzcheck.h"

#include <cstdint>
#include <cmath>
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
    // The raw bytes as a text someone hands the readers.
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const analyser::ReadCode &read : { analyser::ReadPronto(text), analyser::ReadLirc(text) }) {
        FUZZ_CHECK(read.ok == read.error.isEmpty());
        if (read.ok)
            FUZZ_CHECK(!read.durationsUs.isEmpty());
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

    // Pulse/space: alternating, never empty, the idle line first and last, the marks those of the
    // whole capture.
    qint64 highTotal = 0;
    for (const analyser::Pulse &p : pulses)
        highTotal += p.high ? p.durationUs : 0;
    qint64 pulseSum = 0, spaceSum = 0;
    QByteArray lastKind;
    const QList<QByteArray> lines = analyser::FormatPulseSpace(pulses).split('\n');
    // A capture of a space alone is that one line.
    FUZZ_CHECK(lines.constFirst().startsWith("space ") && lines.size() >= 2 && lines.at(lines.size() - 2).startsWith("space "));
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> parts = line.split(' ');
        FUZZ_CHECK(parts.size() == 2 && (parts.at(0) == "pulse" || parts.at(0) == "space"));
        FUZZ_CHECK(parts.at(0) != lastKind);
        lastKind = parts.at(0);
        bool ok = false;
        const qint64 v = parts.at(1).toLongLong(&ok);
        FUZZ_CHECK(ok && v > 0);
        (parts.at(0) == "pulse" ? pulseSum : spaceSum) += v;
    }
    FUZZ_CHECK(pulseSum == highTotal);
    FUZZ_CHECK(spaceSum >= total - highTotal + analyser::kLeadInUs + (pulses.last().high ? analyser::kLeadOutUs : 0));

    // VCD: changes at rising times, each one a real change, the idle line before and after.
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
    FUZZ_CHECK(level == '0' && time >= total + analyser::kLeadInUs + (pulses.last().high ? analyser::kLeadOutUs : 0));

    // LIRC: the marks and spaces exactly, a mark first and last; Pronto to half a carrier period.
    QList<qint64> runs;
    bool runHigh = false;
    for (const analyser::Pulse &p : pulses) {
        if (p.durationUs == 0 || (runs.isEmpty() && !p.high))
            continue;
        if (!runs.isEmpty() && p.high == runHigh)
            runs.last() += p.durationUs;
        else
            runs << p.durationUs;
        runHigh = p.high;
    }
    const analyser::ReadCode lirc = analyser::ReadLirc(analyser::FormatLirc(pulses, QStringLiteral("X_0x01"), 38000));
    QList<qint64> sent = runs;
    if (!sent.isEmpty() && sent.size() % 2 == 0)
        sent.removeLast();
    if (sent.isEmpty()) {
        FUZZ_CHECK(!lirc.ok);
    } else if (analyser::LircRefusal(pulses).isEmpty()) {
        FUZZ_CHECK_SAY(lirc.ok, lirc.error);
        FUZZ_CHECK(lirc.durationsUs.size() == sent.size() && lirc.name == QStringLiteral("X_0x01"));
        for (qsizetype i = 0; i < sent.size(); ++i)
            FUZZ_CHECK(lirc.durationsUs.at(i) == sent.at(i));
    }
    if (!runs.isEmpty() && analyser::ProntoRefusal(pulses, 36000).isEmpty()) {
        const analyser::ReadCode pronto = analyser::ReadPronto(analyser::FormatPronto(pulses, 36000));
        FUZZ_CHECK_SAY(pronto.ok, pronto.error);
        FUZZ_CHECK(pronto.durationsUs.size() == runs.size() + runs.size() % 2);
        const double period = 1e6 / pronto.carrierHz;
        for (qsizetype i = 0; i < runs.size(); ++i)
            FUZZ_CHECK(std::abs(pronto.durationsUs.at(i) - runs.at(i)) <= std::max(period / 2 + 1, period - runs.at(i) + 1));
    }
    return 0;
}
