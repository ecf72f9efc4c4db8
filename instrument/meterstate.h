#pragma once

#include "link/portdefaults.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The settings a reading depends on, as the instrument last confirmed them: by its configuration
// frame, or by answering every byte of the settings sequence.
struct ConfirmedSettings
{
    int modeCode = 0;
    int resolutionCode = 0;
};

// The polling loop's state: the port, the pending command and the instrument's settings and raw
// replies, under their own names (the capture frame travels in
// the capture value the session emits). The session owns it; clients read it and change it through
// the session's requests.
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

    // Values as they come off or go on the wire
    qint32 WireValue = 0;
    quint8 ValueByte0 = 0;
    quint8 ValueByte1 = 0;
    quint8 ValueByte2 = 0;
    quint8 ValueByte3 = 0;
};
