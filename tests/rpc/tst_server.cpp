// The bus server in this process, driven by raw-socket clients (RawBusClient) over TCP and
// over the local socket: remote calls, who receives a publication, permanent values, the
// "__info" sets, and the fixed faults (blocking listen, client count, stale local
// socket file, frame bounds, split handshake, lock order, resets while the configuration
// changes).

#include "rawbusclient.h"

#include "rpc/configuration/configuration.h"
#include "rpc/exception.h"
#include "rpc/messages.h"
#include "rpc/rpcfunction.h"
#include "rpc/serialization/localtopic.h"
#include "rpc/serialization/primitive.h"
#include "rpc/serialization/versioninfo.h"
#include "rpc/server.h"
#include "rpc/server/impl.h"
#include "rpc/server/server.h"
#include "rpc/sharedsegment.h"
#include "tests/common/testtiming.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zel::rpc;
using configuration::Configuration;
using serialization::Primitive;
using test::RawBusClient;
using test::identityOf;

namespace {

QByteArray bytesOf(const serialization::Serializable &value)
{
    return serialization::toByteArray(value);
}

QByteArray text(const QString &value)
{
    return bytesOf(Primitive<QString>(value));
}

struct Heard
{
    QString topic;
    QString text;
    ClientInfo publisher;
    ErrorCode code = NoError;
    const void *object = nullptr;
};

class RecordingListener : public TopicListenerBase
{
public:
    RecordingListener(const QString &topic, QList<Heard> *heard) : m_topic(topic), m_heard(heard) {}
    QSharedPointer<serialization::Serializable> createData() override
    {
        return QSharedPointer<Primitive<QString>>::create();
    }
    void listen(const serialization::Serializable &data, const ClientInfo &publisher, ErrorCode error) override
    {
        Heard heard;
        heard.topic = m_topic;
        if (auto *value = dynamic_cast<const Primitive<QString> *>(&data))
            heard.text = value->value();
        heard.publisher = publisher;
        heard.code = error;
        heard.object = &data;
        m_heard->append(heard);
    }

private:
    QString m_topic;
    QList<Heard> *m_heard;
};

class TestableServer : public Server
{
public:
    TestableServer()
    {
        setPort(0);
        registerFunction(QStringLiteral("double"),
                         QSharedPointer<detail::RPCFunction<TestableServer, Primitive<qint32>, Primitive<qint32>>>::create(
                             this, &TestableServer::doubled));
        connect(this, &Server::log, [this](const QString &message, int) { logLines.append(message); });
    }

    using Server::addEnqueuedTopic;
    using Server::addPermanentTopic;
    using Server::addTopic;
    using Server::beginAddTopicGroup;
    using Server::endAddTopicGroup;
    using Server::engine;
    using Server::publishTopic;
    using Server::registerFunction;
    using Server::registerHttpGetHandler;
    using Server::registerTopicListener;
    using Server::releaseTopicListener;
    using Server::setTopicHeldForNewListeners;
    using Server::unregisterTopicListener;

    void publishText(const QString &topic, const QString &value)
    {
        publishTopic(topic, QSharedPointer<Primitive<QString>>::create(value));
    }

    QStringList logLines;

private:
    void doubled(const Primitive<qint32> &param, Primitive<qint32> &result, const ClientInfo &)
    {
        if (param.value() == 11)
            throw Exception(AccessDenied);
        if (param.value() == 5)
            throw std::runtime_error("five");
        result.setValue(param.value() * 2);
    }
};

bool connectClient(RawBusClient &client, quint16 port, bool local)
{
    if (local)
        client.connectLocal(port);
    else
        client.connectTcp(port);
    return RawBusClient::waitUntil([&] { return client.isReady(); });
}

// A round trip: every frame the client sent before has been taken up by the server.
bool barrier(RawBusClient &client)
{
    static quint32 sequence = 1000000;
    const quint32 mine = ++sequence;
    client.call(QStringLiteral("__getServerVersion__"), mine, QByteArray());
    return RawBusClient::waitUntil([&] { return client.responses.contains(mine); });
}

// Answers every GET with a body far larger than what a socket's buffers hold.
class BigAnswer : public HTTPGetHandlerBase
{
public:
    void invoke(const QUrl &, const QString &, QByteArray &body, QString &contentType, const ClientInfo &) override
    {
        body = QByteArray(16 * 1024 * 1024, 'b');
        contentType = QStringLiteral("application/octet-stream");
        ++calls;
    }
    QAtomicInt calls;
};

// The exact response frame that "__getServerVersion__" gets for a sequence number.
QByteArray versionResponse(quint32 sequenceNumber)
{
    const serialization::VersionInfo version(1, 0, 0, 100, QStringLiteral("na"));
    return messages::RPCResponse::encode(QStringLiteral("__getServerVersion__"), sequenceNumber, 0,
                                         bytesOf(version));
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

// What the owner thread saw of one connection's values and calls: the values its listener
// heard, and at each call the values heard so far. Anything run outside the owner thread is
// counted.
class OrderLog : public TopicListenerBase
{
public:
    QSharedPointer<serialization::Serializable> createData() override
    {
        return QSharedPointer<Primitive<qint32>>::create(-1);
    }
    void listen(const serialization::Serializable &data, const ClientInfo &, ErrorCode error) override
    {
        checkThread();
        heard.append(error == NoError ? static_cast<const Primitive<qint32> &>(data).value() : -1);
    }
    void mark(const Primitive<qint32> &param, Primitive<qint32> &result, const ClientInfo &)
    {
        checkThread();
        heardAtCall.append(heard);
        result.setValue(param.value());
    }

    QList<qint32> heard;
    QList<QList<qint32>> heardAtCall;
    int foreignThreadRuns = 0;

private:
    void checkThread()
    {
        if (QThread::currentThread() != m_owner)
            ++foreignThreadRuns;
    }
    QThread *const m_owner = QThread::currentThread();
};

} // namespace

class TestServer : public QObject
{
    Q_OBJECT

private slots:
    void remoteCalls_data();
    void remoteCalls();
    void publicationReceivers_data();
    void publicationReceivers();
    void permanentValueOnRegistration();
    void infoSetsFollowRegistrations();
    void blockingListenWhileListening();
    void clientCountIsReal();
    void staleLocalSocketFileIsReplaced();
    void liveLocalServerIsLeftAlone();
    void frameBounds_data();
    void frameBounds();
    void listenFailureThenSuccess();
    void engineEdges();
    void lockOrderUnderLoad();
    void configurationChangesWhileResetting();
    void handshakeThenCall_data();
    void handshakeThenCall();
    void manyConcurrentClients();
    void connectionLimit();
    void shutdownWithSilentHttpPeers();
    void slowReaderOfEnqueuedTopic();
    void concurrentPublishersOneOrder();
    void valuesBeforeLaterCalls_data();
    void valuesBeforeLaterCalls();
    void heldNewListener_data();
    void heldNewListener();
};

void TestServer::remoteCalls_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("param");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("result");

    const QByteArray version = bytesOf(serialization::VersionInfo(1, 0, 0, 100, QStringLiteral("na")));
    for (bool local : {false, true}) {
        const char *transport = local ? "local" : "tcp";
        QTest::addRow("%s: server version", transport)
            << local << "__getServerVersion__" << QByteArray() << 0 << version;
        QTest::addRow("%s: 21 doubled", transport)
            << local << "double" << bytesOf(Primitive<qint32>(21)) << 0 << bytesOf(Primitive<qint32>(42));
        QTest::addRow("%s: no such function", transport)
            << local << "triple" << bytesOf(Primitive<qint32>(1)) << 4 << QByteArray();
        QTest::addRow("%s: undecodable parameter", transport)
            << local << "double" << QByteArray("\x01", 1) << 7 << QByteArray();
        QTest::addRow("%s: function throws AccessDenied", transport)
            << local << "double" << bytesOf(Primitive<qint32>(11)) << 11 << bytesOf(Primitive<qint32>(0));
        QTest::addRow("%s: function throws a standard exception", transport)
            << local << "double" << bytesOf(Primitive<qint32>(5)) << 5 << bytesOf(Primitive<qint32>(0));
    }
}

void TestServer::remoteCalls()
{
    QFETCH(bool, local);
    QFETCH(QString, function);
    QFETCH(QByteArray, param);
    QFETCH(int, code);
    QFETCH(QByteArray, result);

    TestableServer server;
    QVERIFY(server.listen(true));
    RawBusClient client(QStringLiteral("caller"));
    QVERIFY(connectClient(client, server.serverPort(), local));
    QCOMPARE(client.greeting(), QStringLiteral("ZEL RPC Server 100"));
    if (local)
        QVERIFY(client.localId() != 0);

    client.call(function, 7, param);
    QVERIFY(RawBusClient::waitUntil([&] { return client.responses.contains(7); }));
    const RawBusClient::Response response = client.responses.value(7);
    QCOMPARE(response.name, function);
    QCOMPARE(int(response.code), code);
    QCOMPARE(response.result, result);
}

// Who receives a publication, one row per case.
void TestServer::publicationReceivers_data()
{
    QTest::addColumn<QString>("publisher"); // "server" or "A"
    QTest::addColumn<QString>("topic");     // plain, only (server-only), unknown, info, local
    QTest::addColumn<bool>("aRegistered");
    QTest::addColumn<bool>("bRegistered");
    QTest::addColumn<bool>("aReceives");
    QTest::addColumn<bool>("bReceives");
    QTest::addColumn<bool>("listenerReceives");

    QTest::newRow("server publishes, both registered") << "server" << "plain" << true << true << true << true << true;
    QTest::newRow("server publishes, only A registered") << "server" << "plain" << true << false << true << false << true;
    QTest::newRow("server publishes on a server-only topic") << "server" << "only" << true << true << true << true << true;
    QTest::newRow("client publishes, reaches itself and B") << "A" << "plain" << true << true << true << true << true;
    QTest::newRow("client publishes, not registered itself") << "A" << "plain" << false << true << false << true << true;
    QTest::newRow("client publishes, nobody registered") << "A" << "plain" << false << false << false << false << true;
    QTest::newRow("client on a server-only topic: dropped") << "A" << "only" << true << true << false << false << false;
    QTest::newRow("client on an \"__info\" channel: dropped") << "A" << "info" << true << true << false << false << false;
    QTest::newRow("client on an unknown id: dropped") << "A" << "unknown" << true << true << false << false << false;
    QTest::newRow("client on a shared-memory channel of a topic without one: dropped")
        << "A" << "local" << true << true << false << false << false;
}

void TestServer::publicationReceivers()
{
    QFETCH(QString, publisher);
    QFETCH(QString, topic);
    QFETCH(bool, aRegistered);
    QFETCH(bool, bRegistered);
    QFETCH(bool, aReceives);
    QFETCH(bool, bReceives);
    QFETCH(bool, listenerReceives);

    TestableServer server;
    server.addTopic(QStringLiteral("plain"));
    server.addPermanentTopic(QStringLiteral("only"), 0, true);
    server.addEnqueuedTopic(QStringLiteral("sync"));
    QList<Heard> heard;
    server.registerTopicListener(QStringLiteral("plain"), QSharedPointer<RecordingListener>::create("plain", &heard));
    server.registerTopicListener(QStringLiteral("only"), QSharedPointer<RecordingListener>::create("only", &heard));
    QVERIFY(server.listen(true));

    RawBusClient a(QStringLiteral("A"));
    RawBusClient b(QStringLiteral("B"));
    QVERIFY(connectClient(a, server.serverPort(), false));
    QVERIFY(connectClient(b, server.serverPort(), false));

    const unsigned int plainId = a.topicId(QStringLiteral("plain"));
    quint32 id = 0;
    if (topic == QLatin1String("plain"))
        id = plainId;
    else if (topic == QLatin1String("only"))
        id = a.topicId(QStringLiteral("only"));
    else if (topic == QLatin1String("info"))
        id = plainId | Configuration::InfoFlag;
    else if (topic == QLatin1String("local"))
        id = plainId | Configuration::LocalFlag;
    else
        id = 0x3FFFFFF0u;
    const quint32 syncId = a.topicId(QStringLiteral("sync"));

    if (aRegistered)
        a.registerChannel(id);
    if (bRegistered)
        b.registerChannel(id);
    a.registerChannel(syncId);
    b.registerChannel(syncId);
    QVERIFY(barrier(a));
    QVERIFY(barrier(b));
    a.topics.clear();
    b.topics.clear();

    const QByteArray value = text(QStringLiteral("value"));
    const void *publishedObject = nullptr;
    if (publisher == QLatin1String("server")) {
        auto data = QSharedPointer<Primitive<QString>>::create(QStringLiteral("value"));
        publishedObject = data.data();
        server.publishTopic(a.configuration().name(id), data);
        server.publishText(QStringLiteral("sync"), QStringLiteral("end"));
    } else {
        a.publish(id, value);
        a.publish(syncId, text(QStringLiteral("end")));
    }
    // Frames of one publisher reach a connection in order: after "sync", nothing is pending.
    QVERIFY(RawBusClient::waitUntil([&] { return !a.topicsOn(syncId).isEmpty() && !b.topicsOn(syncId).isEmpty(); }));
    QCoreApplication::sendPostedEvents();

    const ClientInfo expectedPublisher = publisher == QLatin1String("server")
                                             ? ClientInfo::serverIdentity()
                                             : identityOf(a, false);
    auto check = [&](RawBusClient &client, bool receives) {
        const QList<RawBusClient::TopicFrame> frames = client.topicsOn(id);
        QCOMPARE(frames.size(), receives ? 1 : 0);
        if (receives) {
            QCOMPARE(frames.first().payload, value);
            QCOMPARE(frames.first().publisher.address, expectedPublisher.address);
            QCOMPARE(frames.first().publisher.port, expectedPublisher.port);
        }
    };
    check(a, aReceives);
    if (QTest::currentTestFailed())
        return;
    check(b, bReceives);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(heard.size(), listenerReceives ? 1 : 0);
    if (listenerReceives) {
        QCOMPARE(heard.first().text, QStringLiteral("value"));
        QCOMPARE(heard.first().code, NoError);
        QCOMPARE(heard.first().publisher, expectedPublisher);
        // The server's own listener gets the very object the server published.
        if (publishedObject)
            QCOMPARE(heard.first().object, publishedObject);
    }
}

void TestServer::permanentValueOnRegistration()
{
    TestableServer server;
    server.addPermanentTopic(QStringLiteral("perm"));
    server.addTopic(QStringLiteral("plain"));
    // Published before listening: kept by the permanent topic only.
    server.publishText(QStringLiteral("perm"), QStringLiteral("early"));
    server.publishText(QStringLiteral("plain"), QStringLiteral("early"));
    QVERIFY(server.listen(true));

    RawBusClient b(QStringLiteral("B"));
    QVERIFY(connectClient(b, server.serverPort(), true));
    const quint32 perm = b.topicId(QStringLiteral("perm"));
    const quint32 plain = b.topicId(QStringLiteral("plain"));
    b.registerChannel(perm);
    b.registerChannel(plain);
    QVERIFY(barrier(b));
    QVERIFY(RawBusClient::waitUntil([&] { return !b.topicsOn(perm).isEmpty(); }));
    QCOMPARE(b.topicsOn(perm).first().payload, text(QStringLiteral("early")));
    QCOMPARE(b.topicsOn(perm).first().publisher, ClientInfo::serverIdentity());
    QVERIFY(b.topicsOn(plain).isEmpty());

    // A client's publication replaces the value, and a later listener gets it with the
    // publisher's identity.
    RawBusClient a(QStringLiteral("A"));
    QVERIFY(connectClient(a, server.serverPort(), false));
    a.publish(perm, text(QStringLiteral("fromA")));
    QVERIFY(RawBusClient::waitUntil([&] { return b.topicsOn(perm).size() == 2; }));

    RawBusClient c(QStringLiteral("C"));
    QVERIFY(connectClient(c, server.serverPort(), false));
    c.registerChannel(perm);
    QVERIFY(RawBusClient::waitUntil([&] { return !c.topicsOn(perm).isEmpty(); }));
    QCOMPARE(c.topicsOn(perm).first().payload, text(QStringLiteral("fromA")));
    QCOMPARE(c.topicsOn(perm).first().publisher, identityOf(a, false));
}

void TestServer::infoSetsFollowRegistrations()
{
    TestableServer server;
    server.addTopic(QStringLiteral("plain"));
    QList<Heard> heard;
    server.registerTopicListener(QStringLiteral("plain"), QSharedPointer<RecordingListener>::create("plain", &heard));
    QVERIFY(server.listen(true));
    QSignalSpy registered(&server, &Server::registeredTopicListener);
    QSignalSpy unregistered(&server, &Server::unregisteredTopicListener);
    QSignalSpy disconnected(&server, &Server::clientDisconnected);

    RawBusClient watcher(QStringLiteral("watcher"));
    QVERIFY(connectClient(watcher, server.serverPort(), false));
    const quint32 info = watcher.topicId(QStringLiteral("plain__info"));
    QCOMPARE(info, watcher.topicId(QStringLiteral("plain")) | Configuration::InfoFlag);
    watcher.registerChannel(info);

    auto latestSet = [&] { return watcher.latestSetOn(info); };
    const ClientInfo self = ClientInfo::serverIdentity();
    // The permanent "__info" value comes at once: the server's own listener is listed.
    QVERIFY(RawBusClient::waitUntil([&] { return latestSet() == ClientInfoSet{self}; }));

    for (bool local : {false, true}) {
        RawBusClient b(QStringLiteral("B"));
        QVERIFY(connectClient(b, server.serverPort(), local));
        const ClientInfo bInfo = identityOf(b, local);
        b.registerChannel(b.topicId(QStringLiteral("plain")));
        QVERIFY(RawBusClient::waitUntil([&] { return latestSet() == (ClientInfoSet{self, bInfo}); }));
        QVERIFY(RawBusClient::waitUntil([&] { return !registered.isEmpty(); }));
        QCOMPARE(registered.last().at(0).toString(), QStringLiteral("plain"));
        QCOMPARE(registered.last().at(1).value<ClientInfo>(), bInfo);

        b.unregisterChannel(b.topicId(QStringLiteral("plain")));
        QVERIFY(RawBusClient::waitUntil([&] { return latestSet() == ClientInfoSet{self}; }));
        QVERIFY(RawBusClient::waitUntil([&] { return !unregistered.isEmpty(); }));
        QCOMPARE(unregistered.last().at(1).value<ClientInfo>(), bInfo);

        b.registerChannel(b.topicId(QStringLiteral("plain")));
        QVERIFY(RawBusClient::waitUntil([&] { return latestSet() == (ClientInfoSet{self, bInfo}); }));
        disconnected.clear();
        b.disconnectFromServer();
        QVERIFY(RawBusClient::waitUntil([&] { return latestSet() == ClientInfoSet{self}; }));
        QVERIFY(RawBusClient::waitUntil([&] { return !disconnected.isEmpty(); }));
        QCOMPARE(disconnected.last().at(0).value<ClientInfo>(), bInfo);
        registered.clear();
        unregistered.clear();
    }

    server.unregisterTopicListener(QStringLiteral("plain"));
    QVERIFY(RawBusClient::waitUntil([&] { return latestSet().isEmpty(); }));
}

// Fault: a blocking listen while listening used to wait for ever.
void TestServer::blockingListenWhileListening()
{
    TestableServer server;
    QVERIFY(server.listen(true));
    const quint16 port = server.serverPort();
    QVERIFY(server.listen(true));
    QVERIFY(server.listen(true));
    QCOMPARE(server.serverPort(), port);
    // Two blocking listens from two threads at once both come back.
    std::atomic<bool> other{false};
    QThread *thread = QThread::create([&] { other = server.engine()->listen(true); });
    thread->start();
    QVERIFY(server.listen(true));
    QVERIFY(thread->wait(zel::test::patience(20000)));
    delete thread;
    QVERIFY(other);
    server.close(true);
    QVERIFY(!server.isListening());
}

// Fault: the count reported after a repeated listen was a fixed 0.
void TestServer::clientCountIsReal()
{
    TestableServer server;
    QVERIFY(server.listen(true));
    QSignalSpy counts(&server, &Server::numClientsConnectedChanged);
    RawBusClient a(QStringLiteral("A"));
    RawBusClient b(QStringLiteral("B"));
    QVERIFY(connectClient(a, server.serverPort(), false));
    QVERIFY(connectClient(b, server.serverPort(), true));
    QVERIFY(RawBusClient::waitUntil([&] { return server.numClientsConnected() == 2; }));
    QVERIFY(RawBusClient::waitUntil([&] { return !counts.isEmpty() && counts.last().at(0).toInt() == 2; }));
    counts.clear();
    QVERIFY(server.listen(true));
    QVERIFY(RawBusClient::waitUntil([&] { return !counts.isEmpty(); }));
    QCOMPARE(counts.last().at(0).toInt(), 2);
    QCOMPARE(server.numClientsConnected(), 2);
    b.disconnectFromServer();
    QVERIFY(RawBusClient::waitUntil([&] { return server.numClientsConnected() == 1; }));
}

// Fault: a crashed server's socket file made every later local listen fail, and with it TCP.
void TestServer::staleLocalSocketFileIsReplaced()
{
    const quint16 port = freePort();
    const QString path = QDir::tempPath() + QStringLiteral("/__ZEL__RPC__%1__").arg(port);
    QFile::remove(path);
    {
        // What a killed server leaves: a bound socket file that nobody listens on.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        memcpy(address.sun_path, native.constData(), size_t(native.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    QVERIFY(QFile::exists(path));

    TestableServer server;
    server.setPort(port);
    QVERIFY(server.listen(true));
    QVERIFY(server.isListening());
    RawBusClient client(QStringLiteral("local"));
    QVERIFY(connectClient(client, port, true));
    QVERIFY(RawBusClient::waitUntil(
        [&] { return server.logLines.filter(QStringLiteral("Removing stale local socket")).size() == 1; }));
    server.close(true);
}

void TestServer::liveLocalServerIsLeftAlone()
{
    const quint16 port = freePort();
    QLocalServer other;
    QVERIFY(other.listen(QStringLiteral("__ZEL__RPC__%1__").arg(port)));
    TestableServer server;
    server.setPort(port);
    QSignalSpy errors(&server, &Server::serverError);
    QVERIFY(!server.listen(true));
    QVERIFY(!server.isListening());
    QVERIFY(RawBusClient::waitUntil([&] { return errors.size() == 1; }));
    QVERIFY(other.isListening());
    QLocalSocket probe;
    probe.connectToServer(other.serverName());
    QVERIFY(probe.waitForConnected(zel::test::patience(5000)));
}

void TestServer::frameBounds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closes");

    auto header = [](quint8 kind, quint32 length) {
        QByteArray bytes(5, '\0');
        bytes[0] = char(kind);
        qToLittleEndian<quint32>(length, bytes.data() + 1);
        return bytes;
    };
    QTest::newRow("RegisterChannel: kept") << messages::RegisterChannel::encode(3) << false;
    QTest::newRow("unknown kind: consumed, kept") << header(9, 2) + QByteArray("xy") << false;
    QTest::newRow("body length 2^31: closed") << header(1, 0x80000000u) << true;
    QTest::newRow("body length 2^32 - 1: closed") << header(3, 0xFFFFFFFFu) << true;
    QTest::newRow("Topic body of 4 bytes: closed") << header(3, 4) + QByteArray(4, '\0') << true;
    QByteArray infoBeyond = header(3, 10);
    infoBeyond += QByteArray(4, '\0');
    QByteArray infoLength(4, '\0');
    qToLittleEndian<quint32>(100, infoLength.data());
    infoBeyond += infoLength + QByteArray(2, 'x');
    QTest::newRow("Topic info length beyond the body: closed") << infoBeyond << true;
}

// Fault: frame bounds, as on the client side.
void TestServer::frameBounds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closes);

    TestableServer server;
    QVERIFY(server.listen(true));
    RawBusClient client(QStringLiteral("bounds"));
    QVERIFY(connectClient(client, server.serverPort(), false));
    client.writeRaw(bytes);
    if (closes) {
        QVERIFY(RawBusClient::waitUntil([&] { return client.wasDisconnected(); }));
        QVERIFY(RawBusClient::waitUntil(
            [&] { return server.logLines.filter(QStringLiteral("Closing connection")).size() == 1; }));
    } else {
        QVERIFY(barrier(client));
        QVERIFY(!client.wasDisconnected());
    }
}

void TestServer::listenFailureThenSuccess()
{
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::Any, 0));
    TestableServer server;
    server.setPort(taken.serverPort());
    QSignalSpy errors(&server, &Server::serverError);
    QSignalSpy closed(&server, &Server::closed);
    QVERIFY(!server.listen(true));
    QVERIFY(RawBusClient::waitUntil([&] { return errors.size() == 1 && closed.size() == 1; }));
    server.setPort(0);
    QVERIFY(server.listen(true));
    QVERIFY(server.serverPort() != 0);
    QCOMPARE(server.port(), 0);
    server.close(true);
    QCOMPARE(server.serverPort(), quint16(0));
    // One closed for the failed listen, one for the close.
    QVERIFY(RawBusClient::waitUntil([&] { return closed.size() == 2; }));
    // Closing while not listening still ends in closed.
    closed.clear();
    server.close(true);
    QVERIFY(RawBusClient::waitUntil([&] { return closed.size() == 1; }));
}

void TestServer::engineEdges()
{
    TestableServer server;
    QVERIFY_EXCEPTION_THROWN(server.registerFunction(QStringLiteral("a__b"), nullptr), Exception);
    try {
        server.registerFunction(QStringLiteral("a__b"), nullptr);
    } catch (const Exception &exception) {
        QCOMPARE(exception.errorCode(), ImproperFunctionName);
    }
    try {
        server.addTopic(QStringLiteral("x__y"));
        QFAIL("no exception");
    } catch (const Exception &exception) {
        QCOMPARE(exception.errorCode(), ImproperTopicName);
    }
    server.addTopic(QStringLiteral("t"));
    try {
        server.addTopic(QStringLiteral("t"));
        QFAIL("no exception");
    } catch (const Exception &exception) {
        QCOMPARE(exception.errorCode(), TopicAlreadyExists);
    }
    try {
        server.publishText(QStringLiteral("missing"), QStringLiteral("v"));
        QFAIL("no exception");
    } catch (const Exception &exception) {
        QCOMPARE(exception.errorCode(), NoSuchTopic);
        QCOMPARE(exception.detail(), QStringLiteral("missing"));
    }
    server.setGreeting(QStringLiteral("   "));
    QCOMPARE(server.greeting(), QStringLiteral("ZEL RPC Server 100"));
    server.setGreeting(QString(2000, QLatin1Char('g')));
    QCOMPARE(server.greeting().size(), 1024);

    // A topic group sends the configuration once.
    QVERIFY(server.listen(true));
    RawBusClient client(QStringLiteral("group"));
    QVERIFY(connectClient(client, server.serverPort(), false));
    QCOMPARE(client.greeting(), QString(1024, QLatin1Char('g')));
    const int before = client.configurationCount;
    server.beginAddTopicGroup();
    for (int i = 0; i < 10; ++i)
        server.addTopic(QStringLiteral("g%1").arg(i));
    server.endAddTopicGroup();
    QVERIFY(RawBusClient::waitUntil([&] { return client.configuration().contains(QStringLiteral("g9")); }));
    QVERIFY(barrier(client));
    QCOMPARE(client.configurationCount, before + 1);

    server.exit();
    QVERIFY(!server.listen(true));
    QVERIFY(!server.isListening());
}

// The configuration lock and the engine lock are taken by the owner thread (adding topics,
// registering listeners), connection threads (registrations) and the engine thread (close,
// reset) at once; none of them may wait for another for ever.
void TestServer::lockOrderUnderLoad()
{
    TestableServer server;
    server.addTopic(QStringLiteral("base"));
    QVERIFY(server.listen(true));
    const quint16 port = server.serverPort();

    std::atomic<bool> stop{false};
    QThread *cycler = QThread::create([&] {
        for (int i = 0; i < 20 && !stop; ++i) {
            server.engine()->close(true);
            server.engine()->listen(true);
        }
    });
    cycler->start();

    QList<Heard> heard;
    QList<RawBusClient *> clients;
    for (int i = 0; i < 4; ++i)
        clients.append(new RawBusClient(QStringLiteral("c%1").arg(i)));
    for (int round = 0; round < 40; ++round) {
        const QString name = QStringLiteral("t%1").arg(round);
        server.addTopic(name);
        server.registerTopicListener(name, QSharedPointer<RecordingListener>::create(name, &heard));
        RawBusClient *client = clients.at(round % clients.size());
        if (!client->isConnected())
            client->connectTcp(port);
        else if (client->isReady())
            client->registerChannel(client->topicId(QStringLiteral("base")));
        QCoreApplication::processEvents();
    }
    stop = true;
    QVERIFY(RawBusClient::waitUntil([&] { return cycler->isFinished(); }, 60000));
    delete cycler;
    qDeleteAll(clients);
    QVERIFY(server.listen(true));
    RawBusClient last(QStringLiteral("last"));
    QVERIFY(connectClient(last, server.serverPort(), false));
    QVERIFY(last.configuration().contains(QStringLiteral("t39")));
}

// Fault: every reset deletes the listening layer in the engine thread, while the owner thread
// announces configuration changes to it. A layer deleted while a change was being queued for it
// left the slot object of its connection to the configuration behind, which the sanitizer
// build's leak checker reported at exit.
//
// A fixed number of rounds, each one reset with a short burst of changes beside it: the engine
// thread begins the reset once the burst has begun, so that changes are being queued while the
// layer goes, and no round leaves the next more changes to handle than one burst. The race is
// narrow: with the fault back, a few rounds in a thousand leak. The waits only guard against a
// hang.
void TestServer::configurationChangesWhileResetting()
{
    TestableServer server;
    server.addTopic(QStringLiteral("base"));
    QVERIFY(server.listen(true));

    const int kRounds = 2000;
    const int kChangesPerRound = 64;
    QSemaphore go;
    QSemaphore resetting;
    QSemaphore announcing;
    QSemaphore done;
    std::atomic<bool> stop{false};
    // In the engine thread, right before it resets.
    const QMetaObject::Connection hook = connect(
        server.engine(), &server::Server::closed, server.engine(),
        [&] {
            resetting.release();
            announcing.tryAcquire(1, zel::test::patience(20000));
        },
        Qt::DirectConnection);
    QThread *cycler = QThread::create([&] {
        while (go.tryAcquire(1, zel::test::patience(20000)) && !stop) {
            server.engine()->close(true);
            server.engine()->listen(true);
            done.release();
        }
    });
    cycler->start();
    const auto stopCycler = qScopeGuard([&] {
        stop = true;
        go.release();
        announcing.release();
        cycler->wait();
        delete cycler;
        disconnect(hook);
    });

    // An empty group adds nothing but announces a change all the same.
    const auto announce = [&] {
        server.beginAddTopicGroup();
        server.endAddTopicGroup();
    };
    for (int round = 0; round < kRounds; ++round) {
        go.release();
        QVERIFY2(resetting.tryAcquire(1, zel::test::patience(20000)), qPrintable(QStringLiteral("round %1").arg(round)));
        announce();
        announcing.release();
        bool roundDone = false;
        for (int announced = 1; announced < kChangesPerRound && !(roundDone = done.tryAcquire()); ++announced)
            announce();
        if (!roundDone)
            QVERIFY2(done.tryAcquire(1, zel::test::patience(20000)), qPrintable(QStringLiteral("round %1").arg(round)));
        QCoreApplication::processEvents();
    }

    // The last layer still hears of changes: a client sees a topic added now.
    QVERIFY(server.listen(true));
    RawBusClient client(QStringLiteral("after"));
    QVERIFY(connectClient(client, server.serverPort(), false));
    server.addTopic(QStringLiteral("later"));
    QVERIFY(RawBusClient::waitUntil([&] { return client.configuration().contains(QStringLiteral("later")); }));
}

// Fault: bytes that followed the handshake before the greeting was written were taken as
// more of the client's name, so a call written right behind the handshake was never answered.
void TestServer::handshakeThenCall_data()
{
    QTest::addColumn<int>("gapMicroseconds");
    QTest::newRow("no gap") << 0;
    QTest::newRow("0.1 ms") << 100;
    QTest::newRow("0.5 ms") << 500;
    QTest::newRow("2 ms") << 2000;
}

void TestServer::handshakeThenCall()
{
    QFETCH(int, gapMicroseconds);
    TestableServer server;
    QVERIFY(server.listen(true));
    for (quint32 attempt = 1; attempt <= 20; ++attempt) {
        QTcpSocket socket;
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(socket.waitForConnected(zel::test::patience(10000)));
        socket.write("ZEL_RPC_quick");
        socket.flush();
        if (gapMicroseconds > 0)
            QThread::usleep(gapMicroseconds);
        socket.write(messages::RPCRequest::encode(QStringLiteral("__getServerVersion__"), attempt, QByteArray()));
        socket.flush();
        const QByteArray expected = versionResponse(attempt);
        QByteArray received;
        while (!received.contains(expected) && socket.waitForReadyRead(zel::test::patience(10000)))
            received += socket.readAll();
        QVERIFY2(received.contains(expected), qPrintable(QStringLiteral("attempt %1 not answered").arg(attempt)));
        // The greeting comes first, and nothing of the call was taken as the name.
        QVERIFY(received.startsWith("ZEL RPC Server 100\n\r"));
    }
}

void TestServer::manyConcurrentClients()
{
    TestableServer server;
    QVERIFY(server.listen(true));
    std::vector<std::unique_ptr<RawBusClient>> clients;
    for (int i = 0; i < 300; ++i) {
        clients.push_back(std::make_unique<RawBusClient>(QStringLiteral("c%1").arg(i)));
        clients.back()->connectTcp(server.serverPort());
    }
    QVERIFY(RawBusClient::waitUntil(
        [&] {
            for (const auto &client : clients) {
                if (!client->isReady())
                    return false;
            }
            return true;
        },
        120000));
    QVERIFY(RawBusClient::waitUntil([&] { return server.numClientsConnected() == 300; }, 60000));
    QVERIFY(barrier(*clients.back()));
}

void TestServer::connectionLimit()
{
    TestableServer server;
    server.setMaxConnections(2);
    QVERIFY(server.listen(true));
    RawBusClient a(QStringLiteral("A"));
    RawBusClient b(QStringLiteral("B"));
    RawBusClient c(QStringLiteral("C"));
    QVERIFY(connectClient(a, server.serverPort(), false));
    QVERIFY(connectClient(b, server.serverPort(), true));
    c.connectTcp(server.serverPort());
    QVERIFY(RawBusClient::waitUntil([&] { return c.wasDisconnected(); }));
    QVERIFY(!c.isReady());
    QVERIFY(RawBusClient::waitUntil(
        [&] { return !server.logLines.filter(QStringLiteral("Refusing connection")).isEmpty(); }));
    QVERIFY(barrier(a));
    QCOMPARE(server.numClientsConnected(), 2);
    // A place that frees up is taken again.
    b.disconnectFromServer();
    QVERIFY(RawBusClient::waitUntil([&] { return server.numClientsConnected() == 1; }));
    RawBusClient d(QStringLiteral("D"));
    QVERIFY(connectClient(d, server.serverPort(), false));
}

// Fault: shutdown joined the connection threads one after another, and a thread writing an
// answer to a peer that does not read it waited up to 30 s, so N such peers held close()
// for N x 30 s. Now no thread waits for its peer, and all are told to stop before any is
// joined.
void TestServer::shutdownWithSilentHttpPeers()
{
    TestableServer server;
    auto handler = QSharedPointer<BigAnswer>::create();
    server.registerHttpGetHandler(handler);
    QVERIFY(server.listen(true));
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < 20; ++i) {
        peers.push_back(std::make_unique<QTcpSocket>());
        peers.back()->setReadBufferSize(1);
        peers.back()->connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(peers.back()->waitForConnected(zel::test::patience(10000)));
        peers.back()->write("GET /big HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
        peers.back()->flush();
    }
    // Every answer is on its way to a peer that reads (almost) nothing of it.
    QTRY_COMPARE_WITH_TIMEOUT(handler->calls.loadAcquire(), 20, zel::test::patience(60000));
    QCOMPARE(server.numClientsConnected(), 20);

    QElapsedTimer clock;
    clock.start();
    server.close(true);
    // Every connection is told to stop before any is joined, so the close costs at most the
    // one bounded wait for all of them (and here, where no thread waits for its peer, far less),
    // not a wait per connection, which for these twenty took 20 x 30 s.
    QVERIFY2(clock.elapsed() < server::Impl::kThreadStopWaitMs + zel::test::patience(10000),
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(server.numClientsConnected(), 0);
    QVERIFY(RawBusClient::waitUntil(
        [&] { return !server.logLines.filter(QStringLiteral("Stopping 20 connections")).isEmpty(); }));
    QVERIFY(server.logLines.filter(QStringLiteral("did not stop")).isEmpty());
}

// Fault: an enqueued topic kept every frame for a reader that had stopped reading.
void TestServer::slowReaderOfEnqueuedTopic()
{
    const int stallLimit = Server::sendFailSocketTimeout;
    Server::sendFailSocketTimeout = 600000;
    TestableServer server;
    server.setSendQueueLimit(1024 * 1024);
    server.addEnqueuedTopic(QStringLiteral("e"));
    QVERIFY(server.listen(true));
    const quint32 id = server.engine()->topicConfiguration().id(QStringLiteral("e"));

    // A client that registers the topic and then reads nothing.
    QTcpSocket reader;
    reader.setReadBufferSize(1);
    reader.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(reader.waitForConnected(zel::test::patience(10000)));
    reader.write("ZEL_RPC_slow");
    reader.write(messages::RegisterChannel::encode(id));
    reader.flush();
    QVERIFY(RawBusClient::waitUntil([&] { return server.numClientsConnected() == 1; }));
    QVERIFY(RawBusClient::waitUntil([&] {
        ClientInfoSet set = server.engine()->topicConfiguration().registeredClients(QStringLiteral("e"));
        return set.size() == 1;
    }));

    const auto value = QSharedPointer<Primitive<QByteArray>>::create(QByteArray(256 * 1024, 'v'));
    for (int i = 0; i < 400 && server.numClientsConnected() == 1; ++i) {
        server.publishTopic(QStringLiteral("e"), value);
        QCoreApplication::processEvents();
    }
    QVERIFY(RawBusClient::waitUntil([&] { return server.numClientsConnected() == 0; }));
    QVERIFY2(RawBusClient::waitUntil(
                 [&] { return !server.logLines.filter(QStringLiteral("fell more than 1048576 bytes")).isEmpty(); }),
             qPrintable(server.logLines.join('\n')));
    Server::sendFailSocketTimeout = stallLimit;
}

// Values of one channel from several connections at once: every subscriber gets them in one
// order.
void TestServer::concurrentPublishersOneOrder()
{
    TestableServer server;
    server.addEnqueuedTopic(QStringLiteral("shared"));
    QVERIFY(server.listen(true));

    RawBusClient a(QStringLiteral("A"));
    RawBusClient b(QStringLiteral("B"));
    RawBusClient c(QStringLiteral("C"));
    RawBusClient d(QStringLiteral("D"));
    for (RawBusClient *client : {&a, &b, &c, &d})
        QVERIFY(connectClient(*client, server.serverPort(), false));
    const quint32 id = a.topicId(QStringLiteral("shared"));
    c.registerChannel(id);
    d.registerChannel(id);
    QVERIFY(barrier(c));
    QVERIFY(barrier(d));

    const int perPublisher = 500;
    for (int i = 0; i < perPublisher; ++i) {
        a.publish(id, text(QStringLiteral("a%1").arg(i)));
        b.publish(id, text(QStringLiteral("b%1").arg(i)));
    }
    const int total = 2 * perPublisher;
    QVERIFY(RawBusClient::waitUntil([&] { return c.topicsOn(id).size() == total && d.topicsOn(id).size() == total; }));
    auto payloads = [&](const RawBusClient &client) {
        QList<QByteArray> result;
        for (const RawBusClient::TopicFrame &frame : client.topicsOn(id))
            result.append(frame.payload);
        return result;
    };
    QCOMPARE(payloads(d), payloads(c));
}

void TestServer::valuesBeforeLaterCalls_data()
{
    QTest::addColumn<bool>("enqueued");
    QTest::addColumn<int>("segmentSize");
    QTest::addColumn<bool>("throughSegment"); // a local client writes the segment
    QTest::newRow("plain") << false << 0 << false;
    QTest::newRow("enqueued") << true << 0 << false;
    QTest::newRow("plain with a segment") << false << 4096 << false;
    QTest::newRow("through the segment") << false << 4096 << true;
}

// A client's value on a topic the server listens to, then a call: the owner thread gets the
// value first. Every value of an enqueued topic; of a plain one at least the newest.
void TestServer::valuesBeforeLaterCalls()
{
    QFETCH(bool, enqueued);
    QFETCH(int, segmentSize);
    QFETCH(bool, throughSegment);

    TestableServer server;
    if (enqueued)
        server.addEnqueuedTopic(QStringLiteral("heard"));
    else
        server.addTopic(QStringLiteral("heard"), segmentSize);
    auto log = QSharedPointer<OrderLog>::create();
    server.registerTopicListener(QStringLiteral("heard"), log);
    server.registerFunction(QStringLiteral("mark"),
                            QSharedPointer<detail::RPCFunction<OrderLog, Primitive<qint32>, Primitive<qint32>>>::create(
                                log.data(), &OrderLog::mark));
    QVERIFY(server.listen(true));

    RawBusClient client(QStringLiteral("A"));
    QVERIFY(connectClient(client, server.serverPort(), throughSegment));
    const quint32 id = client.topicId(QStringLiteral("heard"));
    SharedSegment segment(client.configuration().item(id).sharedMemKey);
    if (throughSegment)
        QVERIFY(segment.attach());
    const int count = 300;
    for (int i = 0; i < count; ++i) {
        const QByteArray value = bytesOf(Primitive<qint32>(i));
        if (throughSegment) {
            // The segment holds only the newest value: the server may read a later one.
            QVERIFY(segment.write(value));
            client.publish(id | Configuration::LocalFlag,
                           bytesOf(serialization::LocalTopic(1, i + 1, segment.key(), value.size())));
        } else {
            client.publish(id, value);
        }
        client.call(QStringLiteral("mark"), quint32(i + 1), value);
    }
    QVERIFY(RawBusClient::waitUntil([&] { return client.responses.size() == count; }));
    QCOMPARE(log->foreignThreadRuns, 0);
    QCOMPARE(log->heardAtCall.size(), count);
    // A later value may overtake an earlier call, and on a plain topic replace the value
    // before it, but never come after the call that followed it.
    for (int i = 0; i < count; ++i) {
        const QList<qint32> &heard = log->heardAtCall.at(i);
        QVERIFY2(!heard.isEmpty() && heard.last() >= i,
                 qPrintable(QStringLiteral("call %1 after value %2").arg(i).arg(heard.isEmpty() ? -1 : heard.last())));
    }
    if (enqueued) {
        QList<qint32> all;
        for (int i = 0; i < count; ++i)
            all.append(i);
        QCOMPARE(log->heard, all);
    } else {
        QVERIFY(std::is_sorted(log->heard.begin(), log->heard.end()));
        QCOMPARE(log->heard.last(), count - 1);
    }
}

void TestServer::heldNewListener_data()
{
    QTest::addColumn<bool>("permanent"); // the held topic keeps its latest value
    QTest::addColumn<QString>("during"); // what happens while B is held: nothing, publish, unregister
    QTest::addColumn<bool>("local");     // B's connection
    QTest::newRow("the stored value on release") << true << "nothing" << false;
    QTest::newRow("the stored value on release, local socket") << true << "nothing" << true;
    QTest::newRow("a value published during the hold: only it on release") << true << "publish" << false;
    QTest::newRow("nothing stored: nothing on release, later values") << false << "publish" << false;
    QTest::newRow("unregistered during the hold: nothing to release") << true << "unregister" << false;
}

// A held topic: a connection that registers it gets nothing of it until released, then the
// value stored at that time and every later one; a connection registered before the hold
// gets every value as it is published.
void TestServer::heldNewListener()
{
    QFETCH(bool, permanent);
    QFETCH(QString, during);
    QFETCH(bool, local);

    TestableServer server;
    const QString site = QStringLiteral("site");
    if (permanent)
        server.addPermanentTopic(site);
    else
        server.addTopic(site);
    server.addEnqueuedTopic(QStringLiteral("sync"));
    QVERIFY_EXCEPTION_THROWN(server.setTopicHeldForNewListeners(QStringLiteral("none"), true), Exception);
    server.publishText(site, QStringLiteral("v1"));
    QVERIFY(server.listen(true));
    QSignalSpy registered(&server, &Server::registeredTopicListener);

    RawBusClient a(QStringLiteral("A"));
    QVERIFY(connectClient(a, server.serverPort(), false));
    const quint32 siteId = a.topicId(site);
    const quint32 syncId = a.topicId(QStringLiteral("sync"));
    a.registerChannel(siteId);
    a.registerChannel(syncId);
    QVERIFY(barrier(a));
    server.setTopicHeldForNewListeners(site, true);

    RawBusClient b(QStringLiteral("B"));
    QVERIFY(connectClient(b, server.serverPort(), local));
    b.registerChannel(siteId);
    b.registerChannel(syncId);
    const ClientInfo bInfo = identityOf(b, local);
    // The owner learns of the registration as it would without the hold, with B's identity.
    ClientInfo heldInfo;
    QVERIFY(RawBusClient::waitUntil([&] {
        for (const QList<QVariant> &r : qAsConst(registered)) {
            if (r.at(0).toString() == site && r.at(1).value<ClientInfo>() == bInfo)
                heldInfo = r.at(1).value<ClientInfo>();
        }
        return heldInfo == bInfo;
    }));

    QString current = QStringLiteral("v1");
    if (during == QLatin1String("publish")) {
        server.publishText(site, QStringLiteral("v2"));
        current = QStringLiteral("v2");
    } else if (during == QLatin1String("unregister")) {
        b.unregisterChannel(siteId);
        QVERIFY(barrier(b));
    }
    // Values reach a connection in the order they were queued: once "s1" is there, anything
    // queued for B on the held topic before it would be there too.
    server.publishText(QStringLiteral("sync"), QStringLiteral("s1"));
    QVERIFY(RawBusClient::waitUntil([&] { return !a.topicsOn(syncId).isEmpty() && !b.topicsOn(syncId).isEmpty(); }));
    QVERIFY(b.topicsOn(siteId).isEmpty());
    // A, registered before the hold, got the value published during it at once.
    if (during == QLatin1String("publish"))
        QCOMPARE(a.topicsOn(siteId).last().payload, text(current));

    const bool held = during != QLatin1String("unregister");
    QCOMPARE(server.releaseTopicListener(site, heldInfo), held);
    QVERIFY(!server.releaseTopicListener(site, heldInfo));
    server.publishText(QStringLiteral("sync"), QStringLiteral("s2"));
    QVERIFY(RawBusClient::waitUntil([&] { return b.topicsOn(syncId).size() == 2; }));
    const QList<RawBusClient::TopicFrame> released = b.topicsOn(siteId);
    if (held && permanent) {
        QCOMPARE(released.size(), 1);
        QCOMPARE(released.first().payload, text(current));
        QCOMPARE(released.first().publisher, ClientInfo::serverIdentity());
    } else {
        QVERIFY(released.isEmpty());
    }

    // Released, B gets every later value as A does.
    const int aBefore = a.topicsOn(siteId).size();
    server.publishText(site, QStringLiteral("v3"));
    server.publishText(QStringLiteral("sync"), QStringLiteral("s3"));
    QVERIFY(RawBusClient::waitUntil([&] { return a.topicsOn(syncId).size() == 3 && b.topicsOn(syncId).size() == 3; }));
    QCOMPARE(a.topicsOn(siteId).size(), aBefore + 1);
    QCOMPARE(a.topicsOn(siteId).last().payload, text(QStringLiteral("v3")));
    QCOMPARE(b.topicsOn(siteId).size(), released.size() + (held ? 1 : 0));
    if (held)
        QCOMPARE(b.topicsOn(siteId).last().payload, text(QStringLiteral("v3")));
}

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
