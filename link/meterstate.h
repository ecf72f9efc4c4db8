#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// The instrument-facing state of the main window. TMainForm derives from it, so the fields keep
// their names there; the link, the polling loop and the subsystems read and write them directly.
struct MeterState
{
    // Link
    int PortNumber = 1;
    QString PortName = QStringLiteral("COM1");
    quint8 PollCount = 0;

    // Commands
    QByteArray PendingCommand; // one letter; empty before the first connection
    bool RereadConfig = false;
    bool LongRange = false;

    // Instrument settings
    int ModeCode = 1;
    int ResolutionCode = 0;
    int InputCode = 0;
    qint32 IfOffsetHz = 0;
    QString IfSign = QStringLiteral("+");
    bool IfApplied = false;
    quint8 GeneratorCode = 255;
    quint8 PwmDuty = 0;

    // IF presets as read from the settings file
    QString IfPreset1 = QStringLiteral("+455");
    QString IfPreset2 = QStringLiteral("-455");
    QString IfPreset3 = QStringLiteral("+10700");
    QString IfPreset4 = QStringLiteral("-10700");
    QString IfPresetIndex = QStringLiteral("1");

    // Readings
    qint32 WireValue = 0;
    quint8 ValueByte0 = 0;
    quint8 ValueByte1 = 0;
    quint8 ValueByte2 = 0;
    quint8 ValueByte3 = 0;
    QString ReadingText;
    QString UnitText;
    QString IfText;

    // Analyser: Durations[0] is unused so that the entries keep their numbers 1..96.
    QByteArray RawCapture;
    std::array<qint32, 97> Durations {};
    quint8 SamplePeriodUs = 2;
    int ZoomLevel = 1;
    int ZoomScale = 200;

    // Colours, 0x00BBGGRR
    quint32 DisplayColor = 0xFF0000;
    quint32 DigitColor = 65280;
    quint32 HighlightColor = 65280;
};
