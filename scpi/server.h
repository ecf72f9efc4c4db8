#pragma once

#include "scpi/instrument.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <memory>

class QTcpSocket;

namespace scpi {

class Session;

// SCPI over a raw TCP socket (the "SOCKET" resources of VISA, port 5025 by custom): every client
// gets a session of its own; all of them share the one instrument, whose requests go out in the
// order they were made.
class Server : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxClients = 16;
    // Replies a client leaves unread beyond this end its connection: it cannot make us keep them.
    static constexpr qint64 kMaxUnread = 4 * 1024 * 1024;

    Server(Instrument &instrument, const QString &version, QObject *parent = nullptr);
    ~Server() override;

    // Why it cannot listen, in the user's words, or an empty string.
    QString listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QHostAddress address() const { return m_server.serverAddress(); }
    int clientCount() const;

Q_SIGNALS:
    // A client came, went or was sent away: for the program's messages.
    void note(const QString &text);

private:
    void accept();

    Instrument &m_instrument;
    QString m_version;
    QTcpServer m_server;
};

// "[ADDR:]PORT" of --scpi; 127.0.0.1 when no address is given. An empty error means it is sound.
struct ListenAddress
{
    QHostAddress address { QHostAddress::LocalHost };
    quint16 port = 5025;
};
QString ParseListenAddress(const QString &text, ListenAddress &out);

} // namespace scpi
