#include "rpc/server/framereader.h"

#include "rpc/bodypool.h"
#include "rpc/messages.h"

#include <QIODevice>
#include <QtEndian>

#include <new>

namespace zel {
namespace rpc {
namespace server {

namespace {

const QByteArray kHandshakePrefix = QByteArrayLiteral("ZEL_RPC_");
const QByteArray kHttpPrefix = QByteArrayLiteral("GET");

} // namespace

FrameReader::FrameReader(Handler *handler)
    : m_handler(handler)
    , m_maxBodyLength(messages::kDefaultMaxBodyLength)
{
}

QString FrameReader::sanitizedName(const QByteArray &bytes)
{
    const QString decoded = QString::fromUtf8(bytes);
    QString name;
    name.reserve(decoded.size());
    for (const QChar c : decoded) {
        if (c.category() != QChar::Other_Control)
            name.append(c);
    }
    return name;
}

void FrameReader::read(QIODevice *device)
{
    if (!device)
        return;
    while (m_state == Unframed) {
        if (device->bytesAvailable() <= 0)
            return;
        readUnframed(device);
        // A side-door connection reads one chunk per notification.
        if (m_state == Unframed)
            return;
    }
    readFrames(device);
}

void FrameReader::readFrames(QIODevice *device)
{
    for (;;) {
        switch (m_state) {
        case Header: {
            if (!m_input.hasArrived(device, messages::kHeaderSize))
                return;
            char header[messages::kHeaderSize];
            if (!m_input.take(device, header, messages::kHeaderSize)) {
                refuse(QStringLiteral("frame header could not be read"));
                return;
            }
            messages::decodeHeader(header, messages::kHeaderSize, &m_kind, &m_length);
            const QString refusal = messages::checkFrameHeader(m_kind, m_length, m_maxBodyLength);
            if (!refusal.isEmpty()) {
                refuse(refusal);
                return;
            }
            m_state = Body;
            break;
        }
        case Body:
            // The body is taken only once it has arrived whole: memory follows the bytes
            // received, never a length a peer merely announces.
            if (!m_input.hasArrived(device, qint64(m_length)))
                return;
            try {
                readBody(device);
            } catch (const std::bad_alloc &) {
                refuse(QStringLiteral("no memory for a frame body of %1 bytes").arg(m_length));
            }
            if (m_state == Stopped)
                return;
            m_state = Header;
            break;
        default:
            return;
        }
    }
}

void FrameReader::readUnframed(QIODevice *device)
{
    const QByteArray chunk = device->peek(device->bytesAvailable());
    Protocol detected;
    if (chunk.startsWith(kHandshakePrefix))
        detected = RPCProtocol;
    else if (chunk.startsWith(kHttpPrefix))
        detected = HTTPProtocol;
    else
        detected = CustomProtocol;

    if (m_protocol == NoProtocol && detected == RPCProtocol) {
        m_protocol = RPCProtocol;
        readHandshake(device, chunk);
        m_handler->protocolDetected(RPCProtocol);
        return;
    }
    device->skip(chunk.size());
    // Only the first chunk fixes the protocol; a later one renames a side-door peer.
    m_name = detected == HTTPProtocol ? QStringLiteral("HTTP")
                                      : detected == RPCProtocol ? m_name : QStringLiteral("custom");
    if (m_protocol == NoProtocol) {
        m_protocol = detected;
        m_handler->protocolDetected(m_protocol);
        if (m_state == Stopped)
            return;
    }
    m_handler->sideDoorChunk(m_protocol, chunk);
}

void FrameReader::readHandshake(QIODevice *device, const QByteArray &chunk)
{
    // The name runs to the first control byte or the end of the chunk. Frame kinds are
    // control bytes, so a frame that came in the same chunk starts right there; a zero byte
    // only ends the name.
    int end = kHandshakePrefix.size();
    while (end < chunk.size() && uchar(chunk.at(end)) >= 0x20)
        ++end;
    const QByteArray nameBytes = chunk.mid(kHandshakePrefix.size(), end - kHandshakePrefix.size());
    m_name = sanitizedName(nameBytes.left(kMaxNameBytes));
    if (end < chunk.size() && chunk.at(end) == '\0')
        ++end;
    device->skip(end);
    m_state = Header;
}

void FrameReader::readBody(QIODevice *device)
{
    if (m_kind == messages::TopicKind) {
        char head[8];
        if (!m_input.take(device, head, 8)) {
            refuse(QStringLiteral("Topic frame head could not be read"));
            return;
        }
        const quint32 channelId = qFromLittleEndian<quint32>(head);
        const quint32 infoLength = qFromLittleEndian<quint32>(head + 4);
        const QString refusal = messages::checkTopicHead(m_length, infoLength);
        if (!refusal.isEmpty()) {
            refuse(refusal);
            return;
        }
        if (infoLength > 0 && !m_input.take(device, nullptr, infoLength)) {
            refuse(QStringLiteral("Topic frame info could not be read"));
            return;
        }
        const qint64 payloadLength = qint64(m_length) - 8 - qint64(infoLength);
        QByteArray payload = BodyPool::instance().take(payloadLength);
        if (!m_input.take(device, payload.data(), payloadLength)) {
            refuse(QStringLiteral("Topic frame payload could not be read"));
            return;
        }
        BodyPool::instance().keep(payload);
        m_handler->topic(channelId, payload);
        return;
    }

    QByteArray body(int(m_length), Qt::Uninitialized);
    if (!m_input.take(device, body.data(), qint64(m_length))) {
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
