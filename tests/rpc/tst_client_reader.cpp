// The bus client's frame reader on a stream of frames handed in pieces of every size: frames
// split anywhere, many in one piece, and frames larger than what the reader takes at once,
// all read whole and in order; topics are handed on together, before any other signal and
// in bounded amounts, and an unchanged publisher info is shared rather than read again.

#include "chunkdevice.h"

#include "rpc/client/socket.h"
#include "rpc/clientinfo.h"
#include "rpc/messages.h"

#include <QDataStream>
#include <QtEndian>
#include <QtTest>

#include <climits>

using namespace zel::rpc;
using zel::rpc::test::ChunkDevice;

namespace {

const QByteArray kGreeting = QByteArrayLiteral("ZEL RPC Server 100\n\r");

QByteArray infoBytes(const QString &address, int port)
{
    QByteArray info;
    QDataStream stream(&info, QIODevice::WriteOnly);
    stream << ClientInfo(QHostAddress(address), port);
    return info;
}

QByteArray topic(quint32 channel, const QByteArray &payload, const QByteArray &info = QByteArray())
{
    return messages::Topic::encode(channel, info.size(), payload.size()) + info + payload;
}

QByteArray response(const QString &name, quint32 sequence, const QByteArray &result)
{
    return messages::RPCResponse::encode(name, sequence, 0, result);
}

// A payload whose bytes differ along its length, so that a shifted copy shows.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

QString topicEvent(quint32 channel, const QByteArray &payload, const QString &publisher)
{
    return QStringLiteral("topic %1 %2 %3 %4")
        .arg(channel)
        .arg(payload.size())
        .arg(qHash(payload))
        .arg(publisher);
}

// What the reader reported, in order.
struct Recorder
{
    QStringList events;
    QList<const ClientInfo *> publishers;
    // Per hand-over of topics: the payload bytes of all but its last frame.
    QList<qint64> heldBefore;
    // The payloads as kept beyond their hand-over, with the channel and publisher of each.
    QStringList keptEvents;
    QList<QByteArray> kept;

    void attach(client::Socket &socket)
    {
        QObject::connect(&socket, &client::Socket::topicsReceived, [this](const std::vector<client::ReceivedTopic> &topics) {
            qint64 held = 0;
            for (const client::ReceivedTopic &topic : topics) {
                const QString publisher =
                    QStringLiteral("%1:%2").arg(topic.publisher->address.toString()).arg(topic.publisher->port);
                events << topicEvent(topic.channelId, topic.payload, publisher);
                keptEvents << QStringLiteral("%1 %2").arg(topic.channelId).arg(publisher);
                kept << client::Socket::keptPayload(topic.payload);
                publishers << topic.publisher.data();
                held += topic.payload.size();
            }
            heldBefore << held - topics.back().payload.size();
        });
        QObject::connect(&socket, &client::Socket::rpcResponseReceived,
                         [this](const QString &name, quint32 sequence, quint16, const QByteArray &result) {
                             events << QStringLiteral("response %1 %2 %3").arg(name).arg(sequence).arg(result.size());
                         });
        QObject::connect(&socket, &client::Socket::frameRefused,
                         [this](const QString &) { events << QStringLiteral("refused"); });
    }
};

} // namespace

class TestClientReader : public QObject
{
    Q_OBJECT

private slots:
    void pieces_data();
    void pieces();
};

void TestClientReader::pieces_data()
{
    QTest::addColumn<QByteArray>("frames");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("piece");

    const int chunk = client::Socket::ReadChunkBytes;
    const QByteArray infoA = infoBytes(QStringLiteral("10.1.2.3"), 4711);
    const QByteArray infoB = infoBytes(QStringLiteral("10.9.8.7"), 80);
    const QString a = QStringLiteral("10.1.2.3:4711");
    const QString b = QStringLiteral("10.9.8.7:80");
    const QString none = QStringLiteral(":-1");
    const QByteArray large = pattern(100 * 1024);
    // A body of exactly the chunk size still goes through the reader's buffer.
    const QByteArray fitting = pattern(chunk - 8 - infoB.size());

    const QByteArray mixed = topic(3, "a1", infoA) + topic(3, "a2", infoA) + topic(4, QByteArray())
                             + response(QStringLiteral("f"), 9, "r") + topic(3, large, infoB)
                             + topic(3, fitting, infoB) + response(QStringLiteral("g"), 10, pattern(70 * 1024))
                             + topic(5, "z", infoA);
    const QStringList mixedEvents{topicEvent(3, "a1", a),
                                  topicEvent(3, "a2", a),
                                  topicEvent(4, QByteArray(), none),
                                  QStringLiteral("response f 9 1"),
                                  topicEvent(3, large, b),
                                  topicEvent(3, fitting, b),
                                  QString("response g 10 %1").arg(70 * 1024),
                                  topicEvent(5, "z", a)};
    // A header beyond the limit after two values: they are closed, then the refusal; the
    // value behind it is never read.
    QByteArray overLimit(messages::kHeaderSize, '\0');
    overLimit[0] = char(messages::TopicKind);
    qToLittleEndian<quint32>(quint32(messages::kDefaultMaxBodyLength + 1), overLimit.data() + 1);
    const QByteArray refused = topic(3, "a1", infoA) + topic(3, "a2") + overLimit + topic(3, "never");
    const QStringList refusedEvents{topicEvent(3, "a1", a), topicEvent(3, "a2", none), QStringLiteral("refused")};

    for (int piece : {1, 5, 13, 1000, chunk - 1, chunk + 7, INT_MAX}) {
        QTest::addRow("mixed, pieces of %d", piece) << mixed << mixedEvents << piece;
        QTest::addRow("refused, pieces of %d", piece) << refused << refusedEvents << piece;
    }
}

void TestClientReader::pieces()
{
    QFETCH(QByteArray, frames);
    QFETCH(QStringList, expected);
    QFETCH(int, piece);

    client::Socket socket(QStringLiteral("reader"));
    Recorder recorder;
    recorder.attach(socket);
    ChunkDevice device;
    const QByteArray stream = kGreeting + frames;
    for (int offset = 0; offset < stream.size(); offset += piece) {
        device.append(stream.mid(offset, piece));
        socket.readFrom(&device, false);
    }
    // Every value, handed on before any later signal, in order; the last one by the end of
    // its pass.
    QCOMPARE(recorder.events, expected);
    // A kept payload still holds its bytes once the reader has read on.
    QStringList keptTopics;
    for (int i = 0; i < recorder.kept.size(); ++i) {
        const QStringList parts = recorder.keptEvents.at(i).split(QLatin1Char(' '));
        keptTopics << topicEvent(parts.at(0).toUInt(), recorder.kept.at(i), parts.at(1));
    }
    const QStringList expectedTopics = expected.filter(QRegularExpression(QStringLiteral("^topic ")));
    QCOMPARE(keptTopics, expectedTopics);
    // Topics wait to be handed on only up to a chunk's worth of payload.
    for (qint64 held : recorder.heldBefore)
        QVERIFY2(held < client::Socket::ReadChunkBytes, qPrintable(QString::number(held)));

    // One identity for the values of an unchanged info, a fresh one when it changes.
    const QList<const ClientInfo *> &publishers = recorder.publishers;
    if (publishers.size() == 6) {
        QCOMPARE(publishers.at(0), publishers.at(1));
        QVERIFY(publishers.at(1) != publishers.at(2));
        QCOMPARE(publishers.at(3), publishers.at(4));
        QVERIFY(publishers.at(4) != publishers.at(5));
    }
}

QTEST_GUILESS_MAIN(TestClientReader)
#include "tst_client_reader.moc"
