#pragma once

#include <QString>

namespace measure {

// A statistic as the windows show it: ten significant digits with the decimal comma, then the
// unit; a figure that is not defined yet reads "—".
QString StatText(double value, const QString &unit = {});

} // namespace measure
