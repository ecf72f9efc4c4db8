#include "measure/csvline.h"

#include "measure/modeselect.h"

namespace measure {

QString CsvHeader()
{
    return QStringLiteral("hora,modo,valor,unidad,lectura,unidad_lectura");
}

QString CsvTimestamp(const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    const int offset = time.offsetFromUtc();
    const int offsetMinutes = qAbs(offset) / 60;
    // Built by hand: the locale must not touch the digits, and ISODateWithMs leaves the offset
    // out for local time.
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", d.year(), d.month(), d.day(),
                             t.hour(), t.minute(), t.second(), t.msec(), offset < 0 ? '-' : '+',
                             offsetMinutes / 60, offsetMinutes % 60);
}

QString CsvField(const QString &text)
{
    const bool quoted = text.contains(u',') || text.contains(u'"') || text.contains(u'\n')
        || text.contains(u'\r') || text.startsWith(u' ') || text.endsWith(u' ');
    if (!quoted)
        return text;
    QString out = text;
    out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

QString CsvLine(const CsvReading &r)
{
    return CsvTimestamp(r.time) + u',' + CsvField(ModeName(r.modeCode)) + u',' + r.si.text + u','
        + CsvField(r.si.unit) + u',' + CsvField(r.displayText) + u',' + CsvField(r.displayUnit);
}

QByteArray CsvRecord(const QString &line)
{
    return line.toLatin1() + QByteArrayLiteral("\r\n");
}

} // namespace measure
