#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace meterlink {

// "COMn" stays the user-facing name. A file or link named COMn in the working directory wins;
// otherwise COM1-32 are /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31, COM65-96 /dev/ttyACM0-31.
// Returns an empty string for a number that names no device.
QString DeviceForPort(int portNumber, const QString &workingDir);

// The probe's name for port n: "COMn" below 10, "\\.\COMn" from 10 on.
QString ProbeNameForPort(int portNumber);

// The number formed by the first run of digits, or -1 when the text holds none.
int PortNumberFromName(const QString &name);

// Highest port number the probe tries.
constexpr int MaxProbedPort = 96;

struct ProbedPort
{
    QString name;    // as listed
    QString tooltip; // device path and, where known, the adapter
};

// Tries to open each candidate exclusively, in increasing number; lists those that open.
using PortProbe = std::function<QList<ProbedPort>(const QString &workingDir)>;
QList<ProbedPort> ProbeSerialPorts(const QString &workingDir);

// The probe the port dialog runs; tests replace it so that a machine without serial ports does
// not stop them on a modal box. A null probe restores the real one.
void SetPortProbe(PortProbe probe);
QList<ProbedPort> ListSerialPorts(const QString &workingDir);

// Why a device could not be opened, in the user's terms, and how to mend it where that is known.
QString OpenFailureDetail(const QString &device, int errnoValue);

} // namespace meterlink
