#include "measure/recordingreader.h"

#include "fileio/systemreason.h"
#include "measure/csvline.h"
#include "measure/modeselect.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QStringList>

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

} // namespace

RecordingResult ReadRecording(QIODevice &device, const std::function<void(const RecordedReading &)> &sink)
{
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
    while (!device.atEnd()) {
        QByteArray bytes = device.readLine(kRecordingLineLimit + 1);
        ++result.line;
        if (bytes.size() > kRecordingLineLimit && !bytes.endsWith('\n'))
            return tooLong();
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

RecordingResult ReadRecordingFile(const QString &path, const std::function<void(const RecordedReading &)> &sink)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        RecordingResult result;
        result.error = QStringLiteral("no se puede abrir: %1").arg(fileio::InSpanish(file.errorString()));
        return result;
    }
    RecordingResult result = ReadRecording(file, sink);
    if (result.ok && file.error() != QFileDevice::NoError) {
        result.ok = false;
        result.error = QStringLiteral("línea %1: %2").arg(result.line + 1).arg(fileio::InSpanish(file.errorString()));
    }
    return result;
}

} // namespace measure
