#pragma once

#include "rpc/clientinfo.h"
#include "rpc/errorcode.h"
#include "rpc/emissionlock.h"
#include "rpc/server/connectionsettings.h"
#include "rpc/server/framereader.h"
#include "rpc/server/impl.h"
#include "rpc/serialization/serializable.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QThread>

#include <atomic>
#include <vector>

class QLocalSocket;
class QTcpSocket;

namespace zel {
namespace rpc {
namespace server {

class Impl;
class Socket;

// One accepted connection and the thread that serves it. The object lives in the engine
// thread (its parent is the Impl); run() and the Socket live in the new thread, and the
// Socket's signals reach the slots here directly, in that thread. A topic value is sent on
// to the other connections from this thread; only values the engine has work for reach it.
// A remote call goes from here to the owner thread, and its result comes back to be
// serialized here.
class ServerThread : public QThread
{
    Q_OBJECT

public:
    ServerThread(Impl *impl, QLocalSocket *socket, ConnectionSettings *settings);
    ServerThread(Impl *impl, QTcpSocket *socket, ConnectionSettings *settings);
    ~ServerThread() override;

    // Starts the thread and returns once its Socket exists.
    void startThread();
    void closeConnection();

    // The handle the engine knows this connection by: unique for the process's life, so an
    // answer can never reach a later connection that happens to get the same address.
    quint64 handle() const { return m_handle; }

    // The lock this thread's queued signals are emitted under (see EmissionLock).
    const EmissionLock &emissionLock() const { return m_emissionLock; }

    bool isClientConnected() const;
    ClientInfo peer() const;
    QByteArray serializedPeer() const;
    QList<uint> registeredChannels() const;

    // Queues a value when the client listens to the channel. With deferFlush, true when the
    // connection's thread is to be woken with postFlush().
    bool sendTopic(uint id, uint frameId, const QByteArray &info, const QByteArray &data, bool enqueued,
                   bool deferFlush = false);
    // Ends the connection's hold on the channel (see Impl::setListenerHold) and, with a
    // stored value, queues it. False when the connection was not held on the channel.
    bool releaseChannel(uint id, bool stored, const QByteArray &info, const QByteArray &data, bool enqueued);
    void postFlush();
    // Queues the frames of the channels this connection listens to, taking each of its locks
    // once, and wakes it once when it had nothing to write.
    void queueFrames(const std::vector<Impl::ChannelFrames> &channels);
    void sendGreeting(const QByteArray &greeting);
    // Dropped until the greeting has gone out: a configuration must never come first.
    void sendConfiguration(const QByteArray &configuration);
    // Written at once by the calling thread when the connection has nothing else on its way.
    void sendRPCResponse(const QByteArray &response);
    void sendCustomRequestResponse(const QByteArray &response);
    void sendHTTPResponse(const QString &header, const QByteArray &body);

signals:
    void topicReceived(uint id, const zel::rpc::ClientInfo &source, const QByteArray &serSource,
                       const QByteArray &serData);
    void error(QAbstractSocket::SocketError error, const QString &errorString);
    void connected(const zel::rpc::ClientInfo &peer);
    void disconnected(const zel::rpc::ClientInfo &peer, const QList<uint> &channels);
    // held: the connection gets nothing of the channel until it is released.
    void channelRegistered(zel::rpc::server::ServerThread *thread, uint id, bool held);
    void channelUnregistered(zel::rpc::server::ServerThread *thread, uint id);
    void rpcClientReady(zel::rpc::server::ServerThread *thread);
    void httpGetRequestReceived(zel::rpc::server::ServerThread *thread, const QString &request, const QString &host,
                                const zel::rpc::ClientInfo &client);
    void customRequestReceived(zel::rpc::server::ServerThread *thread, const QByteArray &request,
                               const zel::rpc::ClientInfo &client);
    void log(const QString &message, int level);

protected:
    void run() override;

private slots:
    void on_disconnected();
    void on_error(QAbstractSocket::SocketError error);
    void on_rpcRequestReceived(const QString &name, uint seqNum, const QByteArray &serParam);
    void on_topicReceived(uint id, const QByteArray &serData);
    void on_framesRead();
    void on_registerChannelReceived(uint id);
    void on_unregisterChannelReceived(uint id);
    void on_protocolReceived(zel::rpc::server::FrameReader::Protocol protocol);
    void on_httpGetRequestReceived(const QString &request, const QString &host);
    void on_customRequestReceived(const QByteArray &request);

private:
    void init(QObject *socket);
    void postToSocket(QEvent *event);

    Impl *const m_impl;
    QTcpSocket *m_tcpSocket = nullptr;
    QLocalSocket *m_localSocket = nullptr;

    QMutex m_socketMutex;
    Socket *m_socket = nullptr;
    bool m_greetingSent = false;
    QSemaphore m_started;

    // Written in the connection thread only, under the lock; other threads read under it.
    mutable QMutex m_infoMutex;
    ClientInfo m_peer;
    QByteArray m_serializedPeer;

    mutable QMutex m_channelMutex;
    QSet<uint> m_channels;
    // Registered channels on which the connection is held: nothing is queued for them.
    QSet<uint> m_heldChannels;

    QElapsedTimer m_customRequestClock;
    int m_minCustomRequestInterval;
    ConnectionSettings *m_settings;
    std::atomic<bool> m_closing{false};
    const quint64 m_handle;
    EmissionLock m_emissionLock;
    // Values read in the current pass, published together when it ends or the batch is full.
    std::vector<Impl::ReceivedValue> m_received;
    qint64 m_receivedBytes = 0;
    void publishReceived();
};

} // namespace server
} // namespace rpc
} // namespace zel

Q_DECLARE_METATYPE(zel::rpc::server::ServerThread *)
