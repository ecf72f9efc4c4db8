// The SI value of every reading the wire can carry says what the display says, digit for digit,
// and an L/C frame gives a value only when it spells a number with a prefix and a unit.
#include "fuzz/fuzzcheck.h"
#include "measure/readingformat.h"
#include "measure/siconvert.h"

#include <QHash>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// "0012.3400" -> "12.34": one text per number.
QString normalized(QString text)
{
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    while (text.size() > 1 && text.startsWith(u'0') && text.at(1) != u'.')
        text.remove(0, 1);
    return text;
}

// The display's own text and unit, written as a plain decimal in SI units.
QString displayInSi(const measure::Reading &shown)
{
    static const QHash<QString, int> exponents = {
        {QStringLiteral("Hz."), 0},       {QStringLiteral("KHz."), 3},       {QStringLiteral("MHz."), 6},
        {QStringLiteral("nanoSeg."), -9}, {QStringLiteral("microSeg."), -6}, {QStringLiteral("miliSeg."), -3},
        {QStringLiteral("Segundos"), 0},  {QStringLiteral("Impulsos"), 0},   {QStringLiteral("R.P.M."), 0},
        {QStringLiteral("PWM"), 0},
    };
    QString text = shown.text;
    if (shown.unit == QStringLiteral("PWM"))
        text = text.section(u' ', 2, 2);
    text.remove(u'.');
    const QStringList parts = text.split(u',');
    QString all = parts.value(0) + parts.value(1);
    int point = int(parts.value(0).size()) + exponents.value(shown.unit, 1000);
    if (point <= 0) {
        all.prepend(QString(1 - point, u'0'));
        point = 1;
    }
    if (point > all.size())
        all.append(QString(point - all.size(), u'0'));
    return normalized(all.left(point) + u'.' + all.mid(point));
}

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
    if (size < 7)
        return 0;
    // The layout of the reading formatter's target: mode, resolution, four value bytes, the
    // long-range flag, then an L/C frame.
    static const int modes[] = { 1, 2, 4, 8, 16, 32, 64, 128 };
    const int mode = data[0] & 0x80 ? data[0] & 0x7F : modes[data[0] % 8];
    const int resolution = data[1] & 0x80 ? qint8(data[1]) : data[1] % 9;
    qint32 value = 0;
    std::memcpy(&value, data + 2, 4);
    const bool longRange = data[6] & 1;
    const QByteArray rest(reinterpret_cast<const char *>(data + 7), qsizetype(size - 7));

    if (mode != 64)
        checkAgreement(mode, resolution, value & 0x7FFFFFFF, longRange);
    checkLc(rest);
    return 0;
}
