#include "rpc/server/socket.h"

#include "rpc/server/events.h"
#include "rpc/server/httprequest.h"
#include "rpc/server/httpresponse.h"
#include "rpc/messages.h"

#include <QLocalSocket>
#include <QMetaObject>
#include <QTcpSocket>
#include <QTimer>

namespace zel {
namespace rpc {
namespace server {

namespace {
const int kDefaultClientMsgWaitTime = 5000;
const int kDefaultHttpKeepAliveTimeout = 20;
const int kDefaultHttpKeepAliveMaxRequests = 10;
const int kDefaultCustomTimeout = 2;
// How long an answer that ends its connection may take to reach the peer.
const int kWriteWaitMs = 30000;

int settingOr(int value, int fallback)
{
    return value >= 0 ? value : fallback;
}
}

Socket::Socket(ConnectionSettings *settings)
    : zel::rpc::Socket(QString())
    , m_reader(this)
    , m_closeTimer(new QTimer(this))
    , m_settings(settings)
{
    m_closeTimer->setSingleShot(true);
    connect(m_closeTimer, &QTimer::timeout, this, &Socket::on_closeTimer_timeout);
}

Socket::~Socket() = default;

void Socket::setLocalSocket(QLocalSocket *socket)
{
    zel::rpc::Socket::setLocalSocket(socket);
    connect(socket, &QIODevice::readyRead, this, &Socket::on_readyRead, Qt::DirectConnection);
    attached();
}

void Socket::setTcpSocket(QTcpSocket *socket)
{
    zel::rpc::Socket::setTcpSocket(socket);
    connect(socket, &QIODevice::readyRead, this, &Socket::on_readyRead, Qt::DirectConnection);
    connect(socket, &QIODevice::bytesWritten, this, &Socket::closeIfWritten, Qt::DirectConnection);
    attached();
}

void Socket::attached()
{
    const int wait = m_settings ? m_settings->clientMsgWaitTime.load() : -1;
    m_closeTimer->start(wait >= 0 ? wait : kDefaultClientMsgWaitTime);
    if (m_settings) {
        if (m_settings->maxBodyLength >= 0) {
            setMaxBodyLength(m_settings->maxBodyLength);
            m_reader.setMaxBodyLength(m_settings->maxBodyLength);
        }
        if (m_settings->sendQueueLimit >= 0)
            setSendQueueLimit(m_settings->sendQueueLimit);
    }
    // Bytes that came before readyRead was connected would otherwise wait for more.
    if (device() && device()->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &Socket::on_readyRead, Qt::QueuedConnection);
}

void Socket::on_closeTimer_timeout()
{
    m_reader.stop();
    close();
}

void Socket::on_readyRead()
{
    if (!device())
        return;
    m_reader.read(device());
    afterCallback();
    emit framesRead();
}

// A handler of the signals emitted while reading may have ended the connection. (A bus
// client's name is settled with its handshake, in protocolDetected.)
void Socket::afterCallback()
{
    if (!device())
        m_reader.stop();
}

void Socket::protocolDetected(Protocol protocol)
{
    m_closeTimer->stop();
    // Frames may follow the handshake at once; what the server sends waits for the greeting.
    if (protocol == RPCProtocol)
        setTopicSendingHeld(true);
    setName(m_reader.name());
    // A bus connection never times out for idleness.
    emit protocolReceived(protocol);
    afterCallback();
}

void Socket::restartCloseTimer(int seconds, int defaultSeconds)
{
    m_closeTimer->start(settingOr(seconds, defaultSeconds) * 1000);
}

void Socket::sideDoorChunk(Protocol protocol, const QByteArray &chunk)
{
    // The idle time follows what this chunk looks like, as its name does.
    setName(m_reader.name());
    if (m_reader.name() == QLatin1String("HTTP"))
        restartCloseTimer(m_settings ? m_settings->httpKeepAliveTimeout.load() : -1, kDefaultHttpKeepAliveTimeout);
    else
        restartCloseTimer(m_settings ? m_settings->customTimeout.load() : -1, kDefaultCustomTimeout);

    if (chunk.size() > HttpRequest::kMaxChunkBytes) {
        emit log(QStringLiteral("Closing %1 connection of %2 port %3: request of %4 bytes, more than %5")
                     .arg(protocol == HTTPProtocol ? QStringLiteral("HTTP") : QStringLiteral("custom"))
                     .arg(peerAddress().toString())
                     .arg(peerPort())
                     .arg(chunk.size())
                     .arg(HttpRequest::kMaxChunkBytes),
                 1);
        m_closeTimer->stop();
        m_reader.stop();
        close();
        return;
    }
    if (protocol == HTTPProtocol) {
        ++m_requestCount;
        const HttpRequest request = HttpRequest::parse(chunk);
        m_keepAlive = request.keepAlive;
        if (request.hasRequest())
            emit httpGetRequestReceived(request.path, request.host);
    } else if (m_settings && m_settings->customRequestsWanted) {
        // Without a handler nobody would take the bytes: they are not carried to the owner.
        emit customRequestReceived(chunk);
    }
    afterCallback();
}

void Socket::rpcRequest(const QString &name, quint32 sequenceNumber, const QByteArray &parameter)
{
    emit rpcRequestReceived(name, sequenceNumber, parameter);
    afterCallback();
}

void Socket::topic(quint32 channelId, const QByteArray &payload)
{
    emit topicReceived(channelId, payload);
    afterCallback();
}

void Socket::registerChannel(quint32 channelId)
{
    emit registerChannelReceived(channelId);
    afterCallback();
}

void Socket::unregisterChannel(quint32 channelId)
{
    emit unregisterChannelReceived(channelId);
    afterCallback();
}

void Socket::frameRefused(const QString &reason)
{
    emit log(QStringLiteral("Closing connection of %1 port %2: %3")
                 .arg(peerAddress().toString())
                 .arg(peerPort())
                 .arg(reason),
             1);
    close();
}

void Socket::customEvent(QEvent *event)
{
    zel::rpc::Socket::customEvent(event);
    if (event->isAccepted())
        return;
    switch (int(event->type())) {
    case SendMessageEvent::EventType:
    case SendConfigurationEvent::EventType:
        writeToClient(static_cast<SendMessageEvent *>(event)->bytes);
        return;
    case SendGreetingEvent::EventType: {
        if (m_reader.protocol() != RPCProtocol || !device())
            return;
        const QByteArray &bytes = static_cast<SendMessageEvent *>(event)->bytes;
        if (m_greeted)
            return;
        m_greeted = true;
        writeNow(bytes);
        if (isLocal())
            writeNow(QStringLiteral("Local socket ID: %1\n\r").arg(peerPort()).toLatin1());
        const QList<QByteArray> held = m_heldMessages;
        m_heldMessages.clear();
        for (const QByteArray &message : held)
            writeNow(message);
        setTopicSendingHeld(false);
        setUrgentReady();
        return;
    }
    case SendHTTPResponseEvent::EventType: {
        auto *response = static_cast<SendHTTPResponseEvent *>(event);
        writeHttpResponse(response->header, response->body);
        return;
    }
    case SendCustomRequestResponseEvent::EventType:
        writeCustomResponse(static_cast<SendCustomRequestResponseEvent *>(event)->bytes);
        return;
    default:
        return;
    }
}

void Socket::writeToClient(const QByteArray &bytes)
{
    if (m_reader.protocol() != RPCProtocol || !device())
        return;
    // Nothing may reach the client before the greeting.
    if (m_greeted)
        writeNow(bytes);
    else
        m_heldMessages.append(bytes);
}

// Answers go out on TCP connections only; a local-socket peer that is not a bus client
// gets its request handled but no answer.
void Socket::writeHttpResponse(const QString &header, const QByteArray &body)
{
    if (m_reader.protocol() != HTTPProtocol || !device() || isLocal())
        return;
    const int timeout = settingOr(m_settings ? m_settings->httpKeepAliveTimeout.load() : -1, kDefaultHttpKeepAliveTimeout);
    const int maxRequests =
        settingOr(m_settings ? m_settings->httpKeepAliveMaxRequests.load() : -1, kDefaultHttpKeepAliveMaxRequests);
    bool closeAfter = true;
    const QByteArray head =
        HttpResponse::completeHead(header, body.size(), m_keepAlive, m_requestCount, timeout, maxRequests, &closeAfter);
    // Head and body in one write. The thread does not wait for the peer to take it: the
    // connection closes once the bytes are out, or when the write time limit runs out.
    writeNow(head + body);
    if (closeAfter && device()) {
        m_reader.stop();
        m_closeWhenWritten = true;
        m_closeTimer->start(kWriteWaitMs);
        closeIfWritten();
    }
}

void Socket::closeIfWritten()
{
    if (m_closeWhenWritten && device() && device()->bytesToWrite() == 0) {
        m_closeTimer->stop();
        close();
    }
}

void Socket::writeCustomResponse(const QByteArray &answer)
{
    if (m_reader.protocol() != CustomProtocol || !device() || isLocal())
        return;
    writeNow(answer);
}

} // namespace server
} // namespace rpc
} // namespace zel
