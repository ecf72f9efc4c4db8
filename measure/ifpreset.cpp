#include "measure/ifpreset.h"

namespace measure {

IfPresetParse ParseIfPreset(const QString &text)
{
    IfPresetParse parse;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            parse.digits.append(c);
        else if (c == u'+' || c == u'-') {
            parse.sign = c;
            parse.signFound = true;
        }
    }
    if (!parse.signFound)
        parse.sign = QStringLiteral("+");
    parse.hasDigits = !parse.digits.isEmpty();
    if (!parse.hasDigits)
        return parse;

    // Saturate while reading, so that a long digit string cannot overflow.
    qint64 kHz = 0;
    for (const QChar c : parse.digits) {
        kHz = kHz * 10 + (c.unicode() - u'0');
        if (kHz > kMaxIfOffsetKHz) {
            parse.clamped = true;
            kHz = kMaxIfOffsetKHz;
            break;
        }
    }
    parse.offsetHz = qint32(kHz * 1000);
    return parse;
}

QString SelectedPresetText(const std::array<QString, 4> &edits, const std::array<bool, 4> &checked)
{
    QString text = QStringLiteral("0");
    for (std::size_t i = 0; i < edits.size(); ++i) {
        if (checked[i])
            text = edits[i];
    }
    return text;
}

} // namespace measure
