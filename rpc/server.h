#pragma once

#include "rpc/clientinfo.h"
#include "rpc/customrequesthandlerbase.h"
#include "rpc/httpgethandlerbase.h"
#include "rpc/rpcfunctionbase.h"
#include "rpc/serialization/serializable.h"
#include "rpc/topiclistenerbase.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <atomic>

namespace zel {
namespace rpc {
namespace server {
class Server;
}

// The bus server. An application derives from it, registers its topics, remote functions,
// topic listeners and request handlers through the protected members, and controls it
// through the public slots. Remote functions, topic listeners and handlers run in the thread
// that constructed it, which must run an event loop. Signals arrive queued, in that thread.
class Server : public QObject
{
    Q_OBJECT

public:
    static const int DefaultClientMsgWaitTime = 5000;
    static const int DefaultHttpKeepAliveTimeout = 20;
    static const int DefaultHttpKeepAliveMaxRequests = 10;
    static const int DefaultCustomTimeout = 2;
    // Limits that bound what peers can make the server hold.
    static const qint64 DefaultMaxFrameSize = 256 * 1024 * 1024; // body bytes of one frame
    static const qint64 DefaultSendQueueLimit = 64 * 1024 * 1024; // unsent topic bytes per connection
    static const int DefaultMaxConnections = 1024;

    // Longest time (ms) a connection may keep topic data unsent before it is closed; shared
    // by every socket of the process (it is zel::rpc::Socket's setting).
    static std::atomic<int> &sendFailSocketTimeout;

    explicit Server(QObject *parent = nullptr);
    ~Server() override;

    bool isListening() const;
    // The bound TCP port; 0 when not listening.
    quint16 serverPort() const;
    // The stored setting, not the bound port.
    int port() const;
    bool isLocalIPCEnabled() const;
    bool isMultiThreadedSerializationEnabled() const;
    int clientMsgWaitTime() const;
    int httpKeepAliveTimeout() const;
    int httpKeepAliveMaxRequests() const;
    int customTimeout() const;
    QString greeting() const;
    int numClientsConnected() const;
    qint64 maxFrameSize() const;
    qint64 sendQueueLimit() const;
    int maxConnections() const;

public slots:
    // Not blocking: true when the request was posted; listening or serverError follows.
    // Blocking: waits for the outcome (true when the server listens, also when it already did).
    bool listen(bool blocking = false);
    void close(bool blocking = false);
    void exit();
    void disconnectAllClients();
    void disconnectClient(const QHostAddress &peerAddress, quint16 peerPort);
    void setMultiThreadedSerializationEnabled(bool enabled);
    void setPort(int port = 9280);
    void setLocalIPCEnabled(bool enabled);
    void setClientMsgWaitTime(int clientMsgWaitTime = DefaultClientMsgWaitTime);
    void setHttpKeepAliveTimeout(int httpKeepAliveTimeout = DefaultHttpKeepAliveTimeout);
    void setHttpKeepAliveMaxRequests(int httpKeepAliveMaxRequests = DefaultHttpKeepAliveMaxRequests);
    void setCustomTimeout(int customTimeout = DefaultCustomTimeout);
    void setGreeting(const QString &greeting);
    // A connection that announces a longer frame is closed with a log line; at most
    // messages::kMaxBodyLengthCeiling. Applies to connections accepted afterwards.
    void setMaxFrameSize(qint64 bytes = DefaultMaxFrameSize);
    // A connection whose reader falls this far behind on enqueued topics is closed with a log
    // line. Applies to connections accepted afterwards.
    void setSendQueueLimit(qint64 bytes = DefaultSendQueueLimit);
    // Connections beyond this many are refused with a log line.
    void setMaxConnections(int count = DefaultMaxConnections);

signals:
    void listening();
    void closed();
    void finished();
    void serverError(QAbstractSocket::SocketError error, const QString &errorString);
    void clientError(QAbstractSocket::SocketError error, const QString &errorString);
    void clientConnected(const zel::rpc::ClientInfo &info);
    void clientDisconnected(const zel::rpc::ClientInfo &info);
    void registeredTopicListener(const QString &name, const zel::rpc::ClientInfo &info);
    void unregisteredTopicListener(const QString &name, const zel::rpc::ClientInfo &info);
    void numClientsConnectedChanged(int num);
    void log(const QString &message, int level = 1);

protected:
    // Throw Exception 9 (improper name) or 10 (exists).
    void addTopic(const QString &name, int sharedMemSize = 0, bool serverOnly = false);
    void addPermanentTopic(const QString &name, int sharedMemSize = 0, bool serverOnly = false);
    void addEnqueuedTopic(const QString &name, bool serverOnly = false);
    void beginAddTopicGroup();
    void endAddTopicGroup();
    // Throws Exception 8 for an unknown name.
    void publishTopic(const QString &name, QSharedPointer<const serialization::Serializable> data);
    void registerTopicListener(const QString &name, QSharedPointer<TopicListenerBase> listener);
    void unregisterTopicListener(const QString &name);
    bool isTopicListenerRegistered(const QString &name) const;
    // Held, a client connection that registers the topic from then on gets nothing of it,
    // neither its stored value nor later publications, until releaseTopicListener() names it;
    // registeredTopicListener tells of each registration. Connections registered before are
    // not affected, and ending the hold releases nobody. Only the topic's own channel is held,
    // not its shared-memory channel. Throws Exception 8 for an unknown name.
    void setTopicHeldForNewListeners(const QString &name, bool held);
    // Ends the hold of the client's connection on the topic: it gets the topic's value stored
    // now (a permanent topic's latest, if any), then every later one, in order. False when
    // no connection of the client is held on the topic (it has gone, unregistered, or was
    // released already). A publication under way as the hold ends may reach the connection
    // twice.
    bool releaseTopicListener(const QString &name, const ClientInfo &client);
    // Throws Exception 12 for a name containing "__".
    void registerFunction(const QString &name, QSharedPointer<RPCFunctionBase> function);
    void unregisterFunction(const QString &name);
    bool isFunctionRegistered(const QString &name) const;
    void registerHttpGetHandler(QSharedPointer<HTTPGetHandlerBase> handler);
    void registerCustomRequestHandler(QSharedPointer<CustomRequestHandlerBase> handler);

    server::Server *engine() const { return m_engine; }

private:
    server::Server *m_engine;
};

} // namespace rpc
} // namespace zel
