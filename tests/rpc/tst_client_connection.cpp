// The bus client's connection: opening, handshake, greeting, configuration, time limits,
// disconnection reasons and automatic reconnection, against a scripted peer.

#include "rpc/client.h"
#include "rpc/client/client.h"
#include "rpc/messages.h"
#include "rpc/serialization/primitive.h"
#include "tests/common/refusingport.h"
#include "tests/common/testtiming.h"
#include "tests/rpc/scriptedpeer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

using namespace zel::rpc;
using zel::rpc::test::ScriptedPeer;
using Steps = QList<ScriptedPeer::Step>;

Q_DECLARE_METATYPE(Steps)

namespace {

const QByteArray kDocument = "<configuration>\n <item id=\"0\" name=\"a\"/>\n <item id=\"1\" name=\"b\" "
                             "enqueued=\"true\"/>\n</configuration>\n";

QByteArray configFrame(const QByteArray &document = kDocument)
{
    return ScriptedPeer::configurationFrame(document);
}

QByteArray header(quint8 kind, quint32 length)
{
    QByteArray bytes(5, '\0');
    bytes[0] = char(kind);
    qToLittleEndian<quint32>(length, bytes.data() + 1);
    return bytes;
}

// Records the facade's connection signals as text, in order.
class Recorder : public QObject
{
public:
    explicit Recorder(Client &client)
    {
        connect(&client, &Client::connected, this, [this] { events << QStringLiteral("connected"); });
        connect(&client, &Client::disconnected, this,
                [this](ErrorCode code) { events << QStringLiteral("disconnected(%1)").arg(int(code)); });
        connect(&client, QOverload<const QString &, int>::of(&Client::log), this,
                [this](const QString &message, int) { logs << message; });
    }
    QStringList events;
    QStringList logs;
};

// Exposes the protected topic operations.
class TestClient : public Client
{
public:
    using Client::publishTopic;
};

} // namespace

class TestClientConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerMetaTypes(); }

    void scenarios_data()
    {
        QTest::addColumn<Steps>("script");
        QTest::addColumn<QString>("expectedGreeting");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("limit");

        const QByteArray greeting = ScriptedPeer::greeting();
        const Steps handshake{ScriptedPeer::waitForHandshake()};
        // The attempt's limit must not run out before the peer's bytes are read, however slow
        // the machine (a peer that writes a byte per tick takes a while). The silent peer's row
        // is ended by its limit and keeps a short one; the bad configuration's row is ended by
        // its limit too, but only once the configuration was read, so that one scales as well.
        const int limit = zel::test::patience(5000);

        // A time limit that ends an open transport reports the failed attempt, then the
        // socket's own end of connection.
        QTest::newRow("silent peer") << Steps{} << QString() << QStringList{"disconnected(1)", "disconnected(0)"}
                                     << QString() << 1000;
        QTest::newRow("wrong greeting")
            << (handshake + Steps{ScriptedPeer::write(greeting + configFrame())}) << "Veldo RPC Server"
            << QStringList{"disconnected(3)"} << "is not the expected" << limit;
        QTest::newRow("expected greeting")
            << (handshake + Steps{ScriptedPeer::write(ScriptedPeer::greeting("Veldo RPC Server") + configFrame())})
            << "Veldo RPC Server" << QStringList{"connected"} << QString() << limit;
        QTest::newRow("greeting split in three writes")
            << (handshake + ScriptedPeer::writeSplit(greeting, 3) + Steps{ScriptedPeer::write(configFrame())})
            << "ZEL RPC Server 100" << QStringList{"connected"} << QString() << limit;
        QTest::newRow("greeting line feed and carriage return apart")
            << (handshake + Steps{ScriptedPeer::write("ZEL RPC Server 100\n"), ScriptedPeer::pause(50),
                                  ScriptedPeer::write("\r" + configFrame())})
            << "ZEL RPC Server 100" << QStringList{"connected"} << QString() << limit;
        QTest::newRow("greeting one byte at a time")
            << (handshake + ScriptedPeer::writeBytewise(greeting) + Steps{ScriptedPeer::write(configFrame())})
            << "ZEL RPC Server 100" << QStringList{"connected"} << QString() << limit;
        QTest::newRow("greeting of 1024 characters")
            << (handshake + Steps{ScriptedPeer::write(ScriptedPeer::greeting(QByteArray(1024, 'g')) + configFrame())})
            << QString() << QStringList{"connected"} << QString() << limit;
        QTest::newRow("bad configuration XML")
            << (handshake + Steps{ScriptedPeer::write(greeting + configFrame("<configuration><item id="))})
            << QString() << QStringList{"disconnected(1)", "disconnected(0)"} << "Client error decoding configuration"
            << zel::test::patience(1000);
        QTest::newRow("good peer")
            << (handshake + Steps{ScriptedPeer::write(greeting), ScriptedPeer::pause(20),
                                  ScriptedPeer::write(configFrame())})
            << QString() << QStringList{"connected"} << QString() << limit;
        QTest::newRow("good peer with frames in the same write")
            << (handshake + Steps{ScriptedPeer::write(greeting + configFrame() + ScriptedPeer::topicFrame(0, "x")
                                                      + header(9, 3) + "abc")})
            << QString() << QStringList{"connected"} << QString() << limit;
        QTest::newRow("frame split byte by byte")
            << (handshake + Steps{ScriptedPeer::write(greeting)} + ScriptedPeer::writeBytewise(configFrame(), 1))
            << QString() << QStringList{"connected"} << QString() << limit;
        QTest::newRow("huge announced length before the configuration")
            << (handshake + Steps{ScriptedPeer::write(greeting + header(3, 0x80000000u))}) << QString()
            << QStringList{"disconnected(7)"} << "Client closing connection" << limit;
        QTest::newRow("huge announced length when connected")
            << (handshake + Steps{ScriptedPeer::write(greeting + configFrame()), ScriptedPeer::pause(50),
                                  ScriptedPeer::write(header(0, 0xFFFFFFFFu))})
            << QString() << QStringList{"connected", "disconnected(7)"} << "Client closing connection" << limit;
        QTest::newRow("topic info longer than its body")
            << (handshake + Steps{ScriptedPeer::write(greeting + configFrame()), ScriptedPeer::pause(50),
                                  ScriptedPeer::write(ScriptedPeer::topicFrame(0, "").left(9) + QByteArray(4, '\xff'))})
            << QString() << QStringList{"connected", "disconnected(7)"} << "Client closing connection" << limit;
        QTest::newRow("peer closes after the greeting: a failed attempt")
            << (handshake + Steps{ScriptedPeer::write(greeting), ScriptedPeer::pause(50), ScriptedPeer::close()})
            << QString() << QStringList{"disconnected(1)"} << QString() << limit;
    }

    void scenarios()
    {
        QFETCH(Steps, script);
        QFETCH(QString, expectedGreeting);
        QFETCH(QStringList, expected);
        QFETCH(QString, logged);
        QFETCH(int, limit);

        ScriptedPeer peer;
        peer.setScript(script);
        QVERIFY(peer.listen());
        Client client;
        Recorder recorder(client);
        client.setLocalIPCEnabled(false);
        client.setName(QStringLiteral("scenario"));
        client.setExpectedGreeting(expectedGreeting);
        QVERIFY(client.setAddress(peer.address()));
        client.connectToServer(uint(limit));

        QTRY_VERIFY_WITH_TIMEOUT(recorder.events.size() >= expected.size(), zel::test::patience(15000));
        // Room for a signal that must not come (a second disconnection, say).
        QTest::qWait(300);
        QCOMPARE(recorder.events, expected);
        QCOMPARE(peer.handshakeName(), QStringLiteral("scenario"));
        if (!logged.isEmpty())
            QVERIFY2(!recorder.logs.filter(logged).isEmpty(), qPrintable(recorder.logs.join('\n')));
    }

    // The client sends nothing after its handshake until the greeting has been read, even
    // when a call is made in between; after a greeting it refuses, it sends nothing at all.
    void nothingBeforeTheGreeting_data()
    {
        QTest::addColumn<QString>("expectedGreeting");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("greeting accepted: the held call follows") << QString() << true;
        QTest::newRow("greeting refused: the held call is dropped") << "Veldo RPC Server" << false;
    }

    void nothingBeforeTheGreeting()
    {
        QFETCH(QString, expectedGreeting);
        QFETCH(bool, accepted);
        ScriptedPeer peer;
        peer.setScript({ScriptedPeer::waitForHandshake(), ScriptedPeer::pause(300),
                        ScriptedPeer::write(ScriptedPeer::greeting() + configFrame())});
        QVERIFY(peer.listen());
        client::Client engine;
        engine.setLocalIPCEnabled(false);
        engine.setName(QStringLiteral("early"));
        engine.setExpectedGreeting(expectedGreeting);
        // The engine emits from its connection thread: the reasons are collected here, in
        // this thread, under the engine's emission lock, not by a spy in the emitting thread.
        // What an earlier row's engine posted has all been posted once it was destroyed.
        QCoreApplication::sendPostedEvents(this);
        m_disconnects.clear();
        const QList<ErrorCode> &disconnected = m_disconnects;
        forwardEmittedUnder(&engine, &client::Client::disconnected, engine.emissionLock(), this,
                            &TestClientConnection::noteDisconnect);
        QVERIFY(engine.setAddress(peer.address()));
        engine.connectToServer(zel::test::patience(5000));
        QTRY_VERIFY_WITH_TIMEOUT(engine.isConnected(), zel::test::patience(10000));
        engine.invoke(QStringLiteral("f"), serialization::Serializable::empty,
                      QSharedPointer<serialization::Primitive<qint32>>::create(), false);

        if (!accepted) {
            QTRY_VERIFY_WITH_TIMEOUT(!disconnected.isEmpty(), zel::test::patience(10000));
            QCOMPARE(disconnected.first(), IncompatibleServer);
            QTest::qWait(300);
            QCOMPARE(peer.handshakeName(), QStringLiteral("early"));
            QVERIFY(peer.frames().isEmpty());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!peer.frames().isEmpty(), zel::test::patience(10000));
        QCOMPARE(peer.handshakeName(), QStringLiteral("early"));
        QCOMPARE(peer.frames().first().kind, quint8(messages::RPCRequestKind));
        QString name;
        unsigned int sequence = 99;
        QByteArray param;
        QVERIFY(messages::RPCRequest::decode(peer.frames().first().body, &name, &sequence, &param));
        QCOMPARE(name, QStringLiteral("f"));
        QCOMPARE(sequence, 0u);
    }

    void unreachableServer()
    {
        const zel::test::RefusingPort refusing;
        QVERIFY(refusing.isValid());
        const quint16 port = refusing.port();
        Client client;
        Recorder recorder(client);
        QSignalSpy errors(&client, &Client::error);
        client.setLocalIPCEnabled(false);
        QVERIFY(client.setAddress(QStringLiteral("127.0.0.1:%1").arg(port)));
        client.connectToServer(300);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), 1, zel::test::patience(10000));
        QTest::qWait(300);
        QCOMPARE(recorder.events, QStringList{"disconnected(1)"});
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).value<QAbstractSocket::SocketError>(), QAbstractSocket::ConnectionRefusedError);
        QVERIFY(!errors.first().at(1).toString().isEmpty());
    }

    void autoReconnectLowerBound()
    {
        ScriptedPeer peer;
        QVERIFY(peer.listen());
        client::Client engine;
        engine.setLocalIPCEnabled(false);
        QVERIFY(engine.setAddress(peer.address()));
        engine.setAutoReconnectEnabled(true, 50);
        QElapsedTimer sinceDown;
        QList<qint64> gaps;
        // The receiver dies with this function, and with it any call still queued to it.
        QObject receiver;
        connect(&engine, &client::Client::disconnected, &receiver, [&] { sinceDown.start(); }, Qt::QueuedConnection);
        int seen = 0;
        engine.connectToServer(200);
        // Each attempt meets a silent peer, ends at its limit, and the next one follows.
        QTRY_VERIFY_WITH_TIMEOUT(peer.connectionCount() >= 1, zel::test::patience(10000));
        while (gaps.size() < 2) {
            seen = peer.connectionCount();
            QTRY_VERIFY_WITH_TIMEOUT(peer.connectionCount() > seen, zel::test::patience(10000));
            gaps << sinceDown.elapsed();
        }
        // 50 ms was raised to the smallest delay at its first use.
        QCOMPARE(engine.autoReconnectDelay(), 100);
        for (qint64 gap : gaps)
            QVERIFY2(gap >= 90, qPrintable(QString::number(gap)));
        engine.setAutoReconnectEnabled(false, 0);
    }

    void noReconnectWithoutDelay()
    {
        ScriptedPeer peer;
        QVERIFY(peer.listen());
        Client client;
        Recorder recorder(client);
        client.setLocalIPCEnabled(false);
        QVERIFY(client.setAddress(peer.address()));
        client.setAutoReconnectEnabled(true, 0);
        client.connectToServer(200);
        // The time limit's report and the transport's own.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), 2, zel::test::patience(10000));
        QTest::qWait(500);
        QCOMPARE(peer.connectionCount(), 1);
    }

    void reconnectAfterPeerCloses()
    {
        ScriptedPeer peer;
        peer.setScript({ScriptedPeer::waitForHandshake(), ScriptedPeer::write(ScriptedPeer::greeting() + configFrame())});
        QVERIFY(peer.listen());
        Client client;
        Recorder recorder(client);
        client.setLocalIPCEnabled(false);
        QVERIFY(client.setAddress(peer.address()));
        client.setAutoReconnectEnabled(true);
        client.connectToServer();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events, QStringList{"connected"}, zel::test::patience(10000));
        QVERIFY(client.isConnected());
        QCOMPARE(client.peerPort(), peer.port());
        peer.dropConnection();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events, (QStringList{"connected", "disconnected(0)", "connected"}), zel::test::patience(10000));
        QCOMPARE(peer.connectionCount(), 2);
    }

    void disconnectFromServer()
    {
        ScriptedPeer peer;
        peer.setScript({ScriptedPeer::waitForHandshake(), ScriptedPeer::write(ScriptedPeer::greeting() + configFrame())});
        QVERIFY(peer.listen());
        Client client;
        Recorder recorder(client);
        client.setLocalIPCEnabled(false);
        QVERIFY(client.setAddress(peer.address()));
        client.connectToServer();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events, QStringList{"connected"}, zel::test::patience(10000));
        client.disconnectFromServer();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events, (QStringList{"connected", "disconnected(0)"}), zel::test::patience(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!peer.isConnected(), zel::test::patience(10000));
        QVERIFY(!client.isConnected());
        // Connecting again works on the same client.
        client.connectToServer();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), 3, zel::test::patience(10000));
        QCOMPARE(recorder.events.last(), QStringLiteral("connected"));
    }

    void localSocket()
    {
        const quint16 port = 47000 + quint16(QCoreApplication::applicationPid() % 1000);
        ScriptedPeer peer(ScriptedPeer::Local);
        // The id line arrives split from the greeting.
        peer.setScript(Steps{ScriptedPeer::waitForHandshake(), ScriptedPeer::write(ScriptedPeer::greeting())}
                       + ScriptedPeer::writeBytewise("Local socket ID: 17\n\r")
                       + Steps{ScriptedPeer::write(configFrame())});
        QVERIFY(peer.listen(port));
        Client client;
        Recorder recorder(client);
        QVERIFY(client.isLocalIPCEnabled());
        QVERIFY(client.setAddress(QStringLiteral("127.0.0.1:%1").arg(port)));
        client.connectToServer(zel::test::patience(5000));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events, QStringList{"connected"}, zel::test::patience(10000));
        QCOMPARE(client.localPort(), quint16(17));
        QCOMPARE(client.peerPort(), quint16(17));
        QVERIFY(client.peerAddress().isNull());
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("address");

        QTest::newRow("address alone") << "192.168.0.5" << true << "192.168.0.5";
        QTest::newRow("address and port") << "192.168.0.5:12080" << true << "192.168.0.5:12080";
        QTest::newRow("lowest port") << "10.0.0.1:1" << true << "10.0.0.1:1";
        QTest::newRow("highest port") << "10.0.0.1:65535" << true << "10.0.0.1:65535";
        QTest::newRow("host name") << "robot:80" << true << ":80";
        QTest::newRow("port 0") << "10.0.0.1:0" << false << "1.2.3.4:9";
        QTest::newRow("port 65536 would wrap to 0") << "10.0.0.1:65536" << false << "1.2.3.4:9";
        QTest::newRow("port 70000 would wrap to 4464") << "10.0.0.1:70000" << false << "1.2.3.4:9";
        QTest::newRow("negative port") << "10.0.0.1:-5" << false << "1.2.3.4:9";
        QTest::newRow("port not a number") << "10.0.0.1:http" << false << "1.2.3.4:9";
        QTest::newRow("empty port") << "10.0.0.1:" << false << "1.2.3.4:9";
    }

    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, address);
        Client client;
        QCOMPARE(client.address(), QString());
        QVERIFY(client.setAddress(QStringLiteral("1.2.3.4:9")));
        QCOMPARE(client.setAddress(text), accepted);
        QCOMPARE(client.address(), address);
    }

    void settings()
    {
        Client client;
        QCOMPARE(client.name(), QCoreApplication::applicationName());
        client.setName(QStringLiteral("x"));
        QCOMPARE(client.name(), QStringLiteral("x"));
        client.setName(QString());
        QCOMPARE(client.name(), QCoreApplication::applicationName());
        client.setExpectedGreeting(QString(1030, 'e'));
        QCOMPARE(client.expectedGreeting().size(), 1024);
        QCOMPARE(client.msTimeout(), 2000u);
        QVERIFY(!client.isMultiThreadedSerializationEnabled());
        QVERIFY(!client.isConnected());
        QCOMPARE(client.localPort(), quint16(0));
    }

    void deletingAConnectedClientEndsTheConnection()
    {
        ScriptedPeer peer;
        peer.setScript({ScriptedPeer::waitForHandshake(), ScriptedPeer::write(ScriptedPeer::greeting() + configFrame())});
        QVERIFY(peer.listen());
        auto *client = new Client;
        QSignalSpy connected(client, &Client::connected);
        client->setLocalIPCEnabled(false);
        QVERIFY(client->setAddress(peer.address()));
        client->connectToServer();
        QVERIFY(connected.wait(zel::test::patience(10000)));
        delete client;
        QTRY_VERIFY_WITH_TIMEOUT(!peer.isConnected(), zel::test::patience(10000));
    }

    void logWithOneArgumentIsLevelOne()
    {
        Client client;
        QSignalSpy withLevel(&client, SIGNAL(log(QString, int)));
        QSignalSpy withoutLevel(&client, SIGNAL(log(QString)));
        QVERIFY(!client.setAddress(QStringLiteral("1.2.3.4:0")));
        QTRY_COMPARE_WITH_TIMEOUT(withLevel.count(), 1, zel::test::patience(10000));
        QCOMPARE(withLevel.first().at(1).toInt(), 1);
        QCOMPARE(withoutLevel.count(), 1);
        QCOMPARE(withoutLevel.first().at(0).toString(), withLevel.first().at(0).toString());
    }

    // Many increasing values on one channel with multi-threaded serialization: the last
    // value the peer receives is the last one published.
    void multiThreadedPublishKeepsOrder()
    {
        ScriptedPeer peer;
        peer.setScript({ScriptedPeer::waitForHandshake(), ScriptedPeer::write(ScriptedPeer::greeting() + configFrame())});
        QVERIFY(peer.listen());
        TestClient client;
        Recorder recorder(client);
        client.setLocalIPCEnabled(false);
        client.setMultiThreadedSerializationEnabled(true);
        QVERIFY(client.setAddress(peer.address()));
        client.connectToServer();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events, QStringList{"connected"}, zel::test::patience(10000));

        const int count = 3000;
        QList<QByteArray> enqueuedSent;
        for (int i = 0; i < count; ++i) {
            // Values of very different sizes, so that their serializations finish out of order.
            const QByteArray text = QByteArray::number(i) + QByteArray((i % 50 == 0) ? 200000 : 1, '.');
            client.publishTopic(QStringLiteral("a"), QSharedPointer<const serialization::Serializable>(
                                                         new serialization::Primitive<QByteArray>(text)));
            client.publishTopic(QStringLiteral("b"), QSharedPointer<const serialization::Serializable>(
                                                         new serialization::Primitive<qint32>(i)));
        }
        const QByteArray last = serialization::toByteArray(
            serialization::Primitive<QByteArray>(QByteArray::number(count - 1) + QByteArray(1, '.')));

        auto payloads = [&](quint32 channel) {
            QList<QByteArray> out;
            for (const ScriptedPeer::Frame &frame : peer.frames()) {
                unsigned int id = 0;
                if (frame.kind == messages::TopicKind && messages::Topic::decode(frame.body, &id, nullptr) && id == channel)
                    out << frame.body.mid(messages::Topic::payloadOffset(frame.body));
            }
            return out;
        };
        // The enqueued channel delivers every value, in order.
        QTRY_COMPARE_WITH_TIMEOUT(payloads(1).size(), count, zel::test::patience(60000));
        const QList<QByteArray> enqueued = payloads(1);
        for (int i = 0; i < count; ++i)
            QCOMPARE(enqueued.at(i), serialization::toByteArray(serialization::Primitive<qint32>(i)));
        QTRY_VERIFY_WITH_TIMEOUT(!payloads(0).isEmpty() && payloads(0).last() == last, zel::test::patience(60000));
    }

private:
    void noteDisconnect(ErrorCode reason) { m_disconnects << reason; }

    QList<ErrorCode> m_disconnects;
};

QTEST_GUILESS_MAIN(TestClientConnection)
#include "tst_client_connection.moc"
