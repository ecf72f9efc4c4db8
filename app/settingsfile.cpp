#include "app/settingsfile.h"

#include <QFile>
#include <QFileInfo>

#include <cctype>

namespace {

constexpr int LineCount = 11;
// Far more than 11 short lines; a huge or binary file is never read whole.
constexpr qint64 ReadLimit = 64 * 1024;

QList<QByteArray> splitLines(const QByteArray &contents)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype size = contents.size();
    while (start < size && lines.size() < LineCount) {
        qsizetype end = start;
        while (end < size && contents[end] != '\r' && contents[end] != '\n')
            ++end;
        lines.append(contents.mid(start, end - start));
        if (end < size && contents[end] == '\r' && end + 1 < size && contents[end + 1] == '\n')
            start = end + 2;
        else
            start = end + 1;
    }
    while (lines.size() < LineCount)
        lines.append(QByteArray());
    return lines;
}

bool toInt(const QByteArray &line, int *value)
{
    const QByteArray t = line.trimmed();
    // Qt's own conversion stops at a NUL byte and takes "0x" after "$"; a line is a number only
    // when every byte of it belongs to the number.
    if (t.isEmpty() || t.contains('\0'))
        return false;
    bool ok = false;
    // A hand-edited file may hold a colour in hexadecimal, "$" and up to eight digits.
    if (t.startsWith('$')) {
        const QByteArray digits = t.mid(1);
        if (digits.isEmpty() || digits.size() > 8)
            return false;
        for (char c : digits)
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
        *value = int(digits.toUInt(&ok, 16));
        return ok;
    }
    const int v = t.toInt(&ok, 10);
    if (ok)
        *value = v;
    return ok;
}

// Line breaks inside a text would shift every later line of the file.
QByteArray textLine(const QString &text)
{
    QByteArray bytes = text.toLatin1();
    bytes.replace('\r', ' ');
    bytes.replace('\n', ' ');
    return bytes;
}

} // namespace

Settings ParseSettings(const QByteArray &contents)
{
    const QList<QByteArray> lines = splitLines(contents);
    Settings s;

    int port = 1;
    s.PortNumber = toInt(lines[0], &port) ? port : 1;

    for (int i = 0; i < 4; ++i)
        s.IfPresets[i] = QString::fromLatin1(lines[1 + i]);
    s.IfPresetIndex = QString::fromLatin1(lines[5]);

    // The colours are taken only together: one bad line resets all three.
    int display = 0, digit = 0, highlight = 0;
    if (toInt(lines[6], &display) && toInt(lines[7], &digit) && toInt(lines[8], &highlight)) {
        s.DisplayColor = quint32(display);
        s.DigitColor = quint32(digit);
        s.HighlightColor = quint32(highlight);
    }

    int period = 0;
    if (toInt(lines[9], &period)) {
        const quint8 lowByte = quint8(period & 0xFF);
        s.SamplePeriodUs = (lowByte < 2 || lowByte > 64) ? 2 : lowByte;
    }

    int zoom = 0;
    if (toInt(lines[10], &zoom))
        s.ZoomLevel = (zoom < 1 || zoom > 10) ? 1 : zoom;

    return s;
}

Settings ReadSettingsFile(const QString &path)
{
    // A FIFO or device would block or never end; only a regular file holds settings.
    if (!QFileInfo(path).isFile())
        return Settings();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Settings();
    const QByteArray contents = file.read(ReadLimit);
    if (file.error() != QFileDevice::NoError)
        return Settings();
    return ParseSettings(contents);
}

QByteArray FormatSettingsFile(const Settings &s)
{
    const QByteArray crlf("\r\n");
    QByteArray out;
    out += QByteArray::number(s.PortNumber) + crlf;
    for (const QString &preset : s.IfPresets)
        out += textLine(preset) + crlf;
    out += textLine(s.IfPresetIndex) + crlf;
    // Colours are written as signed 32-bit integers, the form the reader converts back.
    out += QByteArray::number(qint32(s.DisplayColor)) + crlf;
    out += QByteArray::number(qint32(s.DigitColor)) + crlf;
    out += QByteArray::number(qint32(s.HighlightColor)) + crlf;
    out += QByteArray::number(int(s.SamplePeriodUs)) + crlf;
    out += QByteArray::number(s.ZoomLevel) + crlf;
    return out;
}

fileio::WriteResult WriteSettingsFile(const QString &path, const Settings &settings)
{
    return fileio::WriteFileSafely(path, FormatSettingsFile(settings));
}
