#include "measure/siconvert.h"

#include "link/wirecodec.h"
#include "measure/readingformat.h"

#include <QLocale>

namespace measure {

namespace {

// mantissa x 10^exponent written out in full: trailing zeros after the point are kept because
// they are digits the instrument resolved.
QString decimalText(qint64 mantissa, int exponent)
{
    QString digits = QString::number(mantissa < 0 ? -mantissa : mantissa);
    if (exponent >= 0) {
        if (mantissa != 0)
            digits.append(QString(exponent, u'0'));
    } else {
        const int decimals = -exponent;
        if (digits.size() <= decimals)
            digits.prepend(QString(decimals - digits.size() + 1, u'0'));
        digits.insert(digits.size() - decimals, u'.');
    }
    return mantissa < 0 ? u'-' + digits : digits;
}

SiValue exact(qint64 mantissa, int exponent, const QString &unit)
{
    SiValue si;
    si.text = decimalText(mantissa, exponent);
    si.value = si.text.toDouble();
    si.unit = unit;
    return si;
}

int resolutionExponent(int resolutionCode)
{
    switch (resolutionCode) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    default:
        return -1;
    }
}

// The instrument's own display: five characters of number, the L/C indicator, a prefix and
// the unit letter ("12.340\xE4H" is 12.34 uH).
SiValue lcToSi(const QByteArray &frame)
{
    if (frame.size() < 8)
        return {};
    // A frame with a control byte is not the instrument's display: no value is read from it.
    for (const char c : frame.left(8))
        if (IsControlCharacter(QChar::fromLatin1(c)))
            return {};
    const char unit = frame.at(7);
    if (unit != 'F' && unit != 'H')
        return {};
    int prefix = 0;
    switch (quint8(frame.at(6))) {
    case 'p':
        prefix = -12;
        break;
    case 'n':
        prefix = -9;
        break;
    case 'u':
    case 0xB5:
    case 0xE4:
        prefix = -6;
        break;
    case 'm':
        prefix = -3;
        break;
    case ' ':
        break;
    default:
        return {};
    }
    const QByteArray number = frame.left(5).trimmed();
    qint64 mantissa = 0;
    int decimals = 0;
    bool point = false, anyDigit = false;
    for (const char c : number) {
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + (c - '0');
            anyDigit = true;
            if (point)
                ++decimals;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return {};
        }
    }
    if (!anyDigit)
        return {};
    return exact(mantissa, prefix - decimals, QString(QLatin1Char(unit)));
}

} // namespace

SiValue ToSi(int modeCode, int resolutionCode, qint32 wireValue, bool longRange, const QByteArray &lcFrame)
{
    const qint64 value = qMax(wireValue, 0);
    switch (modeCode) {
    case wire::kModeFrequency: {
        const int exponent = resolutionExponent(resolutionCode);
        if (exponent < 0)
            return {};
        return exact(value, exponent, QStringLiteral("Hz"));
    }
    case wire::kModePeriod:
        // Nanoseconds, or microseconds in the long range.
        return exact(value, longRange ? -6 : -9, QStringLiteral("s"));
    case wire::kModeCounter:
        return exact(value, 0, QStringLiteral("pulses"));
    case wire::kModeTachometer:
        return exact(value, 0, QStringLiteral("rpm"));
    case wire::kModeGenerator: {
        // The generated frequency rarely has a finite decimal expansion: the shortest text that
        // reads back as the same double.
        SiValue si;
        si.value = 4000000.0 / ((double(value) + 1.0) * 16.0);
        si.text = QString::number(si.value, 'f', QLocale::FloatingPointShortest);
        si.unit = QStringLiteral("Hz");
        return si;
    }
    case wire::kModePwm:
        return exact(value, 0, QStringLiteral("%"));
    case wire::kModeLcMeter:
        return lcToSi(lcFrame);
    default:
        return {};
    }
}

} // namespace measure
