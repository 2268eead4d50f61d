#pragma once

#include "rpc/padded.h"
#include "rpc/client/pendingrequest.h"
#include "rpc/clientinfo.h"
#include "rpc/configuration/configuration.h"
#include "rpc/errorcode.h"
#include "rpc/emissionlock.h"
#include "rpc/notifierbase.h"
#include "rpc/serialization/serializable.h"
#include "rpc/topicdeliveries.h"
#include "rpc/topiclistenerbase.h"

#include <QAbstractSocket>
#include <QAtomicInt>
#include <QEvent>
#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QSemaphore>
#include <QSharedPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <vector>

namespace zel {
namespace rpc {
class SharedSegment;
namespace client {

class Serializer;
class Socket;
struct ReceivedTopic;

// The engine of one bus client. The object belongs to the thread that made it (the owner
// thread: timers, notifier and listener calls); run() is the connection thread, which owns
// the socket and the serializer and does all socket I/O.
class Client : public QThread
{
    Q_OBJECT

public:
    enum EventType {
        ArmAutoReconnectEventType = QEvent::User,   // 1000
        ConnectToHostEventType = QEvent::User + 1,  // 1001
        StopConnectTimerEventType = QEvent::User + 2, // 1002
        NotifyEventType = QEvent::User + 3,         // 1003
        DeliverTopicsEventType = QEvent::User + 4   // 1004: hand waiting topic values to their listeners
    };

    class ConnectToHostEvent : public QEvent
    {
    public:
        ConnectToHostEvent(const QHostAddress &address, int port, quint32 msTimeout);
        QHostAddress address;
        int port;
        quint32 msTimeout;
    };

    class NotifyEvent : public QEvent
    {
    public:
        NotifyEvent(QSharedPointer<NotifierBase> notifier, QSharedPointer<serialization::Serializable> result,
                    ErrorCode error);
        QSharedPointer<NotifierBase> notifier;
        QSharedPointer<serialization::Serializable> result;
        ErrorCode error;
    };

    static const int MaxGreetingLength = 1024;
    // Received values that may wait for a busy owner thread, in payload bytes.
    static constexpr qint64 DefaultReceiveQueueLimit = TopicDeliveries::kDefaultByteLimit;
    static const int MinAutoReconnectDelay = 100;
    static const quint32 ReconnectTimeout = 1000;
    static const QString ServerVersionFunction;

    explicit Client(QObject *parent = nullptr);
    ~Client() override;

    // Connection (any thread).
    void connectToServer(quint32 msTimeout);
    void disconnectFromServer();
    // Closes once every topic value published before the call has been written to the
    // system, or after msLimit ms, whichever comes first: a client's last word before it goes
    // (a robot's stop) is not dropped with the queue.
    void disconnectWhenWritten(quint32 msLimit);
    // "address" or "address:port". A port outside 1 to 65535 is refused: nothing changes
    // and false is returned.
    bool setAddress(const QString &text);
    QString address() const;
    void setName(const QString &name);
    QString name() const;
    void setExpectedGreeting(const QString &greeting);
    QString expectedGreeting() const;
    void setAutoReconnectEnabled(bool enable, quint32 ms);
    int autoReconnectDelay() const { return m_autoReconnectDelay.loadAcquire(); }
    void setLocalIPCEnabled(bool enabled) { m_localIPC.storeRelease(enabled); }
    bool isLocalIPCEnabled() const { return m_localIPC.loadAcquire(); }
    void setMultiThreadedSerializationEnabled(bool enabled) { m_multiThreaded.storeRelease(enabled); }
    bool isMultiThreadedSerializationEnabled() const { return m_multiThreaded.loadAcquire(); }
    // Limits of what a server can make this client hold; each applies from the next attempt
    // (the receive queue limit at once).
    void setMaxFrameSize(qint64 bytes);
    qint64 maxFrameSize() const { return m_maxFrameSize; }
    void setSendQueueLimit(qint64 bytes) { m_sendQueueLimit = bytes; }
    qint64 sendQueueLimit() const { return m_sendQueueLimit; }
    void setReceiveQueueLimit(qint64 bytes) { m_deliveries.setByteLimit(bytes); }
    qint64 receiveQueueLimit() const { return m_deliveries.byteLimit(); }
    // The lock the engine's signals are emitted under (see EmissionLock).
    const EmissionLock &emissionLock() const { return m_emissionLock; }
    // The transport's state: true from the moment the socket connects, before the greeting.
    bool isConnected() const;
    // True from the acceptance of a configuration until the connection ends.
    bool isConfigured() const { return m_configured.loadAcquire(); }
    QHostAddress localAddress() const;
    QHostAddress peerAddress() const;
    quint16 localPort() const;
    quint16 peerPort() const;

    // Remote calls (any thread but the connection thread).
    void invoke(const QString &name, QSharedPointer<const serialization::Serializable> param,
                QSharedPointer<serialization::Serializable> result, bool blocking);
    void registerNotifier(const QString &name, QSharedPointer<NotifierBase> notifier);
    void unregisterNotifier(const QString &name);
    bool isNotifierRegistered(const QString &name) const;
    void getServerVersion(int *major, int *minor, int *patch, int *build, QString *suffix);
    void setMsTimeout(quint32 ms) { m_msTimeout.storeRelease(int(ms)); }
    quint32 msTimeout() const { return quint32(m_msTimeout.loadAcquire()); }

    // Topics (any thread).
    void registerTopicListener(const QString &name, QSharedPointer<TopicListenerBase> listener);
    void unregisterTopicListener(const QString &name);
    bool isTopicListenerRegistered(const QString &name) const;
    void publishTopic(const QString &name, QSharedPointer<const serialization::Serializable> data);
    // Whether publishTopic() would take the topic now: the connection is up with a
    // configuration that lists the topic and leaves it open to clients. The server may send
    // another configuration at any time, so a publication may still be refused.
    bool mayPublish(const QString &name) const;

signals:
    void stateChanged(QAbstractSocket::SocketState state);
    void error(QAbstractSocket::SocketError socketError, const QString &errorString);
    void connected();
    void disconnected(zel::rpc::ErrorCode error);
    void log(const QString &message, int level);

private slots:
    void on_stateChanged(QAbstractSocket::SocketState state);
    void on_error(QAbstractSocket::SocketError socketError);
    void on_greetingReceived(const QString &greeting);
    void on_configurationReceived(const zel::rpc::configuration::Configuration &config);
    void on_disconnected();
    void on_rpcResponseReceived(const QString &name, quint32 seqNum, quint16 errorCode, const QByteArray &serResult);
    void on_connectTimer_timeout();
    void on_autoReconnectTimer_timeout();
    void on_topicDataSerialized(unsigned int id, const QByteArray &serData, const QString &topic,
                                quint64 generation, bool enqueued);

protected:
    void run() override;
    void customEvent(QEvent *event) override;

private:
    void postToSelf(QEvent *event);
    // Ends every call in flight with the code; blocked callers wake, notifiers are told.
    void dropPendingRequests(ErrorCode code);
    void finishRequest(const QSharedPointer<PendingRequest> &request, ErrorCode code, const QByteArray *resultBytes);
    void onRequestTimeout(quint32 sequenceNumber);
    void registerChannel(quint32 id, bool on);
    void sendTopic(quint32 id, const QByteArray &payload, bool enqueued);
    // The shared-memory path of local channels. A channel is attached once per connection;
    // whether it has a segment decides how it is registered and how its values travel.
    // The caller holds the socket lock; a failure text to log is left in *failure.
    bool attachSharedMemory(quint32 id, QString *failure);
    bool publishLocal(quint32 id, const QByteArray &value);
    ErrorCode readLocalValue(quint32 channel, const QByteArray &record, serialization::Serializable &value);

    // What the connection thread knows of a channel id it receives values on.
    struct ReceiveChannel
    {
        bool permanent = false;
        bool enqueued = false;
        // Weak: an unregistered listener is not kept alive by the connection thread.
        QWeakPointer<TopicListenerBase> listener;
        // The publisher last recorded in the configuration for the id.
        QSharedPointer<const ClientInfo> recordedPublisher;
        // A value the owner thread has handed back, made by this entry's listener, which
        // releases its values: the next value is read into it rather than into a new one.
        QSharedPointer<serialization::Serializable> spare;
    };
    // The id's entry as of the current configuration and listener table; null when the
    // configuration does not have the id. Connection thread only.
    ReceiveChannel *receiveChannel(quint32 id);
    // Reads the values of the frames and hands them to the owner thread together.
    void onTopicsReceived(const std::vector<ReceivedTopic> &topics);
    // Reads one value into m_receivedBatch.
    void receiveTopic(const ReceivedTopic &topic);
    // Keeps what the owner thread handed back as its channels' spares, frees the rest.
    void keepReturnedValues();
    // The configuration or the listener table changed: what the connection thread knows of
    // its channels is dropped before the next value. Caller holds the lock of what changed.
    void receiveTableChanged() { m_receiveStamp.fetch_add(1, std::memory_order_release); }

    // Settings, guarded by the settings lock.
    mutable QMutex m_settingsLock;
    QString m_name;
    QString m_expectedGreeting;
    QHostAddress m_address;
    int m_port = -1;

    // Every publish takes the configuration's lock, which writes the lock's cache line; the
    // connection thread reads the fields below for every value it sends. On lines apart,
    // neither takes the other's line away.
    alignas(kCacheLineBytes) configuration::Configuration m_configuration;
    alignas(kCacheLineBytes) QAtomicInt m_configured{0};
    // Counts accepted configurations; a channel id is valid only with its generation.
    // Changed in the connection thread only, under the configuration's lock.
    quint64 m_generation = 0;

    std::atomic<qint64> m_maxFrameSize;
    std::atomic<qint64> m_sendQueueLimit;

    // Received values on their way to the owner thread.
    TopicDeliveries m_deliveries;
    // Reads received values; the connection thread's only.
    serialization::Reader m_valueReader;
    // Connection thread only: the channels values came on, valid while m_receiveStamp stays
    // at m_receiveChannelsStamp (only ids the configuration has, so bounded by it), and the
    // values being read from the frames handed in together.
    QHash<quint32, ReceiveChannel> m_receiveChannels;
    quint64 m_receiveChannelsStamp = 0;
    std::vector<TopicDeliveries::Pending> m_receivedBatch;
    std::vector<TopicDeliveries::Delivery> m_returnedValues;
    std::atomic<quint64> m_receiveStamp{0};
    // Topic values handed to the serializer, and those it gave back and that were queued on
    // the socket (or dropped there): a close that waits for the last values compares them.
    std::atomic<quint64> m_topicsHanded{0};
    std::atomic<quint64> m_topicsQueued{0};

    // Guards the socket and serializer pointers, what is posted to the socket, and the
    // attempt and transport state below.
    mutable Padded<QMutex> m_socketLock;
    Socket *m_socket = nullptr;
    Serializer *m_serializer = nullptr;
    bool m_attemptActive = false;   // an attempt waits for its greeting and configuration
    bool m_transportUp = false;     // the socket is connected
    bool m_downReported = false;    // this attempt's end was already reported
    QHostAddress m_localAddress;
    QHostAddress m_peerAddress;
    quint16 m_localPort = 0;
    quint16 m_peerPort = 0;
    // Shared-memory attachments of this connection, by topic id; a null segment marks a
    // topic without one, or one that could not be attached (its channel stays plain).
    struct SharedMemAttachment
    {
        int seqNum = 0;
        QSharedPointer<SharedSegment> segment;
    };
    QMap<quint32, SharedMemAttachment> m_attachments;

    QAtomicInt m_multiThreaded{0};
    QAtomicInt m_localIPC{1};
    QSemaphore m_started;

    mutable QMutex m_notifierLock;
    QMap<QString, QSharedPointer<NotifierBase>> m_notifiers;

    // Listeners are kept by topic name; the id table is rebuilt from every configuration
    // accepted and emptied when the connection ends.
    mutable QMutex m_listenerLock;
    QMap<QString, QSharedPointer<TopicListenerBase>> m_listenersByName;
    QMap<quint32, QSharedPointer<TopicListenerBase>> m_listenersById;

    QTimer m_connectTimer;
    QMutex m_pendingLock;
    QMap<quint32, QSharedPointer<PendingRequest>> m_pending;
    QMutex m_sequenceLock;
    quint32 m_nextSequenceNumber = 0;
    // How long the last blocking call took to be answered, in ns; -1 before the first.
    std::atomic<qint64> m_lastRoundTripNs{-1};
    QAtomicInt m_msTimeout{2000};

    QAtomicInt m_disconnectReason{0};
    EmissionLock m_emissionLock;
    QAtomicInt m_autoReconnectDelay{-1};
    QTimer *m_autoReconnectTimer = nullptr;
};

} // namespace client
} // namespace rpc
} // namespace zel
