#pragma once

#include <QByteArray>
#include <QString>

// Readings as the main window shows them. The digits of the integer are copied and one separator
// is inserted; only the generator frequency goes through floating point.
namespace measure {

struct Reading
{
    QString text;
    QString unit;
};

// modeCode selects the layout (1 frequency, 2 period, 4 counter, 8 tachometer, 16 frequency
// generator, 32 PWM, anything else frequency digits). value is a decoded wire value (a negative
// one counts as 0). Where a mode sets no unit, unit is previousUnit.
Reading FormatReading(int modeCode, int resolutionCode, qint32 value, bool longRange,
                      const QString &previousUnit);

// The unit box stays empty on the L/C meter and analyser pages whatever the unit text holds.
bool UnitBoxEmptied(int modeCode);

enum class LcMark { None, CMeter, LMeter };

struct LcReading
{
    QString text;
    LcMark mark = LcMark::None; // None: leave the C/L button colours as they are
};

// The eight bytes of an L/C meter data frame (Latin-1; 0xE4 at byte 7 is the micro sign).
// Missing bytes count as blanks; bytes beyond the eighth are ignored. Control bytes (C0, DEL, C1)
// show as "?".
bool IsControlCharacter(QChar c);
LcReading FormatLcReading(const QByteArray &frame8);

// The grouped integer part of a number written by general floating-point formatting
// (decimal separator "," or "."): "976,5625" -> "976", "125000" -> "125.000".
QString FormatFrequencyText(const QString &numberText);

// The generated frequency 4000000 / ((code + 1) * 16) Hz as FormatFrequencyText shows it.
QString GeneratorFrequencyText(int code);

// The label beside the generator slider: the slider runs opposite to the code.
QString GeneratorLabelText(int sliderPosition);
inline quint8 GeneratorCodeFor(int sliderPosition)
{
    return quint8(255 - sliderPosition);
}

// "+10,700 MHz", "-455 KHz": sign, whole kHz (or MHz with three decimals), unit.
QString FormatIfText(qint32 offsetHz, const QString &sign);

} // namespace measure
