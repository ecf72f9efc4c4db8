/*
 * Takes TCP clients for one shared instrument and reads the address to listen on. accept() makes
 * each client's socket a child of the server and its Session a child of the socket, so deleting
 * the socket ends both. Bytes go from the socket to Session::receive(), and answers come back
 * through Session::reply.
 */
#include "scpi/server.h"

#include "scpi/session.h"

#include <QPointer>
#include <QTcpSocket>

namespace scpi {

Server::Server(Instrument &instrument, const QString &version, QObject *parent)
    : QObject(parent), m_instrument(instrument), m_version(version)
{
    connect(&m_server, &QTcpServer::newConnection, this, &Server::accept);
}

Server::~Server() = default;

QString Server::listen(const QHostAddress &address, quint16 port)
{
    if (m_server.listen(address, port))
        return {};
    return QStringLiteral("no se puede escuchar en %1:%2: %3")
        .arg(address.toString())
        .arg(port)
        .arg(m_server.errorString());
}

int Server::clientCount() const
{
    // The child sockets are the count, so one that waits for deleteLater() still holds its place.
    return int(findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly).size());
}

void Server::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        const QString peer = QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
        // A pending socket still belongs to m_server here, so it isn't counted yet: with 16
        // clients the next is refused.
        if (clientCount() >= kMaxClients) {
            Q_EMIT note(QStringLiteral("SCPI: %1 rechazado: ya hay %2 clientes").arg(peer).arg(kMaxClients));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        auto *session = new Session(m_instrument, m_version, socket);
        Q_EMIT note(QStringLiteral("SCPI: cliente %1 conectado").arg(peer));
        connect(socket, &QTcpSocket::readyRead, session, [socket, session] { session->receive(socket->readAll()); });
        connect(session, &Session::reply, socket, [this, socket, peer](const QByteArray &message) {
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
            socket->write(message);
            // abort() drops the unsent bytes and closes at once, which leads to the disconnected
            // handler below and its deleteLater().
            if (socket->bytesToWrite() > kMaxUnread) {
                Q_EMIT note(QStringLiteral("SCPI: cliente %1 desconectado: no lee las respuestas").arg(peer));
                socket->abort();
            }
        });
        // What it sent without its LF is never run; what it completed still goes to the
        // instrument, and its answers go nowhere.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, peer] {
            Q_EMIT note(QStringLiteral("SCPI: cliente %1 desconectado").arg(peer));
            socket->deleteLater();
        });
        connect(socket, &QAbstractSocket::errorOccurred, this, [socket](QAbstractSocket::SocketError) {
            if (socket->state() == QAbstractSocket::UnconnectedState)
                socket->deleteLater();
        });
    }
}

QString ParseListenAddress(const QString &text, ListenAddress &out)
{
    QString portText = text.trimmed();
    QString host;
    // "[::1]:5025" has its bracket at 4, so the host is "::1" and the port text starts at 6.
    if (portText.startsWith(u'[')) {
        const qsizetype close = portText.indexOf(u']');
        if (close < 0 || portText.mid(close + 1, 1) != QLatin1String(":"))
            return QStringLiteral("dirección «%1» mal escrita; vale [IPV6]:PUERTO").arg(text);
        host = portText.mid(1, close - 1);
        portText = portText.mid(close + 2);
    } else if (const qsizetype colon = portText.lastIndexOf(u':'); colon >= 0) {
        host = portText.left(colon);
        portText = portText.mid(colon + 1);
        if (host.contains(u':'))
            return QStringLiteral("dirección «%1» mal escrita; una dirección IPv6 va entre corchetes").arg(text);
    }
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return QStringLiteral("puerto «%1» no válido; vale un número de 1 a 65535").arg(portText);
    // The port is stored before the address is checked, so an error below leaves out.port already
    // changed.
    out.port = quint16(port);
    // With no host, as in "5025" or ":5025", out.address keeps what the caller had in it.
    if (!host.isEmpty()) {
        // Addresses only: a name could resolve to more than the user meant to expose.
        QHostAddress address;
        if (!address.setAddress(host))
            return QStringLiteral("«%1» no es una dirección IP; se escucha en una dirección, no en un nombre").arg(host);
        out.address = address;
    }
    return {};
}

} // namespace scpi
