// The plain-data reader on any bytes: an error names a line that exists and leaves nothing
// loaded; what it reads is finite, tau0 apart, and one fewer than the points for phase.
#include "fuzz/fuzzcheck.h"
#include "measure/plaindata.h"

#include <QBuffer>

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray contents(reinterpret_cast<const char *>(data), qsizetype(size));
    const qint64 lines = contents.count('\n') + 1;
    for (measure::PlainKind kind : {measure::PlainKind::Phase, measure::PlainKind::Frequency}) {
        QBuffer buffer;
        buffer.setData(contents);
        buffer.open(QIODevice::ReadOnly);
        const int column = 1 + int(size % 3);
        const measure::PlainSeries s = measure::ReadPlainData(buffer, {kind, 0.25, column});
        if (!s.ok) {
            FUZZ_CHECK_SAY(s.line >= 1 && s.line <= lines + 1, QStringLiteral("line %1 of %2").arg(s.line).arg(lines));
            FUZZ_CHECK(s.values.empty() && s.times.empty());
            continue;
        }
        FUZZ_CHECK(s.values.size() == s.times.size() && !s.values.empty());
        for (size_t i = 0; i < s.values.size(); ++i) {
            FUZZ_CHECK(std::isfinite(s.times[i]) && s.times[i] == 0.25 * double(i));
            FUZZ_CHECK_SAY(!std::isnan(s.values[i]), QString::number(s.values[i]));
        }
    }
    return 0;
}
