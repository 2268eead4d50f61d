#pragma once

#include "rpc/clientinfo.h"
#include "rpc/errorcode.h"
#include "rpc/notifierbase.h"
#include "rpc/serialization/serializable.h"
#include "rpc/topiclistenerbase.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QSharedPointer>
#include <QString>

namespace zel {
namespace rpc {

namespace client {
class Client;
}

// A client of the message bus: remote calls, topic listeners and publishing over one
// connection that the engine keeps (and, when asked, re-opens) in a thread of its own.
// Signals, notifiers and listeners reach the thread that made the client, which needs a
// running event loop.
class Client : public QObject
{
    Q_OBJECT

public:
    static const unsigned int DefaultTimeout = 2000;

    explicit Client(QObject *parent = nullptr);
    ~Client() override;

    QString address() const;
    QString expectedGreeting() const;
    QString name() const;
    unsigned int msTimeout() const;
    // The transport is connected (from before the greeting and the configuration on).
    bool isConnected() const;
    // The server's configuration has been taken, so that topics can be published, until the
    // connection ends.
    bool isConfigured() const;
    bool isLocalIPCEnabled() const;
    bool isMultiThreadedSerializationEnabled() const;
    // Whether the topic may be published now: the server's configuration has been taken and
    // lists the topic as open to clients (not the server's own). Advisory: the server may
    // send another configuration at any time.
    bool mayPublish(const QString &topic) const;
    QHostAddress localAddress() const;
    QHostAddress peerAddress() const;
    unsigned short localPort() const;
    unsigned short peerPort() const;

    // Limits of what a server can make this client hold (plain members, not slots):
    // a frame body longer than the frame size limit closes the connection with a log line
    // (default 256 MiB, from the next attempt); topic data the server does not take fast
    // enough is held up to the send queue limit, then the connection is closed with a log
    // line (default 64 MiB, from the next attempt); values of enqueued topics that wait for
    // a busy owner thread are held up to the receive queue limit, then dropped with a log
    // line (default 64 MiB; a plain topic keeps only its newest value anyway).
    void setMaxFrameSize(qint64 bytes);
    qint64 maxFrameSize() const;
    void setSendQueueLimit(qint64 bytes);
    qint64 sendQueueLimit() const;
    void setReceiveQueueLimit(qint64 bytes);
    qint64 receiveQueueLimit() const;

    void getServerVersion(int *major, int *minor, int *patch, int *build, QString *suffix);
    // "major.minor.patch<suffix> Build <build>".
    QString getServerVersion();

signals:
    void connected();
    void disconnected(zel::rpc::ErrorCode error);
    void stateChanged(QAbstractSocket::SocketState state);
    void error(QAbstractSocket::SocketError socketError, const QString &errorString);
    void log(const QString &message, int level = 1);

public slots:
    void setName(const QString &name);
    void setMultiThreadedSerializationEnabled(bool enabled);
    void setLocalIPCEnabled(bool enabled);
    // False, with nothing changed, for a port outside 1 to 65535.
    bool setAddress(const QString &address);
    void setExpectedGreeting(const QString &greeting);
    void setMsTimeout(uint timeout);
    void setAutoReconnectEnabled(bool enable, uint ms);
    void setAutoReconnectEnabled(bool enable);
    void connectToServer(uint msTimeout);
    void connectToServer();
    void disconnectFromServer();
    // Closes once every topic value published before has been written to the system, or
    // after msLimit ms: the last values published go out before the connection does.
    void disconnectWhenWritten(uint msLimit);

protected:
    void invoke(const QString &name, QSharedPointer<const serialization::Serializable> param,
                QSharedPointer<serialization::Serializable> result, bool blocking);
    void registerNotifier(const QString &name, QSharedPointer<NotifierBase> notifier);
    void unregisterNotifier(const QString &name);
    bool isNotifierRegistered(const QString &name) const;
    void registerTopicListener(const QString &name, QSharedPointer<TopicListenerBase> listener);
    void unregisterTopicListener(const QString &name);
    bool isTopicListenerRegistered(const QString &name) const;
    void publishTopic(const QString &name, QSharedPointer<const serialization::Serializable> data);

private:
    client::Client *m_engine;
};

} // namespace rpc
} // namespace zel
