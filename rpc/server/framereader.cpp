#include "rpc/server/framereader.h"

#include "rpc/messages.h"

#include <QIODevice>
#include <QtEndian>

namespace zel {
namespace rpc {
namespace server {

namespace {

const QByteArray kHandshakePrefix = QByteArrayLiteral("ZEL_RPC_");
const QByteArray kHttpPrefix = QByteArrayLiteral("GET");

} // namespace

FrameReader::FrameReader(Handler *handler)
    : m_handler(handler)
{
}

void FrameReader::read(QIODevice *device)
{
    if (!device)
        return;
    for (;;) {
        switch (m_state) {
        case Stopped:
            return;
        case Unframed: {
            if (device->bytesAvailable() <= 0)
                return;
            readUnframed(device->readAll());
            // A side-door connection reads one chunk per notification.
            if (m_state == Unframed)
                return;
            break;
        }
        case Handshake: {
            if (device->bytesAvailable() <= 0)
                return;
            const QByteArray chunk = device->readAll();
            appendName(chunk.constData(), chunk.size());
            return;
        }
        case Header: {
            if (device->bytesAvailable() < messages::kHeaderSize)
                return;
            char header[messages::kHeaderSize];
            if (device->read(header, messages::kHeaderSize) != messages::kHeaderSize) {
                refuse(QStringLiteral("frame header could not be read"));
                return;
            }
            messages::decodeHeader(header, messages::kHeaderSize, &m_kind, &m_length);
            if (m_length > messages::kMaxBodyLength) {
                refuse(QStringLiteral("frame of kind %1 announces %2 body bytes (2^31 or more)")
                           .arg(m_kind)
                           .arg(m_length));
                return;
            }
            if (m_kind == messages::TopicKind && m_length < 8) {
                refuse(QStringLiteral("Topic frame body of %1 bytes is shorter than its 8-byte head").arg(m_length));
                return;
            }
            m_state = Body;
            break;
        }
        case Body: {
            // The body is taken only once it has arrived whole: memory follows the bytes
            // received, never a length a peer merely announces.
            if (device->bytesAvailable() < qint64(m_length))
                return;
            readBody(device);
            if (m_state == Stopped)
                return;
            m_state = Header;
            break;
        }
        }
    }
}

void FrameReader::startFrames(QIODevice *device)
{
    if (m_state != Handshake)
        return;
    m_state = Header;
    read(device);
}

void FrameReader::readUnframed(const QByteArray &chunk)
{
    Protocol detected;
    if (chunk.startsWith(kHandshakePrefix))
        detected = RPCProtocol;
    else if (chunk.startsWith(kHttpPrefix))
        detected = HTTPProtocol;
    else
        detected = CustomProtocol;

    // Only the first chunk fixes the protocol; a later one renames a side-door peer.
    if (detected != RPCProtocol)
        m_name = detected == HTTPProtocol ? QStringLiteral("HTTP") : QStringLiteral("custom");
    if (m_protocol == NoProtocol) {
        m_protocol = detected;
        if (detected == RPCProtocol) {
            appendName(chunk.constData() + kHandshakePrefix.size(), chunk.size() - kHandshakePrefix.size());
            m_state = Handshake;
            m_handler->protocolDetected(RPCProtocol);
            return;
        }
        m_handler->protocolDetected(m_protocol);
        if (m_state == Stopped)
            return;
    }
    m_handler->sideDoorChunk(m_protocol, chunk);
}

void FrameReader::appendName(const char *data, int size)
{
    if (!m_nameComplete && size > 0) {
        const char *zero = static_cast<const char *>(memchr(data, 0, size_t(size)));
        int take = zero ? int(zero - data) : size;
        if (zero)
            m_nameComplete = true;
        const int room = kMaxNameBytes - m_nameBytes.size();
        if (take >= room) {
            take = room;
            m_nameComplete = true;
        }
        m_nameBytes.append(data, take);
    }
    m_name = QString::fromUtf8(m_nameBytes);
}

void FrameReader::readBody(QIODevice *device)
{
    if (m_kind == messages::TopicKind) {
        char head[8];
        if (device->read(head, 8) != 8) {
            refuse(QStringLiteral("Topic frame head could not be read"));
            return;
        }
        const quint32 channelId = qFromLittleEndian<quint32>(head);
        const quint32 infoLength = qFromLittleEndian<quint32>(head + 4);
        if (infoLength > m_length - 8) {
            refuse(QStringLiteral("Topic frame info length %1 exceeds its body of %2 bytes").arg(infoLength).arg(m_length));
            return;
        }
        if (infoLength > 0 && device->skip(infoLength) != qint64(infoLength)) {
            refuse(QStringLiteral("Topic frame info could not be read"));
            return;
        }
        const int payloadLength = int(m_length - 8 - infoLength);
        const QByteArray payload = device->read(payloadLength);
        if (payload.size() != payloadLength) {
            refuse(QStringLiteral("Topic frame payload could not be read"));
            return;
        }
        m_handler->topic(channelId, payload);
        return;
    }

    const QByteArray body = device->read(qint64(m_length));
    if (body.size() != int(m_length)) {
        refuse(QStringLiteral("frame body could not be read"));
        return;
    }
    switch (m_kind) {
    case messages::RPCRequestKind: {
        QString name;
        unsigned int sequenceNumber = 0;
        QByteArray parameter;
        // A body that does not decode is dropped; the stream stays in step.
        if (messages::RPCRequest::decode(body, &name, &sequenceNumber, &parameter))
            m_handler->rpcRequest(name, sequenceNumber, parameter);
        break;
    }
    case messages::RegisterChannelKind:
        m_handler->registerChannel(messages::RegisterChannel::decode(body));
        break;
    case messages::UnregisterChannelKind:
        m_handler->unregisterChannel(messages::UnregisterChannel::decode(body));
        break;
    default:
        // Configuration, RPCResponse and unknown kinds are consumed and ignored.
        break;
    }
}

void FrameReader::refuse(const QString &reason)
{
    m_state = Stopped;
    m_handler->frameRefused(reason);
}

} // namespace server
} // namespace rpc
} // namespace zel
