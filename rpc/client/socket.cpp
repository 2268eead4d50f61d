#include "rpc/client/socket.h"

#include "rpc/bodypool.h"
#include "rpc/messages.h"

#include <QLocalSocket>
#include <QNetworkInterface>
#include <QTimer>
#include <QTcpSocket>
#include <QtEndian>

#include <cstring>
#include <new>

namespace zel {
namespace rpc {
namespace client {

namespace {

const QByteArray kHandshakePrefix = QByteArrayLiteral("ZEL_RPC_");
const QByteArray kLocalIdPrefix = QByteArrayLiteral("Local socket ID: ");

} // namespace

RequestTimerEvent::RequestTimerEvent(int ms, std::function<void()> timeout)
    : QEvent(EventType)
    , ms(ms)
    , timeout(std::move(timeout))
{
}

ConnectToHostEvent::ConnectToHostEvent(const QHostAddress &address, int port, bool localIPC)
    : QEvent(EventType)
    , address(address)
    , port(port)
    , localIPC(localIPC)
{
}

CloseEvent::CloseEvent()
    : QEvent(EventType)
{
}

CloseEvent::CloseEvent(std::function<bool()> written, int msLimit)
    : QEvent(EventType)
    , written(std::move(written))
    , msLimit(msLimit)
{
}

RegisterChannelEvent::RegisterChannelEvent(const QByteArray &bytes)
    : SendMessageEvent(bytes, EventType)
{
}

UnregisterChannelEvent::UnregisterChannelEvent(const QByteArray &bytes)
    : SendMessageEvent(bytes, EventType)
{
}

bool isLocalHostAddress(const QHostAddress &address)
{
    if (address.isNull())
        return false;
    if (address == QHostAddress(QHostAddress::LocalHost) || address == QHostAddress(QHostAddress::LocalHostIPv6))
        return true;
    return QNetworkInterface::allAddresses().contains(address);
}

Socket::Socket(const QString &name)
    : zel::rpc::Socket(name)
    , m_lastPublisher(QSharedPointer<const ClientInfo>::create(QHostAddress(), -1))
{
    connect(this, &zel::rpc::Socket::stateChanged, this, &Socket::on_stateChanged, Qt::QueuedConnection);
}

Socket::~Socket() = default;

void Socket::customEvent(QEvent *event)
{
    zel::rpc::Socket::customEvent(event);
    if (event->isAccepted())
        return;
    switch (int(event->type())) {
    case SendMessageEvent::EventType:
    case RegisterChannelEvent::EventType:
    case UnregisterChannelEvent::EventType:
        sendFrame(static_cast<SendMessageEvent *>(event)->bytes);
        break;
    case RequestTimerEvent::EventType: {
        auto *timer = static_cast<RequestTimerEvent *>(event);
        QTimer::singleShot(timer->ms, this, std::move(timer->timeout));
        break;
    }
    case ConnectToHostEvent::EventType:
        open(*static_cast<ConnectToHostEvent *>(event));
        break;
    case CloseEvent::EventType: {
        auto *closing = static_cast<CloseEvent *>(event);
        if (closing->msLimit > 0 && device())
            closeWhenWritten(*closing);
        else
            close();
        break;
    }
    default:
        break;
    }
}

void Socket::closeWhenWritten(const CloseEvent &event)
{
    // The last values a client hands over before it closes may matter most (a robot's stop):
    // they go out first. Such a close waits a few milliseconds at most unless the peer stalls,
    // so a short poll serves better than wiring every path that writes.
    const int PollMs = 2;
    m_closeWhen = event.written;
    m_closeDeadline = QDeadlineTimer(event.msLimit);
    if (!m_closeTimer) {
        m_closeTimer = new QTimer(this);
        m_closeTimer->setInterval(PollMs);
        connect(m_closeTimer, &QTimer::timeout, this, &Socket::closeIfWritten);
    }
    m_closeTimer->start();
    closeIfWritten();
}

void Socket::closeIfWritten()
{
    if (!device()) {
        // Closed meanwhile: by the peer (after it read everything, when the writing side was
        // ended), or by a plain close.
        stopClosing();
        return;
    }
    if (m_closeDeadline.hasExpired()) {
        stopClosing();
        close();
        return;
    }
    // Ended: on_readyRead() drops what comes until the peer's end.
    if (m_writingShut)
        return;
    const bool handedOver = !m_closeWhen || m_closeWhen();
    if (!handedOver || hasUnwritten())
        return;
    // Written to the system is not yet with the peer: the system may still wait for the peer's
    // window, or send a lost segment again. A close now would drop that, and with input unread
    // (a robot streams its pose), or arriving later, the system resets the connection at once.
    // So the writing side ends, the system delivers the rest, and the peer, having read it
    // all, ends too; what comes meanwhile is read and dropped.
    if (!shutDownWriting()) {
        stopClosing();
        close();
        return;
    }
    m_writingShut = true;
    device()->readAll();
}

void Socket::stopClosing()
{
    if (m_closeTimer)
        m_closeTimer->stop();
    m_closeWhen = nullptr;
    m_writingShut = false;
}

void Socket::open(const ConnectToHostEvent &event)
{
    if (device())
        return;
    const int port = event.port == -1 ? DefaultPort : event.port;
    m_readerState = Greeting;
    m_expectedBytes = 5;
    m_greetingPhase = 0;
    m_greetingConsumed = 0;
    m_greetingLine.clear();
    m_idLine.clear();
    m_handshakeWritten = false;
    m_greeted = false;
    // A close that the peer ended before its next poll is over: its poll must not take this
    // connection for the one it was closing.
    stopClosing();
    m_heldFrames.clear();
    m_input.clear();
    m_topics.clear();
    m_topicBytes = 0;
    setTopicSendingHeld(true);

    if (event.localIPC && isLocalHostAddress(event.address)) {
        auto *local = new QLocalSocket(this);
        setLocalSocket(local);
        connect(local, &QLocalSocket::readyRead, this, &Socket::on_readyRead);
        local->connectToServer(QStringLiteral("__ZEL__RPC__%1__").arg(port), QIODevice::ReadWrite);
        // No fall-back to TCP: a server on this machine listens on its local socket.
        if (device() == local && !local->waitForConnected(LocalConnectWaitMs))
            close();
        return;
    }
    auto *tcp = new QTcpSocket(this);
    setTcpSocket(tcp);
    connect(tcp, &QTcpSocket::readyRead, this, &Socket::on_readyRead);
    tcp->connectToHost(event.address, quint16(port), QIODevice::ReadWrite);
}

void Socket::on_stateChanged(QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::ConnectedState && this->state() == QAbstractSocket::ConnectedState)
        writeHandshake();
}

void Socket::writeHandshake()
{
    if (m_handshakeWritten || !device())
        return;
    m_handshakeWritten = true;
    writeNow(kHandshakePrefix + name().toLatin1());
}

void Socket::sendFrame(const QByteArray &bytes)
{
    if (!device())
        return;
    if (!m_greeted) {
        m_heldFrames.append(bytes);
        return;
    }
    writeNow(bytes);
}

void Socket::on_readyRead()
{
    if (!device())
        return;
    if (m_writingShut) {
        // Closing: nothing read now is acted on.
        device()->readAll();
        return;
    }
    readFrom(device(), isLocal());
}

void Socket::readFrom(QIODevice *in, bool localGreeting)
{
    if (m_readerState == Greeting && !readGreeting(in, localGreeting))
        return;
    for (;;) {
        if (m_readerState == Header) {
            if (!m_input.hasArrived(in, messages::kHeaderSize))
                break;
            char header[messages::kHeaderSize];
            if (!m_input.take(in, header, messages::kHeaderSize)) {
                refuse(QStringLiteral("short frame header"));
                break;
            }
            if (!readHeader(header))
                break;
        } else if (m_readerState == Body) {
            if (!m_input.hasArrived(in, qint64(m_expectedBytes)))
                break;
            takeBody(in);
        } else {
            break;
        }
    }
    endTopicBatch();
}

bool Socket::readGreeting(QIODevice *in, bool localGreeting)
{
    // Consumes only the greeting's own bytes; whatever follows is frame data. A line that
    // has not fully arrived waits for the next read.
    char c;
    while (m_greetingPhase < 4) {
        // The id line comes only on a local socket, and only while budget is left.
        if (m_greetingPhase == 2 && (!localGreeting || m_greetingConsumed >= GreetingBudget))
            break;
        if (in->read(&c, 1) != 1)
            return false;
        ++m_greetingConsumed;
        switch (m_greetingPhase) {
        case 0:
        case 2: {
            if (c == '\n') {
                ++m_greetingPhase;
                break;
            }
            QByteArray &line = m_greetingPhase == 0 ? m_greetingLine : m_idLine;
            line.append(c);
            if (m_greetingConsumed >= GreetingBudget)
                m_greetingPhase += 2;
            break;
        }
        case 1:
        case 3:
            // The carriage return the server sends after the line feed.
            ++m_greetingPhase;
            break;
        }
    }
    if (localGreeting && m_idLine.startsWith(kLocalIdPrefix)) {
        bool ok = false;
        const quint16 id = m_idLine.mid(kLocalIdPrefix.size()).toUShort(&ok);
        if (ok)
            setLocalId(id);
    }
    m_readerState = Header;
    m_expectedBytes = 5;
    const QString greeting = QString::fromLatin1(m_greetingLine);
    m_greetingLine.clear();
    m_idLine.clear();
    emit greetingReceived(greeting);
    // A greeting the engine refused ends the connection: nothing that waited for it goes out.
    if (m_readerState == Stopped)
        return false;

    // The server has read the handshake: what waited for it may go now.
    writeHandshake();
    m_greeted = true;
    const QList<QByteArray> held = m_heldFrames;
    m_heldFrames.clear();
    for (const QByteArray &frame : held)
        writeNow(frame);
    setTopicSendingHeld(false);
    setUrgentReady();
    return m_readerState == Header;
}

bool Socket::readHeader(const char *header)
{
    quint8 kind = 0;
    quint32 length = 0;
    messages::decodeHeader(header, messages::kHeaderSize, &kind, &length);
    const QString refusal = messages::checkFrameHeader(kind, length, maxBodyLength());
    if (!refusal.isEmpty()) {
        refuse(refusal);
        return false;
    }
    m_messageKind = kind;
    m_expectedBytes = length;
    m_readerState = Body;
    return true;
}

void Socket::takeBody(QIODevice *in)
{
    // Called only once the whole body has arrived, and the header check bounds the length
    // well below 2^31, so memory grows with real bytes only.
    const int length = int(m_expectedBytes);
    m_readerState = Header;
    m_expectedBytes = 5;
    try {
        if (m_messageKind == messages::TopicKind) {
            takeTopicBody(in, length);
        } else {
            if (m_frameBuffer.size() < length)
                m_frameBuffer.resize(length);
            if (!m_input.take(in, m_frameBuffer.data(), length))
                refuse(QStringLiteral("frame body could not be read"));
            else
                takeOtherBody(QByteArray::fromRawData(m_frameBuffer.constData(), length));
        }
    } catch (const std::bad_alloc &) {
        refuse(QStringLiteral("no memory for a frame body of %1 bytes").arg(length));
    }
    shrinkFrameBuffer();
}

void Socket::takeTopicBody(QIODevice *in, int length)
{
    // The head and the publisher info, which the check bounds, need no heap.
    char head[8 + messages::kMaxTopicInfoLength];
    if (!m_input.take(in, head, 8)) {
        refuse(QStringLiteral("Topic frame head could not be read"));
        return;
    }
    const quint32 infoLength = qFromLittleEndian<quint32>(head + 4);
    const QString refusal = messages::checkTopicHead(quint32(length), infoLength);
    if (!refusal.isEmpty()) {
        refuse(refusal);
        return;
    }
    if (!m_input.take(in, head + 8, infoLength)) {
        refuse(QStringLiteral("Topic frame info could not be read"));
        return;
    }
    const quint32 channel = qFromLittleEndian<quint32>(head);
    const char *info = head + 8;
    if (m_lastPublisherInfo.size() != int(infoLength)
        || memcmp(m_lastPublisherInfo.constData(), info, infoLength) != 0) {
        // Read into a fresh identity: an info that does not parse leaves it unset.
        auto publisher = QSharedPointer<ClientInfo>::create(QHostAddress(), -1);
        unsigned int decodedChannel = 0;
        messages::Topic::decode(QByteArray::fromRawData(head, int(8 + infoLength)), &decodedChannel,
                                publisher.data());
        m_lastPublisher = publisher;
        m_lastPublisherInfo = QByteArray(info, int(infoLength));
    }
    const int payloadLength = length - 8 - int(infoLength);
    const bool small = payloadLength < SmallPayloadBytes;
    // A small payload goes after the others of this hand-over, a large one into a buffer of its own.
    const int offset = m_smallPayloads.size();
    QByteArray payload;
    if (small)
        m_smallPayloads.resize(offset + payloadLength);
    else
        payload = BodyPool::instance().take(payloadLength);
    if (!m_input.take(in, small ? m_smallPayloads.data() + offset : payload.data(), payloadLength)) {
        m_smallPayloads.resize(offset);
        refuse(QStringLiteral("Topic frame payload could not be read"));
        return;
    }
    if (small)
        m_smallPayloadPlaces.push_back(SmallPayload{m_topics.size(), offset, payloadLength});
    else
        BodyPool::instance().keep(payload);
    m_topicBytes += payloadLength;
    m_topics.push_back(ReceivedTopic{channel, m_lastPublisher, std::move(payload)});
    // What waits here is bounded like the input buffer, however much the device holds.
    if (m_topicBytes >= ReadChunkBytes)
        endTopicBatch();
}

void Socket::takeOtherBody(const QByteArray &body)
{
    switch (m_messageKind) {
    case messages::ConfigurationKind: {
        endTopicBatch();
        configuration::Configuration config;
        if (messages::Configuration::decode(QByteArray(body.constData(), body.size()), &config))
            emit configurationReceived(config);
        else
            emit log(QStringLiteral("Client error decoding configuration"), 0);
        break;
    }
    case messages::RPCResponseKind: {
        QString name;
        unsigned int sequence = 0;
        unsigned short code = 0;
        QByteArray result;
        if (messages::RPCResponse::decode(body, &name, &sequence, &code, &result)) {
            endTopicBatch();
            emit rpcResponseReceived(name, sequence, code, result);
        }
        break;
    }
    default:
        // Kinds a client does not act on: the body has been consumed.
        break;
    }
}

void Socket::endTopicBatch()
{
    if (m_topics.empty())
        return;
    // No payload is added now, so the views stay valid until the buffer is filled again. A view
    // that nobody kept is pointed at the next batch's bytes: a stream of small values then
    // costs the heap nothing for its views either.
    const std::size_t places = m_smallPayloadPlaces.size();
    if (m_payloadViews.size() < places)
        m_payloadViews.resize(places);
    for (std::size_t i = 0; i < places; ++i) {
        const SmallPayload &place = m_smallPayloadPlaces[i];
        m_payloadViews[i].setRawData(m_smallPayloads.constData() + place.offset, uint(place.length));
        m_topics[place.topic].payload.swap(m_payloadViews[i]);
    }
    emit topicsReceived(m_topics);
    for (std::size_t i = 0; i < places; ++i)
        m_topics[m_smallPayloadPlaces[i].topic].payload.swap(m_payloadViews[i]);
    if (m_payloadViews.size() > kKeptPayloadViews)
        m_payloadViews.resize(kKeptPayloadViews);
    // The capacities are kept for the next pass; marked as reserved, the buffer's survives the resize.
    m_topics.clear();
    m_smallPayloadPlaces.clear();
    m_smallPayloads.reserve(m_smallPayloads.capacity());
    m_smallPayloads.resize(0);
    m_topicBytes = 0;
}

QByteArray Socket::keptPayload(const QByteArray &payload)
{
    // A large payload owns its buffer and is shared as it is.
    return payload.size() < SmallPayloadBytes ? QByteArray(payload.constData(), payload.size()) : payload;
}

void Socket::refuseGreeting()
{
    m_readerState = Stopped;
    m_heldFrames.clear();
}

void Socket::refuse(const QString &reason)
{
    endTopicBatch();
    emit log(QStringLiteral("Client closing connection: %1").arg(reason), 0);
    emit frameRefused(reason);
    m_readerState = Stopped;
    close();
}

} // namespace client
} // namespace rpc
} // namespace zel
