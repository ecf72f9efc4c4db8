#pragma once

#include <QString>

#include <array>

namespace measure {

// The largest IF offset the instrument takes, in kHz (2 GHz).
inline constexpr qint32 kMaxIfOffsetKHz = 2000000;

struct IfPresetParse
{
    QString sign;           // "+" or "-"; "+" when the text has none
    bool signFound = false; // false: the user is warned and "+" is used
    QString digits;         // every digit of the text, in order
    bool hasDigits = false; // false: nothing is taken from the preset
    bool clamped = false;   // the value was above kMaxIfOffsetKHz and was limited to it
    qint32 offsetHz = 0;
};

// One preset text: digits are collected, the last "+" or "-" is the sign, anything else is
// skipped; the value is in kHz.
IfPresetParse ParseIfPreset(const QString &text);

// The text of the checked preset ("0" when none is checked; the last checked one wins).
QString SelectedPresetText(const std::array<QString, 4> &edits, const std::array<bool, 4> &checked);

} // namespace measure
