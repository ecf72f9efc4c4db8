#include "cli/influxline.h"

#include "measure/modeselect.h"

namespace meterlog {

namespace {

// The protocol ends a line at a line break wherever it is; a line break in a text becomes a blank.
QString Escaped(const QString &text, QStringView special)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r') {
            out += special.contains(u' ') ? QStringLiteral("\\ ") : QStringLiteral(" ");
            continue;
        }
        if (special.contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

} // namespace

QString InfluxMeasurement(const QString &name)
{
    return Escaped(name, u", \\");
}

QString InfluxKey(const QString &text)
{
    return Escaped(text, u",= \\");
}

QString InfluxString(const QString &text)
{
    return u'"' + Escaped(text, u"\"\\") + u'"';
}

QString InfluxLine(const QString &port, const measure::CsvReading &r)
{
    QString line = InfluxMeasurement(QStringLiteral("frecuencimetro")) + QStringLiteral(",puerto=") + InfluxKey(port)
        + QStringLiteral(",modo=") + InfluxKey(measure::ModeName(r.modeCode)) + u' ';
    if (r.si.isValid())
        line += QStringLiteral("valor=") + r.si.text + u',';
    line += QStringLiteral("lectura=") + InfluxString(r.displayText) + u' '
        + QString::number(r.time.toMSecsSinceEpoch() * qint64(1'000'000));
    return line;
}

} // namespace meterlog
