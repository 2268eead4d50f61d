#include "rpc/server/socket.h"

#include "rpc/server/events.h"

#include <QLocalSocket>
#include <QMetaObject>
#include <QTcpSocket>
#include <QTimer>

namespace zel {
namespace rpc {
namespace server {

namespace {
const int kDefaultClientMsgWaitTime = 5000;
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

void Socket::sideDoorChunk(Protocol protocol, const QByteArray &chunk)
{
    Q_UNUSED(chunk)
    // The side door (HTTP GET and custom requests) comes with its own issue; until then such
    // a peer is told nothing and let go at once rather than left waiting for its timeout.
    emit log(QStringLiteral("%1 request refused: the server does not serve it yet")
                 .arg(protocol == HTTPProtocol ? QStringLiteral("HTTP") : QStringLiteral("Custom")),
             2);
    m_reader.stop();
    close();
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
    default:
        // HTTP and custom answers (1204, 1205) are written by the side door, not built yet.
        return;
    }
}

} // namespace server
} // namespace rpc
} // namespace zel
