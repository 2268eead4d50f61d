#pragma once

// A bus client made of a bare socket and the frame codecs of rpc/messages.h, for tests of
// the server while the client library's facade is not there: it writes the handshake, reads
// the greeting (and, on a local socket, the id line) and the configuration, and records the
// responses and topic frames it receives. Everything happens in the thread that owns it.

#include "rpc/clientinfo.h"
#include "rpc/configuration/configuration.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class QIODevice;
class QLocalSocket;
class QTcpSocket;

namespace zel {
namespace rpc {
namespace test {

class RawBusClient : public QObject
{
    Q_OBJECT

public:
    struct Response
    {
        QString name;
        quint16 code = 0;
        QByteArray result;
    };
    struct TopicFrame
    {
        quint32 id = 0;
        ClientInfo publisher;
        QByteArray payload;
    };

    explicit RawBusClient(const QString &name, QObject *parent = nullptr);
    ~RawBusClient() override;

    void connectTcp(quint16 port);
    void connectLocal(quint16 port);
    void disconnectFromServer();

    bool isConnected() const;
    bool isReady() const { return m_state == Frames && m_configurationSeen; }
    bool wasDisconnected() const { return m_disconnected; }
    QString greeting() const { return m_greeting; }
    quint16 localId() const { return m_localId; }
    // The port the server knows this client by (TCP local port, or the local id).
    int identityPort() const;
    configuration::Configuration &configuration() { return m_configuration; }
    unsigned int topicId(const QString &name) const { return m_configuration.id(name); }

    void call(const QString &name, quint32 sequenceNumber, const QByteArray &parameter);
    void registerChannel(quint32 id);
    void unregisterChannel(quint32 id);
    void publish(quint32 id, const QByteArray &payload);
    void writeRaw(const QByteArray &bytes);

    QMap<quint32, Response> responses;
    QList<TopicFrame> topics;
    int configurationCount = 0;

    QList<TopicFrame> topicsOn(quint32 id) const;
    // The newest client set received on an "__info" channel; empty before the first.
    ClientInfoSet latestSetOn(quint32 infoId) const;

    // Waits (running the event loop) for a condition, at most timeoutMs on a quiet machine
    // (zel::test::patience(timeoutMs) here); for tests.
    template <typename Condition>
    static bool waitUntil(Condition condition, int timeoutMs = 20000);

signals:
    void ready();
    void responseReceived(quint32 sequenceNumber);
    void topicReceived(quint32 id);
    void lost();

private:
    enum State { Idle, Greeting, LocalId, Frames };

    void attach(QIODevice *device);
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    bool readLine(QByteArray *line);

    QString m_name;
    QTcpSocket *m_tcp = nullptr;
    QLocalSocket *m_local = nullptr;
    QIODevice *m_device = nullptr;
    State m_state = Idle;
    QByteArray m_buffer;
    QString m_greeting;
    quint16 m_localId = 0;
    bool m_configurationSeen = false;
    bool m_disconnected = false;
    configuration::Configuration m_configuration;
};

bool waitUntilImpl(const std::function<bool()> &condition, int timeoutMs);

// The client set carried by an "__info" topic's payload.
ClientInfoSet setOf(const QByteArray &payload);
// How the server names a raw client: by its port, and by the loopback address over TCP.
ClientInfo identityOf(const RawBusClient &client, bool local);

template <typename Condition>
bool RawBusClient::waitUntil(Condition condition, int timeoutMs)
{
    return waitUntilImpl(condition, timeoutMs);
}

} // namespace test
} // namespace rpc
} // namespace zel
