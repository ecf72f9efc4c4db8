#include "link/portnames.h"

#include "fileio/systemreason.h"
#include "link/commportdriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <cerrno>
#include <cstring>
#include <optional>

namespace meterlink {

QString DeviceForPort(int portNumber, const QString &workingDir)
{
    if (portNumber <= 0)
        return {};
    const QString local = QDir(workingDir).filePath(QStringLiteral("COM%1").arg(portNumber));
    const QFileInfo info(local);
    if (info.exists() || info.isSymLink())
        return local;
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portNumber);
#else
    if (portNumber <= 32)
        return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
    if (portNumber <= 64)
        return QStringLiteral("/dev/ttyUSB%1").arg(portNumber - 33);
    if (portNumber <= 96)
        return QStringLiteral("/dev/ttyACM%1").arg(portNumber - 65);
    return {};
#endif
}

QString ProbeNameForPort(int portNumber)
{
    if (portNumber < 10)
        return QStringLiteral("COM%1").arg(portNumber);
    return QStringLiteral("\\\\.\\COM%1").arg(portNumber);
}

int PortNumberFromName(const QString &name)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    const auto m = digits.match(name);
    if (!m.hasMatch())
        return -1;
    bool ok = false;
    const int n = m.captured(0).left(9).toInt(&ok);
    return ok ? n : -1;
}

namespace {

// Exactly the open that Connect does, closed again at once: besides the tty's exclusive flag,
// which root passes, that honours the lock file a program on QSerialPort holds for its port.
bool OpensLikeTheLink(const QString &device)
{
    if (!QFileInfo::exists(device))
        return false;
    CommPortDriver driver;
    driver.setDevicePath(device);
    return driver.open();
}

// The system's list is a walk of its device tree: made once for a whole probe.
QString AdapterDescription(const QString &device, const QList<QSerialPortInfo> &ports)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    for (const QSerialPortInfo &info : ports) {
        if (info.systemLocation() == target || info.systemLocation() == device) {
            QStringList parts;
            if (!info.manufacturer().isEmpty())
                parts << info.manufacturer();
            if (!info.description().isEmpty())
                parts << info.description();
            if (!info.serialNumber().isEmpty())
                parts << QStringLiteral("n.º %1").arg(info.serialNumber());
            return parts.join(QStringLiteral(" "));
        }
    }
    return {};
}

} // namespace

QList<ProbedPort> ProbeSerialPorts(const QString &workingDir)
{
    QList<ProbedPort> found;
    std::optional<QList<QSerialPortInfo>> ports;
    for (int n = 1; n <= MaxProbedPort; ++n) {
        const QString device = DeviceForPort(n, workingDir);
        if (device.isEmpty() || !OpensLikeTheLink(device))
            continue;
        QString tip = device;
        const QString target = QFileInfo(device).symLinkTarget();
        if (!target.isEmpty())
            tip += QStringLiteral(" -> ") + target;
        if (!ports)
            ports = QSerialPortInfo::availablePorts();
        const QString adapter = AdapterDescription(device, *ports);
        if (!adapter.isEmpty())
            tip += QStringLiteral("\n") + adapter;
        found.append({ProbeNameForPort(n), tip});
    }
    return found;
}

namespace {
PortProbe &ActiveProbe()
{
    static PortProbe probe;
    return probe;
}
} // namespace

void SetPortProbe(PortProbe probe)
{
    ActiveProbe() = std::move(probe);
}

QList<ProbedPort> ListSerialPorts(const QString &workingDir)
{
    if (ActiveProbe())
        return ActiveProbe()(workingDir);
    return ProbeSerialPorts(workingDir);
}

QString OpenFailureDetail(const QString &device, int errnoValue)
{
    if (device.isEmpty())
        return QStringLiteral("Ese número de puerto no corresponde a ningún dispositivo serie.");
    const QFileInfo info(device);
    if (!info.exists())
        return QStringLiteral("El dispositivo %1 no existe. ¿Está conectado el adaptador?").arg(device);
    if (errnoValue == EACCES || errnoValue == EPERM) {
        const QString group = QFileInfo(info.canonicalFilePath()).group();
        return QStringLiteral("No tiene permiso para abrir %1 (grupo «%2»). Añada su usuario a ese "
                              "grupo (sudo usermod -aG %2 $USER) y vuelva a iniciar la sesión.")
            .arg(device, group.isEmpty() ? QStringLiteral("dialout") : group);
    }
    if (errnoValue == EBUSY)
        return QStringLiteral("El dispositivo %1 está en uso por otro programa.").arg(device);
    return QStringLiteral("%1: %2").arg(device, fileio::SystemReason(errnoValue));
}

} // namespace meterlink
