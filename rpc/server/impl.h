#pragma once

#include "rpc/clientinfo.h"
#include "rpc/errorcode.h"
#include "rpc/serialization/serializable.h"
#include "rpc/server/connectionsettings.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

class QLocalServer;
class QTcpServer;

namespace zel {
namespace rpc {
namespace configuration {
class Configuration;
}
namespace server {

class ServerThread;

// The networking half of the bus server, living in the engine thread: listens on TCP and on
// a local socket, gives every accepted connection a ServerThread, greets bus clients and
// sends them the configuration, routes answers to their connection and fans topic frames
// out to the connections that registered the channel.
class Impl : public QObject
{
    Q_OBJECT

public:
    static const int kDefaultPort = 9280;
    static const int kDefaultMaxConnections = 1024;
    // How long shutdown waits for each connection thread once all have been told to stop.
    static const int kThreadStopWaitMs = 30000;

    Impl(configuration::Configuration *configuration, const QString &greeting);
    ~Impl() override;

    // "__ZEL__RPC__<port>__".
    static QString localServerName(int port);

    void setGreeting(const QString &greeting);
    // Safe from any thread.
    bool isListening() const { return m_listening; }
    quint16 serverPort() const { return m_serverPort; }
    int numClientsConnected() const;

    // Stops every connection thread at once, then joins them, each within a bounded wait;
    // the server's own registrations survive.
    void disconnectAllClients();

    // Read by the connection sockets; the engine sets the limits and whether custom requests
    // have a taker (any thread: the fields are atomic).
    ConnectionSettings &settings() { return m_settings; }
    // Connections beyond this many are refused with a log line.
    void setMaxConnections(int count) { m_maxConnections = count; }

    // Takes a client's value, once sent on, in the connection thread that read it, so that
    // the server's own listener gets it in the order of that connection's later calls;
    // returns whether the engine thread has work for it as well (a shared-memory segment).
    // Set before the server listens.
    using TopicTaker = std::function<bool(uint id, const ClientInfo &source, const QByteArray &serData)>;
    void setTopicTaker(TopicTaker taker) { m_topicTaker = std::move(taker); }
    // Takes a client's remote call in the connection thread that read it, so that the call
    // reaches the owner thread without a turn in the engine thread. Set before the server
    // listens.
    using RequestTaker = std::function<void(const QString &name, uint seqNum, const QByteArray &serParam,
                                            quintptr receiver, const ClientInfo &client)>;
    void setRequestTaker(RequestTaker taker) { m_requestTaker = std::move(taker); }
    // Whether a connection that registers the channel now is held on it: it then gets nothing
    // of the channel, neither the stored value nor later ones, until releaseHeldChannel(). Set
    // before the server listens; asked in connection threads.
    using ListenerHold = std::function<bool(uint id)>;
    void setListenerHold(ListenerHold hold) { m_listenerHold = std::move(hold); }
    bool holdsNewListener(uint id) const { return m_listenerHold && m_listenerHold(id); }
    // Ends the hold of the client's connection on the channel and queues it the channel's
    // stored value, if any, ahead of every value published after it. False when no connection
    // of that client is held on the channel. Any thread.
    bool releaseHeldChannel(uint id, const ClientInfo &client);
    // In the connection thread that read the call.
    void takeRequest(const ServerThread *thread, const QString &name, uint seqNum, const QByteArray &serParam,
                     const ClientInfo &client);

    // Stores a value as its channel's latest and queues it for every connection that
    // registered the channel. Values of one channel go out to every connection in the order
    // they were stored, whichever thread publishes them. False when the channel is unknown,
    // or server-only and the value came from a client.
    // With toWake, the connections to wake are added to it instead of being woken here.
    bool publishTopic(uint id, const ClientInfo &publisher, const QByteArray &publisherData, const QByteArray &payload,
                      bool fromClient, std::vector<ServerThread *> *toWake = nullptr);
    // A value a client published, as its connection read it.
    struct ReceivedValue
    {
        uint id;
        QByteArray payload;
    };
    // The frames of one channel out of a batch of received values, encoded once for every
    // connection that listens to it: runs of small frames in one buffer, a large payload on
    // its own behind its head.
    struct ChannelFrames
    {
        struct Piece
        {
            QByteArray frames;
            QByteArray largePayload;
        };
        uint id;
        bool enqueued;
        std::vector<Piece> pieces;
    };

    // In the connection thread that read them: publishes the values one connection read
    // together, as publishTopic() would each, under one hold of each lock per listening
    // connection, which is woken once. Values the server refuses (unknown or server-only
    // channels) are taken out of the batch; those left are for the engine's taker.
    void publishReceivedBatch(std::vector<ReceivedValue> &values, const ClientInfo &source,
                              const QByteArray &serSource);
    // In the connection thread: hands a received value to the engine; true when the engine
    // thread must see it as well.
    bool takeReceivedTopic(uint id, const ClientInfo &source, const QByteArray &serData);

    // Queues a Topic frame for channel id with every connection that listens to it; frameId
    // is the id the frame carries (the topic's own for a value that stands in for a segment's).
    void sendTopic(uint id, uint frameId, const QByteArray &info, const QByteArray &data, bool enqueued,
                   std::vector<ServerThread *> *toWake = nullptr);
    // Each is dropped silently when the connection named by receiver has ended.
    void sendRPCResponse(const QByteArray &message, quintptr receiver);
    void sendHTTPResponse(const QString &header, const QByteArray &body, quintptr receiver);
    void sendCustomRequestResponse(const QByteArray &response, quintptr receiver);

signals:
    void clientConnected(const zel::rpc::ClientInfo &info);
    void clientDisconnected(const zel::rpc::ClientInfo &info, const QList<uint> &channels);
    void serverError(QAbstractSocket::SocketError error, const QString &errorString);
    void clientError(QAbstractSocket::SocketError error, const QString &errorString);
    // A client's value, already sent on, that the topic taker passed on (engine thread).
    void topicReceived(uint id, const zel::rpc::ClientInfo &source, const QByteArray &serSource,
                       const QByteArray &serData);
    void channelRegistered(uint id, const zel::rpc::ClientInfo &info);
    void channelUnregistered(uint id, const zel::rpc::ClientInfo &info);
    void listening();
    // A listen request that found the server listening already: it is answered too, so that
    // a caller waiting for the outcome is not left waiting for ever.
    void alreadyListening();
    void closed();
    void numClientsConnectedChanged(int num);
    void log(const QString &message, int level);
    void httpGetRequestReceived(const QString &request, const QString &host, quintptr receiver,
                                const zel::rpc::ClientInfo &client);
    void customRequestReceived(const QByteArray &request, quintptr receiver, const zel::rpc::ClientInfo &client);

protected:
    void customEvent(QEvent *event) override;

private slots:
    void on_topicReceived(uint id, const zel::rpc::ClientInfo &source, const QByteArray &serSource,
                          const QByteArray &serData);
    void on_configuration_changed();
    void on_connected(const zel::rpc::ClientInfo &peer);
    void on_disconnected(const zel::rpc::ClientInfo &peer, const QList<uint> &channels);
    void on_client_error(QAbstractSocket::SocketError error, const QString &errorString);
    void on_channelRegistered(zel::rpc::server::ServerThread *thread, uint id, bool held);
    void on_channelUnregistered(zel::rpc::server::ServerThread *thread, uint id);
    void on_tcpServer_newConnection();
    void on_localServer_newConnection();
    void on_rpcClientReady(zel::rpc::server::ServerThread *thread);
    void on_httpGetRequestReceived(zel::rpc::server::ServerThread *thread, const QString &request,
                                   const QString &host, const zel::rpc::ClientInfo &client);
    void on_customRequestReceived(zel::rpc::server::ServerThread *thread, const QByteArray &request,
                                  const zel::rpc::ClientInfo &client);
    void on_serverThread_finished();

private:
    void listen(int port, bool localIPCEnabled);
    bool listenLocal(const QString &name);
    void close();
    void disconnectClient(const QHostAddress &address, quint16 port);
    void addServerThread(ServerThread *thread);
    // False (and a log line) when the server already serves as many connections as it may.
    bool admitConnection(const QString &peer);
    // Caller holds m_threadsMutex.
    ServerThread *findThread(quintptr receiver) const;
    // In a slot of a thread's queued signal: the thread's emission is complete (EmissionLock).
    void receivedFrom(const ServerThread *thread) const;

    QTcpServer *m_tcpServer;
    QLocalServer *m_localServer;
    configuration::Configuration *m_configuration;
    // Ended by the destructor itself (see there).
    QMetaObject::Connection m_configurationChanges;

    mutable QMutex m_configurationMessageMutex;
    QByteArray m_configurationMessage;

    mutable QMutex m_greetingMutex;
    QByteArray m_greeting;

    mutable QMutex m_threadsMutex;
    QList<ServerThread *> m_threads;

    // Held from storing a value to queueing it everywhere (taken before the configuration's
    // lock and m_threadsMutex, never while either is held).
    QMutex m_publishMutex;
    TopicTaker m_topicTaker;
    RequestTaker m_requestTaker;
    ListenerHold m_listenerHold;

    ConnectionSettings m_settings;
    std::atomic<bool> m_listening{false};
    std::atomic<quint16> m_serverPort{0};
    std::atomic<int> m_maxConnections{kDefaultMaxConnections};
};

} // namespace server
} // namespace rpc
} // namespace zel
