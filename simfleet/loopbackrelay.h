#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;

namespace zel {
namespace simfleet {

// Answers on one loopback address and port and passes every connection through, byte for
// byte, to a port on 127.0.0.1 (or a loopback address given). Tests put one in front of a
// peer to count its connections or to drop them as a failing network would; the peer then sees
// the relay, not the client.
class LoopbackRelay : public QObject
{
    Q_OBJECT

public:
    explicit LoopbackRelay(QObject *parent = nullptr);
    ~LoopbackRelay() override;

    // False (with the reason) when the address is not a loopback address or is in use. The
    // connections go to the target port on 127.0.0.1, or on the target address given.
    bool listen(const QHostAddress &address, quint16 port, quint16 targetPort, QString *error);
    bool listen(const QHostAddress &address, quint16 port, const QHostAddress &targetAddress, quint16 targetPort,
                QString *error);
    void close();
    QHostAddress address() const;
    quint16 port() const;

    // Connections accepted so far.
    int accepted() const { return acceptedCount; }
    // Ends every connection passed through so far, as a peer that drops its connections would.
    void dropAll();

private:
    void onNewConnection();

    QTcpServer *server;
    QHostAddress targetAddress{QHostAddress::LocalHost};
    quint16 target = 0;
    int acceptedCount = 0;
    QList<QPointer<QTcpSocket>> sockets;
};

} // namespace simfleet
} // namespace zel
