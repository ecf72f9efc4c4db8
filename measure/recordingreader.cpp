#include "measure/recordingreader.h"

#include "fileio/systemreason.h"
#include "measure/csvline.h"
#include "measure/modeselect.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QStringList>

#include <charconv>
#include <cstring>

namespace measure {

namespace {

// UTF-8 where the bytes are valid UTF-8, Latin-1 otherwise: a Latin-1 "í" (0xED) followed by
// ASCII is never valid UTF-8, so each line decodes as it was written.
QString decodeLine(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// RFC 4180 fields of one line; false for a quote left open or text after a closing quote.
bool splitFields(const QString &line, QStringList &fields)
{
    fields.clear();
    QString field;
    qsizetype i = 0;
    const qsizetype n = line.size();
    for (;;) {
        field.clear();
        if (i < n && line.at(i) == u'"') {
            ++i;
            for (;;) {
                if (i >= n)
                    return false;
                if (line.at(i) == u'"') {
                    if (i + 1 < n && line.at(i + 1) == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line.at(i++);
            }
            if (i < n && line.at(i) != u',')
                return false;
        } else {
            while (i < n && line.at(i) != u',')
                field += line.at(i++);
        }
        fields << field;
        if (i >= n)
            return true;
        ++i; // the comma
    }
}

// ---- The fast path: the lines the program and meter-log write, read straight from the bytes.
// Anything it does not know for certain (a quote in the first four fields, a local time, a
// value of another spelling, a non-ASCII byte outside the mode) goes to the general reader
// above, which decides as it always has.

struct Span
{
    const char *p;
    qsizetype n;
};

bool digits(const char *p, int n, int *value)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + (p[i] - '0');
    }
    *value = v;
    return true;
}

// Days from 1970-01-01 of a proleptic Gregorian date (Hinnant's days_from_civil).
qint64 daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return qint64(era) * 146097 + doe - 719468;
}

// "YYYY-MM-DDTHH:MM:SS.mmm" with "Z" or "+HH:MM"/"-HH:MM".
bool fastTime(Span t, qint64 *ms)
{
    if (t.n != 24 && t.n != 29)
        return false;
    const char *p = t.p;
    int y, mo, d, h, mi, sec, milli;
    if (!digits(p, 4, &y) || p[4] != '-' || !digits(p + 5, 2, &mo) || p[7] != '-' || !digits(p + 8, 2, &d) || p[10] != 'T'
        || !digits(p + 11, 2, &h) || p[13] != ':' || !digits(p + 14, 2, &mi) || p[16] != ':' || !digits(p + 17, 2, &sec)
        || p[19] != '.' || !digits(p + 20, 3, &milli))
        return false;
    static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || (mo == 2 && d == 29 && !leap) || h > 23 || mi > 59 || sec > 59)
        return false;
    int offset = 0;
    if (t.n == 24) {
        if (p[23] != 'Z')
            return false;
    } else {
        int oh, om;
        if ((p[23] != '+' && p[23] != '-') || !digits(p + 24, 2, &oh) || p[26] != ':' || !digits(p + 27, 2, &om) || oh > 14 || om > 59)
            return false;
        offset = (oh * 60 + om) * (p[23] == '-' ? -1 : 1);
    }
    *ms = ((daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + sec) - qint64(offset) * 60) * 1000 + milli;
    return true;
}

// [-]digits[.digits][e[+-]digits], as the recorders write values.
bool fastValue(Span v, double *value)
{
    qsizetype i = 0;
    if (i < v.n && v.p[i] == '-')
        ++i;
    const qsizetype intStart = i;
    while (i < v.n && v.p[i] >= '0' && v.p[i] <= '9')
        ++i;
    if (i == intStart)
        return false;
    if (i < v.n && v.p[i] == '.') {
        const qsizetype fracStart = ++i;
        while (i < v.n && v.p[i] >= '0' && v.p[i] <= '9')
            ++i;
        if (i == fracStart)
            return false;
    }
    if (i < v.n && (v.p[i] == 'e' || v.p[i] == 'E')) {
        ++i;
        if (i < v.n && (v.p[i] == '+' || v.p[i] == '-'))
            ++i;
        const qsizetype expStart = i;
        while (i < v.n && v.p[i] >= '0' && v.p[i] <= '9')
            ++i;
        if (i == expStart)
            return false;
    }
    if (i != v.n)
        return false;
    const auto [end, ec] = std::from_chars(v.p, v.p + v.n, *value);
    return ec == std::errc() && end == v.p + v.n;
}

struct FastCache
{
    QByteArray modeBytes;
    int modeCode = 0;
    QByteArray unitBytes;
    QString unit;
};

bool fastLine(const char *line, qsizetype n, FastCache &cache, QHash<QString, int> &modeCodes, RecordedReading &r)
{
    Span f[4];
    qsizetype i = 0;
    for (int k = 0; k < 4; ++k) {
        const qsizetype start = i;
        while (i < n && line[i] != ',') {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if (c == '"' || (c >= 0x80 && k != 1) || c < 0x20)
                return false;
            ++i;
        }
        if (i >= n)
            return false;
        f[k] = {line + start, i - start};
        ++i;
    }
    // The reading and its unit: two more fields, the first perhaps quoted, all ASCII.
    for (int k = 0; k < 2; ++k) {
        if (i < n && line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= n)
                    return false;
                if (line[i] == '"') {
                    if (i + 1 < n && line[i + 1] == '"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (static_cast<unsigned char>(line[i]) >= 0x80)
                    return false;
                ++i;
            }
            if (i < n && line[i] != ',')
                return false;
        } else {
            while (i < n && line[i] != ',') {
                if (static_cast<unsigned char>(line[i]) >= 0x80)
                    return false;
                ++i;
            }
        }
        if (k == 0) {
            if (i >= n)
                return false;
            ++i;
        } else if (i != n) {
            return false;
        }
    }
    if (f[2].n == 0 || !fastTime(f[0], &r.msecsSinceEpoch) || !fastValue(f[2], &r.value))
        return false;
    const QByteArrayView mode(f[1].p, f[1].n);
    if (cache.modeBytes.isNull() || mode != cache.modeBytes) {
        const QString name = decodeLine(mode.toByteArray());
        auto code = modeCodes.constFind(name);
        if (code == modeCodes.constEnd())
            code = modeCodes.insert(name, 256 + int(modeCodes.size()));
        cache.modeBytes = mode.toByteArray();
        cache.modeCode = code.value();
    }
    const QByteArrayView unit(f[3].p, f[3].n);
    if (cache.unitBytes.isNull() || unit != cache.unitBytes) {
        cache.unitBytes = unit.toByteArray();
        cache.unit = QString::fromLatin1(cache.unitBytes);
    }
    r.timeSeconds = double(r.msecsSinceEpoch) / 1000.0;
    r.modeCode = cache.modeCode;
    r.unit = cache.unit;
    return true;
}

} // namespace

RecordingResult ReadRecording(QIODevice &device, const std::function<void(const RecordedReading &)> &sink,
                              const RecordingProgress &progress)
{
    const qint64 size = device.isSequential() ? 0 : device.size();
    RecordingResult result;
    QHash<QString, int> modeCodes;
    for (int code = 1; code <= 128; code *= 2)
        modeCodes.insert(ModeName(code), code);
    const QString header = CsvHeader();
    QStringList fields;
    const auto failure = [&](const QString &what) {
        result.ok = false;
        result.error = QStringLiteral("línea %1: %2").arg(result.line).arg(what);
        return result;
    };
    const auto tooLong = [&] {
        return failure(QStringLiteral("más de %1 bytes; no es una línea de grabación").arg(kRecordingLineLimit));
    };
    FastCache cache;
    RecordedReading fast;
    char buffer[kRecordingLineLimit + 2];
    while (!device.atEnd()) {
        const qint64 got = device.readLine(buffer, sizeof buffer);
        if (got < 0)
            break;
        ++result.line;
        if (progress && size > 0 && result.line % 16384 == 0)
            progress(double(device.pos()) / double(size));
        if (got > kRecordingLineLimit && buffer[got - 1] != '\n')
            return tooLong();
        qsizetype length = qsizetype(got);
        while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r'))
            --length;
        if (fastLine(buffer, length, cache, modeCodes, fast)) {
            ++result.readings;
            sink(fast);
            continue;
        }
        QByteArray bytes(buffer, qsizetype(got));
        // A quoted field may hold a line break (RFC 4180): the record goes on over the next line,
        // the break belonging to the field. Earlier versions wrote an L/C meter's stray line feed so.
        while (bytes.count('"') % 2 != 0 && !device.atEnd()) {
            const QByteArray more = device.readLine(kRecordingLineLimit + 1 - bytes.size());
            ++result.line;
            bytes += more;
            if (more.isEmpty() || bytes.size() > kRecordingLineLimit)
                return tooLong();
        }
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        if (bytes.trimmed().isEmpty())
            continue;
        const QString line = decodeLine(bytes);
        if (line == header)
            continue;
        if (!splitFields(line, fields) || fields.size() != 6)
            return failure(QStringLiteral("se esperaban 6 campos (hora,modo,valor,unidad,lectura,unidad_lectura)"));
        const QDateTime time = QDateTime::fromString(fields.at(0), Qt::ISODateWithMs);
        if (!time.isValid())
            return failure(QStringLiteral("hora no válida «%1»").arg(fields.at(0).left(40)));
        if (fields.at(2).isEmpty()) {
            ++result.withoutValue;
            continue;
        }
        bool ok = false;
        RecordedReading r;
        r.value = fields.at(2).toDouble(&ok);
        if (!ok)
            return failure(QStringLiteral("valor no válido «%1»").arg(fields.at(2).left(40)));
        r.msecsSinceEpoch = time.toMSecsSinceEpoch();
        r.timeSeconds = double(r.msecsSinceEpoch) / 1000.0;
        auto code = modeCodes.constFind(fields.at(1));
        if (code == modeCodes.constEnd())
            code = modeCodes.insert(fields.at(1), 256 + int(modeCodes.size()));
        r.modeCode = code.value();
        r.unit = fields.at(3);
        ++result.readings;
        sink(r);
    }
    result.ok = true;
    return result;
}

RecordingResult ReadRecordingFile(const QString &path, const std::function<void(const RecordedReading &)> &sink,
                                  const RecordingProgress &progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        RecordingResult result;
        result.error = QStringLiteral("no se puede abrir: %1").arg(fileio::InSpanish(file.errorString()));
        return result;
    }
    RecordingResult result = ReadRecording(file, sink, progress);
    if (result.ok && file.error() != QFileDevice::NoError) {
        result.ok = false;
        result.error = QStringLiteral("línea %1: %2").arg(result.line + 1).arg(fileio::InSpanish(file.errorString()));
    }
    return result;
}

} // namespace measure
