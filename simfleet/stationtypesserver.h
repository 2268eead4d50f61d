#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace zel {
namespace simfleet {

// The fleet master's small HTTP service: answers GET /data/station-types with the station-type
// catalogue, every other request with 404, each with a Content-Length, one request per
// connection. For hostile runs it can answer with a 404 page, a body that is not JSON, 8 MiB,
// or a body that trickles in; for tests it can hold its answers (Held) until told how to
// answer them.
class StationTypesServer : public QObject
{
    Q_OBJECT

public:
    // Held is not among the kinds a rotation goes through.
    enum class Reply { Catalogue, NotFoundPage, NotJson, Huge, Slow, Held };
    Q_ENUM(Reply)

    explicit StationTypesServer(std::function<QByteArray()> catalogue, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    void close();
    quint16 port() const;

    // How the next requests are answered; with `rotate`, each request takes the next kind.
    // Requests held so far are answered so now, unless it is Held again.
    void setReply(Reply reply, bool rotate = false);

    static const char *path() { return "/data/station-types"; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body, bool slow);
    void answer(QTcpSocket *socket, Reply reply);
    Reply nextReply();

    std::function<QByteArray()> catalogue;
    QTcpServer *server;
    Reply reply = Reply::Catalogue;
    bool rotate = false;
    QList<QPointer<QTcpSocket>> held;
};

} // namespace simfleet
} // namespace zel
