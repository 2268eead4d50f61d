// The bus server as a separate process (testserver) and raw-socket clients: remote calls
// and topics over TCP and over the local socket, and peers killed in the middle of a large
// transfer. The server process ends on "quit" with exit code 0, which under
// AddressSanitizer also says that it leaked nothing.

#include "rawbusclient.h"
#include "tests/common/childprocess.h"

#include "rpc/configuration/configuration.h"
#include "rpc/serialization/primitive.h"
#include "rpc/serialization/versioninfo.h"

#include <QProcess>
#include <QtTest>

using namespace zel::rpc;
using configuration::Configuration;
using serialization::Primitive;
using test::RawBusClient;
using test::identityOf;

namespace {

using Peer = zel::test::ChildProcess;

quint16 portOf(Peer &server)
{
    const QStringList lines = server.linesStartingWith(QStringLiteral("LISTENING "));
    return lines.isEmpty() ? 0 : quint16(lines.first().section(QLatin1Char(' '), 1, 1).toUInt());
}

bool connectClient(RawBusClient &client, quint16 port, bool local)
{
    if (local)
        client.connectLocal(port);
    else
        client.connectTcp(port);
    return RawBusClient::waitUntil([&] { return client.isReady(); });
}

quint32 g_sequence = 0;

RawBusClient::Response call(RawBusClient &client, const QString &name, const QByteArray &param)
{
    const quint32 sequence = ++g_sequence;
    client.call(name, sequence, param);
    RawBusClient::waitUntil([&] { return client.responses.contains(sequence); });
    return client.responses.value(sequence, RawBusClient::Response{QStringLiteral("none"), 0xFFFF, {}});
}

QByteArray text(const QString &value)
{
    return serialization::toByteArray(Primitive<QString>(value));
}

} // namespace

class TestServerTwoProcess : public QObject
{
    Q_OBJECT

private slots:
    void callsAndTopics_data();
    void callsAndTopics();
    void serverKilledMidTransfer();
    void clientKilledMidTransfer_data();
    void clientKilledMidTransfer();
};

void TestServerTwoProcess::callsAndTopics_data()
{
    QTest::addColumn<bool>("local");
    QTest::newRow("tcp") << false;
    QTest::newRow("local socket") << true;
}

void TestServerTwoProcess::callsAndTopics()
{
    QFETCH(bool, local);
    Peer server(QStringLiteral(TEST_SERVER));
    QVERIFY(server.start({"--port", "0", "--greeting", "Two Process Server", "--function", "double", "--topic", "news",
                          "--permanent", "state", "--publish", "state=initial", "--listen", "news"},
                         QStringLiteral("LISTENING ")));
    const quint16 port = portOf(server);
    QVERIFY(port != 0);

    RawBusClient a(QStringLiteral("A"));
    RawBusClient b(QStringLiteral("B"));
    QVERIFY(connectClient(a, port, local));
    QVERIFY(connectClient(b, port, local));
    QCOMPARE(a.greeting(), QStringLiteral("Two Process Server"));
    const ClientInfo aInfo = identityOf(a, local);
    const ClientInfo bInfo = identityOf(b, local);
    QVERIFY(server.waitForLine(QStringLiteral("CONNECTED A %1").arg(aInfo.port)));

    // The server's version.
    const RawBusClient::Response version = call(a, QStringLiteral("__getServerVersion__"), QByteArray());
    QCOMPARE(version.code, quint16(0));
    serialization::VersionInfo info;
    serialization::fromByteArray(version.result, info);
    QCOMPARE(QStringLiteral("%1.%2.%3%4 Build %5").arg(info.major).arg(info.minor).arg(info.patch).arg(info.suffix).arg(info.build),
             QStringLiteral("1.0.0na Build 100"));

    // A registered function: success, no such function, undecodable, and its two failures.
    QList<int> codes;
    const RawBusClient::Response doubled = call(a, QStringLiteral("double"), serialization::toByteArray(Primitive<qint32>(21)));
    codes << doubled.code;
    codes << call(a, QStringLiteral("triple"), serialization::toByteArray(Primitive<qint32>(21))).code;
    codes << call(a, QStringLiteral("double"), QByteArray("\x07", 1)).code;
    codes << call(a, QStringLiteral("double"), serialization::toByteArray(Primitive<qint32>(11))).code;
    codes << call(a, QStringLiteral("double"), serialization::toByteArray(Primitive<qint32>(5))).code;
    QCOMPARE(codes, (QList<int>{0, 4, 7, 11, 5}));
    QCOMPARE(doubled.result, serialization::toByteArray(Primitive<qint32>(42)));

    // The "__info" set, watched by a third client.
    RawBusClient watcher(QStringLiteral("watcher"));
    QVERIFY(connectClient(watcher, port, local));
    const quint32 news = a.topicId(QStringLiteral("news"));
    const quint32 newsInfo = news | Configuration::InfoFlag;
    watcher.registerChannel(newsInfo);
    auto latestSet = [&] { return watcher.latestSetOn(newsInfo); };
    const ClientInfo self = ClientInfo::serverIdentity();
    QVERIFY(RawBusClient::waitUntil([&] { return latestSet() == ClientInfoSet{self}; }));

    // A topic published by one client reaches the others, itself, and the server's listener.
    a.registerChannel(news);
    b.registerChannel(news);
    QVERIFY(RawBusClient::waitUntil([&] { return latestSet() == (ClientInfoSet{self, aInfo, bInfo}); }));
    QVERIFY(server.waitForLine(QStringLiteral("REGISTERED news %1").arg(bInfo.port)));
    a.publish(news, text(QStringLiteral("hello")));
    QVERIFY(RawBusClient::waitUntil([&] { return !a.topicsOn(news).isEmpty() && !b.topicsOn(news).isEmpty(); }));
    QCOMPARE(b.topicsOn(news).first().payload, text(QStringLiteral("hello")));
    QCOMPARE(b.topicsOn(news).first().publisher, aInfo);
    QCOMPARE(a.topicsOn(news).first().publisher, aInfo);
    QVERIFY(server.waitForLine(QStringLiteral("HEARD news %1 0 hello").arg(aInfo.port)));
    QVERIFY(watcher.topicsOn(news).isEmpty());

    // What the server publishes carries its own identity.
    QCOMPARE(call(b, QStringLiteral("publish"),
                  serialization::toByteArray(Primitive<QStringList>({QStringLiteral("news"), QStringLiteral("from server")})))
                 .code,
             quint16(0));
    QVERIFY(RawBusClient::waitUntil([&] { return b.topicsOn(news).size() == 2; }));
    QCOMPARE(b.topicsOn(news).last().payload, text(QStringLiteral("from server")));
    QCOMPARE(b.topicsOn(news).last().publisher, self);
    QVERIFY(server.waitForLine(QStringLiteral("HEARD news 0 0 from server")));

    // A permanent value on registration.
    const quint32 state = a.topicId(QStringLiteral("state"));
    a.registerChannel(state);
    QVERIFY(RawBusClient::waitUntil([&] { return !a.topicsOn(state).isEmpty(); }));
    QCOMPARE(a.topicsOn(state).first().payload, text(QStringLiteral("initial")));
    QCOMPARE(a.topicsOn(state).first().publisher, self);

    // The set through unregistration and disconnection.
    b.unregisterChannel(news);
    QVERIFY(RawBusClient::waitUntil([&] { return latestSet() == (ClientInfoSet{self, aInfo}); }));
    QVERIFY(server.waitForLine(QStringLiteral("UNREGISTERED news %1").arg(bInfo.port)));
    a.disconnectFromServer();
    QVERIFY(RawBusClient::waitUntil([&] { return latestSet() == ClientInfoSet{self}; }));
    QVERIFY(server.waitForLine(QStringLiteral("DISCONNECTED %1").arg(aInfo.port)));

    QCOMPARE(server.quit(), 0);
}

// The server dies while it streams large values: the client reports the loss, and once a
// server runs again on the same port (its dead predecessor's socket file notwithstanding)
// the client reconnects when asked.
void TestServerTwoProcess::serverKilledMidTransfer()
{
    quint16 port = 0;
    RawBusClient client(QStringLiteral("survivor"));
    {
        Peer server(QStringLiteral(TEST_SERVER));
        QVERIFY(server.start({"--port", "0", "--topic", "blob", "--stream", "blob=8388608"}, QStringLiteral("LISTENING ")));
        port = portOf(server);
        QVERIFY(connectClient(client, port, true));
        client.registerChannel(client.topicId(QStringLiteral("blob")));
        QVERIFY(RawBusClient::waitUntil([&] { return client.topics.size() >= 2; }));
        server.kill();
    }
    QVERIFY(RawBusClient::waitUntil([&] { return client.wasDisconnected(); }));

    Peer again(QStringLiteral(TEST_SERVER));
    QVERIFY(again.start({"--port", QString::number(port), "--topic", "blob"}, QStringLiteral("LISTENING ")));
    QCOMPARE(portOf(again), port);
    QVERIFY(connectClient(client, port, true));
    QCOMPARE(client.greeting(), QStringLiteral("ZEL RPC Server 100"));
    QCOMPARE(call(client, QStringLiteral("__getServerVersion__"), QByteArray()).code, quint16(0));
    QCOMPARE(again.quit(), 0);
}

void TestServerTwoProcess::clientKilledMidTransfer_data()
{
    QTest::addColumn<bool>("local");
    QTest::newRow("tcp") << false;
    QTest::newRow("local socket") << true;
}

// A client dies while it publishes large values: the server reports the loss, serves the
// next client, and ends without a leak.
void TestServerTwoProcess::clientKilledMidTransfer()
{
    QFETCH(bool, local);
    Peer server(QStringLiteral(TEST_SERVER));
    QVERIFY(server.start({"--port", "0", "--topic", "blob", "--listen", "blob"}, QStringLiteral("LISTENING ")));
    const quint16 port = portOf(server);

    Peer publisher(QStringLiteral(TEST_RAW_CLIENT));
    QStringList arguments{"--port", QString::number(port), "--stream", "blob=4194304"};
    if (local)
        arguments << QStringLiteral("--local");
    QVERIFY(publisher.start(arguments, QStringLiteral("READY ")));
    const QString publisherPort = publisher.linesStartingWith(QStringLiteral("READY ")).first().section(QLatin1Char(' '), 1, 1);
    QVERIFY(server.waitForLine(QStringLiteral("HEARD blob %1 0 <4194304 bytes>").arg(publisherPort), 3));
    publisher.kill();
    QVERIFY(server.waitForLine(QStringLiteral("DISCONNECTED %1").arg(publisherPort)));

    RawBusClient next(QStringLiteral("next"));
    QVERIFY(connectClient(next, port, local));
    QCOMPARE(call(next, QStringLiteral("__getServerVersion__"), QByteArray()).code, quint16(0));
    next.disconnectFromServer();

    QCOMPARE(server.quit(), 0);
}

QTEST_MAIN(TestServerTwoProcess)
#include "tst_servertwoprocess.moc"
