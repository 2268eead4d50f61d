// Shared-memory topics from the client's side: how a topic with a segment is registered
// (local channel, or the plain one when the segment cannot be attached or the connection is
// TCP), every state a segment can be left in when a record announces it, and two processes
// moving 8 MiB values through segments, with values too large for their segment falling back
// to the connection in both directions.

#include "tests/rpc/segmentstates.h"
#include "tests/common/childprocess.h"
#include "tests/rpc/scriptedpeer.h"

#include "rpc/client.h"
#include "rpc/configuration/configuration.h"
#include "rpc/messages.h"
#include "rpc/serialization/localtopic.h"
#include "rpc/serialization/primitive.h"
#include "rpc/server.h"
#include "rpc/sharedsegment.h"
#include "tests/common/testtiming.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <cstring>

using namespace zel::rpc;
using configuration::Configuration;
using serialization::Primitive;
using test::ScriptedPeer;

namespace {

const quint32 kCam = 7;
const quint32 kCamLocal = kCam | Configuration::LocalFlag;

QByteArray pattern(int bytes, int seed)
{
    QByteArray value(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        value[i] = char((i * 31 + seed) & 0xff);
    return value;
}

QByteArray blob(int bytes, int seed)
{
    return serialization::toByteArray(Primitive<QByteArray>(pattern(bytes, seed)));
}

QString md5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString uniqueKey(const char *what)
{
    return QStringLiteral("tst_sharedmemclient_%1_%2").arg(QCoreApplication::applicationPid()).arg(what);
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// "cam" with a segment key, as a server offers a shared-memory topic.
QByteArray configurationWithSegment(const QString &key)
{
    Configuration config;
    config.addItem(kCamLocal, QStringLiteral("cam"));
    config.addItem(kCam, QStringLiteral("cam"), false, false, false, key);
    return config.save();
}

struct Heard
{
    QByteArray value;
    int code = -1;
};

class BlobListener : public TopicListenerBase
{
public:
    QSharedPointer<serialization::Serializable> createData() override
    {
        return QSharedPointer<Primitive<QByteArray>>::create();
    }
    void listen(const serialization::Serializable &data, const ClientInfo &, ErrorCode error) override
    {
        heard.append({static_cast<const Primitive<QByteArray> &>(data).value(), int(error)});
    }
    QList<Heard> heard;
};

class TestClient : public Client
{
public:
    TestClient()
    {
        connect(this, &Client::log, [this](const QString &message, int) { logLines.append(message); });
    }
    using Client::publishTopic;
    using Client::registerTopicListener;
    using Client::unregisterTopicListener;
    QStringList logLines;
};

// Serves the configuration to a client that listens to "cam", and waits for its registration.
bool serve(ScriptedPeer &peer, TestClient &client, const QSharedPointer<BlobListener> &listener,
           const QString &key, bool local)
{
    QByteArray hello = ScriptedPeer::greeting();
    if (local)
        hello += "Local socket ID: 1\n\r";
    peer.setScript({ScriptedPeer::waitForHandshake(),
                    ScriptedPeer::write(hello + ScriptedPeer::configurationFrame(configurationWithSegment(key)))});
    if (!peer.listen(local ? freePort() : 0))
        return false;
    QSignalSpy connected(&client, &Client::connected);
    client.setLocalIPCEnabled(local);
    client.registerTopicListener(QStringLiteral("cam"), listener);
    client.setAddress(QStringLiteral("127.0.0.1:%1").arg(peer.port()));
    client.connectToServer(zel::test::patience(10000));
    return connected.wait(zel::test::patience(10000))
           && QTest::qWaitFor([&] { return !peer.registrations().isEmpty(); }, zel::test::patience(10000));
}

// The test's own process as the far end of a two-process run: a bus server.
class SegmentServer : public Server
{
public:
    SegmentServer()
    {
        setPort(0);
        connect(this, &Server::log, [this](const QString &message, int) { logLines.append(message); });
        connect(this, &Server::registeredTopicListener,
                [this](const QString &name, const ClientInfo &) { registered.append(name); });
    }
    using Server::addTopic;
    using Server::publishTopic;
    using Server::registerTopicListener;
    QStringList logLines;
    QStringList registered;
};


} // namespace

class TestSharedMemClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerMetaTypes(); }
    void registration_data();
    void registration();
    void segmentStates_data();
    void segmentStates();
    void twoProcesses();
};

void TestSharedMemClient::registration_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<bool>("segmentExists");
    QTest::addColumn<QString>("registered");
    QTest::addColumn<bool>("attachLogged");

    QTest::newRow("local socket, segment attached") << true << true << QString("+%1").arg(kCamLocal) << false;
    QTest::newRow("local socket, segment missing: plain channel") << true << false << QString("+%1").arg(kCam) << true;
    QTest::newRow("TCP: plain channel") << false << true << QString("+%1").arg(kCam) << false;
}

void TestSharedMemClient::registration()
{
    QFETCH(bool, local);
    QFETCH(bool, segmentExists);
    QFETCH(QString, registered);
    QFETCH(bool, attachLogged);

    const QString key = uniqueKey(QTest::currentDataTag());
    SharedSegment segment(key);
    if (segmentExists)
        QVERIFY(segment.create(4096));
    ScriptedPeer peer(local ? ScriptedPeer::Local : ScriptedPeer::Tcp);
    TestClient client;
    auto listener = QSharedPointer<BlobListener>::create();
    QVERIFY(serve(peer, client, listener, key, local));
    QCOMPARE(peer.registrations(), QStringList{registered});
    QCOMPARE(client.logLines.filter(QStringLiteral("Error attaching to shared mem %1: ").arg(key)).size(),
             attachLogged ? 1 : 0);

    // Whatever the channel, a value reaches the listener.
    if (registered == QString("+%1").arg(kCamLocal)) {
        QVERIFY(segment.write(blob(10, 1)));
        peer.send(ScriptedPeer::topicFrame(
            kCamLocal, serialization::toByteArray(serialization::LocalTopic(1, 1, key, blob(10, 1).size()))));
    } else {
        peer.send(ScriptedPeer::topicFrame(kCam, blob(10, 1)));
    }
    QVERIFY(QTest::qWaitFor([&] { return !listener->heard.isEmpty(); }, zel::test::patience(10000)));
    QCOMPARE(listener->heard.first().code, 0);
    QCOMPARE(listener->heard.first().value, pattern(10, 1));

    // Unregistering names the channel that was registered.
    client.unregisterTopicListener(QStringLiteral("cam"));
    QVERIFY(QTest::qWaitFor([&] { return peer.registrations().size() == 2; }, zel::test::patience(10000)));
    QCOMPARE(peer.registrations().last(), QString(registered).replace('+', '-'));
}

void TestSharedMemClient::segmentStates_data()
{
    test::addSegmentStateRows();
}

void TestSharedMemClient::segmentStates()
{
    QFETCH(qint32, storedLength);
    QFETCH(bool, emptyKey);
    QFETCH(int, code);

    const QString key = uniqueKey("states");
    SharedSegment segment(key);
    QVERIFY(segment.create(4096));
    ScriptedPeer peer(ScriptedPeer::Local);
    TestClient client;
    auto listener = QSharedPointer<BlobListener>::create();
    QVERIFY(serve(peer, client, listener, key, true));
    QCOMPARE(peer.registrations(), QStringList{QString("+%1").arg(kCamLocal)});

    const QByteArray value = blob(300, 5);
    QVERIFY(segment.write(value));
    if (storedLength != -2) {
        QSharedMemory raw(key);
        QVERIFY(raw.attach());
        QVERIFY(raw.lock());
        std::memcpy(raw.data(), &storedLength, sizeof storedLength);
        raw.unlock();
    }
    const serialization::LocalTopic record(1, 1, emptyKey ? QString() : key, value.size());
    peer.send(ScriptedPeer::topicFrame(kCamLocal, serialization::toByteArray(record)));

    QVERIFY(QTest::qWaitFor([&] { return !listener->heard.isEmpty(); }, zel::test::patience(10000)));
    QCOMPARE(listener->heard.first().code, code);
    QCOMPARE(listener->heard.first().value, code == NoError ? pattern(300, 5) : QByteArray());
}

void TestSharedMemClient::twoProcesses()
{
    const int eightMiB = 8 * 1024 * 1024;
    SegmentServer server;
    auto imageListener = QSharedPointer<BlobListener>::create();
    auto smallListener = QSharedPointer<BlobListener>::create();
    server.addTopic(QStringLiteral("image"), eightMiB + 4096);
    server.addTopic(QStringLiteral("small"), 100); // one page
    server.registerTopicListener(QStringLiteral("image"), imageListener);
    server.registerTopicListener(QStringLiteral("small"), smallListener);
    QVERIFY(server.listen(true));

    zel::test::ChildProcess peer(QStringLiteral(SHM_CLIENT));
    QVERIFY(peer.start({"--port", QString::number(server.serverPort()), "--listen", "image", "--listen", "small"},
                       QStringLiteral("CONNECTED")));
    // Both topics are taken from their segments.
    QVERIFY(QTest::qWaitFor([&] { return server.registered.contains("image__local")
                                         && server.registered.contains("small__local"); }, zel::test::patience(10000)));

    // Server to client through the segment, twice.
    for (int seed = 1; seed <= 2; ++seed) {
        server.publishTopic(QStringLiteral("image"), QSharedPointer<Primitive<QByteArray>>::create(pattern(eightMiB, seed)));
        QVERIFY(peer.waitForLine(QStringLiteral("HEARD image 0 %1 %2").arg(eightMiB).arg(md5(pattern(eightMiB, seed)))));
    }
    // Client to server through the segment (the server's listener heard its own two first).
    peer.send("publish image " + QByteArray::number(eightMiB) + " 3");
    QVERIFY(QTest::qWaitFor([&] { return imageListener->heard.size() == 3; }, zel::test::patience(60000)));
    QCOMPARE(imageListener->heard.last().code, 0);
    QVERIFY(imageListener->heard.last().value == pattern(eightMiB, 3));

    // Too large for the segment: over the connection, logged on each side in its own words.
    server.publishTopic(QStringLiteral("small"), QSharedPointer<Primitive<QByteArray>>::create(pattern(5000, 4)));
    QVERIFY(peer.waitForLine(QStringLiteral("HEARD small 0 5000 %1").arg(md5(pattern(5000, 4)))));
    peer.send("publish small 5000 5");
    QVERIFY(QTest::qWaitFor([&] { return smallListener->heard.size() == 2; }, zel::test::patience(60000)));
    QCOMPARE(smallListener->heard.last().code, 0);
    QCOMPARE(smallListener->heard.last().value, pattern(5000, 5));

    // The server logs its own value and, carrying the client's across to the segment's
    // subscribers, the client's as well: that second line may follow the value's delivery to
    // the server's own listener.
    const QRegularExpression serverLine("^shared memory too small: \\d+$");
    QTRY_COMPARE_WITH_TIMEOUT(server.logLines.filter(serverLine).size(), 2, zel::test::patience(10000));
    const QStringList serverTooSmall = server.logLines.filter(serverLine);
    const QRegularExpression clientLine("^LOG shared memory too small \\d+$");
    QTRY_COMPARE_WITH_TIMEOUT(peer.lines().filter(clientLine).size(), 1, zel::test::patience(10000));
    const QStringList clientTooSmall = peer.lines().filter(clientLine);
    QCOMPARE(serverTooSmall.first().section(' ', -1), clientTooSmall.first().section(' ', -1));
    QCOMPARE(serverTooSmall.last(), serverTooSmall.first());
    QVERIFY(peer.lines().filter(QStringLiteral("Error attaching")).isEmpty());
    QVERIFY(peer.lines().filter(QStringLiteral("ERROR")).isEmpty());

    QCOMPARE(peer.quit(), 0);
    server.close(true);
    server.exit();
}

QTEST_GUILESS_MAIN(TestSharedMemClient)
#include "tst_sharedmemclient.moc"
