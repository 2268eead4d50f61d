#include "simfleet/loopbackrelay.h"

#include "simfleet/logging.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace zel {
namespace simfleet {

namespace {

// Bytes read from one side but not yet taken by the other; past this, reading waits, so a
// slow reader slows its writer down instead of filling our memory.
const qint64 kMaxPending = 4 * 1024 * 1024;

// Moves what one side has read to the other while the other keeps up.
void pump(QTcpSocket *from, QTcpSocket *to)
{
    while (from->bytesAvailable() > 0 && to->bytesToWrite() < kMaxPending) {
        const QByteArray chunk = from->read(64 * 1024);
        if (chunk.isEmpty())
            break;
        to->write(chunk);
    }
}

// The two sockets of one passed-through connection; when either side ends, both go.
void join(QTcpSocket *a, QTcpSocket *b)
{
    a->setReadBufferSize(kMaxPending);
    b->setReadBufferSize(kMaxPending);
    QObject::connect(a, &QTcpSocket::readyRead, b, [a, b] { pump(a, b); });
    QObject::connect(b, &QTcpSocket::readyRead, a, [a, b] { pump(b, a); });
    QObject::connect(b, &QTcpSocket::bytesWritten, a, [a, b] { pump(a, b); });
    QObject::connect(a, &QTcpSocket::bytesWritten, b, [a, b] { pump(b, a); });
    const auto end = [a, b] {
        a->disconnect();
        b->disconnect();
        if (a->state() != QAbstractSocket::UnconnectedState)
            a->disconnectFromHost();
        if (b->state() != QAbstractSocket::UnconnectedState)
            b->disconnectFromHost();
        a->deleteLater();
        b->deleteLater();
    };
    QObject::connect(a, &QTcpSocket::disconnected, a, end);
    QObject::connect(b, &QTcpSocket::disconnected, a, end);
    QObject::connect(b, &QAbstractSocket::errorOccurred, a, end);
}

} // namespace

LoopbackRelay::LoopbackRelay(QObject *parent)
    : QObject(parent)
    , server(new QTcpServer(this))
{
    connect(server, &QTcpServer::newConnection, this, &LoopbackRelay::onNewConnection);
}

LoopbackRelay::~LoopbackRelay() = default;

bool LoopbackRelay::listen(const QHostAddress &address, quint16 port, quint16 targetPort, QString *error)
{
    return listen(address, port, QHostAddress(QHostAddress::LocalHost), targetPort, error);
}

bool LoopbackRelay::listen(const QHostAddress &address, quint16 port, const QHostAddress &targetAddress_,
                           quint16 targetPort, QString *error)
{
    for (const QHostAddress &a : {address, targetAddress_}) {
        if (!a.isLoopback()) {
            if (error)
                *error = QStringLiteral("%1 is not a loopback address").arg(a.toString());
            return false;
        }
    }
    targetAddress = targetAddress_;
    target = targetPort;
    if (!server->listen(address, port)) {
        if (error)
            *error = QStringLiteral("%1:%2: %3").arg(address.toString()).arg(port).arg(server->errorString());
        return false;
    }
    return true;
}

void LoopbackRelay::close()
{
    server->close();
}

QHostAddress LoopbackRelay::address() const
{
    return server->serverAddress();
}

quint16 LoopbackRelay::port() const
{
    return server->serverPort();
}

void LoopbackRelay::dropAll()
{
    for (const QPointer<QTcpSocket> &socket : qAsConst(sockets)) {
        if (socket)
            socket->abort();
    }
    sockets.clear();
}

void LoopbackRelay::onNewConnection()
{
    while (QTcpSocket *client = server->nextPendingConnection()) {
        ++acceptedCount;
        auto *inner = new QTcpSocket(this);
        client->setParent(this);
        sockets << client << inner;
        join(client, inner);
        inner->connectToHost(targetAddress, target);
        // Bytes the client sent before the inner side was up wait in its buffer.
        connect(inner, &QTcpSocket::connected, client, [client, inner] { pump(client, inner); });
    }
}

} // namespace simfleet
} // namespace zel
