#pragma once

#include "rpc/clientinfo.h"
#include "rpc/configuration/configuration.h"
#include "rpc/customrequesthandlerbase.h"
#include "rpc/errorcode.h"
#include "rpc/emissionlock.h"
#include "rpc/httpgethandlerbase.h"
#include "rpc/rpcfunctionbase.h"
#include "rpc/serialization/serializable.h"
#include "rpc/topicdeliveries.h"
#include "rpc/topiclistenerbase.h"

#include <QAbstractSocket>
#include <QEvent>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QRecursiveMutex>
#include <QSemaphore>
#include <QSet>
#include <QSharedPointer>
#include <QThread>
#include <QUrl>
#include <QWaitCondition>

#include <atomic>

namespace zel {
namespace rpc {
class SharedSegment;
namespace serialization {
class Serializer;
}
namespace server {

class Impl;

// The engine behind zel::rpc::Server. Its own thread (the engine thread) runs the listening
// layer and the serializer; all user code (remote functions, topic listeners, request
// handlers) runs in the owner thread, the one that constructed it, which must run an event
// loop. A remote call goes from the connection thread that read it straight to the owner
// thread (takeRequest), and its result back to that connection's thread, which serializes
// it; the parameter factories of a function may thus be called from several connection
// threads at once. A client's topic value takes the same way to the server's own listener
// (takeTopic), so that a value and a later call of one connection reach the owner thread in
// the order the connection read them; a listener's createData() is thus called from
// connection threads too, and a value that came through a shared-memory segment is read
// from it there for the listener (the engine thread reads it again to pass it on).
//
// Locks, in the only order in which they are ever nested:
//   m_infoPublishMutex -> configuration lock -> (released) ; m_infoPublishMutex -> m_engineMutex
//   m_engineMutex -> m_waitMutex ; m_engineMutex -> Impl's locks
// The configuration lock is never held while m_engineMutex is taken (nothing is published
// under it), and m_engineMutex is never held while connection threads are joined.
class Server : public QThread
{
    Q_OBJECT

public:
    class InvokeRpcFunctionEvent : public QEvent
    {
    public:
        static const QEvent::Type EventType = QEvent::Type(QEvent::User); // 1000
        InvokeRpcFunctionEvent(const QString &name, quint32 seqNum, QSharedPointer<RPCFunctionBase> function,
                               QSharedPointer<serialization::Serializable> param,
                               QSharedPointer<serialization::Serializable> result, quintptr receiver,
                               const ClientInfo &client)
            : QEvent(EventType), name(name), seqNum(seqNum), function(function), param(param), result(result),
              receiver(receiver), client(client)
        {
        }
        QString name;
        quint32 seqNum;
        QSharedPointer<RPCFunctionBase> function;
        QSharedPointer<serialization::Serializable> param;
        QSharedPointer<serialization::Serializable> result;
        quintptr receiver;
        ClientInfo client;
    };

    // Received topic values wait in the delivery queue; this event hands them to the
    // server's own listeners in the owner thread.
    static const QEvent::Type DeliverTopicsEventType = QEvent::Type(QEvent::User + 1); // 1001

    class InvokeHttpGetHandlerEvent : public QEvent
    {
    public:
        static const QEvent::Type EventType = QEvent::Type(QEvent::User + 2); // 1002
        InvokeHttpGetHandlerEvent(const QUrl &url, const QString &host, quintptr receiver, const ClientInfo &client)
            : QEvent(EventType), url(url), host(host), receiver(receiver), client(client)
        {
        }
        QUrl url;
        QString host;
        quintptr receiver;
        ClientInfo client;
    };

    class InvokeCustomRequestHandlerEvent : public QEvent
    {
    public:
        static const QEvent::Type EventType = QEvent::Type(QEvent::User + 3); // 1003
        InvokeCustomRequestHandlerEvent(const QByteArray &request, quintptr receiver, const ClientInfo &client)
            : QEvent(EventType), request(request), receiver(receiver), client(client)
        {
        }
        QByteArray request;
        quintptr receiver;
        ClientInfo client;
    };

    // One topic's shared-memory segment. Only topics whose segment was created have one.
    struct SharedMemTopic
    {
        int seqNum = 0;
        int keyCounter = 0;
        int size = 0;
        QSharedPointer<SharedSegment> sharedMem;
    };

    Server();
    ~Server() override;

    bool listen(bool blocking);
    void close(bool blocking);
    // Irreversible: ends the engine thread and forgets functions, listeners and segments.
    void exit();
    void disconnectAllClients();
    void disconnectClient(const QHostAddress &address, quint16 port);

    bool isListening() const;
    quint16 serverPort() const;
    int numClientsConnected() const;

    QString greeting() const;
    void setGreeting(const QString &greeting);

    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }
    bool isLocalIPCEnabled() const { return m_localIPCEnabled; }
    void setLocalIPCEnabled(bool enabled) { m_localIPCEnabled = enabled; }
    int clientMsgWaitTime() const { return m_clientMsgWaitTime; }
    void setClientMsgWaitTime(int ms) { m_clientMsgWaitTime = ms; }
    int httpKeepAliveTimeout() const { return m_httpKeepAliveTimeout; }
    void setHttpKeepAliveTimeout(int s) { m_httpKeepAliveTimeout = s; }
    int httpKeepAliveMaxRequests() const { return m_httpKeepAliveMaxRequests; }
    void setHttpKeepAliveMaxRequests(int n) { m_httpKeepAliveMaxRequests = n; }
    int customTimeout() const { return m_customTimeout; }
    void setCustomTimeout(int s) { m_customTimeout = s; }
    bool isMultiThreadedSerializationEnabled() const { return m_multiThreadedSerialization; }
    // Limits handed to the listening layer at once and at every reset.
    qint64 maxFrameSize() const { return m_maxFrameSize; }
    void setMaxFrameSize(qint64 bytes);
    qint64 sendQueueLimit() const { return m_sendQueueLimit; }
    void setSendQueueLimit(qint64 bytes);
    int maxConnections() const { return m_maxConnections; }
    void setMaxConnections(int count);
    void setMultiThreadedSerializationEnabled(bool enabled) { m_multiThreadedSerialization = enabled; }

    void registerFunction(const QString &name, QSharedPointer<RPCFunctionBase> function);
    void unregisterFunction(const QString &name);
    bool isFunctionRegistered(const QString &name) const;
    void registerHttpGetHandler(QSharedPointer<HTTPGetHandlerBase> handler);
    void registerCustomRequestHandler(QSharedPointer<CustomRequestHandlerBase> handler);

    // Topics.
    void addTopic(const QString &name, int shmSize, bool serverOnly, bool permanent, bool enqueued);
    void beginAddTopicGroup();
    void endAddTopicGroup();
    void publishTopic(const QString &name, QSharedPointer<const serialization::Serializable> data);
    void registerTopicListener(const QString &name, QSharedPointer<TopicListenerBase> listener);
    void unregisterTopicListener(const QString &name);
    bool isTopicListenerRegistered(const QString &name) const;
    // Held listeners: see zel::rpc::Server. Throws Exception 8 for an unknown name.
    void setTopicHeldForNewListeners(const QString &name, bool held);
    bool releaseTopicListener(const QString &name, const ClientInfo &client);

    // The lock the engine's signals are emitted under (see EmissionLock).
    const EmissionLock &emissionLock() const { return m_emissionLock; }

    // The master configuration, for inspection (tests, derived servers).
    const configuration::Configuration &topicConfiguration() const { return m_configuration; }

signals:
    void clientConnected(const zel::rpc::ClientInfo &info);
    void clientDisconnected(const zel::rpc::ClientInfo &info);
    void serverError(QAbstractSocket::SocketError error, const QString &errorString);
    void clientError(QAbstractSocket::SocketError error, const QString &errorString);
    void registeredTopicListener(const QString &name, const zel::rpc::ClientInfo &info);
    void unregisteredTopicListener(const QString &name, const zel::rpc::ClientInfo &info);
    void closed();
    void listening();
    void numClientsConnectedChanged(int num);
    void log(const QString &message, int level);

protected:
    void run() override;
    void customEvent(QEvent *event) override;

private slots:
    void on_clientConnected(const zel::rpc::ClientInfo &info);
    void on_clientDisconnected(const zel::rpc::ClientInfo &info, const QList<uint> &channels);
    void on_channelRegistered(uint id, const zel::rpc::ClientInfo &info);
    void on_channelUnregistered(uint id, const zel::rpc::ClientInfo &info);
    void on_log(const QString &message, int level);
    void on_serverError(QAbstractSocket::SocketError error, const QString &errorString);
    void on_clientError(QAbstractSocket::SocketError error, const QString &errorString);
    void on_listening();
    void on_alreadyListening();
    void on_closed();
    void on_numClientsConnectedChanged(int num);
    void on_topicReceived(uint id, const zel::rpc::ClientInfo &source, const QByteArray &serSource,
                          const QByteArray &serData);
    void on_httpGetRequestReceived(const QString &request, const QString &host, quintptr receiver,
                                   const zel::rpc::ClientInfo &client);
    void on_customRequestReceived(const QByteArray &request, quintptr receiver, const zel::rpc::ClientInfo &client);
    void on_topicDataSerialized(unsigned int id, const QByteArray &serData);

private:
    void reset();
    // A client's remote call, in the connection thread that read it: answered at once, or
    // posted to the owner thread for its function.
    void takeRequest(const QString &name, uint seqNum, const QByteArray &serParam, quintptr receiver,
                     const ClientInfo &client);
    // Caller holds m_engineMutex.
    void applyLimits();
    void wakeWaiters(bool listenAnswered);
    void sendResponse(const QString &name, quint32 seqNum, ErrorCode code, const QByteArray &result,
                      quintptr receiver);
    bool implListening() const;

    // Topic side.
    void publishTopicById(unsigned int id, QSharedPointer<const serialization::Serializable> data);
    void publishRegisteredClients(unsigned int id, const ClientInfoSet &clients);
    void changeRegistration(unsigned int id, const ClientInfo &client, bool add);
    bool topicId(const QString &name, unsigned int *id) const;
    void registerSelf(unsigned int id, bool registered);
    void sendTopicToClients(unsigned int id, const ClientInfo &publisher, const QByteArray &publisherData,
                            const QByteArray &payload);
    void writeTopicToSharedMem(unsigned int id, const ClientInfo &publisher, const QByteArray &publisherData,
                               const QByteArray &payload);
    QSharedPointer<TopicListenerBase> topicListener(unsigned int id) const;
    // Whether a connection that registers the channel now is held on it (connection threads).
    bool holdsNewListeners(unsigned int id) const;
    // A client's value, once sent on, in the connection thread that read it: handed to the
    // server's own listener; true when the engine thread has work for it as well.
    bool takeTopic(unsigned int id, const ClientInfo &source, const QByteArray &serData);
    // Reads the value a client's record on a segment channel names from the topic's segment
    // (any thread); the record's sequence number in *seq when it is not null.
    ErrorCode readSegmentValue(unsigned int id, const QByteArray &serRecord, QByteArray *payload, int *seq);
    // Decodes a received value for the server's own listener of the channel, if any, and
    // hands it over (any thread); a code other than NoError is delivered with an empty value.
    void deliverReceived(unsigned int id, const ClientInfo &source, const QByteArray &payload, ErrorCode code);
    // The server's identity as the publisher of its own values' deliveries.
    static const QSharedPointer<const ClientInfo> &serverPublisher();
    // Hands a value to the server's own listener of the channel, in the owner thread.
    void deliverToListener(unsigned int id, const TopicDeliveries::Delivery &delivery, qint64 bytes);
    // Makes the segment of a new topic: its key, or an empty key and the reason in *failure.
    QString createSharedMemTopic(unsigned int id, const QString &name, int shmSize, QString *failure);

    const int m_serverNumber;
    std::atomic<bool> m_running{true};
    Impl *m_impl = nullptr;
    std::atomic<bool> m_multiThreadedSerialization{false};
    serialization::Serializer *m_serializer = nullptr;
    std::atomic<int> m_port{9280};
    std::atomic<bool> m_localIPCEnabled{true};
    std::atomic<int> m_clientMsgWaitTime{5000};
    std::atomic<int> m_httpKeepAliveTimeout{20};
    std::atomic<int> m_httpKeepAliveMaxRequests{10};
    std::atomic<int> m_customTimeout{2};
    std::atomic<qint64> m_maxFrameSize;
    std::atomic<qint64> m_sendQueueLimit;
    std::atomic<int> m_maxConnections;
    QSemaphore m_startSemaphore;
    mutable QRecursiveMutex m_engineMutex;

    // Blocking listen and close. Each listen request gets a ticket; a waiter returns once its
    // ticket is answered (listening, already listening, or the turn of the run loop that
    // follows a failure or a close, which answers every ticket posted to the old layer).
    QMutex m_waitMutex;
    QWaitCondition m_waitCondition;
    quint64 m_listenIssued = 0;
    quint64 m_listenAnswered = 0;
    quint64 m_turns = 0;

    configuration::Configuration m_configuration;
    // Keeps a registration change and the publication of its set in one order.
    QMutex m_infoPublishMutex;

    mutable QMutex m_functionsMutex;
    QMap<QString, QSharedPointer<RPCFunctionBase>> m_functions;
    mutable QMutex m_topicListenersMutex;
    QMap<uint, QSharedPointer<TopicListenerBase>> m_topicListeners;
    TopicDeliveries m_deliveries;
    EmissionLock m_emissionLock;
    mutable QMutex m_httpGetHandlerMutex;
    QSharedPointer<HTTPGetHandlerBase> m_httpGetHandler;
    mutable QMutex m_customRequestHandlerMutex;
    QSharedPointer<CustomRequestHandlerBase> m_customRequestHandler;
    mutable QMutex m_sharedMemTopicsMutex;
    QMap<uint, SharedMemTopic> m_sharedMemTopics;
    // The topics whose new listeners are held; kept here, as the listening layer is made anew
    // at every reset.
    mutable QMutex m_heldTopicsMutex;
    QSet<uint> m_heldTopics;
    QString m_greeting; // guarded by m_engineMutex
};

} // namespace server
} // namespace rpc
} // namespace zel
