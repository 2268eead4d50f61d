#include "rpc/server/serverthread.h"

#include "rpc/server/events.h"
#include "rpc/server/impl.h"
#include "rpc/server/socket.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QLocalSocket>
#include <QMutexLocker>
#include <QTcpSocket>

namespace zel {
namespace rpc {
namespace server {

namespace {

std::atomic<quint64> g_nextHandle{1};

QByteArray serialize(const ClientInfo &info)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << info;
    return bytes;
}

} // namespace

ServerThread::ServerThread(Impl *impl, QLocalSocket *socket, ConnectionSettings *settings)
    : QThread(impl)
    , m_impl(impl)
    , m_localSocket(socket)
    , m_minCustomRequestInterval(0)
    , m_settings(settings)
    , m_handle(g_nextHandle++)
{
    init(socket);
}

ServerThread::ServerThread(Impl *impl, QTcpSocket *socket, ConnectionSettings *settings)
    : QThread(impl)
    , m_impl(impl)
    , m_tcpSocket(socket)
    , m_minCustomRequestInterval(20)
    , m_settings(settings)
    , m_handle(g_nextHandle++)
{
    init(socket);
}

void ServerThread::init(QObject *socket)
{
    setObjectName(QStringLiteral("ServerThread"));
    if (socket) {
        socket->setParent(nullptr);
        socket->moveToThread(this);
    }
}

ServerThread::~ServerThread()
{
    on_disconnected();
    wait();
    // Never started: the accepted socket is still ours.
    delete m_tcpSocket;
    delete m_localSocket;
    emit log(QStringLiteral("ServerThread destroyed"), 1);
}

void ServerThread::startThread()
{
    m_customRequestClock.start();
    start();
    m_started.acquire();
}

void ServerThread::closeConnection()
{
    on_disconnected();
}

void ServerThread::run()
{
    {
        QMutexLocker locker(&m_socketMutex);
        m_socket = new Socket(m_settings);
        connect(m_socket, &Socket::disconnected, this, &ServerThread::on_disconnected, Qt::DirectConnection);
        connect(m_socket, &Socket::error, this, &ServerThread::on_error, Qt::DirectConnection);
        connect(m_socket, &Socket::rpcRequestReceived, this, &ServerThread::on_rpcRequestReceived,
                Qt::DirectConnection);
        connect(m_socket, &Socket::topicReceived, this, &ServerThread::on_topicReceived, Qt::DirectConnection);
        connect(m_socket, &Socket::framesRead, this, &ServerThread::on_framesRead, Qt::DirectConnection);
        connect(m_socket, &Socket::registerChannelReceived, this, &ServerThread::on_registerChannelReceived,
                Qt::DirectConnection);
        connect(m_socket, &Socket::unregisterChannelReceived, this, &ServerThread::on_unregisterChannelReceived,
                Qt::DirectConnection);
        connect(m_socket, &Socket::protocolReceived, this, &ServerThread::on_protocolReceived,
                Qt::DirectConnection);
        connect(m_socket, &Socket::httpGetRequestReceived, this, &ServerThread::on_httpGetRequestReceived,
                Qt::DirectConnection);
        connect(m_socket, &Socket::customRequestReceived, this, &ServerThread::on_customRequestReceived,
                Qt::DirectConnection);
        connect(m_socket, &Socket::log, this, &ServerThread::log, Qt::DirectConnection);
    }
    m_started.release();

    bool attached = true;
    if (m_localSocket)
        m_socket->setLocalSocket(m_localSocket);
    else if (m_tcpSocket)
        m_socket->setTcpSocket(m_tcpSocket);
    else
        attached = false;
    // The Socket owns it now.
    m_localSocket = nullptr;
    m_tcpSocket = nullptr;

    if (attached) {
        exec();
    } else {
        emit error(QAbstractSocket::UnknownSocketError,
                   QCoreApplication::translate("zel::rpc::server::ServerThread", "Error setting socket"));
    }

    {
        QMutexLocker locker(&m_socketMutex);
        delete m_socket;
        m_socket = nullptr;
        m_greetingSent = false;
    }
    {
        QMutexLocker locker(&m_infoMutex);
        m_peer = ClientInfo();
        m_serializedPeer.clear();
    }
}

bool ServerThread::isClientConnected() const
{
    QMutexLocker locker(&m_infoMutex);
    return m_peer.port != -1;
}

ClientInfo ServerThread::peer() const
{
    QMutexLocker locker(&m_infoMutex);
    return m_peer;
}

QByteArray ServerThread::serializedPeer() const
{
    QMutexLocker locker(&m_infoMutex);
    return m_serializedPeer;
}

QList<uint> ServerThread::registeredChannels() const
{
    QMutexLocker locker(&m_channelMutex);
    return m_channels.values();
}

bool ServerThread::sendTopic(uint id, uint frameId, const QByteArray &info, const QByteArray &data, bool enqueued,
                             bool deferFlush)
{
    // Most connections do not listen to a given channel: they cost one lock.
    {
        QMutexLocker channelLocker(&m_channelMutex);
        if (!m_channels.contains(id) || m_heldChannels.contains(id))
            return false;
    }
    QMutexLocker locker(&m_socketMutex);
    return m_socket && m_socket->queueTopic(id, frameId, info, data, enqueued, deferFlush);
}

bool ServerThread::releaseChannel(uint id, bool stored, const QByteArray &info, const QByteArray &data, bool enqueued)
{
    {
        QMutexLocker channelLocker(&m_channelMutex);
        if (!m_heldChannels.remove(id))
            return false;
    }
    if (stored)
        sendTopic(id, id, info, data, enqueued);
    return true;
}

void ServerThread::queueFrames(const std::vector<Impl::ChannelFrames> &channels)
{
    // Few channels per batch: a short list on the stack's side.
    std::vector<const Impl::ChannelFrames *> listened;
    {
        QMutexLocker channelLocker(&m_channelMutex);
        for (const Impl::ChannelFrames &channel : channels) {
            if (m_channels.contains(channel.id) && !m_heldChannels.contains(channel.id))
                listened.push_back(&channel);
        }
    }
    if (listened.empty())
        return;
    QMutexLocker locker(&m_socketMutex);
    if (!m_socket)
        return;
    bool wake = false;
    for (const Impl::ChannelFrames *channel : listened) {
        for (const Impl::ChannelFrames::Piece &piece : channel->pieces)
            wake = m_socket->queueFrames(channel->id, piece.frames, piece.largePayload, channel->enqueued, true) || wake;
    }
    if (wake)
        m_socket->postFlush();
}

void ServerThread::postFlush()
{
    QMutexLocker locker(&m_socketMutex);
    if (m_socket)
        m_socket->postFlush();
}

void ServerThread::postToSocket(QEvent *event)
{
    // Caller holds m_socketMutex.
    if (m_socket)
        QCoreApplication::postEvent(m_socket, event);
    else
        delete event;
}

void ServerThread::sendGreeting(const QByteArray &greeting)
{
    QMutexLocker locker(&m_socketMutex);
    if (!m_socket)
        return;
    m_greetingSent = true;
    postToSocket(new SendGreetingEvent(greeting));
}

void ServerThread::sendConfiguration(const QByteArray &configuration)
{
    QMutexLocker locker(&m_socketMutex);
    if (!m_greetingSent)
        return;
    postToSocket(new SendConfigurationEvent(configuration));
}

void ServerThread::sendRPCResponse(const QByteArray &response)
{
    QMutexLocker locker(&m_socketMutex);
    if (m_socket)
        m_socket->sendUrgent(response);
}

void ServerThread::sendCustomRequestResponse(const QByteArray &response)
{
    QMutexLocker locker(&m_socketMutex);
    postToSocket(new SendCustomRequestResponseEvent(response));
}

void ServerThread::sendHTTPResponse(const QString &header, const QByteArray &body)
{
    QMutexLocker locker(&m_socketMutex);
    postToSocket(new SendHTTPResponseEvent(header, body));
}

void ServerThread::on_disconnected()
{
    if (m_closing.exchange(true))
        return;
    {
        QMutexLocker locker(&m_infoMutex);
        if (m_peer.port != -1)
            m_emissionLock.emitUnder([&] { emit disconnected(m_peer, registeredChannels()); });
    }
    exit(0);
}

void ServerThread::on_error(QAbstractSocket::SocketError error)
{
    if (m_closing)
        return;
    emit this->error(error, m_socket ? m_socket->errorString() : QString());
    on_disconnected();
}

void ServerThread::on_rpcRequestReceived(const QString &name, uint seqNum, const QByteArray &serParam)
{
    // What the client published before the call is out before the call is taken.
    publishReceived();
    m_impl->takeRequest(this, name, seqNum, serParam, peer());
}

namespace {

// A batch of received values is published once it holds this many values or payload bytes,
// so that the first ones go out while a long read goes on and what waits stays bounded.
constexpr std::size_t kBatchValues = 256;
constexpr qint64 kBatchBytes = 256 * 1024;

} // namespace

void ServerThread::on_topicReceived(uint id, const QByteArray &serData)
{
    // Values read together are published together: every listening connection's locks are
    // taken once per batch, not once per value, and it is woken once.
    m_received.push_back(Impl::ReceivedValue{id, serData});
    m_receivedBytes += serData.size();
    if (m_received.size() >= kBatchValues || m_receivedBytes >= kBatchBytes)
        publishReceived();
}

void ServerThread::publishReceived()
{
    if (m_received.empty())
        return;
    // Read without m_infoMutex: only this thread changes the peer's fields.
    m_impl->publishReceivedBatch(m_received, m_peer, m_serializedPeer);
    // The engine sees each value once every connection has it.
    for (const Impl::ReceivedValue &value : m_received) {
        if (m_impl->takeReceivedTopic(value.id, m_peer, value.payload))
            m_emissionLock.emitUnder([&] { emit topicReceived(value.id, m_peer, m_serializedPeer, value.payload); });
    }
    m_received.clear();
    m_receivedBytes = 0;
}

void ServerThread::on_framesRead()
{
    publishReceived();
}

void ServerThread::on_registerChannelReceived(uint id)
{
    publishReceived();
    // Asked first: the hold starts with the registration, so that no value slips in between.
    const bool hold = m_impl->holdsNewListener(id);
    bool added;
    {
        QMutexLocker locker(&m_channelMutex);
        added = !m_channels.contains(id);
        m_channels.insert(id);
        if (added && hold)
            m_heldChannels.insert(id);
    }
    if (added)
        emit channelRegistered(this, id, hold);
}

void ServerThread::on_unregisterChannelReceived(uint id)
{
    publishReceived();
    {
        QMutexLocker locker(&m_channelMutex);
        m_channels.remove(id);
        m_heldChannels.remove(id);
    }
    emit channelUnregistered(this, id);
}

void ServerThread::on_protocolReceived(FrameReader::Protocol protocol)
{
    {
        QMutexLocker locker(&m_infoMutex);
        // A dual-stack listener sees IPv4 peers as IPv4-mapped IPv6 addresses; the peer is
        // known by its plain IPv4 address, as it knows itself.
        QHostAddress address = m_socket->peerAddress();
        bool isIPv4 = false;
        const quint32 ipv4 = address.toIPv4Address(&isIPv4);
        if (isIPv4 && address.protocol() == QAbstractSocket::IPv6Protocol)
            address = QHostAddress(ipv4);
        m_peer = ClientInfo(address, m_socket->peerPort(), m_socket->name());
        m_emissionLock.emitUnder([&] { emit connected(m_peer); });
        m_serializedPeer = serialize(m_peer);
    }
    if (protocol == FrameReader::NoProtocol)
        on_disconnected();
    else if (protocol == FrameReader::RPCProtocol)
        emit rpcClientReady(this);
}

void ServerThread::on_httpGetRequestReceived(const QString &request, const QString &host)
{
    m_emissionLock.emitUnder([&] { emit httpGetRequestReceived(this, request, host, peer()); });
}

void ServerThread::on_customRequestReceived(const QByteArray &request)
{
    const qint64 elapsed = m_customRequestClock.restart();
    if (elapsed < m_minCustomRequestInterval) {
        const qint64 pause = m_minCustomRequestInterval - elapsed;
        emit log(QStringLiteral("sleeping %1 ms").arg(pause), 2);
        msleep(static_cast<unsigned long>(pause));
    }
    m_emissionLock.emitUnder([&] { emit customRequestReceived(this, request, peer()); });
}

} // namespace server
} // namespace rpc
} // namespace zel
