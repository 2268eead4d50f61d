// The server's reading half, driven chunk by chunk: protocol detection on the first chunk,
// the handshake name (only the handshake chunk carries it; what follows is frame data),
// frames, and the bounds beyond which a frame is refused.

#include "chunkdevice.h"

#include "rpc/messages.h"
#include "rpc/server/framereader.h"

#include <QtEndian>
#include <QtTest>

using zel::rpc::server::FrameReader;
using zel::rpc::test::ChunkDevice;
namespace messages = zel::rpc::messages;

namespace {

class Recorder : public FrameReader::Handler
{
public:
    QStringList events;
    void protocolDetected(FrameReader::Protocol protocol) override
    {
        events << QStringLiteral("protocol %1").arg(int(protocol));
    }
    void sideDoorChunk(FrameReader::Protocol protocol, const QByteArray &chunk) override
    {
        events << QStringLiteral("side %1 %2").arg(int(protocol)).arg(QString::fromLatin1(chunk.toHex()));
    }
    void rpcRequest(const QString &name, quint32 sequenceNumber, const QByteArray &parameter) override
    {
        events << QStringLiteral("request %1 %2 %3").arg(name).arg(sequenceNumber).arg(QString::fromLatin1(parameter.toHex()));
    }
    void topic(quint32 channelId, const QByteArray &payload) override
    {
        events << QStringLiteral("topic %1 %2").arg(channelId).arg(QString::fromLatin1(payload.toHex()));
    }
    void registerChannel(quint32 channelId) override { events << QStringLiteral("register %1").arg(channelId); }
    void unregisterChannel(quint32 channelId) override { events << QStringLiteral("unregister %1").arg(channelId); }
    void frameRefused(const QString &) override { events << QStringLiteral("refused"); }
};

QByteArray header(quint8 kind, quint32 length)
{
    QByteArray bytes(5, '\0');
    bytes[0] = char(kind);
    qToLittleEndian<quint32>(length, bytes.data() + 1);
    return bytes;
}

QByteArray topicFrame(quint32 id, const QByteArray &info, const QByteArray &payload)
{
    return messages::Topic::encode(id, info.size(), payload.size()) + info + payload;
}

QList<QByteArray> bytewise(const QByteArray &bytes)
{
    QList<QByteArray> out;
    for (char c : bytes)
        out << QByteArray(1, c);
    return out;
}

} // namespace

class TestFrameReader : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
};

void TestFrameReader::read_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("name");

    const QByteArray request = messages::RPCRequest::encode(QStringLiteral("f"), 7, QByteArray("\x01\x02", 2));
    const QString requestEvent = QStringLiteral("request f 7 0102");

    QTest::newRow("bus client, name in the first chunk")
        << QList<QByteArray>{"ZEL_RPC_alpha"} << QStringList{"protocol 1"} << "alpha";
    QTest::newRow("handshake and a call in one chunk: the call is a frame")
        << QList<QByteArray>{"ZEL_RPC_ab" + request} << QStringList{"protocol 1", requestEvent} << "ab";
    QTest::newRow("name ends at a zero byte, which is consumed")
        << QList<QByteArray>{QByteArray("ZEL_RPC_ab\0", 11) + request} << QStringList{"protocol 1", requestEvent}
        << "ab";
    QTest::newRow("a later chunk is frame data, not more name")
        << QList<QByteArray>{"ZEL_RPC_sp", "lit" + request} << QStringList{"protocol 1", "refused"} << "sp";
    QTest::newRow("name: invalid UTF-8 replaced, DEL and C1 controls left out")
        << QList<QByteArray>{"ZEL_RPC_a\xff" "b\x7f" "c\xc2\x85" "d"} << QStringList{"protocol 1"}
        << QStringLiteral("a\uFFFDbcd");
    QTest::newRow("long name cut")
        << QList<QByteArray>{"ZEL_RPC_" + QByteArray(3000, 'n') + request} << QStringList{"protocol 1", requestEvent}
        << QString(FrameReader::kMaxNameBytes, QLatin1Char('n'));
    QTest::newRow("prefix split across chunks: custom")
        << QList<QByteArray>{"ZEL_R", "PC_x"} << QStringList{"protocol 3", "side 3 5a454c5f52", "side 3 50435f78"}
        << "custom";
    QTest::newRow("GET: HTTP") << QList<QByteArray>{"GET / HTTP/1.1\r\n"}
                               << QStringList{"protocol 2", "side 2 474554202f20485454502f312e310d0a"} << "HTTP";
    QTest::newRow("frames arriving together are all read")
        << QList<QByteArray>{"ZEL_RPC_c",
                             messages::RegisterChannel::encode(4) + messages::UnregisterChannel::encode(4) + request}
        << QStringList{"protocol 1", "register 4", "unregister 4", requestEvent} << "c";
    QTest::newRow("a frame byte by byte")
        << (QList<QByteArray>{"ZEL_RPC_c"} + bytewise(request)) << QStringList{"protocol 1", requestEvent} << "c";
    QTest::newRow("Topic: the sender's info is read past")
        << QList<QByteArray>{"ZEL_RPC_c", topicFrame(9, "info!", "pay")} << QStringList{"protocol 1", "topic 9 706179"} << "c";
    QTest::newRow("Topic without info: payload is length - 8")
        << QList<QByteArray>{"ZEL_RPC_c", topicFrame(9, QByteArray(), QByteArray(10, 'x'))} << QStringList{"protocol 1", "topic 9 78787878787878787878"} << "c";
    QTest::newRow("undecodable request dropped, stream in step")
        << QList<QByteArray>{"ZEL_RPC_c", header(1, 2) + "zz" + messages::RegisterChannel::encode(5)} << QStringList{"protocol 1", "register 5"} << "c";
    QTest::newRow("configuration and response kinds consumed")
        << QList<QByteArray>{"ZEL_RPC_c", header(0, 3) + "abc" + header(2, 1) + "z" + messages::RegisterChannel::encode(6)}
        << QStringList{"protocol 1", "register 6"} << "c";
    QTest::newRow("announced body not yet arrived: waits, nothing refused")
        << QList<QByteArray>{"ZEL_RPC_c", header(1, 1000000) + QByteArray(10, 'x')} << QStringList{"protocol 1"}
        << "c";
    QTest::newRow("body one byte over the default limit: refused")
        << QList<QByteArray>{"ZEL_RPC_c", header(1, quint32(messages::kDefaultMaxBodyLength + 1))}
        << QStringList{"protocol 1", "refused"} << "c";
    QTest::newRow("body length 2^31: refused, nothing after it read")
        << QList<QByteArray>{"ZEL_RPC_c", header(1, 0x80000000u) + messages::RegisterChannel::encode(1)} << QStringList{"protocol 1", "refused"} << "c";
    QTest::newRow("Topic body shorter than 8: refused")
        << QList<QByteArray>{"ZEL_RPC_c", header(3, 7) + QByteArray(7, '\0')} << QStringList{"protocol 1", "refused"} << "c";
    QByteArray beyond = header(3, 10) + QByteArray(4, '\0');
    QByteArray infoLength(4, '\0');
    qToLittleEndian<quint32>(3, infoLength.data());
    beyond += infoLength + "xy";
    QTest::newRow("Topic info length beyond the body: refused")
        << QList<QByteArray>{"ZEL_RPC_c", beyond} << QStringList{"protocol 1", "refused"} << "c";

    // Frames are read many at a time; a body larger than one read goes straight into place.
    const QByteArray large(messages::kReadAheadBytes + 4000, 'q');
    const QByteArray mixed = messages::RegisterChannel::encode(1) + topicFrame(9, "info", large)
        + messages::RegisterChannel::encode(2) + topicFrame(9, QByteArray(), "pay");
    QList<QByteArray> cuts{"ZEL_RPC_c"};
    int from = 0;
    for (int to : {3, 20, messages::kReadAheadBytes, messages::kReadAheadBytes + 4, mixed.size()}) {
        cuts << mixed.mid(from, to - from);
        from = to;
    }
    QTest::newRow("small frames around a large Topic, cut anywhere")
        << cuts
        << QStringList{"protocol 1", "register 1", QStringLiteral("topic 9 %1").arg(QString::fromLatin1(large.toHex())),
                       "register 2", "topic 9 706179"}
        << "c";
    QByteArray many;
    QStringList manyEvents{"protocol 1"};
    for (quint32 i = 0; i < 10000; ++i) {
        many += messages::RegisterChannel::encode(i);
        manyEvents << QStringLiteral("register %1").arg(i);
    }
    QTest::newRow("more small frames than one read takes")
        << QList<QByteArray>{"ZEL_RPC_c", many} << manyEvents << "c";
}

void TestFrameReader::read()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, events);
    QFETCH(QString, name);

    Recorder recorder;
    FrameReader reader(&recorder);
    ChunkDevice device;
    for (int i = 0; i < chunks.size(); ++i) {
        device.append(chunks.at(i));
        reader.read(&device);
    }
    QCOMPARE(recorder.events, events);
    QCOMPARE(reader.name(), name);
}

QTEST_MAIN(TestFrameReader)
#include "tst_framereader.moc"
