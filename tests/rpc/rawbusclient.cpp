#include "rawbusclient.h"

#include "rpc/messages.h"
#include "rpc/serialization/primitive.h"
#include "tests/common/testtiming.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTcpSocket>
#include <QtEndian>

namespace zel {
namespace rpc {
namespace test {

bool waitUntilImpl(const std::function<bool()> &condition, int timeoutMs)
{
    const int limitMs = zel::test::patience(timeoutMs);
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > limitMs)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

RawBusClient::RawBusClient(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{
}

RawBusClient::~RawBusClient()
{
    disconnectFromServer();
}

void RawBusClient::connectTcp(quint16 port)
{
    disconnectFromServer();
    m_tcp = new QTcpSocket(this);
    attach(m_tcp);
    connect(m_tcp, &QTcpSocket::connected, this, &RawBusClient::onConnected);
    connect(m_tcp, &QTcpSocket::disconnected, this, &RawBusClient::onDisconnected);
    connect(m_tcp, &QAbstractSocket::errorOccurred, this,
            [this] { onDisconnected(); });
    m_tcp->connectToHost(QHostAddress::LocalHost, port);
}

void RawBusClient::connectLocal(quint16 port)
{
    disconnectFromServer();
    m_local = new QLocalSocket(this);
    attach(m_local);
    connect(m_local, &QLocalSocket::connected, this, &RawBusClient::onConnected);
    connect(m_local, &QLocalSocket::disconnected, this, &RawBusClient::onDisconnected);
    connect(m_local, &QLocalSocket::errorOccurred, this,
            [this] { onDisconnected(); });
    m_local->connectToServer(QStringLiteral("__ZEL__RPC__%1__").arg(port));
}

void RawBusClient::attach(QIODevice *device)
{
    m_device = device;
    m_state = Idle;
    m_buffer.clear();
    m_greeting.clear();
    m_configurationSeen = false;
    m_disconnected = false;
    responses.clear();
    topics.clear();
    configurationCount = 0;
    connect(device, &QIODevice::readyRead, this, &RawBusClient::onReadyRead);
}

void RawBusClient::disconnectFromServer()
{
    if (m_tcp) {
        m_tcp->disconnect(this);
        m_tcp->abort();
        m_tcp->deleteLater();
        m_tcp = nullptr;
    }
    if (m_local) {
        m_local->disconnect(this);
        m_local->abort();
        m_local->deleteLater();
        m_local = nullptr;
    }
    m_device = nullptr;
}

bool RawBusClient::isConnected() const
{
    if (m_tcp)
        return m_tcp->state() == QAbstractSocket::ConnectedState;
    if (m_local)
        return m_local->state() == QLocalSocket::ConnectedState;
    return false;
}

int RawBusClient::identityPort() const
{
    if (m_tcp)
        return m_tcp->localPort();
    return m_localId;
}

void RawBusClient::onConnected()
{
    m_state = Greeting;
    m_device->write("ZEL_RPC_" + m_name.toLatin1());
}

void RawBusClient::onDisconnected()
{
    if (m_disconnected)
        return;
    m_disconnected = true;
    emit lost();
}

bool RawBusClient::readLine(QByteArray *line)
{
    const int end = m_buffer.indexOf("\n\r");
    if (end < 0)
        return false;
    *line = m_buffer.left(end);
    m_buffer.remove(0, end + 2);
    return true;
}

void RawBusClient::onReadyRead()
{
    if (!m_device)
        return;
    m_buffer += m_device->readAll();
    for (;;) {
        if (m_state == Greeting) {
            QByteArray line;
            if (!readLine(&line))
                return;
            m_greeting = QString::fromLatin1(line);
            m_state = m_local ? LocalId : Frames;
            continue;
        }
        if (m_state == LocalId) {
            QByteArray line;
            if (!readLine(&line))
                return;
            const QByteArray prefix("Local socket ID: ");
            if (line.startsWith(prefix))
                m_localId = quint16(line.mid(prefix.size()).toUInt());
            m_state = Frames;
            continue;
        }
        if (m_state != Frames || m_buffer.size() < messages::kHeaderSize)
            return;
        quint8 kind = 0;
        quint32 length = 0;
        messages::decodeHeader(m_buffer.constData(), m_buffer.size(), &kind, &length);
        if (quint64(m_buffer.size()) < quint64(length) + messages::kHeaderSize)
            return;
        const QByteArray body = m_buffer.mid(messages::kHeaderSize, int(length));
        m_buffer.remove(0, messages::kHeaderSize + int(length));
        switch (kind) {
        case messages::ConfigurationKind:
            if (m_configuration.load(body)) {
                ++configurationCount;
                if (!m_configurationSeen) {
                    m_configurationSeen = true;
                    emit ready();
                }
            }
            break;
        case messages::RPCResponseKind: {
            Response response;
            unsigned int sequence = 0;
            unsigned short code = 0;
            if (messages::RPCResponse::decode(body, &response.name, &sequence, &code, &response.result)) {
                response.code = code;
                responses.insert(sequence, response);
                emit responseReceived(sequence);
            }
            break;
        }
        case messages::TopicKind: {
            TopicFrame frame;
            unsigned int id = 0;
            if (messages::Topic::decode(body, &id, &frame.publisher)) {
                frame.id = id;
                frame.payload = body.mid(messages::Topic::payloadOffset(body));
                topics.append(frame);
                emit topicReceived(id);
            }
            break;
        }
        default:
            break;
        }
    }
}

void RawBusClient::call(const QString &name, quint32 sequenceNumber, const QByteArray &parameter)
{
    writeRaw(messages::RPCRequest::encode(name, sequenceNumber, parameter));
}

void RawBusClient::registerChannel(quint32 id)
{
    writeRaw(messages::RegisterChannel::encode(id));
}

void RawBusClient::unregisterChannel(quint32 id)
{
    writeRaw(messages::UnregisterChannel::encode(id));
}

void RawBusClient::publish(quint32 id, const QByteArray &payload)
{
    writeRaw(messages::Topic::encode(id, 0, payload.size()) + payload);
}

void RawBusClient::writeRaw(const QByteArray &bytes)
{
    if (m_device)
        m_device->write(bytes);
}

QList<RawBusClient::TopicFrame> RawBusClient::topicsOn(quint32 id) const
{
    QList<TopicFrame> out;
    for (const TopicFrame &frame : topics) {
        if (frame.id == id)
            out.append(frame);
    }
    return out;
}

ClientInfoSet RawBusClient::latestSetOn(quint32 infoId) const
{
    const QList<TopicFrame> frames = topicsOn(infoId);
    return frames.isEmpty() ? ClientInfoSet() : setOf(frames.last().payload);
}

ClientInfoSet setOf(const QByteArray &payload)
{
    serialization::Primitive<ClientInfoSet> value;
    serialization::fromByteArray(payload, value);
    return value.value();
}

ClientInfo identityOf(const RawBusClient &client, bool local)
{
    return ClientInfo(local ? QHostAddress() : QHostAddress(QHostAddress::LocalHost), client.identityPort());
}

} // namespace test
} // namespace rpc
} // namespace zel
