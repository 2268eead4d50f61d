// Both ends' frame readers against hostile frames: lengths near 2^31 from a device that
// makes its bytes on demand (nothing that large is ever held), and frames and payloads whose
// announced sizes exceed what was sent, with the process's peak memory read from
// /proc/self/status staying below a small multiple of the bytes sent.

#include "chunkdevice.h"

#include "rpc/client/socket.h"
#include "rpc/clientinfo.h"
#include "rpc/exception.h"
#include "rpc/messages.h"
#include "rpc/serialization/primitive.h"
#include "rpc/server/framereader.h"
#include "tests/common/peakmemory.h"
#include "veldo_rpc/grapplerservoinfo.h"

#include <QSize>
#include <QtEndian>
#include <QtTest>

#include <functional>

using namespace zel::rpc;
using serialization::Primitive;
using serialization::Serializable;
using zel::rpc::test::ChunkDevice;

namespace {

// A read-only sequential device: a prefix, then as many zero bytes as asked for, made as
// they are read.
class GeneratedDevice : public QIODevice
{
public:
    GeneratedDevice(const QByteArray &prefix, qint64 generated) : m_prefix(prefix), m_left(prefix.size() + generated)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_left + QIODevice::bytesAvailable(); }
    qint64 consumed() const { return m_consumed; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, m_left);
        for (qint64 i = 0; i < count; ++i) {
            const qint64 at = m_consumed + i;
            data[i] = at < m_prefix.size() ? m_prefix.at(int(at)) : '\0';
        }
        m_consumed += count;
        m_left -= count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_prefix;
    qint64 m_left;
    qint64 m_consumed = 0;
};

QByteArray header(quint8 kind, quint32 length)
{
    QByteArray bytes(5, '\0');
    bytes[0] = char(kind);
    qToLittleEndian<quint32>(length, bytes.data() + 1);
    return bytes;
}

// A Topic frame's header and 8-byte head; the info and payload follow separately.
QByteArray topicHead(quint32 bodyLength, quint32 channel, quint32 infoLength)
{
    QByteArray bytes = header(messages::TopicKind, bodyLength);
    QByteArray head(8, '\0');
    qToLittleEndian<quint32>(channel, head.data());
    qToLittleEndian<quint32>(infoLength, head.data() + 4);
    return bytes + head;
}

const QByteArray kGreeting = QByteArrayLiteral("ZEL RPC Server 100\n\r");
const QByteArray kHandshake = QByteArrayLiteral("ZEL_RPC_hostile");

// What one end's reader did with the bytes.
struct Outcome
{
    bool refused = false;
    QStringList logs;
    QList<QByteArray> payloads;
};

// The server's reader, with a handler that records.
class ServerEnd : public server::FrameReader::Handler
{
public:
    Outcome outcome;
    void protocolDetected(server::FrameReader::Protocol) override {}
    void sideDoorChunk(server::FrameReader::Protocol, const QByteArray &) override {}
    void rpcRequest(const QString &, quint32, const QByteArray &) override {}
    void topic(quint32, const QByteArray &payload) override { outcome.payloads << payload; }
    void registerChannel(quint32) override {}
    void unregisterChannel(quint32) override {}
    void frameRefused(const QString &reason) override
    {
        outcome.refused = true;
        outcome.logs << reason;
    }
};

enum End { ClientEnd, ServerEndKind };

// Feeds the handshake or greeting, then everything the device holds, to one end's reader.
Outcome readWith(End end, QIODevice *frames, qint64 maxBodyLength)
{
    if (end == ServerEndKind) {
        ServerEnd handler;
        server::FrameReader reader(&handler);
        reader.setMaxBodyLength(maxBodyLength);
        ChunkDevice handshake;
        handshake.append(kHandshake);
        reader.read(&handshake);
        reader.read(frames);
        return handler.outcome;
    }
    Outcome outcome;
    client::Socket socket(QStringLiteral("hostile"));
    socket.setMaxBodyLength(maxBodyLength);
    QObject::connect(&socket, &client::Socket::frameRefused, [&](const QString &) { outcome.refused = true; });
    QObject::connect(&socket, &client::Socket::log, [&](const QString &text, int) { outcome.logs << text; });
    QObject::connect(&socket, &client::Socket::topicsReceived, [&](const std::vector<client::ReceivedTopic> &topics) {
        for (const client::ReceivedTopic &topic : topics)
            outcome.payloads << client::Socket::keptPayload(topic.payload);
    });
    ChunkDevice greeting;
    greeting.append(kGreeting);
    socket.readFrom(&greeting, false);
    socket.readFrom(frames, false);
    return outcome;
}

// A Topic payload that announces one element for every byte that follows it, all zero.
// Zero bytes read as valid elements of every type here, so only the check of the count
// against each element's smallest stream form keeps the reader from building them.
QByteArray inflatedContainer(int bytes)
{
    QByteArray payload(4, '\0');
    qToBigEndian<quint32>(quint32(bytes), payload.data());
    return payload + QByteArray(bytes, '\0');
}

using Decoder = std::function<void(const QByteArray &)>;

template <typename Container>
Decoder decoderOf()
{
    return [](const QByteArray &payload) {
        Primitive<Container> value;
        try {
            serialization::fromByteArray(payload, value);
        } catch (const Exception &) {
        }
    };
}

} // namespace

Q_DECLARE_METATYPE(Decoder)

class TestHostileFrames : public QObject
{
    Q_OBJECT

private slots:
    void lengthsNear2To31_data();
    void lengthsNear2To31();
    void peakMemory_data();
    void peakMemory();
};

void TestHostileFrames::lengthsNear2To31_data()
{
    QTest::addColumn<int>("end");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<qint64>("generated");
    QTest::addColumn<qint64>("maxBodyLength");

    const qint64 ceiling = messages::kMaxBodyLengthCeiling;
    for (int end : {ClientEnd, ServerEndKind}) {
        const char *side = end == ClientEnd ? "client" : "server";
        QTest::addRow("%s: body 2^31 - 1, default limit", side)
            << end << topicHead(0x7FFFFFFFu, 1, 0) << qint64(0x7FFFFFFF) << messages::kDefaultMaxBodyLength;
        QTest::addRow("%s: body 2^32 - 1, limit at its ceiling", side)
            << end << header(messages::RPCResponseKind, 0xFFFFFFFFu) << qint64(0xFFFFFFFFu) << ceiling;
        QTest::addRow("%s: body at the ceiling, info 8 bytes short of it", side)
            << end << topicHead(quint32(ceiling), 1, quint32(ceiling - 8)) << ceiling << ceiling;
        QTest::addRow("%s: info length 2^32 - 1 in a small body", side)
            << end << topicHead(64, 1, 0xFFFFFFFFu) << qint64(56) << ceiling;
        QTest::addRow("%s: info length 2^31 - 8 in a small body", side)
            << end << topicHead(64, 1, 0x7FFFFFF8u) << qint64(56) << ceiling;
    }
}

void TestHostileFrames::lengthsNear2To31()
{
    QFETCH(int, end);
    QFETCH(QByteArray, prefix);
    QFETCH(qint64, generated);
    QFETCH(qint64, maxBodyLength);

    GeneratedDevice device(prefix, generated);
    const Outcome outcome = readWith(End(end), &device, maxBodyLength);
    QVERIFY(outcome.refused);
    QVERIFY2(!outcome.logs.isEmpty(), "no log line");
    QVERIFY(outcome.payloads.isEmpty());
    // Refused from the header and the 8-byte head: of the body, at most what a reader takes
    // in one read was read, and it was never held as a body.
    QVERIFY2(device.consumed() <= prefix.size() + messages::kReadAheadBytes,
             qPrintable(QString::number(device.consumed())));
}

void TestHostileFrames::peakMemory_data()
{
    QTest::addColumn<int>("end");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Decoder>("decode");

    const int size = 8 * 1024 * 1024;
    const QByteArray filler(size, '\0');
    const Decoder none;
    QList<QPair<const char *, Decoder>> containers{
        {"QVector<float>", decoderOf<QVector<float>>()},
        {"QVector<double>", decoderOf<QVector<double>>()},
        {"QVector<int>", decoderOf<QVector<int>>()},
        {"QVector<uint>", decoderOf<QVector<uint>>()},
        {"QVector<bool>", decoderOf<QVector<bool>>()},
        {"QVector<QString>", decoderOf<QVector<QString>>()},
        {"QStringList", decoderOf<QStringList>()},
        {"QVariantMap", decoderOf<QVariantMap>()},
        {"QMap<QString,QVector<QSize>>", decoderOf<QMap<QString, QVector<QSize>>>()},
        {"QVector<GrapplerServoInfo>", decoderOf<QVector<zel::veldo::rpc::GrapplerServoInfo>>()},
        {"QVector<ClientInfo>", decoderOf<QVector<ClientInfo>>()},
        {"QSet<ClientInfo>", decoderOf<QSet<ClientInfo>>()},
    };
    for (int end : {ClientEnd, ServerEndKind}) {
        const char *side = end == ClientEnd ? "client" : "server";
        QTest::addRow("%s: body over the limit", side)
            << end << header(messages::RPCRequestKind, quint32(messages::kDefaultMaxBodyLength + 1)) + filler << none;
        QTest::addRow("%s: info beyond the body", side) << end << topicHead(quint32(size), 1, quint32(size)) + filler
                                                        << none;
        QTest::addRow("%s: Topic body shorter than its head", side)
            << end << header(messages::TopicKind, 7) + filler << none;
        for (const auto &container : containers) {
            const QByteArray payload = inflatedContainer(size);
            QTest::addRow("%s: %s announcing an element per byte", side, container.first)
                << end << topicHead(quint32(8 + payload.size()), 1, 0) + payload << container.second;
        }
    }
}

void TestHostileFrames::peakMemory()
{
    QFETCH(int, end);
    QFETCH(QByteArray, bytes);
    QFETCH(Decoder, decode);

    ChunkDevice device;
    device.append(bytes);
    if (!zel::test::resetPeakMemory())
        QSKIP("the peak resident size cannot be reset here");
    const qint64 before = zel::test::peakMemory();
    const Outcome outcome = readWith(End(end), &device, messages::kDefaultMaxBodyLength);
    if (decode) {
        QCOMPARE(outcome.payloads.size(), 1);
        decode(outcome.payloads.first());
    } else {
        QVERIFY(outcome.refused);
        QVERIFY(!outcome.logs.isEmpty());
    }
    const qint64 grown = zel::test::peakMemory() - before;
    // The payload itself is copied once out of the device; a small multiple of what was sent
    // covers that, with room for the allocator, and no more.
    QVERIFY2(grown < 3 * bytes.size(), qPrintable(QStringLiteral("peak grew by %1 bytes for %2 sent")
                                                      .arg(grown)
                                                      .arg(bytes.size())));
}

QTEST_GUILESS_MAIN(TestHostileFrames)
#include "tst_hostileframes.moc"
