#pragma once

// Frames of the bus after the handshake: a 5-byte header (kind, body length little-endian)
// followed by the body. Each message kind is a stateless codec; decoders take the body
// alone, encoders return the whole frame (Topic::encode only the 13-byte head).

#include <QByteArray>
#include <QString>

namespace zel {
namespace rpc {

class ClientInfo;
namespace configuration {
class Configuration;
}

namespace messages {

enum Kind : quint8 {
    ConfigurationKind = 0,
    RPCRequestKind = 1,
    RPCResponseKind = 2,
    TopicKind = 3,
    RegisterChannelKind = 4,
    UnregisterChannelKind = 5
};

constexpr int kHeaderSize = 5;
constexpr int kTopicHeadSize = 13;
// The body length a reader accepts unless told otherwise.
constexpr qint64 kDefaultMaxBodyLength = 256 * 1024 * 1024;
// The highest limit that can be set: a body and its header must still fit in one byte array.
constexpr qint64 kMaxBodyLengthCeiling = 0x7FFFFFFF - 1024;
// A Topic frame's publisher info is a peer identity (address and port): a few dozen bytes.
constexpr qint64 kMaxTopicInfoLength = 4096;
// The most a frame reader takes from its device at once beyond the frame it is reading: many
// small frames come with one read, and a body larger than this is read straight into place.
constexpr int kReadAheadBytes = 64 * 1024;

// Reads a frame header; returns false when fewer than 5 bytes are given.
bool decodeHeader(const char *data, int size, quint8 *kind, quint32 *bodyLength);

// The one check of a frame's lengths before anything is read or allocated for its body.
// An empty text accepts the header; otherwise the text says why the frame is refused.
// maxBodyLength is clamped to kMaxBodyLengthCeiling. All arithmetic is done in 64 bits.
QString checkFrameHeader(quint8 kind, quint32 bodyLength, qint64 maxBodyLength);
// The same for a Topic frame's 8-byte head once it has been read.
QString checkTopicHead(quint32 bodyLength, quint32 infoLength);
// A limit as given by a setting: anything from 0 to kMaxBodyLengthCeiling.
qint64 boundedMaxBodyLength(qint64 requested);

class Configuration
{
public:
    static QByteArray encode(const configuration::Configuration &configuration);
    static bool decode(const QByteArray &body, configuration::Configuration *target);
};

class RPCRequest
{
public:
    static QByteArray encode(const QString &name, unsigned int sequenceNumber, const QByteArray &parameter);
    static bool decode(const QByteArray &body, QString *name, unsigned int *sequenceNumber,
                       QByteArray *parameter);
};

class RPCResponse
{
public:
    static QByteArray encode(const QString &name, unsigned int sequenceNumber, unsigned short errorCode,
                             const QByteArray &result);
    static bool decode(const QByteArray &body, QString *name, unsigned int *sequenceNumber,
                       unsigned short *errorCode, QByteArray *result);
};

class Topic
{
public:
    static QByteArray encode(unsigned int channelId, int infoLength, int payloadLength);
    // The same 13 bytes written to head, for callers that build frames in buffers of their own.
    static void encodeHead(char *head, unsigned int channelId, int infoLength, int payloadLength);
    // False for a body shorter than 8 bytes or an info length beyond the body; nothing
    // outside the body is read. The payload starts at payloadOffset().
    static bool decode(const QByteArray &body, unsigned int *channelId, ClientInfo *publisher);
    // Offset of the payload within a body that decoded; the info length is taken from it.
    static int payloadOffset(const QByteArray &body);
};

class RegisterChannel
{
public:
    static QByteArray encode(unsigned int channelId);
    // A body shorter than 4 bytes yields 0; bytes after the first four are ignored.
    static unsigned int decode(const QByteArray &body);
};

class UnregisterChannel
{
public:
    static QByteArray encode(unsigned int channelId);
    static unsigned int decode(const QByteArray &body);
};

} // namespace messages
} // namespace rpc
} // namespace zel
