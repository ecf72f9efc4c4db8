#include "measure/statstext.h"

#include <QLocale>

#include <cmath>

namespace measure {

QString StatText(double value, const QString &unit)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    QLocale spanish(QLocale::Spanish, QLocale::Spain);
    spanish.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString number = spanish.toString(value, 'g', 10);
    return unit.isEmpty() ? number : number + u' ' + unit;
}

} // namespace measure
