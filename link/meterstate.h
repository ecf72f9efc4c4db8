#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The port used until the settings file names one (and when it is missing or unreadable): COM1.
inline constexpr int kDefaultPortNumber = 1;
// The analyser's sample period until the settings file gives one, in microseconds.
inline constexpr quint8 kDefaultSamplePeriodUs = 2;

// The settings a reading depends on, as the instrument last confirmed them: by its configuration
// frame, or by answering every byte of the settings sequence.
struct ConfirmedSettings
{
    int modeCode = 0;
    int resolutionCode = 0;
};

// A data frame with what it was measured under: the settings confirmed before the "D" that
// fetched it and the long-range flag of its slot's status byte.
struct DataFrame
{
    QByteArray bytes; // the eight bytes as received
    qint32 value = 0; // bytes 1 to 4 decoded
    int modeCode = 0;
    int resolutionCode = 0;
    bool longRange = false;
};

// What the polling loop reads and writes: the port, the pending command and the instrument's
// settings and raw replies. TMainForm derives from it, so the fields keep their names there; what
// only the windows need (texts, colours, presets, the decoded capture) lives in TMainForm.
struct MeterState
{
    // Link: the one home of the port number; the loop opens COMn with it.
    int PortNumber = kDefaultPortNumber;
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
    // What the instrument has taken; none while it is unknown (before the first configuration
    // frame, after a settings exchange cut short): readings are then not attributed and dropped.
    std::optional<ConfirmedSettings> Confirmed;

    // Readings as they come off the wire
    qint32 WireValue = 0;
    quint8 ValueByte0 = 0;
    quint8 ValueByte1 = 0;
    quint8 ValueByte2 = 0;
    quint8 ValueByte3 = 0;

    // Analyser: the capture frame as received and the period it was sampled at.
    QByteArray RawCapture;
    quint8 SamplePeriodUs = kDefaultSamplePeriodUs;
    char CaptureInput = 0; // the letter of the input RawCapture came from; 0 when a file was loaded
    // The period the capture in RawCapture was requested at: a change while it is awaited applies
    // to the next request only.
    quint8 CapturePeriodUs = kDefaultSamplePeriodUs;
};
