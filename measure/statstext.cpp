#include "measure/statstext.h"

#include <QLocale>

#include <cmath>

namespace measure {

QLocale NumberLocale()
{
    QLocale spanish(QLocale::Spanish, QLocale::Spain);
    spanish.setNumberOptions(QLocale::OmitGroupSeparator);
    return spanish;
}

QString StatText(double value, const QString &unit, int digits)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    const QString number = NumberLocale().toString(value, 'g', digits);
    return unit.isEmpty() ? number : number + u' ' + unit;
}

} // namespace measure
