#pragma once

#include <QHostAddress>
#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace zel {
namespace simfleet {

// Answers on one loopback address and port and passes every connection through, byte for
// byte, to a port on 127.0.0.1. The bus server binds its port on every address, so two
// simulated peers cannot share a port number; each listens on a free port instead, and its
// relay gives it the address and port that the fleet tells its clients.
class LoopbackRelay : public QObject
{
    Q_OBJECT

public:
    explicit LoopbackRelay(QObject *parent = nullptr);
    ~LoopbackRelay() override;

    // False (with the reason) when the address is not a loopback address or is in use.
    bool listen(const QHostAddress &address, quint16 port, quint16 targetPort, QString *error);
    void close();
    QHostAddress address() const;
    quint16 port() const;

private:
    void onNewConnection();

    QTcpServer *server;
    quint16 target = 0;
};

} // namespace simfleet
} // namespace zel
