// The reading, IF and L/C formatters for every value the wire can carry: the digits are the
// value's own, with one separator where the layout puts one, and a unit from the mode's set.
#include "fuzz/fuzzcheck.h"
#include "link/wirecodec.h"
#include "measure/modeselect.h"
#include "measure/reading.h"
#include "measure/readingformat.h"

#include <QStringList>

#include <cstdint>

namespace {

// The number the text's digits spell, and how many times sep occurs.
qint64 digitsValue(const QString &text, QChar sep, int *separators)
{
    qint64 v = 0;
    *separators = 0;
    for (QChar c : text) {
        if (c == sep)
            ++*separators;
        else if (c >= u'0' && c <= u'9')
            v = v * 10 + (c.unicode() - u'0');
        else
            return -1;
    }
    return v;
}

void checkReading(int mode, int resolution, qint32 value, bool longRange)
{
    const QString previous = QStringLiteral("<prev>");
    const measure::Reading r = measure::FormatReading(mode, resolution, value, longRange, previous);
    const qint64 v = std::max(value, 0);
    const QString what = QStringLiteral("mode %1 res %2 value %3 long %4 -> '%5' '%6'")
                             .arg(mode).arg(resolution).arg(value).arg(longRange).arg(r.text, r.unit);
    int separators = 0;
    switch (mode) {
    case 4:
    case 8:
        FUZZ_CHECK_SAY(digitsValue(r.text, u'.', &separators) == v, what);
        FUZZ_CHECK_SAY(separators == (v >= 1000) + (v >= 1000000), what);
        FUZZ_CHECK(r.unit == (mode == 4 ? QLatin1String("Impulsos") : QLatin1String("R.P.M.")));
        break;
    case 2:
        FUZZ_CHECK_SAY(digitsValue(r.text, u',', &separators) == v && separators <= 1, what);
        FUZZ_CHECK_SAY(QStringList({"nanoSeg.", "microSeg.", "miliSeg.", "Segundos"}).contains(r.unit), what);
        break;
    case 16:
        FUZZ_CHECK_SAY(digitsValue(r.text, u'.', &separators) >= 0 && separators <= 1, what);
        FUZZ_CHECK(r.unit == QLatin1String("Hz"));
        break;
    case 32:
        FUZZ_CHECK(r.text == QStringLiteral("40 KHz. %1 %").arg(v));
        FUZZ_CHECK(r.unit == QLatin1String("PWM"));
        break;
    default:
        FUZZ_CHECK_SAY(digitsValue(r.text, u',', &separators) == v && separators <= 1, what);
        if (mode == 1 && (resolution == 1 || resolution == 2 || resolution == 4 || resolution == 8))
            FUZZ_CHECK_SAY(QStringList({"Hz.", "KHz.", "MHz."}).contains(r.unit), what);
        else
            FUZZ_CHECK_SAY(r.unit == previous, what);
        break;
    }
}

void checkIfText(qint32 offset, bool plus)
{
    const QString sign = plus ? QStringLiteral("+") : QStringLiteral("-");
    const QString text = measure::FormatIfText(offset, sign);
    const qint64 kHz = std::max(offset, 0) / 1000;
    const bool mhz = offset >= 1000000;
    const QString unit = mhz ? QStringLiteral(" MHz") : QStringLiteral(" KHz");
    FUZZ_CHECK(text.startsWith(sign) && text.endsWith(unit));
    const QString digits = text.mid(1, text.size() - 1 - unit.size());
    int separators = 0;
    const qint64 shown = digitsValue(digits, u',', &separators);
    FUZZ_CHECK_SAY(digits.isEmpty() ? kHz == 0 : shown == kHz, text);
    FUZZ_CHECK(separators == (mhz ? 1 : 0));
}

void checkLc(const QByteArray &frame)
{
    const measure::LcReading r = measure::FormatLcReading(frame);
    QByteArray eight = frame.left(8);
    eight.append(QByteArray(8 - eight.size(), ' '));
    if (quint8(eight[6]) == 0xE4)
        eight[6] = char(0xB5);
    QString shown = QString::fromLatin1(eight) + QStringLiteral("  ");
    // Control bytes of a garbled frame show as "?".
    for (QChar &c : shown)
        if (measure::IsControlCharacter(c))
            c = u'?';
    if (eight.startsWith("xx")) {
        FUZZ_CHECK(r.text == QLatin1String("L/C meter ") && r.mark == measure::LcMark::None);
    } else if (eight.startsWith("T ")) {
        FUZZ_CHECK(r.text == QLatin1String("Not an L   ") && r.mark == measure::LcMark::None);
    } else if (eight[5] == '0' || eight[5] == '1') {
        QString expected = (eight[5] == '0' ? QStringLiteral("Lx = ") : QStringLiteral("Cx = ")) + shown;
        expected[10] = u' ';
        FUZZ_CHECK_SAY(r.text == expected, r.text);
        FUZZ_CHECK(r.mark == (eight[5] == '0' ? measure::LcMark::LMeter : measure::LcMark::CMeter));
    } else {
        FUZZ_CHECK_SAY(r.text == shown && r.mark == measure::LcMark::None, r.text);
    }
}

// The one value of a data frame: the L/C meter's text in its mode, the unit box empty where the
// mode empties it, and nothing counted in the analyser's.
void checkShownReading(int mode, int resolution, bool longRange, const QByteArray &frame)
{
    const qint32 value = wire::DecodeWireValue(frame);
    const QString previous = QStringLiteral("<prev>");
    const measure::ShownReading r = measure::ReadingOfFrame({frame, value, mode, resolution, longRange}, true, previous);
    const measure::Reading formatted = measure::FormatReading(mode, resolution, value, longRange, previous);
    FUZZ_CHECK(r.unit == formatted.unit);
    FUZZ_CHECK(r.unitShown == (measure::UnitBoxEmptied(mode) ? QString() : formatted.unit));
    if (mode == wire::kModeLcMeter)
        FUZZ_CHECK(r.text == measure::FormatLcReading(frame).text);
    else
        FUZZ_CHECK(r.text == formatted.text && r.lcMark == measure::LcMark::None);
    FUZZ_CHECK(r.seen() == (mode != wire::kModeAnalyser));
    FUZZ_CHECK(r.seen() || !r.si.isValid());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto in = fuzzcheck::readingInput(data, size);
    if (!in)
        return 0;
    const auto [mode, resolution, value, longRange, rest] = *in;

    checkReading(mode, resolution, value, longRange);
    checkReading(mode, resolution, value & 0x7FFFFFFF, longRange);
    checkIfText(value, longRange);
    checkLc(rest);
    checkShownReading(mode, resolution, longRange, rest);
    checkShownReading(wire::kModeLcMeter, resolution, longRange, rest);
    // The notebook's pages and the mode codes map one to one.
    const int page = measure::PageOfModeCode(value);
    FUZZ_CHECK(page >= -1 && page <= 7);
    if (page >= 0)
        FUZZ_CHECK(measure::ModeCodeOfPage(page) == value);
    const int code = measure::ModeCodeOfPage(value);
    FUZZ_CHECK(code == 0 ? (value < 0 || value > 7) : measure::PageOfModeCode(code) == value);
    // The generator frequency text of any number text must not run past it.
    const QString number = QString::fromLatin1(rest);
    FUZZ_CHECK(measure::FormatFrequencyText(number).size() <= number.size() + 1);
    return 0;
}
