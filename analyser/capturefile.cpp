#include "analyser/capturefile.h"

#include "fileio/systemreason.h"
#include "link/wirecodec.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace analyser {

namespace {

constexpr char kCtrlZ = 26;
// One line per sample of a capture frame.
constexpr int kLines = wire::kCaptureFrameSize;

bool isHexDigit(char c, quint32 &digit)
{
    if (c >= '0' && c <= '9')
        digit = quint32(c - '0');
    else if (c >= 'a' && c <= 'f')
        digit = quint32(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
        digit = quint32(c - 'A' + 10);
    else
        return false;
    return true;
}

} // namespace

QByteArray FormatCaptureFile(const DurationArray &durations)
{
    QByteArray out;
    out.reserve(kLines * 13);
    for (std::size_t i = 1; i < durations.size(); ++i) {
        out += QByteArray::number(durations[i]);
        out += "\r\n";
    }
    return out;
}

fileio::WriteResult WriteFileContents(const QString &path, const QByteArray &contents)
{
    return fileio::WriteFileSafely(path, contents);
}

fileio::WriteResult WriteCaptureFile(const QString &path, const DurationArray &durations)
{
    return WriteFileContents(path, FormatCaptureFile(durations));
}

bool ParseCaptureValue(const QByteArray &line, qint32 &value)
{
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n && line.at(i) == ' ')
        ++i;
    if (i == n)
        return false;

    if (line.at(i) == '$') {
        ++i;
        const qsizetype digits = n - i;
        if (digits < 1 || digits > 8)
            return false;
        quint32 pattern = 0;
        for (; i < n; ++i) {
            quint32 digit = 0;
            if (!isHexDigit(line.at(i), digit))
                return false;
            pattern = (pattern << 4) | digit;
        }
        value = qint32(pattern);
        return true;
    }

    bool negative = false;
    if (line.at(i) == '+' || line.at(i) == '-') {
        negative = line.at(i) == '-';
        ++i;
    }
    if (i == n)
        return false;
    // The magnitude may reach 2^31 only for a negative value; stopping there keeps it in range.
    const qint64 limit = negative ? qint64(std::numeric_limits<qint32>::max()) + 1
                                  : qint64(std::numeric_limits<qint32>::max());
    qint64 magnitude = 0;
    for (; i < n; ++i) {
        const char c = line.at(i);
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit)
            return false;
    }
    value = qint32(negative ? -magnitude : magnitude);
    return true;
}

namespace {

// truncated: contents is only the start of the file, so a line that runs into its end is cut.
CaptureFileResult parseContents(const QByteArray &contents, bool truncated)
{
    CaptureFileResult result;
    result.status = CaptureLoad::BadData;
    const qsizetype n = contents.size();
    qsizetype pos = 0;
    DurationArray values {};
    for (int lineNo = 1; lineNo <= kLines; ++lineNo) {
        // A Ctrl-Z where a line is due ends the file just as its physical end does.
        if (pos >= n || contents.at(pos) == kCtrlZ) {
            result.error = QStringLiteral("El archivo termina tras %1 de las %2 líneas.").arg(lineNo - 1).arg(kLines);
            return result;
        }
        qsizetype end = pos;
        // A line ends at CR LF as written here, or at a CR or a LF alone (a file edited elsewhere).
        while (end < n && contents.at(end) != '\r' && contents.at(end) != '\n' && contents.at(end) != kCtrlZ)
            ++end;
        if (end == n && truncated) {
            result.error = QStringLiteral("El archivo no es de datos de captura: más de %1 bytes "
                                          "antes de su línea %2.")
                               .arg(n)
                               .arg(kLines);
            return result;
        }
        const QByteArray line = contents.mid(pos, end - pos);
        pos = end;
        if (pos < n && contents.at(pos) == '\r') {
            ++pos;
            if (pos < n && contents.at(pos) == '\n')
                ++pos;
        } else if (pos < n && contents.at(pos) == '\n') {
            ++pos;
        }
        if (!ParseCaptureValue(line, values[std::size_t(lineNo)])) {
            result.error = QStringLiteral("La línea %1 no contiene un valor válido.").arg(lineNo);
            return result;
        }
    }
    result.status = CaptureLoad::Ok;
    result.durations = values;
    return result;
}

} // namespace

CaptureFileResult ParseCaptureFile(const QByteArray &contents)
{
    return parseContents(contents, false);
}

QByteArray ReadBoundedFile(QIODevice &device, qint64 limit, bool *overLimit)
{
    QByteArray data = device.read(limit + 1);
    const bool over = data.size() > limit;
    if (over)
        data.truncate(limit);
    if (overLimit)
        *overLimit = over;
    return data;
}

CaptureFileResult ReadCaptureFile(const QString &path)
{
    // A FIFO or a device (a serial port, say) would block the only thread; only a regular file
    // holds a capture.
    if (!QFileInfo(path).isFile()) {
        CaptureFileResult result;
        result.status = CaptureLoad::CannotOpen;
        result.error = QStringLiteral("%1 no es un archivo normal").arg(path);
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        CaptureFileResult result;
        result.status = CaptureLoad::CannotOpen;
        result.error = fileio::InSpanish(file.errorString());
        return result;
    }
    bool overLimit = false;
    const QByteArray contents = ReadBoundedFile(file, kCaptureFileReadLimit, &overLimit);
    // Lines after the 96th are ignored, so a long tail is fine; only a file that has not
    // completed its 96 lines within the limit is refused, and it is never read further.
    return parseContents(contents, overLimit);
}

} // namespace analyser
