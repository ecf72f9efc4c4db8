#include "measure/readingformat.h"

#include "link/wirecodec.h"

namespace measure {

namespace {

const QString kKHz = QStringLiteral("KHz.");
const QString kMHz = QStringLiteral("MHz.");

// Inserts sep after the k-th character; a position of 0 or less inserts nothing.
void insertAfter(QString &text, qsizetype k, QChar sep)
{
    if (k > 0 && k <= text.size())
        text.insert(k, sep);
}

QString thousandsPoints(qint32 value)
{
    QString text = QString::number(value);
    const qsizetype n = text.size();
    // The n-3 point goes in first so that position n-6 still counts from the original digits.
    if (value >= 1000)
        insertAfter(text, n - 3, u'.');
    if (value >= 1000000)
        insertAfter(text, n - 6, u'.');
    return text;
}

QString frequencyUnit(int resolutionCode, qint32 value, const QString &previousUnit)
{
    switch (resolutionCode) {
    case 1:
        return value <= 999 ? QStringLiteral("Hz.") : value <= 999999 ? kKHz : kMHz;
    case 2:
        return value <= 99999 ? kKHz : kMHz;
    case 4:
        return value <= 9999 ? kKHz : kMHz;
    case 8:
        return value <= 999 ? kKHz : kMHz;
    default:
        return previousUnit;
    }
}

QString frequencyDigits(int resolutionCode, qint32 value)
{
    QString lead;
    if (resolutionCode == 2 && value <= 9)
        lead = QStringLiteral("0,0");
    else if (resolutionCode == 2 && value <= 99)
        lead = QStringLiteral("0,");
    else if (resolutionCode == 4 && value <= 9)
        lead = QStringLiteral("0,");

    QString digits = QString::number(value);
    const qsizetype n = digits.size();
    switch (resolutionCode) {
    case 1:
        insertAfter(digits, value < 1000000 ? n - 3 : n - 6, u',');
        break;
    case 2:
        insertAfter(digits, value < 100000 ? n - 2 : n - 5, u',');
        break;
    case 4:
        insertAfter(digits, value < 10000 ? n - 1 : n - 4, u',');
        break;
    case 8:
        if (value >= 1000)
            insertAfter(digits, n - 3, u',');
        break;
    default:
        break;
    }
    return lead + digits;
}

Reading periodReading(int resolutionCode, qint32 value, bool longRange)
{
    Reading reading;
    // The value counts nanoseconds, or microseconds in the long range.
    if (!longRange) {
        reading.unit = value <= 999       ? QStringLiteral("nanoSeg.")
                       : value < 1000000 ? QStringLiteral("microSeg.")
                                         : QStringLiteral("miliSeg.");
    } else {
        reading.unit = value <= 999       ? QStringLiteral("microSeg.")
                       : value < 1000000 ? QStringLiteral("miliSeg.")
                                         : QStringLiteral("Segundos");
    }

    // The sub-microsecond layout writes nanoseconds as microseconds with three decimals, so it
    // needs as many leading zeros as digits are missing; a long-range value is microseconds
    // already and keeps its own unit.
    QString lead;
    if ((resolutionCode == 2 || resolutionCode == 3) && !longRange && value <= 999) {
        lead = value <= 9    ? QStringLiteral("0,00")
               : value <= 99 ? QStringLiteral("0,0")
                             : QStringLiteral("0,");
        reading.unit = QStringLiteral("microSeg.");
    }

    QString digits = QString::number(value);
    const qsizetype n = digits.size();
    insertAfter(digits, value < 1000000 ? n - 3 : n - 6, u',');
    reading.text = lead + digits;
    return reading;
}

} // namespace

Reading FormatReading(int modeCode, int resolutionCode, qint32 value, bool longRange,
                      const QString &previousUnit)
{
    value = qMax(value, 0);
    switch (modeCode) {
    case wire::kModeGenerator:
        return {GeneratorFrequencyText(value), QStringLiteral("Hz")};
    case wire::kModePwm:
        return {QStringLiteral("40 KHz. ") + QString::number(value) + QStringLiteral(" %"),
                QStringLiteral("PWM")};
    case wire::kModeCounter:
        return {thousandsPoints(value), QStringLiteral("Impulsos")};
    case wire::kModeTachometer:
        return {thousandsPoints(value), QStringLiteral("R.P.M.")};
    case wire::kModePeriod:
        return periodReading(resolutionCode, value, longRange);
    case wire::kModeFrequency:
        return {frequencyDigits(resolutionCode, value), frequencyUnit(resolutionCode, value, previousUnit)};
    default:
        return {frequencyDigits(resolutionCode, value), previousUnit};
    }
}

bool UnitBoxEmptied(int modeCode)
{
    return modeCode == wire::kModeLcMeter || modeCode == wire::kModeAnalyser;
}

bool IsControlCharacter(QChar c)
{
    return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0);
}

LcReading FormatLcReading(const QByteArray &frame8)
{
    QByteArray frame = frame8.left(8);
    while (frame.size() < 8)
        frame.append(' ');
    if (quint8(frame.at(6)) == 0xE4)
        frame[6] = char(0xB5);

    LcReading reading;
    if (frame.startsWith("xx")) {
        reading.text = QStringLiteral("L/C meter ");
        return reading;
    }
    if (frame.startsWith("T ")) {
        reading.text = QStringLiteral("Not an L   ");
        return reading;
    }

    // A line break, NUL or other control byte of a garbled frame would break the display's line
    // and every file the text goes to: it shows as "?".
    QString shown = QString::fromLatin1(frame) + QStringLiteral("  ");
    for (QChar &c : shown)
        if (IsControlCharacter(c))
            c = u'?';
    switch (frame.at(5)) {
    case '0':
        reading.text = QStringLiteral("Lx = ") + shown;
        reading.mark = LcMark::LMeter;
        break;
    case '1':
        reading.text = QStringLiteral("Cx = ") + shown;
        reading.mark = LcMark::CMeter;
        break;
    default:
        reading.text = shown;
        return reading;
    }
    // The indicator digit sits where the instrument's display has its decimal gap.
    reading.text[10] = u' ';
    return reading;
}

QString FormatFrequencyText(const QString &numberText)
{
    QString digits;
    for (qsizetype i = 0; i < numberText.size(); ++i) {
        const QChar c = numberText.at(i);
        if (i >= 1 && (c == u',' || c == u'.'))
            break;
        digits.append(c);
    }
    const qsizetype n = digits.size();
    if (n == 4)
        insertAfter(digits, 1, u'.');
    else if (n == 5)
        insertAfter(digits, 2, u'.');
    else if (n >= 6)
        insertAfter(digits, 3, u'.');
    return digits;
}

QString GeneratorFrequencyText(int code)
{
    const double hz = 4000000.0 / ((double(code) + 1.0) * 16.0);
    // The program's own number text, whatever the locale: "." before the decimals, which
    // FormatFrequencyText cuts off.
    return FormatFrequencyText(QString::number(hz, 'g', 15));
}

QString GeneratorLabelText(int sliderPosition)
{
    return QStringLiteral(" ") + GeneratorFrequencyText(GeneratorCodeFor(sliderPosition));
}

QString FormatIfText(qint32 offsetHz, const QString &sign)
{
    offsetHz = qMax(offsetHz, 0);
    const QString all = QString::number(offsetHz);
    const qsizetype n = all.size();
    QString digits = all.left(qMax<qsizetype>(n - 3, 0));
    QString unit = QStringLiteral("KHz");
    if (offsetHz >= 1000000) {
        insertAfter(digits, n - 6, u',');
        unit = QStringLiteral("MHz");
    }
    return sign + digits + QStringLiteral(" ") + unit;
}

} // namespace measure
