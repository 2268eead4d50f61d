#include "rpc/server/socket.h"

#include "rpc/server/events.h"
#include "rpc/server/httprequest.h"
#include "rpc/server/httpresponse.h"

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
// How long an answer may take to reach the system before the connection goes on.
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
    attached();
}

void Socket::attached()
{
    const int wait = m_settings ? m_settings->clientMsgWaitTime.load() : -1;
    m_closeTimer->start(wait >= 0 ? wait : kDefaultClientMsgWaitTime);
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
}

// A handler of the signals emitted while reading may have ended the connection.
void Socket::afterCallback()
{
    if (!device())
        m_reader.stop();
    else if (m_reader.protocol() == RPCProtocol && name() != m_reader.name())
        setName(m_reader.name());
}

void Socket::protocolDetected(Protocol protocol)
{
    m_closeTimer->stop();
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

    if (protocol == HTTPProtocol) {
        if (chunk.size() > HttpRequest::kMaxChunkBytes) {
            emit log(QStringLiteral("Closing HTTP connection of %1 port %2: request of %3 bytes, more than %4")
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
        ++m_requestCount;
        const HttpRequest request = HttpRequest::parse(chunk);
        m_keepAlive = request.keepAlive;
        if (request.hasRequest())
            emit httpGetRequestReceived(request.path, request.host);
    } else {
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
    if (event->type() == FlushEventType) {
        zel::rpc::Socket::customEvent(event);
        return;
    }
    switch (int(event->type())) {
    case SendMessageEvent::EventType:
    case SendGreetingEvent::EventType:
    case SendConfigurationEvent::EventType:
    case SendRPCResponseEvent::EventType: {
        if (m_reader.protocol() != RPCProtocol || !device())
            return;
        writeNow(static_cast<SendMessageEvent *>(event)->bytes);
        if (event->type() == SendGreetingEvent::EventType) {
            if (isLocal())
                writeNow(QStringLiteral("Local socket ID: %1\n\r").arg(peerPort()).toLatin1());
            // From now on the client may send frames.
            m_reader.startFrames(device());
            afterCallback();
        }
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
    // Head and body in one write.
    writeNow(head + body);
    device()->waitForBytesWritten(kWriteWaitMs);
    if (closeAfter && device()) {
        m_closeTimer->stop();
        m_reader.stop();
        close();
    }
}

void Socket::writeCustomResponse(const QByteArray &answer)
{
    if (m_reader.protocol() != CustomProtocol || !device() || isLocal())
        return;
    writeNow(answer);
    device()->waitForBytesWritten(kWriteWaitMs);
}

} // namespace server
} // namespace rpc
} // namespace zel
