#include "rpc/messages.h"

#include "rpc/clientinfo.h"
#include "rpc/configuration/configuration.h"
#include "rpc/serialization/serializable.h"

#include <QDataStream>
#include <QtEndian>

namespace zel {
namespace rpc {
namespace messages {

namespace {

void putLittleEndian(QByteArray &bytes, int offset, quint32 value)
{
    qToLittleEndian<quint32>(value, bytes.data() + offset);
}

quint32 getLittleEndian(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// Kinds 1, 2, 4 and 5: a version-11 data stream after the header.
template <typename WriteBody>
QByteArray encodeStreamFrame(Kind kind, WriteBody writeBody)
{
    QByteArray frame(kHeaderSize, '\0');
    frame[0] = char(kind);
    {
        QDataStream stream(&frame, QIODevice::WriteOnly | QIODevice::Append);
        stream.setVersion(serialization::kStreamVersion);
        writeBody(stream);
    }
    putLittleEndian(frame, 1, quint32(frame.size() - kHeaderSize));
    return frame;
}

// Reads each field in order, stopping at the first read that fails.
template <typename... Fields>
bool readFields(QDataStream &stream, Fields &...fields)
{
    return ((stream >> fields, stream.status() == QDataStream::Ok) && ...);
}

// Reads fields in order; every read must succeed and the body must end with the last one.
template <typename ReadFields>
bool decodeStreamBody(const QByteArray &body, ReadFields readFields)
{
    QDataStream stream(body);
    stream.setVersion(serialization::kStreamVersion);
    if (!readFields(stream))
        return false;
    return stream.status() == QDataStream::Ok && stream.atEnd();
}

unsigned int decodeChannelBody(const QByteArray &body)
{
    QDataStream stream(body);
    stream.setVersion(serialization::kStreamVersion);
    quint32 channel = 0;
    stream >> channel;
    return stream.status() == QDataStream::Ok ? channel : 0;
}

QByteArray encodeChannelFrame(Kind kind, unsigned int channelId)
{
    return encodeStreamFrame(kind, [&](QDataStream &s) { s << quint32(channelId); });
}

} // namespace

bool decodeHeader(const char *data, int size, quint8 *kind, quint32 *bodyLength)
{
    if (size < kHeaderSize)
        return false;
    *kind = quint8(data[0]);
    *bodyLength = qFromLittleEndian<quint32>(data + 1);
    return true;
}

qint64 boundedMaxBodyLength(qint64 requested)
{
    return qBound<qint64>(0, requested, kMaxBodyLengthCeiling);
}

QString checkFrameHeader(quint8 kind, quint32 bodyLength, qint64 maxBodyLength)
{
    const qint64 length = qint64(bodyLength);
    if (length > boundedMaxBodyLength(maxBodyLength))
        return QStringLiteral("frame of kind %1 announces %2 body bytes, more than the limit of %3")
            .arg(kind)
            .arg(length)
            .arg(boundedMaxBodyLength(maxBodyLength));
    if (kind == TopicKind && length < 8)
        return QStringLiteral("Topic frame body of %1 bytes is shorter than its 8-byte head").arg(length);
    return QString();
}

QString checkTopicHead(quint32 bodyLength, quint32 infoLength)
{
    const qint64 info = qint64(infoLength);
    if (info > qint64(bodyLength) - 8)
        return QStringLiteral("Topic frame info length %1 exceeds its body of %2 bytes").arg(info).arg(bodyLength);
    if (info > kMaxTopicInfoLength)
        return QStringLiteral("Topic frame info length %1 is more than a publisher identity takes (%2)")
            .arg(info)
            .arg(kMaxTopicInfoLength);
    return QString();
}

QByteArray Configuration::encode(const configuration::Configuration &configuration)
{
    const QByteArray document = configuration.save();
    QByteArray frame(kHeaderSize + document.size(), '\0');
    frame[0] = char(ConfigurationKind);
    putLittleEndian(frame, 1, quint32(document.size()));
    memcpy(frame.data() + kHeaderSize, document.constData(), size_t(document.size()));
    return frame;
}

bool Configuration::decode(const QByteArray &body, configuration::Configuration *target)
{
    return target && target->load(body);
}

QByteArray RPCRequest::encode(const QString &name, unsigned int sequenceNumber, const QByteArray &parameter)
{
    return encodeStreamFrame(RPCRequestKind, [&](QDataStream &s) {
        s << name << quint32(sequenceNumber) << parameter;
    });
}

bool RPCRequest::decode(const QByteArray &body, QString *name, unsigned int *sequenceNumber,
                        QByteArray *parameter)
{
    quint32 sequence = 0;
    if (!decodeStreamBody(body, [&](QDataStream &s) { return readFields(s, *name, sequence, *parameter); }))
        return false;
    *sequenceNumber = sequence;
    return true;
}

QByteArray RPCResponse::encode(const QString &name, unsigned int sequenceNumber, unsigned short errorCode,
                               const QByteArray &result)
{
    return encodeStreamFrame(RPCResponseKind, [&](QDataStream &s) {
        s << name << quint32(sequenceNumber) << quint16(errorCode) << result;
    });
}

bool RPCResponse::decode(const QByteArray &body, QString *name, unsigned int *sequenceNumber,
                         unsigned short *errorCode, QByteArray *result)
{
    quint32 sequence = 0;
    quint16 code = 0;
    if (!decodeStreamBody(body, [&](QDataStream &s) { return readFields(s, *name, sequence, code, *result); }))
        return false;
    *sequenceNumber = sequence;
    *errorCode = code;
    return true;
}

QByteArray Topic::encode(unsigned int channelId, int infoLength, int payloadLength)
{
    QByteArray head(kTopicHeadSize, Qt::Uninitialized);
    encodeHead(head.data(), channelId, infoLength, payloadLength);
    return head;
}

void Topic::encodeHead(char *head, unsigned int channelId, int infoLength, int payloadLength)
{
    head[0] = char(TopicKind);
    qToLittleEndian<quint32>(quint32(8 + qint64(infoLength) + qint64(payloadLength)), head + 1);
    qToLittleEndian<quint32>(quint32(channelId), head + 5);
    qToLittleEndian<quint32>(quint32(infoLength), head + 9);
}

bool Topic::decode(const QByteArray &body, unsigned int *channelId, ClientInfo *publisher)
{
    if (body.size() < 8)
        return false;
    *channelId = getLittleEndian(body, 0);
    const quint32 infoLength = getLittleEndian(body, 4);
    if (qint64(infoLength) > qint64(body.size()) - 8)
        return false;
    if (!publisher)
        return true;
    if (infoLength == 0) {
        publisher->address = QHostAddress();
        publisher->port = -1;
        publisher->name.clear();
        return true;
    }
    const QByteArray info = QByteArray::fromRawData(body.constData() + 8, int(infoLength));
    QDataStream stream(info);
    stream >> *publisher;
    return true;
}

int Topic::payloadOffset(const QByteArray &body)
{
    return int(qMin<qint64>(8 + qint64(getLittleEndian(body, 4)), body.size()));
}

QByteArray RegisterChannel::encode(unsigned int channelId)
{
    return encodeChannelFrame(RegisterChannelKind, channelId);
}

unsigned int RegisterChannel::decode(const QByteArray &body)
{
    return decodeChannelBody(body);
}

QByteArray UnregisterChannel::encode(unsigned int channelId)
{
    return encodeChannelFrame(UnregisterChannelKind, channelId);
}

unsigned int UnregisterChannel::decode(const QByteArray &body)
{
    return decodeChannelBody(body);
}

} // namespace messages
} // namespace rpc
} // namespace zel
