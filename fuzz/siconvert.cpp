// The SI value of every reading the wire can carry says what the display says, digit for digit,
// and an L/C frame gives a value only when it spells a number with a prefix and a unit.
#include "fuzz/fuzzcheck.h"
#include "measure/readingformat.h"
#include "measure/siconvert.h"
#include "tests/common/displayinsi.h"

#include <QHash>
#include <QStringList>

#include <cmath>
#include <cstdint>

namespace {

using testsupport::displayInSi;
using testsupport::normalized;

void checkAgreement(int mode, int resolution, qint32 value, bool longRange)
{
    const measure::SiValue si = measure::ToSi(mode, resolution, value, longRange);
    const measure::Reading shown = measure::FormatReading(mode, resolution, value, longRange, QString());
    const QString what = QStringLiteral("mode %1 res %2 value %3 long %4 -> '%5' %6, shown '%7' '%8'")
                             .arg(mode).arg(resolution).arg(value).arg(longRange)
                             .arg(si.text, si.unit, shown.text, shown.unit);
    const bool frequencyKnown = mode == 1 && (resolution == 1 || resolution == 2 || resolution == 4 || resolution == 8);
    const bool hasValue = frequencyKnown || mode == 2 || mode == 4 || mode == 8 || mode == 16 || mode == 32;
    FUZZ_CHECK_SAY(si.isValid() == hasValue, what);
    if (!si.isValid())
        return;
    FUZZ_CHECK_SAY(!si.text.contains(u'e') && !si.text.startsWith(u'-'), what);
    FUZZ_CHECK_SAY(si.text.toDouble() == si.value, what);
    if (mode == 16)
        FUZZ_CHECK_SAY(QString(shown.text).remove(u'.') == QString::number(qint64(std::floor(si.value))), what);
    else
        FUZZ_CHECK_SAY(displayInSi(shown) == normalized(si.text), what);
}

void checkLc(const QByteArray &frame)
{
    const measure::SiValue si = measure::ToSi(64, 0, 0, false, frame);
    if (!si.isValid())
        return;
    FUZZ_CHECK_SAY(frame.size() >= 8, fuzzcheck::show(frame));
    FUZZ_CHECK_SAY(si.unit == QString(QLatin1Char(frame.at(7))), si.unit);
    FUZZ_CHECK_SAY(si.unit == QLatin1String("F") || si.unit == QLatin1String("H"), si.unit);
    FUZZ_CHECK_SAY(si.text.toDouble() == si.value && si.value >= 0, si.text);
    // The digits of the frame's number are the value's digits.
    QString digits = QString::fromLatin1(frame.left(5)).remove(u'.').trimmed();
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    QString valueDigits = QString(si.text).remove(u'.');
    while (valueDigits.size() > 1 && valueDigits.startsWith(u'0'))
        valueDigits.remove(0, 1);
    FUZZ_CHECK_SAY(valueDigits.startsWith(digits), si.text + u' ' + fuzzcheck::show(frame));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto in = fuzzcheck::readingInput(data, size);
    if (!in)
        return 0;
    const auto [mode, resolution, value, longRange, rest] = *in;

    if (mode != 64)
        checkAgreement(mode, resolution, value & 0x7FFFFFFF, longRange);
    checkLc(rest);
    return 0;
}
