#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

namespace meterlog {

// The SCPI server announced over DNS-SD as _scpi-raw._tcp, through Avahi's own publisher
// (avahi-publish, Debian's avahi-utils) for as long as meter-log runs. Without the daemon, or
// without the tool, failed() says why; the server goes on serving either way.
class ServiceAnnounce : public QObject
{
    Q_OBJECT
public:
    explicit ServiceAnnounce(QObject *parent = nullptr);
    ~ServiceAnnounce() override;

    void start(const QString &name, quint16 port);

Q_SIGNALS:
    void failed(const QString &reason);
    void announced();

private:
    QProcess m_process;
    QByteArray m_output;
    bool m_stopping = false;
};

} // namespace meterlog
