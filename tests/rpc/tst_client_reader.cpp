// The bus client's frame reader on a stream of frames handed in pieces of every size: frames
// split anywhere, many in one piece, and frames larger than what the reader takes at once,
// all read whole and in order; the values of a pass are closed before any other signal, and
// an unchanged publisher info is shared rather than read again.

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

// What the reader reported, with "read" for the end of a pass's values.
struct Recorder
{
    QStringList events;
    QList<const ClientInfo *> publishers;

    void attach(client::Socket &socket)
    {
        QObject::connect(&socket, &client::Socket::topicReceived,
                         [this](quint32 channel, const QSharedPointer<const ClientInfo> &publisher,
                                const QByteArray &payload) {
                             events << topicEvent(channel, payload,
                                                  QStringLiteral("%1:%2")
                                                      .arg(publisher->address.toString())
                                                      .arg(publisher->port));
                             publishers << publisher.data();
                         });
        QObject::connect(&socket, &client::Socket::topicsRead, [this] { events << QStringLiteral("read"); });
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
        // Every pass ends with its values closed.
        QVERIFY(recorder.events.isEmpty() || !recorder.events.last().startsWith(QLatin1String("topic")));
    }

    QStringList withoutReads;
    for (int i = 0; i < recorder.events.size(); ++i) {
        const QString &event = recorder.events.at(i);
        if (event == QLatin1String("read"))
            continue;
        // A value is closed before any other signal.
        if (i > 0 && recorder.events.at(i - 1).startsWith(QLatin1String("topic")))
            QVERIFY2(event.startsWith(QLatin1String("topic")), qPrintable(event));
        withoutReads << event;
    }
    QCOMPARE(withoutReads, expected);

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
