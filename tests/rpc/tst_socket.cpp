// The connection socket's topic queue and flow control, against a real peer on loopback.

#include "rpc/errorcode.h"
#include "rpc/messages.h"
#include "rpc/socket.h"
#include "tests/common/testtiming.h"
#include "tests/rpc/scriptedpeer.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

using zel::rpc::Socket;
using zel::rpc::test::ScriptedPeer;

namespace {

struct Queued
{
    quint32 channel;
    QByteArray value;
    bool enqueued;
};

using QueuedList = QList<Queued>;
using FrameList = QList<QPair<quint32, QByteArray>>;

const quint32 kSentinel = 999;

void queue(Socket &socket, quint32 channel, const QByteArray &value, bool enqueued)
{
    socket.queueTopic(channel, channel, QByteArray(), value, enqueued);
}

FrameList topicFrames(const ScriptedPeer &peer)
{
    FrameList out;
    for (const ScriptedPeer::Frame &frame : peer.frames()) {
        unsigned int channel = 0;
        if (frame.kind != zel::rpc::messages::TopicKind
            || !zel::rpc::messages::Topic::decode(frame.body, &channel, nullptr))
            continue;
        out << qMakePair(quint32(channel), frame.body.mid(zel::rpc::messages::Topic::payloadOffset(frame.body)));
    }
    return out;
}

} // namespace

Q_DECLARE_METATYPE(QueuedList)
Q_DECLARE_METATYPE(FrameList)

class TestSocket : public QObject
{
    Q_OBJECT

private:
    // A base socket wrapping a TCP connection to a raw peer.
    bool connectTo(ScriptedPeer &peer, Socket &socket)
    {
        auto *tcp = new QTcpSocket;
        socket.setTcpSocket(tcp);
        tcp->connectToHost(QHostAddress::LocalHost, peer.port());
        return tcp->waitForConnected(zel::test::patience(10000)) && QTest::qWaitFor([&] { return peer.isConnected(); }, zel::test::patience(10000));
    }

private slots:
    void initTestCase() { zel::rpc::registerMetaTypes(); }

    void sendQueue_data()
    {
        QTest::addColumn<QueuedList>("queued");
        QTest::addColumn<FrameList>("expected");

        QTest::newRow("not enqueued keeps the newest")
            << QueuedList{{1, "a", false}, {1, "b", false}, {1, "c", false}} << FrameList{{1, "c"}};
        QTest::newRow("enqueued keeps all in order")
            << QueuedList{{1, "a", true}, {1, "b", true}, {1, "c", true}} << FrameList{{1, "a"}, {1, "b"}, {1, "c"}};
        QTest::newRow("channel keeps its first place")
            << QueuedList{{1, "a1", false}, {2, "b", false}, {1, "a2", false}} << FrameList{{1, "a2"}, {2, "b"}};
        QTest::newRow("mixed channels")
            << QueuedList{{1, "x", true}, {2, "p", false}, {1, "y", true}, {2, "q", false}, {3, "", false}}
            << FrameList{{1, "x"}, {1, "y"}, {2, "q"}, {3, ""}};
        QTest::newRow("info channel ids pass through")
            << QueuedList{{0x80000005u, "set", false}} << FrameList{{0x80000005u, "set"}};
        // Small values are gathered into shared buffers, a large one travels on its own.
        const QByteArray large(100 * 1024, 'L');
        QTest::newRow("large value between small ones")
            << QueuedList{{1, "a", true}, {1, large, true}, {1, "b", true}, {2, "c", false}}
            << FrameList{{1, "a"}, {1, large}, {1, "b"}, {2, "c"}};
        QueuedList many;
        FrameList manyFrames;
        for (int i = 0; i < 3000; ++i) {
            const QByteArray value = QByteArray::number(i).leftJustified(60, '.');
            many << Queued{7, value, true};
            manyFrames << qMakePair(7u, value);
        }
        QTest::newRow("more small values than one buffer holds") << many << manyFrames;
    }

    void sendQueue()
    {
        QFETCH(QueuedList, queued);
        QFETCH(FrameList, expected);

        ScriptedPeer peer;
        peer.setHandshakeLength(0);
        QVERIFY(peer.listen());
        Socket socket(QStringLiteral("test"));
        QVERIFY(connectTo(peer, socket));

        // All queued before the first flush can run.
        for (const Queued &q : queued)
            queue(socket, q.channel, q.value, q.enqueued);
        queue(socket, kSentinel, "end", true);

        QTRY_VERIFY_WITH_TIMEOUT(!topicFrames(peer).isEmpty() && topicFrames(peer).last().first == kSentinel, zel::test::patience(10000));
        FrameList received = topicFrames(peer);
        received.removeLast();
        QCOMPARE(received, expected);
        QCOMPARE(socket.queuedChannelCount(), 0);
    }

    // The socket gathers frames itself: the system must not hold the last ones of a burst
    // back, whether the connection was made before the socket got it or after.
    void sendsWithoutDelay_data()
    {
        QTest::addColumn<bool>("connectedFirst");
        QTest::newRow("connects afterwards") << false;
        QTest::newRow("connected before") << true;
    }

    void sendsWithoutDelay()
    {
        QFETCH(bool, connectedFirst);
        ScriptedPeer peer;
        peer.setHandshakeLength(0);
        QVERIFY(peer.listen());
        Socket socket(QStringLiteral("test"));
        auto *tcp = new QTcpSocket;
        if (connectedFirst) {
            tcp->connectToHost(QHostAddress::LocalHost, peer.port());
            QVERIFY(tcp->waitForConnected(zel::test::patience(10000)));
            socket.setTcpSocket(tcp);
        } else {
            socket.setTcpSocket(tcp);
            tcp->connectToHost(QHostAddress::LocalHost, peer.port());
            QVERIFY(tcp->waitForConnected(zel::test::patience(10000)));
        }
        QCOMPARE(tcp->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    }

    void smallValuesCountTowardsTheLimit()
    {
        ScriptedPeer peer;
        peer.setHandshakeLength(0);
        QVERIFY(peer.listen());
        Socket socket(QStringLiteral("test"));
        socket.setSendQueueLimit(4096);
        QSignalSpy disconnected(&socket, &Socket::disconnected);
        QSignalSpy logged(&socket, &Socket::log);
        QVERIFY(connectTo(peer, socket));

        // Queued before any flush can run: the gathered values are counted one by one.
        const QByteArray value(64, 'v');
        for (int i = 0; i < 10; ++i)
            queue(socket, 1, value, true);
        QCOMPARE(socket.queuedBytes(), qint64(10 * (zel::rpc::messages::kTopicHeadSize + value.size())));
        for (int i = 0; i < 100; ++i)
            queue(socket, 1, value, true);
        QCOMPARE(socket.queuedBytes(), qint64(0));

        QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, zel::test::patience(10000));
        QVERIFY(!logged.isEmpty());
        QVERIFY(topicFrames(peer).isEmpty());
    }

    void peerThatNeverReadsIsClosed()
    {
        ScriptedPeer peer;
        peer.setHandshakeLength(0);
        peer.setSmallReceiveBuffer(true);
        peer.setReadPace(0);
        QVERIFY(peer.listen());
        Socket socket(QStringLiteral("test"));
        QSignalSpy disconnected(&socket, &Socket::disconnected);
        QSignalSpy logged(&socket, &Socket::log);
        QVERIFY(connectTo(peer, socket));

        // More than loopback's buffers hold, then a second channel that must wait behind it.
        queue(socket, 1, QByteArray(32 * 1024 * 1024, 'x'), false);
        queue(socket, 2, "behind", false);

        QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, zel::test::patience(30000));
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(socket.queuedChannelCount(), 0);
        QVERIFY(!logged.isEmpty());
        QCOMPARE(logged.first().at(1).toInt(), 0);
    }

    void slowSteadyReaderGetsLargeValue()
    {
        ScriptedPeer peer;
        peer.setHandshakeLength(0);
        peer.setSmallReceiveBuffer(true);
        // About 2.5 MiB/s: the large value takes several times the stall limit to drain.
        peer.setReadPace(128 * 1024, 50);
        QVERIFY(peer.listen());
        Socket socket(QStringLiteral("test"));
        QSignalSpy disconnected(&socket, &Socket::disconnected);
        QVERIFY(connectTo(peer, socket));

        const QByteArray map(10 * 1024 * 1024, 'm');
        queue(socket, 1, map, false);
        queue(socket, 2, "after", false);

        QTRY_VERIFY_WITH_TIMEOUT(topicFrames(peer).size() == 2 || !disconnected.isEmpty(), zel::test::patience(60000));
        QCOMPARE(disconnected.count(), 0);
        const FrameList frames = topicFrames(peer);
        QCOMPARE(frames.at(0).first, 1u);
        QVERIFY(frames.at(0).second == map);
        QCOMPARE(frames.at(1), qMakePair(2u, QByteArray("after")));
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    }

    void closeDropsQueuedData()
    {
        ScriptedPeer peer;
        peer.setHandshakeLength(0);
        QVERIFY(peer.listen());
        Socket socket(QStringLiteral("test"));
        QSignalSpy disconnected(&socket, &Socket::disconnected);
        QVERIFY(connectTo(peer, socket));

        queue(socket, 1, "lost", true);
        socket.close();
        QCOMPARE(disconnected.count(), 1);
        QCOMPARE(socket.queuedChannelCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!peer.isConnected(), zel::test::patience(10000));
        QVERIFY(peer.received().isEmpty());
        // A second close finds nothing to do.
        socket.close();
        QCOMPARE(disconnected.count(), 1);
    }

    void flushWithoutDeviceDiscards()
    {
        Socket socket(QStringLiteral("test"));
        queue(socket, 1, "nowhere", true);
        QCOMPARE(socket.queuedChannelCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(socket.queuedChannelCount(), 0, zel::test::patience(10000));
    }

    void localIds()
    {
        Socket::setNextLocalIdForTesting(0);
        Socket first(QStringLiteral("a"));
        first.setLocalSocket(new QLocalSocket);
        QCOMPARE(first.localId(), quint16(1));
        QCOMPARE(first.localPort(), quint16(1));
        QCOMPARE(first.peerPort(), quint16(1));
        QVERIFY(first.localAddress().isNull());
        QVERIFY(first.peerAddress().isNull());
        QVERIFY(first.isLocal());

        Socket::setNextLocalIdForTesting(65534);
        Socket second(QStringLiteral("b"));
        second.setLocalSocket(new QLocalSocket);
        QCOMPARE(second.localId(), quint16(65535));
        Socket third(QStringLiteral("c"));
        third.setLocalSocket(new QLocalSocket);
        QCOMPARE(third.localId(), quint16(1));
    }

    void noDeviceState()
    {
        Socket socket(QStringLiteral("n"));
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QVERIFY(socket.errorString().isNull());
        QCOMPARE(socket.peerPort(), quint16(0));
        QCOMPARE(socket.name(), QStringLiteral("n"));
        socket.setName(QStringLiteral("m"));
        QCOMPARE(socket.name(), QStringLiteral("m"));
    }
};

QTEST_GUILESS_MAIN(TestSocket)
#include "tst_socket.moc"
