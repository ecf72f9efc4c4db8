#pragma once

// The display's text and unit read back as a plain decimal in SI units, worked out from the
// display's own rules; the SI conversion's test and fuzz target hold the conversion against it.

#include "measure/readingformat.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace testsupport {

// "0012.3400" -> "12.34", "0.0" -> "0": one text per number.
inline QString normalized(QString text)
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

// intPart.fracPart x 10^exponent as a plain decimal text.
inline QString shifted(const QString &intPart, const QString &fracPart, int exponent)
{
    QString all = intPart + fracPart;
    int point = int(intPart.size()) + exponent;
    if (point <= 0) {
        all.prepend(QString(1 - point, u'0'));
        point = 1;
    }
    if (point > all.size())
        all.append(QString(point - all.size(), u'0'));
    return normalized(all.left(point) + u'.' + all.mid(point));
}

// What the display means, from its own text and unit.
inline QString displayInSi(const measure::Reading &shown)
{
    static const QHash<QString, int> exponents = {
        {QStringLiteral("Hz."), 0},       {QStringLiteral("KHz."), 3},       {QStringLiteral("MHz."), 6},
        {QStringLiteral("nanoSeg."), -9}, {QStringLiteral("microSeg."), -6}, {QStringLiteral("miliSeg."), -3},
        {QStringLiteral("Segundos"), 0},  {QStringLiteral("Impulsos"), 0},   {QStringLiteral("R.P.M."), 0},
        {QStringLiteral("PWM"), 0},
    };
    QString text = shown.text;
    if (shown.unit == QStringLiteral("PWM"))
        text = text.section(u' ', 2, 2); // "40 KHz. 50 %"
    text.remove(u'.');                  // thousands points
    const QStringList parts = text.split(u',');
    return shifted(parts.value(0), parts.value(1), exponents.value(shown.unit, 1000));
}

} // namespace testsupport
