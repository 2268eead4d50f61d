#include "rpc/server/impl.h"

#include "rpc/configuration/configuration.h"
#include "rpc/exception.h"
#include "rpc/messages.h"
#include "rpc/server/events.h"
#include "rpc/server/serverthread.h"

#include <QDataStream>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace zel {
namespace rpc {
namespace server {

namespace {

// How long a probe waits for a process to answer on an existing local socket file.
const int kLocalProbeWaitMs = 1000;

// A payload this large is passed on in a buffer of its own rather than copied among others.
const int kLargePayloadBytes = 64 * 1024;

QByteArray greetingBytes(const QString &greeting)
{
    return greeting.toLatin1() + QByteArrayLiteral("\n\r");
}

} // namespace

Impl::Impl(configuration::Configuration *configuration, const QString &greeting)
    : m_tcpServer(new QTcpServer(this))
    , m_localServer(new QLocalServer(this))
    , m_configuration(configuration)
{
    setObjectName(QStringLiteral("zel::rpc::server::Impl"));
    // Queued: the configuration changes in the owner thread, often under its own lock.
    // Connected before the configuration is encoded: a layer made by a reset while the owner
    // thread changes the configuration would otherwise keep an encoding without that change
    // and never hear of it. A change in between is encoded twice, which is harmless.
    m_configurationChanges = connect(m_configuration, &configuration::Configuration::changed, this,
                                     &Impl::on_configuration_changed, Qt::QueuedConnection);
    m_configurationMessage = messages::Configuration::encode(*m_configuration);
    setGreeting(greeting);
    connect(m_tcpServer, &QTcpServer::newConnection, this, &Impl::on_tcpServer_newConnection);
    connect(m_localServer, &QLocalServer::newConnection, this, &Impl::on_localServer_newConnection);
}

Impl::~Impl()
{
    // Ended here, not by QObject's destructor: the layer is deleted in the engine thread while
    // the owner thread may be emitting changed, and when a receiver's destructor ends a functor
    // connection in the middle of queueing a call to it, Qt 5.15 never gives back the reference
    // the queueing took on the slot object, which then leaks. Ended by hand, the reference is
    // given back; the change being queued is dropped, as the layer is going.
    disconnect(m_configurationChanges);
    m_tcpServer->close();
    m_localServer->close();
    // Threads still present are QObject children: their destructors stop and join them.
}

QString Impl::localServerName(int port)
{
    return QStringLiteral("__ZEL__RPC__%1__").arg(port);
}

void Impl::setGreeting(const QString &greeting)
{
    QMutexLocker locker(&m_greetingMutex);
    m_greeting = greetingBytes(greeting);
}

int Impl::numClientsConnected() const
{
    QMutexLocker locker(&m_threadsMutex);
    int count = 0;
    for (ServerThread *thread : m_threads) {
        if (thread->isClientConnected())
            ++count;
    }
    return count;
}

void Impl::customEvent(QEvent *event)
{
    switch (int(event->type())) {
    case ListenEvent::EventType: {
        auto *listenEvent = static_cast<ListenEvent *>(event);
        if (m_tcpServer->isListening() || m_localServer->isListening()) {
            emit alreadyListening();
        } else {
            m_settings.clientMsgWaitTime = listenEvent->clientMsgWaitTime;
            m_settings.httpKeepAliveTimeout = listenEvent->httpKeepAliveTimeout;
            m_settings.httpKeepAliveMaxRequests = listenEvent->httpKeepAliveMaxRequests;
            m_settings.customTimeout = listenEvent->customTimeout;
            listen(listenEvent->port, listenEvent->localIPCEnabled);
        }
        // The real count, not a fixed 0: a repeated listen leaves its clients connected.
        emit numClientsConnectedChanged(numClientsConnected());
        break;
    }
    case CloseEvent::EventType:
        close();
        break;
    case DisconnectAllClients::EventType:
        disconnectAllClients();
        break;
    case DisconnectClientEvent::EventType: {
        auto *disconnectEvent = static_cast<DisconnectClientEvent *>(event);
        disconnectClient(disconnectEvent->peerAddress, disconnectEvent->peerPort);
        break;
    }
    default:
        break;
    }
}

void Impl::listen(int port, bool localIPCEnabled)
{
    if (port == -1)
        port = kDefaultPort;
    if (!m_tcpServer->listen(QHostAddress::Any, quint16(port))) {
        emit serverError(m_tcpServer->serverError(), m_tcpServer->errorString());
        return;
    }
    // Named after the bound port, so that port 0 (any free port) gives a name of its own.
    if (localIPCEnabled && !listenLocal(localServerName(m_tcpServer->serverPort()))) {
        m_tcpServer->close();
        emit serverError(m_localServer->serverError(), m_localServer->errorString());
        return;
    }
    m_serverPort = m_tcpServer->serverPort();
    m_listening = true;
    emit listening();
}

// A server that died leaves its socket file behind, and binding the name then fails for
// ever. A file that no process answers on is stale: remove it and bind again. A live server
// on the name is left alone.
bool Impl::listenLocal(const QString &name)
{
    if (m_localServer->listen(name))
        return true;
    if (m_localServer->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        const bool answered = probe.waitForConnected(kLocalProbeWaitMs);
        probe.abort();
        if (answered)
            return false;
    }
    emit log(QStringLiteral("Removing stale local socket %1").arg(name), 1);
    QLocalServer::removeServer(name);
    return m_localServer->listen(name);
}

void Impl::close()
{
    if (m_tcpServer->isListening()) {
        disconnectAllClients();
        m_listening = false;
        m_serverPort = 0;
        m_tcpServer->close();
        m_localServer->close();
    }
    emit closed();
}

void Impl::disconnectAllClients()
{
    // The list lock is not held while waiting: a connection thread may be waiting for the
    // owner thread, which may be routing an answer under the list lock. Only this thread
    // adds threads to the list or deletes them, so the copy stays valid.
    QList<ServerThread *> threads;
    {
        QMutexLocker locker(&m_threadsMutex);
        threads = m_threads;
    }
    // Every thread is told to stop before any is waited for: a connection that is slow to
    // end (a peer that does not read its answer) then costs one bounded wait, not one each.
    if (!threads.isEmpty())
        emit log(QStringLiteral("Stopping %1 connections").arg(threads.size()), 1);
    for (ServerThread *thread : threads)
        thread->closeConnection();
    for (ServerThread *thread : threads) {
        if (!thread->wait(kThreadStopWaitMs))
            emit log(QStringLiteral("Connection thread of %1 port %2 did not stop within %3 ms")
                         .arg(thread->peer().address.toString())
                         .arg(thread->peer().port)
                         .arg(kThreadStopWaitMs),
                     0);
    }
    const ClientInfo &self = ClientInfo::serverIdentity();
    {
        QMutexLocker locker(m_configuration->mutex());
        for (unsigned int id : m_configuration->ids()) {
            const bool registered = m_configuration->isClientRegistered(id, self);
            m_configuration->clearRegisteredClients(id);
            if (registered)
                m_configuration->addRegisteredClient(id, self);
        }
    }
    emit numClientsConnectedChanged(numClientsConnected());
}

void Impl::disconnectClient(const QHostAddress &address, quint16 port)
{
    QMutexLocker locker(&m_threadsMutex);
    for (ServerThread *thread : m_threads) {
        const ClientInfo peer = thread->peer();
        if (peer.address.isEqual(address, QHostAddress::TolerantConversion) && quint16(peer.port) == port) {
            thread->closeConnection();
            return;
        }
    }
}

void Impl::on_tcpServer_newConnection()
{
    emit log(QStringLiteral("new TCP connection"), 1);
    while (m_tcpServer->hasPendingConnections()) {
        QTcpSocket *socket = m_tcpServer->nextPendingConnection();
        if (!admitConnection(QStringLiteral("%1 port %2").arg(socket->peerAddress().toString()).arg(socket->peerPort()))) {
            socket->abort();
            delete socket;
            continue;
        }
        addServerThread(new ServerThread(this, socket, &m_settings));
    }
}

void Impl::on_localServer_newConnection()
{
    emit log(QStringLiteral("new local connection"), 1);
    while (m_localServer->hasPendingConnections()) {
        QLocalSocket *socket = m_localServer->nextPendingConnection();
        if (!admitConnection(QStringLiteral("a local socket"))) {
            socket->abort();
            delete socket;
            continue;
        }
        addServerThread(new ServerThread(this, socket, &m_settings));
    }
}

bool Impl::admitConnection(const QString &peer)
{
    int count;
    {
        QMutexLocker locker(&m_threadsMutex);
        count = m_threads.size();
    }
    const int limit = m_maxConnections;
    if (count < limit)
        return true;
    emit log(QStringLiteral("Refusing connection from %1: the server already has %2 connections, its limit")
                 .arg(peer)
                 .arg(limit),
             0);
    return false;
}

void Impl::addServerThread(ServerThread *thread)
{
    {
        QMutexLocker locker(&m_threadsMutex);
        m_threads.append(thread);
    }
    connect(thread, &QThread::finished, this, &Impl::on_serverThread_finished, Qt::QueuedConnection);
    connect(thread, &ServerThread::topicReceived, this, &Impl::on_topicReceived, Qt::QueuedConnection);
    connect(thread, &ServerThread::connected, this, &Impl::on_connected, Qt::QueuedConnection);
    connect(thread, &ServerThread::disconnected, this, &Impl::on_disconnected, Qt::QueuedConnection);
    connect(thread, &ServerThread::rpcClientReady, this, &Impl::on_rpcClientReady);
    connect(thread, &ServerThread::httpGetRequestReceived, this, &Impl::on_httpGetRequestReceived);
    connect(thread, &ServerThread::customRequestReceived, this, &Impl::on_customRequestReceived);
    connect(thread, &ServerThread::log, this, &Impl::log);
    connect(thread, &ServerThread::error, this, &Impl::on_client_error, Qt::DirectConnection);
    connect(thread, &ServerThread::channelRegistered, this, &Impl::on_channelRegistered, Qt::DirectConnection);
    connect(thread, &ServerThread::channelUnregistered, this, &Impl::on_channelUnregistered,
            Qt::DirectConnection);
    thread->startThread();
}

ServerThread *Impl::findThread(quintptr receiver) const
{
    for (ServerThread *thread : m_threads) {
        if (quintptr(thread->handle()) == receiver)
            return thread;
    }
    return nullptr;
}

void Impl::sendTopic(uint id, uint frameId, const QByteArray &info, const QByteArray &data, bool enqueued,
                     std::vector<ServerThread *> *toWake)
{
    // Held for the fan-out: a thread object may only be deleted (in the engine thread) once
    // it has left the list, and sendTopic is reached from other threads too. Queueing is
    // short and takes no lock that is held while this one is awaited.
    QMutexLocker locker(&m_threadsMutex);
    for (ServerThread *thread : m_threads) {
        if (thread->sendTopic(id, frameId, info, data, enqueued, toWake != nullptr))
            toWake->push_back(thread);
    }
}

void Impl::sendRPCResponse(const QByteArray &message, quintptr receiver)
{
    QMutexLocker locker(&m_threadsMutex);
    if (ServerThread *thread = findThread(receiver))
        thread->sendRPCResponse(message);
}

void Impl::sendHTTPResponse(const QString &header, const QByteArray &body, quintptr receiver)
{
    QMutexLocker locker(&m_threadsMutex);
    if (ServerThread *thread = findThread(receiver))
        thread->sendHTTPResponse(header, body);
}

void Impl::sendCustomRequestResponse(const QByteArray &response, quintptr receiver)
{
    QMutexLocker locker(&m_threadsMutex);
    if (ServerThread *thread = findThread(receiver))
        thread->sendCustomRequestResponse(response);
}

void Impl::receivedFrom(const ServerThread *thread) const
{
    if (thread)
        thread->emissionLock().received();
}

void Impl::takeRequest(const ServerThread *thread, const QString &name, uint seqNum, const QByteArray &serParam,
                       const ClientInfo &client)
{
    if (m_requestTaker)
        m_requestTaker(name, seqNum, serParam, quintptr(thread->handle()), client);
}

bool Impl::publishTopic(uint id, const ClientInfo &publisher, const QByteArray &publisherData,
                        const QByteArray &payload, bool fromClient, std::vector<ServerThread *> *toWake)
{
    QMutexLocker publishLocker(&m_publishMutex);
    bool enqueued = false;
    {
        QMutexLocker locker(m_configuration->mutex());
        try {
            configuration::Item &item = m_configuration->itemRef(id);
            // Only the server publishes on server-only items ("__info" among them).
            if (fromClient && item.serverOnly)
                return false;
            item.setData(payload, publisher);
            enqueued = item.enqueued;
        } catch (const Exception &) {
            return false;
        }
    }
    sendTopic(id, id, publisherData, payload, enqueued, toWake);
    return true;
}

void Impl::publishReceivedBatch(std::vector<ReceivedValue> &values, const ClientInfo &source,
                                const QByteArray &serSource)
{
    // Held from the stores to the queueing, as publishTopic() holds it for one value.
    QMutexLocker publishLocker(&m_publishMutex);
    std::vector<ChannelFrames> channels;
    {
        QMutexLocker locker(m_configuration->mutex());
        std::size_t kept = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            ReceivedValue &value = values[i];
            std::size_t channel = 0;
            while (channel < channels.size() && channels[channel].id != value.id)
                ++channel;
            if (channel == channels.size()) {
                bool enqueued = false;
                try {
                    const configuration::Item &item = m_configuration->itemRef(value.id);
                    // Only the server publishes on server-only items ("__info" among them).
                    if (item.serverOnly)
                        continue;
                    enqueued = item.enqueued;
                } catch (const Exception &) {
                    continue;
                }
                channels.push_back(ChannelFrames{value.id, enqueued, {}});
            }
            ChannelFrames &frames = channels[channel];
            // A channel that is not enqueued sends only its newest value: the others would be
            // replaced in every connection's queue anyway.
            if (!frames.enqueued)
                frames.pieces.clear();
            char head[messages::kTopicHeadSize];
            messages::Topic::encodeHead(head, value.id, serSource.size(), value.payload.size());
            const bool large = value.payload.size() >= kLargePayloadBytes;
            if (large || frames.pieces.empty() || !frames.pieces.back().largePayload.isNull())
                frames.pieces.push_back(ChannelFrames::Piece());
            QByteArray &bytes = frames.pieces.back().frames;
            bytes.append(head, int(sizeof head));
            bytes.append(serSource);
            if (large)
                frames.pieces.back().largePayload = value.payload;
            else
                bytes.append(value.payload);
            if (kept != i)
                values[kept] = std::move(value);
            ++kept;
        }
        values.resize(kept);
        // The channel keeps its newest value (when permanent) and its last publisher: one
        // store per channel for the whole batch.
        for (std::size_t channel = 0; channel < channels.size(); ++channel) {
            for (auto it = values.rbegin(); it != values.rend(); ++it) {
                if (it->id == channels[channel].id) {
                    m_configuration->itemRef(it->id).setData(it->payload, source);
                    break;
                }
            }
        }
    }
    if (channels.empty())
        return;
    QMutexLocker locker(&m_threadsMutex);
    for (ServerThread *thread : m_threads)
        thread->queueFrames(channels);
}

bool Impl::takeReceivedTopic(uint id, const ClientInfo &source, const QByteArray &serData)
{
    return m_topicTaker && m_topicTaker(id, source, serData);
}

void Impl::on_topicReceived(uint id, const ClientInfo &source, const QByteArray &serSource,
                            const QByteArray &serData)
{
    receivedFrom(qobject_cast<ServerThread *>(sender()));
    emit topicReceived(id, source, serSource, serData);
}

void Impl::on_configuration_changed()
{
    const QByteArray message = messages::Configuration::encode(*m_configuration);
    {
        QMutexLocker locker(&m_configurationMessageMutex);
        m_configurationMessage = message;
    }
    QMutexLocker locker(&m_threadsMutex);
    for (ServerThread *thread : m_threads)
        thread->sendConfiguration(message);
}

void Impl::on_connected(const ClientInfo &peer)
{
    receivedFrom(qobject_cast<ServerThread *>(sender()));
    emit clientConnected(peer);
    emit numClientsConnectedChanged(numClientsConnected());
}

void Impl::on_disconnected(const ClientInfo &peer, const QList<uint> &channels)
{
    receivedFrom(qobject_cast<ServerThread *>(sender()));
    emit clientDisconnected(peer, channels);
}

void Impl::on_client_error(QAbstractSocket::SocketError error, const QString &errorString)
{
    emit clientError(error, errorString);
}

void Impl::on_channelRegistered(ServerThread *thread, uint id, bool held)
{
    const ClientInfo peer = thread->peer();
    emit channelRegistered(id, peer);
    // A held listener gets the value when it is released, and only then: the connection's
    // filter alone would let it through a second time if the release came before this point.
    if (held)
        return;

    // A new listener of a permanent topic gets its value at once, marked with its publisher.
    QByteArray data;
    ClientInfo publisher;
    bool enqueued = false;
    {
        QMutexLocker locker(m_configuration->mutex());
        try {
            const configuration::Item &item = m_configuration->itemRef(id);
            if (!item.isInitialized())
                return;
            data = item.data(&publisher);
            enqueued = item.enqueued;
        } catch (const Exception &) {
            return;
        }
    }
    QByteArray info;
    {
        QDataStream stream(&info, QIODevice::WriteOnly);
        stream << publisher;
    }
    thread->sendTopic(id, id, info, data, enqueued);
}

bool Impl::releaseHeldChannel(uint id, const ClientInfo &client)
{
    // Held from reading the stored value to queueing it, as a publication holds it from
    // storing to queueing: no value published meanwhile can go out to the connection before
    // the one read here, nor be missed by it.
    QMutexLocker publishLocker(&m_publishMutex);
    QByteArray data;
    ClientInfo publisher;
    bool stored = false;
    bool enqueued = false;
    {
        QMutexLocker locker(m_configuration->mutex());
        try {
            const configuration::Item &item = m_configuration->itemRef(id);
            stored = item.isInitialized();
            if (stored)
                data = item.data(&publisher);
            enqueued = item.enqueued;
        } catch (const Exception &) {
            return false;
        }
    }
    QByteArray info;
    if (stored) {
        QDataStream stream(&info, QIODevice::WriteOnly);
        stream << publisher;
    }
    QMutexLocker locker(&m_threadsMutex);
    for (ServerThread *thread : m_threads) {
        if (thread->peer() == client && thread->releaseChannel(id, stored, info, data, enqueued))
            return true;
    }
    return false;
}

void Impl::on_channelUnregistered(ServerThread *thread, uint id)
{
    emit channelUnregistered(id, thread->peer());
}

void Impl::on_rpcClientReady(ServerThread *thread)
{
    QByteArray greeting;
    {
        QMutexLocker locker(&m_greetingMutex);
        greeting = m_greeting;
    }
    QByteArray configurationMessage;
    {
        QMutexLocker locker(&m_configurationMessageMutex);
        configurationMessage = m_configurationMessage;
    }
    QMutexLocker locker(&m_threadsMutex);
    if (!m_threads.contains(thread))
        return;
    thread->sendGreeting(greeting);
    thread->sendConfiguration(configurationMessage);
}

void Impl::on_httpGetRequestReceived(ServerThread *thread, const QString &request, const QString &host,
                                     const ClientInfo &client)
{
    receivedFrom(thread);
    emit httpGetRequestReceived(request, host, quintptr(thread->handle()), client);
}

void Impl::on_customRequestReceived(ServerThread *thread, const QByteArray &request, const ClientInfo &client)
{
    receivedFrom(thread);
    emit customRequestReceived(request, quintptr(thread->handle()), client);
}

void Impl::on_serverThread_finished()
{
    auto *thread = qobject_cast<ServerThread *>(sender());
    if (!thread)
        return;
    {
        QMutexLocker locker(&m_threadsMutex);
        m_threads.removeAll(thread);
    }
    delete thread;
    emit numClientsConnectedChanged(numClientsConnected());
}

} // namespace server
} // namespace rpc
} // namespace zel
