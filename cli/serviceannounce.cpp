#include "cli/serviceannounce.h"

#include <QStandardPaths>

#include <csignal>

#include <sys/prctl.h>

namespace meterlog {

ServiceAnnounce::ServiceAnnounce(QObject *parent) : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // It ends with us, even when we are killed.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    connect(&m_process, &QProcess::readyRead, this, [this] {
        m_output += m_process.readAll();
        if (m_output.contains("Established under name"))
            Q_EMIT announced();
    });
    connect(&m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus) {
        if (m_stopping)
            return;
        m_output += m_process.readAll();
        QString reason = QString::fromLocal8Bit(m_output).trimmed().section(u'\n', -1);
        if (reason.contains(QLatin1String("Daemon not running")))
            reason = QStringLiteral("el demonio Avahi no está en marcha (avahi-daemon)");
        else if (reason.isEmpty())
            reason = QStringLiteral("avahi-publish terminó con el estado %1").arg(code);
        Q_EMIT failed(reason);
    });
}

ServiceAnnounce::~ServiceAnnounce()
{
    m_stopping = true;
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(2000))
            m_process.kill();
    }
}

void ServiceAnnounce::start(const QString &name, quint16 port)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("avahi-publish"));
    if (tool.isEmpty()) {
        QMetaObject::invokeMethod(this, [this] {
            Q_EMIT failed(QStringLiteral("falta avahi-publish (paquete avahi-utils)"));
        }, Qt::QueuedConnection);
        return;
    }
    m_process.start(tool, { QStringLiteral("-s"), name, QStringLiteral("_scpi-raw._tcp"), QString::number(port) });
}

} // namespace meterlog
