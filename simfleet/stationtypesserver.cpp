#include "simfleet/stationtypesserver.h"

#include "simfleet/logging.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace zel {
namespace simfleet {

namespace {

// A request head longer than this is no station-type request; the connection is closed.
const int kMaxRequestHead = 16 * 1024;
// A connection that has not sent a whole request head by then is closed.
const int kRequestTimeoutMs = 10000;
const int kSlowChunk = 64;
const int kSlowIntervalMs = 100;
const int kHugeBytes = 8 * 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    return status == 200 ? QByteArrayLiteral("OK") : QByteArrayLiteral("Not Found");
}

// Sends the body a small piece at a time; the connection ends after the last one.
void trickle(QTcpSocket *socket, QByteArray rest)
{
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(kSlowIntervalMs, socket, [guard, rest] {
        if (!guard)
            return;
        guard->write(rest.left(kSlowChunk));
        if (rest.size() > kSlowChunk)
            trickle(guard, rest.mid(kSlowChunk));
        else
            guard->disconnectFromHost();
    });
}

} // namespace

StationTypesServer::StationTypesServer(std::function<QByteArray()> catalogue, QObject *parent)
    : QObject(parent)
    , catalogue(std::move(catalogue))
    , server(new QTcpServer(this))
{
    connect(server, &QTcpServer::newConnection, this, &StationTypesServer::onNewConnection);
}

bool StationTypesServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (!address.isLoopback() || !server->listen(address, port)) {
        if (error)
            *error = QStringLiteral("%1:%2: %3")
                         .arg(address.toString())
                         .arg(port)
                         .arg(address.isLoopback() ? server->errorString() : QStringLiteral("not a loopback address"));
        return false;
    }
    return true;
}

void StationTypesServer::close()
{
    server->close();
}

quint16 StationTypesServer::port() const
{
    return server->serverPort();
}

void StationTypesServer::setReply(Reply r, bool rotating)
{
    reply = r;
    rotate = rotating;
    if (r == Reply::Held)
        return;
    const QList<QPointer<QTcpSocket>> waiting = std::exchange(held, {});
    for (const QPointer<QTcpSocket> &socket : waiting) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            answer(socket, nextReply());
    }
}

StationTypesServer::Reply StationTypesServer::nextReply()
{
    const Reply current = reply;
    if (rotate)
        reply = Reply((int(reply) + 1) % (int(Reply::Slow) + 1));
    return current;
}

void StationTypesServer::onNewConnection()
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] {
            if (socket->property("answered").toBool())
                return;
            socket->abort();
            socket->deleteLater();
        });
    }
}

void StationTypesServer::onReadyRead(QTcpSocket *socket)
{
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray head = socket->property("head").toByteArray() + socket->read(kMaxRequestHead);
    const int end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() >= kMaxRequestHead) {
            qCWarning(lcSimFleet) << "HTTP request head too long, connection closed";
            socket->abort();
            socket->deleteLater();
            return;
        }
        socket->setProperty("head", head);
        return;
    }
    socket->setProperty("answered", true);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const bool known = requestLine.size() == 3 && requestLine[0] == "GET" && requestLine[1] == path();
    if (!known) {
        answer(socket, 404, "text/html", "<html><body><h1>404 Not Found</h1></body></html>", false);
        return;
    }
    answer(socket, nextReply());
}

void StationTypesServer::answer(QTcpSocket *socket, Reply kind)
{
    switch (kind) {
    case Reply::Held: held << socket; break;
    case Reply::Catalogue: answer(socket, 200, "application/json", catalogue(), false); break;
    case Reply::NotFoundPage:
        answer(socket, 404, "text/html", "<html><body><h1>404 Not Found</h1></body></html>", false);
        break;
    case Reply::NotJson: answer(socket, 200, "application/json", "station-types: none {", false); break;
    case Reply::Huge: {
        // Valid JSON, but far larger than any catalogue.
        QByteArray body = "{\"station-types\":[],\"padding\":\"";
        body += QByteArray(kHugeBytes - body.size() - 2, 'x');
        body += "\"}";
        answer(socket, 200, "application/json", body, false);
        break;
    }
    case Reply::Slow: answer(socket, 200, "application/json", catalogue(), true); break;
    }
}

void StationTypesServer::answer(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body,
                                bool slow)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (slow) {
        trickle(socket, body);
        return;
    }
    socket->write(body);
    socket->disconnectFromHost();
}

} // namespace simfleet
} // namespace zel
