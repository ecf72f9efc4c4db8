#pragma once

#include <QLocale>
#include <QString>

namespace measure {

// A statistic as the windows show it: significant digits with the decimal comma, then the unit;
// a figure that is not defined yet reads "—".
QString StatText(double value, const QString &unit = {}, int digits = 10);

// The locale of the windows' numbers: Spanish, without thousands grouping.
QLocale NumberLocale();

} // namespace measure
