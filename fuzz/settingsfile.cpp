// The settings reader against the file's rules, and its round trip through the writer.
#include "app/settingsfile.h"
#include "fuzz/fuzzcheck.h"
#include "fuzz/numbertext.h"
#include "measure/ifpreset.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace {

// Lines end at CR LF, CR or LF; a missing line reads as empty text.
QList<QByteArray> fileLines(const QByteArray &contents)
{
    QList<QByteArray> lines;
    QByteArray line;
    for (qsizetype i = 0; i < contents.size() && lines.size() < 11; ++i) {
        const char c = contents.at(i);
        if (c == '\r' || c == '\n') {
            lines.append(line);
            line.clear();
            if (c == '\r' && i + 1 < contents.size() && contents.at(i + 1) == '\n')
                ++i;
        } else {
            line.append(c);
        }
    }
    if (!line.isEmpty() && lines.size() < 11)
        lines.append(line);
    while (lines.size() < 11)
        lines.append(QByteArray());
    return lines;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// An integer line: blanks around an optionally signed decimal number in the 32-bit range, or "$"
// and one to eight hexadecimal digits taken as a 32-bit pattern.
std::optional<std::int32_t> integerLine(QByteArray t)
{
    while (!t.isEmpty() && isBlank(t.front()))
        t.remove(0, 1);
    while (!t.isEmpty() && isBlank(t.back()))
        t.chop(1);
    return fuzzcheck::numberText(t);
}

void checkPreset(const QString &text)
{
    const measure::IfPresetParse p = measure::ParseIfPreset(text);
    QString digits;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    FUZZ_CHECK(p.digits == digits);
    FUZZ_CHECK(p.hasDigits == !digits.isEmpty());
    FUZZ_CHECK(p.sign == QLatin1String("+") || p.sign == QLatin1String("-"));
    FUZZ_CHECK(p.offsetHz >= 0 && p.offsetHz <= measure::kMaxIfOffsetKHz * 1000);
    FUZZ_CHECK(p.offsetHz % 1000 == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray contents(reinterpret_cast<const char *>(data), qsizetype(size));
    const Settings s = ParseSettings(contents);
    const QList<QByteArray> lines = fileLines(contents);
    const Settings defaults;

    const auto port = integerLine(lines[0]);
    FUZZ_CHECK_SAY(s.PortNumber == (port ? *port : defaults.PortNumber), fuzzcheck::show(lines[0]));

    for (int i = 0; i < 4; ++i)
        FUZZ_CHECK(s.IfPresets[i] == QString::fromLatin1(lines[1 + i]));
    FUZZ_CHECK(s.IfPresetIndex == QString::fromLatin1(lines[5]));

    // The colours are taken together or not at all.
    const auto display = integerLine(lines[6]), digit = integerLine(lines[7]), mark = integerLine(lines[8]);
    if (display && digit && mark) {
        FUZZ_CHECK(s.DisplayColor == quint32(*display));
        FUZZ_CHECK(s.DigitColor == quint32(*digit));
        FUZZ_CHECK(s.HighlightColor == quint32(*mark));
    } else {
        FUZZ_CHECK_SAY(s.DisplayColor == defaults.DisplayColor && s.DigitColor == defaults.DigitColor
                           && s.HighlightColor == defaults.HighlightColor,
                       fuzzcheck::show(lines[6] + '|' + lines[7] + '|' + lines[8]));
    }

    const auto period = integerLine(lines[9]);
    const int lowByte = period ? (*period & 0xFF) : -1;
    FUZZ_CHECK(s.SamplePeriodUs == (lowByte >= 2 && lowByte <= 64 ? lowByte : 2));
    const auto zoom = integerLine(lines[10]);
    FUZZ_CHECK(s.ZoomLevel == (zoom && *zoom >= 1 && *zoom <= 10 ? *zoom : 1));

    for (const QString &preset : s.IfPresets)
        checkPreset(preset);

    // What the writer makes of it is 11 CR LF lines that read back the same.
    const QByteArray written = FormatSettingsFile(s);
    FUZZ_CHECK(written.endsWith("\r\n"));
    FUZZ_CHECK(written.count('\r') == 11 && written.count('\n') == 11 && written.count("\r\n") == 11);
    const Settings again = ParseSettings(written);
    FUZZ_CHECK_SAY(again == s, fuzzcheck::show(written));
    FUZZ_CHECK(FormatSettingsFile(again) == written);
    return 0;
}
