// The robot catalogue server against real bus peers on loopback: its topic declarations and
// greeting, the shared-memory sizes of init(), server-only topics, the eleven remote
// functions, the parameter service over temporary INI files, the list of connected clients,
// its log lines, and the publishers' failures.

#include "rpc/exception.h"
#include "rpc/sharedsegment.h"
#include "tests/common/testtiming.h"
#include "tests/rpc/rawbusclient.h"
#include "tests/veldo_rpc/buspeer.h"
#include "veldo_rpc/generatedsupport.h"
#include "veldo_rpc/server.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

using namespace zel::rpc::serialization;
using zel::rpc::AccessDenied;
using zel::rpc::ClientInfo;
using zel::rpc::Exception;
using zel::rpc::ExecutionCancelled;
using zel::rpc::NoError;
using zel::rpc::SharedSegment;
using zel::rpc::TopicAlreadyExists;
using zel::rpc::UnsupportedFunction;
using zel::rpc::WrongDataFormat;
using zel::rpc::test::RawBusClient;
using zel::veldo::rpc::ProcessStatus;
using zel::veldo::rpc::Server;
using zel::veldo::rpc::test::BusPeer;
using zel::veldo::rpc::test::RawValue;

namespace catalogue = zel::veldo::rpc::catalogue;

namespace {

const int kWait = zel::test::patience(10000);
const QString kApp = QStringLiteral("robot");

template <typename T>
QByteArray bytes(const T &value)
{
    return toByteArray(value);
}

QByteArray text(const QString &value) { return bytes(String(value)); }

// An application's server: process operations that show what they were given, and access to
// what the tests look at.
class RobotServer : public Server
{
public:
    using zel::rpc::Server::addTopic;

    QStringList calls;

protected:
    int launchProcess(const QString &a, const QStringList &b, const QString &c) override
    {
        calls << QStringLiteral("launch %1 %2 %3").arg(a, b.join(QLatin1Char(',')), c);
        return 42;
    }
    int killProcess(int pid) override
    {
        if (pid == 11)
            throw Exception(AccessDenied);
        if (pid == 5)
            throw std::runtime_error("not here");
        calls << QStringLiteral("kill %1").arg(pid);
        return pid + 1;
    }
    int terminateProcess(int pid) override { return pid + 2; }
    QVector<int> getProcessIds() override { return {3, 1}; }
    ProcessStatus getProcessStatus(int pid) override { return {pid, 1, 2, 3, 4}; }
};

// A server listening on a free port with one peer connected.
struct Fixture
{
    template <typename S = Server>
    static std::unique_ptr<S> listening()
    {
        auto server = std::make_unique<S>();
        server->setPort(0);
        if (!server->listen(true))
            return nullptr;
        return server;
    }
};

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QStringList logTexts(const QSignalSpy &spy)
{
    QStringList out;
    for (const QVariantList &args : spy)
        out << args.at(0).toString();
    return out;
}

} // namespace

class TestServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void metaObject();
    void greetingAndTopics();
    void sharedMemorySizes_data();
    void sharedMemorySizes();
    void initTwice();
    void listenersOfInitTopics();
    void serverOnlyTopics_data();
    void serverOnlyTopics();
    void remoteFunctions_data();
    void remoteFunctions();
    void remoteParameterChanges();
    void processOperations_data();
    void processOperations();
    void parameterLookup_data();
    void parameterLookup();
    void readingLog_data();
    void readingLog();
    void savingParameters();
    void connectedClients();
    void duplicateConnectionSignals();
    void stateLogs();
    void publisherFailures_data();
    void publisherFailures();

private:
    QTemporaryDir dir;
};

void TestServer::initTestCase()
{
    zel::rpc::registerMetaTypes();
    zel::veldo::rpc::test::registerSampleTypes();
    QCoreApplication::setApplicationName(kApp);
    QVERIFY(dir.isValid());
}

// The generated signals, then the 46 publishers and the five private slots.
void TestServer::metaObject()
{
    const QMetaObject &mo = Server::staticMetaObject;
    QCOMPARE(QString::fromLatin1(mo.className()), QStringLiteral("zel::veldo::rpc::Server"));
    QCOMPARE(mo.methodCount() - mo.methodOffset(), 176);
    QCOMPARE(mo.propertyCount() - mo.propertyOffset(), 0);
    QStringList last;
    for (int i = mo.methodCount() - 5; i < mo.methodCount(); ++i) {
        QCOMPARE(mo.method(i).access(), QMetaMethod::Private);
        last << QString::fromLatin1(mo.method(i).methodSignature());
    }
    QCOMPARE(last, (QStringList{"on_listening()", "on_closed()",
                                "on_serverError(QAbstractSocket::SocketError,QString)",
                                "on_clientConnected(zel::rpc::ClientInfo)", "on_clientDisconnected(zel::rpc::ClientInfo)"}));
    QCOMPARE(mo.method(mo.methodOffset() + 124).methodType(), QMetaMethod::Signal);
    QCOMPARE(mo.method(mo.methodOffset() + 125).name(), QByteArray("set_motor0_setpoint"));
}

// A client that connects right after construction: the greeting, the constructor's topics in
// the table's order with their kinds, and init()'s topics in a second configuration.
void TestServer::greetingAndTopics()
{
    auto server = Fixture::listening();
    QVERIFY(server);
    RawBusClient raw(QStringLiteral("raw"));
    raw.connectTcp(server->serverPort());
    QVERIFY(RawBusClient::waitUntil([&] { return raw.isReady(); }));
    QCOMPARE(raw.greeting(), QStringLiteral("Veldo RPC Server"));

    auto topicsOf = [&] {
        QMap<unsigned int, QString> byId;
        for (unsigned int id : raw.configuration().ids())
            if (!raw.configuration().name(id).contains(QLatin1String("__")))
                byId.insert(id, raw.configuration().name(id));
        return byId.values();
    };
    int n = 0;
    const catalogue::ServerTopic *table = catalogue::serverTopics(&n);
    QStringList expected, withInit;
    int permanent = 0, enqueued = 0, serverOnly = 0;
    for (int i = 0; i < n; ++i) {
        const QString name = catalogue::prefix() + QLatin1String(table[i].shortName);
        (table[i].addedByInit ? withInit : expected) << name;
        if (table[i].addedByInit)
            continue;
        const auto item = raw.configuration().item(name);
        QVERIFY2(raw.configuration().contains(name + QStringLiteral("__info")), qPrintable(name));
        permanent += item.permanent;
        enqueued += item.enqueued;
        serverOnly += item.serverOnly;
    }
    QCOMPARE(expected.size(), 242);
    QCOMPARE(topicsOf(), expected);
    QCOMPARE(permanent, 95);
    QCOMPARE(enqueued, 28);
    QCOMPARE(serverOnly, 3);
    for (const char *name : {"zel_veldo_rpc_parameters", "zel_veldo_rpc_clients_connected", "zel_veldo_rpc_current_controller"})
        QVERIFY(raw.configuration().item(QLatin1String(name)).serverOnly && raw.configuration().item(QLatin1String(name)).permanent);
    QVERIFY(!raw.configuration().contains(QStringLiteral("zel_veldo_rpc_charger0_get_version")));

    const int before = raw.configurationCount;
    server->init();
    QVERIFY(RawBusClient::waitUntil([&] { return raw.configurationCount > before; }));
    QCOMPARE(withInit.size(), 20);
    QCOMPARE(topicsOf(), expected + withInit);
}

void TestServer::sharedMemorySizes_data()
{
    QTest::addColumn<QByteArray>("userIni");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<int>("size"); // 0: no segment
    const int image0 = SharedSegment::pageRoundedSize(2359551);
    QTest::newRow("image0 by default") << QByteArray() << "image0" << image0;
    QTest::newRow("image1 by default") << QByteArray() << "image1" << SharedSegment::pageRoundedSize(921855);
    QTest::newRow("scan3 by default") << QByteArray() << "scan3" << SharedSegment::pageRoundedSize(8191);
    QTest::newRow("kinect0_depth by default") << QByteArray() << "kinect0_depth" << SharedSegment::pageRoundedSize(4301056);
    QTest::newRow("kinect0_video by default") << QByteArray() << "kinect0_video" << SharedSegment::pageRoundedSize(921856);
    QTest::newRow("custom_message0 by default") << QByteArray() << "custom_message0" << 0;
    QTest::newRow("kinect1_depth by default") << QByteArray() << "kinect1_depth" << 0;
    QTest::newRow("image0 from the user file") << QByteArray("[SHM]\nimage0=100000\n") << "image0" << 102400;
    QTest::newRow("message0 names custom_message0") << QByteArray("[SHM]\nmessage0=5000\n") << "custom_message0" << 8192;
    QTest::newRow("not a number") << QByteArray("[SHM]\nimage0=lots\n") << "image0" << 0;
    QTest::newRow("negative") << QByteArray("[SHM]\nimage0=-4096\n") << "image0" << 0;
}

// The segment a local client would attach to, for the size parameter init() found.
void TestServer::sharedMemorySizes()
{
    QFETCH(QByteArray, userIni);
    QFETCH(QString, topic);
    QFETCH(int, size);
    auto server = Fixture::listening();
    QVERIFY(server);
    if (!userIni.isEmpty()) {
        const QString user = dir.filePath(QStringLiteral("shm-%1.ini").arg(QTest::currentDataTag()));
        writeFile(user, userIni);
        server->readParameters(dir.filePath(QStringLiteral("none.ini")), user);
    }
    server->init();
    RawBusClient raw(QStringLiteral("raw"));
    raw.connectTcp(server->serverPort());
    QVERIFY(RawBusClient::waitUntil([&] { return raw.isReady(); }));
    const QString key = raw.configuration().item(catalogue::prefix() + topic).sharedMemKey;
    QCOMPARE(key.isEmpty(), size == 0);
    if (size > 0) {
        SharedSegment segment(key);
        QVERIFY(segment.attach());
        QCOMPARE(segment.size(), size);
    }
}

// The second call finds its first topic declared; the topic group it opened is closed again,
// so that later declarations still reach the clients.
void TestServer::initTwice()
{
    auto server = Fixture::listening<RobotServer>();
    QVERIFY(server);
    server->init();
    try {
        server->init();
        QFAIL("no exception");
    } catch (const Exception &e) {
        QCOMPARE(e.errorCode(), TopicAlreadyExists);
    }
    RawBusClient raw(QStringLiteral("raw"));
    raw.connectTcp(server->serverPort());
    QVERIFY(RawBusClient::waitUntil([&] { return raw.isReady(); }));
    const int before = raw.configurationCount;
    server->addTopic(QStringLiteral("extra"));
    QVERIFY(RawBusClient::waitUntil([&] { return raw.configurationCount > before; }));
    QVERIFY(raw.configuration().contains(QStringLiteral("extra")));
}

// The shared-memory topics exist only after init(): before, their listeners cannot be
// switched on.
void TestServer::listenersOfInitTopics()
{
    Server server;
    server.set_zel_veldo_rpc_image0_enabled(true);
    server.set_zel_veldo_rpc_kinect0_depth_info_enabled(true);
    QVERIFY(!server.is_zel_veldo_rpc_image0_enabled());
    QVERIFY(!server.is_zel_veldo_rpc_kinect0_depth_info_enabled());
    server.init();
    server.set_zel_veldo_rpc_image0_enabled(true);
    server.set_zel_veldo_rpc_kinect0_depth_info_enabled(true);
    QVERIFY(server.is_zel_veldo_rpc_image0_enabled());
    QVERIFY(server.is_zel_veldo_rpc_kinect0_depth_info_enabled());
}

void TestServer::serverOnlyTopics_data()
{
    QTest::addColumn<QString>("topic");
    QTest::newRow("parameters") << "zel_veldo_rpc_parameters";
    QTest::newRow("clients_connected") << "zel_veldo_rpc_clients_connected";
    QTest::newRow("current_controller") << "zel_veldo_rpc_current_controller";
}

void TestServer::serverOnlyTopics()
{
    QFETCH(QString, topic);
    auto server = Fixture::listening();
    QVERIFY(server);
    BusPeer peer;
    QVERIFY(peer.connectTo(server->serverPort()));
    try {
        peer.publishTopic(topic, createPrimitive(QVariantMap{{"x", 1}}));
        QFAIL("published");
    } catch (const Exception &e) {
        QCOMPARE(e.errorCode(), AccessDenied);
    }
}

void TestServer::remoteFunctions_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("param");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("result");

    const QByteArray yes = bytes(Primitive<bool>(true));
    const QByteArray no = bytes(Primitive<bool>(false));
    const QByteArray fileValue = bytes(Primitive<QVariant>(QStringLiteral("100000")));
    const QByteArray nothing = bytes(Primitive<QVariant>(QVariant()));
    QTest::newRow("get_parameter local") << "get_parameter" << text("~/SHM/image0") << 0 << fileValue;
    QTest::newRow("get_parameter published") << "get_parameter" << text(kApp + "/SHM/image0") << 0 << fileValue;
    QTest::newRow("get_parameter bare file key") << "get_parameter" << text("SHM/image0") << 0 << nothing;
    QTest::newRow("get_parameter unknown") << "get_parameter" << text("~/nowhere") << 0 << nothing;
    QTest::newRow("get_parameters") << "get_parameters" << QByteArray() << 0
                                    << bytes(Primitive<QVariantMap>({{kApp + "/SHM/image0", QStringLiteral("100000")}}));
    QTest::newRow("contains_parameter bare") << "contains_parameter" << text("SHM/image0") << 0 << yes;
    QTest::newRow("contains_parameter local") << "contains_parameter" << text("~/SHM/image0") << 0 << no;
    QTest::newRow("contains_parameter published") << "contains_parameter" << text(kApp + "/SHM/image0") << 0 << no;
    zel_veldo_rpc_disconnect_client_t nobody;
    nobody.address->ref() = QHostAddress(QStringLiteral("10.9.9.9"));
    nobody.port->ref() = 9;
    QTest::newRow("disconnect_client nobody") << "disconnect_client" << bytes(nobody) << 0 << yes;
    zel_veldo_rpc_process_launch_t launch;
    launch.firstArgument->ref() = QStringLiteral("ls");
    QTest::newRow("process_launch") << "process_launch" << bytes(launch) << 0 << bytes(Primitive<int>(-1));
    QTest::newRow("process_kill") << "process_kill" << bytes(Primitive<int>(7)) << 0 << bytes(Primitive<int>(-1));
    QTest::newRow("process_terminate") << "process_terminate" << bytes(Primitive<int>(7)) << 0 << bytes(Primitive<int>(-1));
    QTest::newRow("process_getids") << "process_getids" << QByteArray() << 0 << bytes(Primitive<QVector<int>>());
    QTest::newRow("process_getstatus") << "process_getstatus" << bytes(Primitive<int>(7)) << 0
                                       << bytes(Primitive<ProcessStatus>({-1, 0, -1, -1, -1}));
    QTest::newRow("short parameter") << "process_getstatus" << QByteArray("\0", 1) << int(WrongDataFormat) << QByteArray();
    QTest::newRow("not a function") << "get_everything" << QByteArray() << int(UnsupportedFunction) << QByteArray();
}

// With a default file that sets image0 in the section SHM, and the default process operations.
void TestServer::remoteFunctions()
{
    QFETCH(QString, function);
    QFETCH(QByteArray, param);
    QFETCH(int, error);
    QFETCH(QByteArray, result);
    auto server = Fixture::listening();
    QVERIFY(server);
    const QString defaults = dir.filePath(QStringLiteral("functions.ini"));
    writeFile(defaults, "[SHM]\nimage0=100000\n");
    server->readParameters(defaults, QString());
    BusPeer peer;
    QVERIFY(peer.connectTo(server->serverPort()));
    auto answer = QSharedPointer<RawValue>::create();
    QCOMPARE(int(peer.call(catalogue::prefix() + function, QSharedPointer<RawValue>::create(param), answer)), error);
    if (error == 0)
        QCOMPARE(answer->bytes, result);
}

// set_parameter stores a local parameter, saves it and publishes it under the application's
// name; set_parameters takes its keys as sent and publishes also an empty map.
void TestServer::remoteParameterChanges()
{
    auto server = Fixture::listening();
    QVERIFY(server);
    const QString user = dir.filePath(QStringLiteral("remote-user.ini"));
    server->readParameters(dir.filePath(QStringLiteral("none.ini")), user);
    BusPeer peer;
    QVERIFY(peer.connectTo(server->serverPort()));
    peer.listen(QStringLiteral("parameters"));
    QTRY_COMPARE_WITH_TIMEOUT(peer.received.value("parameters").size(), 1, kWait);

    zel_veldo_rpc_set_parameter_t set;
    set.key->ref() = QStringLiteral("~/speed/max");
    set.value->ref() = 1.5;
    auto ok = QSharedPointer<Primitive<bool>>::create();
    QCOMPARE(peer.call(QStringLiteral("zel_veldo_rpc_set_parameter"), QSharedPointer<RawValue>::create(bytes(set)), ok),
             NoError);
    QVERIFY(ok->ref());
    QCOMPARE(server->getParameter(QStringLiteral("~/speed/max"), QVariant()), QVariant(1.5));
    QCOMPARE(QSettings(user, QSettings::IniFormat).value(QStringLiteral("speed/max")).toDouble(), 1.5);
    QTRY_COMPARE_WITH_TIMEOUT(peer.received.value("parameters").size(), 2, kWait);
    const QVariantMap published = peer.received.value("parameters").last().fields.at(0).second.toMap();
    QCOMPARE(published, (QVariantMap{{kApp + "/speed/max", 1.5}}));

    ok->ref() = false;
    const QVariantMap sent{{QStringLiteral("~/x"), 1}, {QStringLiteral("other/y"), QStringLiteral("z")}};
    QCOMPARE(peer.call(QStringLiteral("zel_veldo_rpc_set_parameters"), createPrimitive(sent), ok), NoError);
    QVERIFY(ok->ref());
    QTRY_COMPARE_WITH_TIMEOUT(peer.received.value("parameters").size(), 3, kWait);
    QCOMPARE(server->getParameters(), (QVariantMap{{kApp + "/speed/max", 1.5}, {"~/x", 1}, {"other/y", "z"}}));
    QVERIFY(!server->containsParameter(QStringLiteral("~/x")));
    QCOMPARE(peer.call(QStringLiteral("zel_veldo_rpc_set_parameters"), createPrimitive(QVariantMap()), ok), NoError);
    QTRY_COMPARE_WITH_TIMEOUT(peer.received.value("parameters").size(), 4, kWait);
}

void TestServer::processOperations_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("param");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QString>("call");
    zel_veldo_rpc_process_launch_t launch;
    launch.firstArgument->ref() = QStringLiteral("nav");
    launch.secondArgument->ref() = QStringList{"-v", "--map"};
    launch.thirdArgument->ref() = QStringLiteral("/opt");
    QTest::newRow("launch") << "process_launch" << bytes(launch) << 0 << bytes(Primitive<int>(42)) << "launch nav -v,--map /opt";
    QTest::newRow("kill") << "process_kill" << bytes(Primitive<int>(7)) << 0 << bytes(Primitive<int>(8)) << "kill 7";
    QTest::newRow("terminate") << "process_terminate" << bytes(Primitive<int>(7)) << 0 << bytes(Primitive<int>(9)) << "";
    QTest::newRow("getids") << "process_getids" << QByteArray() << 0 << bytes(Primitive<QVector<int>>({3, 1})) << "";
    QTest::newRow("getstatus") << "process_getstatus" << bytes(Primitive<int>(6)) << 0
                               << bytes(Primitive<ProcessStatus>({6, 1, 2, 3, 4})) << "";
    QTest::newRow("bus exception") << "process_kill" << bytes(Primitive<int>(11)) << int(AccessDenied) << QByteArray() << "";
    QTest::newRow("other exception") << "process_kill" << bytes(Primitive<int>(5)) << int(ExecutionCancelled)
                                     << QByteArray() << "";
}

// An application's process operations: the values pass through unchanged both ways.
void TestServer::processOperations()
{
    QFETCH(QString, function);
    QFETCH(QByteArray, param);
    QFETCH(int, error);
    QFETCH(QByteArray, result);
    QFETCH(QString, call);
    auto server = Fixture::listening<RobotServer>();
    QVERIFY(server);
    BusPeer peer;
    QVERIFY(peer.connectTo(server->serverPort()));
    auto answer = QSharedPointer<RawValue>::create();
    QCOMPARE(int(peer.call(catalogue::prefix() + function, QSharedPointer<RawValue>::create(param), answer)), error);
    if (error == 0)
        QCOMPARE(answer->bytes, result);
    QCOMPARE(server->calls, call.isEmpty() ? QStringList() : QStringList{call});
}

void TestServer::parameterLookup_data()
{
    QTest::addColumn<QByteArray>("defaults");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value"); // "fallback" when not found
    QTest::addColumn<bool>("contains");
    const QByteArray both = "[SHM]\nimage0=100000\n";
    const QByteArray userOver = "[SHM]\nimage0=200000\n";
    const QVariant fallback = QStringLiteral("fallback");
    QTest::newRow("user over default") << both << userOver << "~/SHM/image0" << QVariant("200000") << true;
    QTest::newRow("default only") << both << QByteArray() << "~/SHM/image0" << QVariant("100000") << true;
    QTest::newRow("user only") << QByteArray() << userOver << "~/SHM/image0" << QVariant("200000") << true;
    QTest::newRow("general section") << QByteArray("depth=3\n") << QByteArray() << "~/depth" << QVariant("3") << true;
    QTest::newRow("list value") << QByteArray("names=a, b\n") << QByteArray() << "~/names"
                                << QVariant(QStringList{"a", "b"}) << true;
    QTest::newRow("every ~/ removed") << both << QByteArray() << "~/SHM/~/image0" << QVariant("100000") << true;
    QTest::newRow("~/ not leading: published name") << both << QByteArray() << "SHM/~/image0" << fallback << false;
    QTest::newRow("unknown local") << both << userOver << "~/SHM/image9" << fallback << false;
    QTest::newRow("published name") << both << userOver << kApp + "/SHM/image0" << QVariant("200000") << true;
    QTest::newRow("bare file key") << both << QByteArray() << "SHM/image0" << fallback << false;
    QTest::newRow("case matters") << both << QByteArray() << "~/shm/image0" << fallback << false;
}

void TestServer::parameterLookup()
{
    QFETCH(QByteArray, defaults);
    QFETCH(QByteArray, user);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(bool, contains);
    const QString tag = QString::number(qHash(QByteArray(QTest::currentDataTag())));
    const QString defaultsFile = dir.filePath(tag + QStringLiteral("-defaults.ini"));
    const QString userFile = dir.filePath(tag + QStringLiteral("-user.ini"));
    if (!defaults.isEmpty())
        writeFile(defaultsFile, defaults);
    if (!user.isEmpty())
        writeFile(userFile, user);
    Server server;
    server.readParameters(defaultsFile, userFile);
    QCOMPARE(server.getParameter(key, QStringLiteral("fallback")), value);
    QCOMPARE(server.containsParameter(key), contains);
}

void TestServer::readingLog_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("line");
    QTest::newRow("missing") << "missing" << "Success reading %1";
    QTest::newRow("readable") << "readable" << "Success reading %1";
    QTest::newRow("a directory") << "directory" << "AccessError %1";
    QTest::newRow("malformed") << "malformed" << "FormatError %1";
}

// One line per file, then the listing: a line break, then one line per key, marked "*" when
// the user file gave the value.
void TestServer::readingLog()
{
    QFETCH(QString, kind);
    QFETCH(QString, line);
    const QString defaults = dir.filePath(QStringLiteral("log-defaults.ini"));
    writeFile(defaults, "depth=3\n[SHM]\nimage0=100000\n");
    const QString user = dir.filePath(QStringLiteral("log-user-%1.ini").arg(kind));
    if (kind == QLatin1String("readable"))
        writeFile(user, "[SHM]\nimage0=200000\n");
    else if (kind == QLatin1String("directory"))
        QVERIFY(QDir().mkpath(user));
    else if (kind == QLatin1String("malformed"))
        writeFile(user, "[SHM\nimage0=200000\n");
    Server server;
    QSignalSpy log(&server, &zel::rpc::Server::log);
    server.readParameters(defaults, user);
    QCOMPARE(log.size(), 3);
    QCOMPARE(log.at(0).at(0).toString(), QStringLiteral("Success reading %1").arg(defaults));
    QCOMPARE(log.at(1).at(0).toString(), line.arg(user));
    QCOMPARE(log.at(1).at(1).toInt(), 1);
    const QString listing = log.at(2).at(0).toString();
    QVERIFY(listing.startsWith(QLatin1Char('\n')));
    QStringList lines = listing.mid(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    const bool userValue = kind == QLatin1String("readable") || kind == QLatin1String("malformed");
    QCOMPARE(lines, (QStringList{userValue ? "*SHM/image0 : 200000" : "SHM/image0 : 100000", "depth : 3"}));
}

// Local parameters set at run time go to the user file (which keeps its other keys) and are
// published under the application's name; without a user file they live in memory only.
void TestServer::savingParameters()
{
    const QString defaults = dir.filePath(QStringLiteral("save-defaults.ini"));
    const QString user = dir.filePath(QStringLiteral("save-user.ini"));
    writeFile(defaults, "[SHM]\nimage0=100000\n");
    writeFile(user, "[SHM]\nimage0=200000\nkeep=1\n");
    {
        Server server;
        server.readParameters(defaults, user);
        server.setParameter(QStringLiteral("~/SHM/image0"), 300000);
        server.setParameter(QStringLiteral("~/~/fresh"), QStringLiteral("new"));
        QCOMPARE(server.getParameter(QStringLiteral("~/SHM/image0"), QVariant()), QVariant(300000));
        QCOMPARE(server.getParameters().value(kApp + "/SHM/image0"), QVariant(300000));
        QCOMPARE(server.getParameters().value(kApp + "/fresh"), QVariant("new"));
    }
    QFile file(user);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    QVERIFY2(saved.contains("image0=300000") && saved.contains("keep=1") && saved.contains("fresh=new"), saved);

    Server memoryOnly;
    memoryOnly.setParameter(QStringLiteral("~/k"), 1);
    QCOMPARE(memoryOnly.getParameter(QStringLiteral("~/k"), QVariant()), QVariant(1));
    QCOMPARE(memoryOnly.getParameters(), (QVariantMap{{kApp + "/k", 1}}));

    // A user file that cannot be written: the value is in use, and the log says the file
    // lacks it.
    const QString unwritable = dir.filePath(QStringLiteral("save-dir.ini"));
    QVERIFY(QDir().mkpath(unwritable));
    Server failing;
    failing.readParameters(defaults, unwritable);
    QSignalSpy log(&failing, &zel::rpc::Server::log);
    failing.setParameter(QStringLiteral("~/k"), 2);
    QCOMPARE(failing.getParameter(QStringLiteral("~/k"), QVariant()), QVariant(2));
    QCOMPARE(logTexts(log), QStringList{QStringLiteral("Error saving %1").arg(unwritable)});
}

// The list on clients_connected, clientName, and a client disconnected by another through the
// remote function.
void TestServer::connectedClients()
{
    auto server = Fixture::listening();
    QVERIFY(server);
    QSignalSpy connectedSpy(server.get(), &zel::rpc::Server::clientConnected);
    QSignalSpy log(server.get(), &zel::rpc::Server::log);
    BusPeer watcher(QStringLiteral("watcher"));
    QVERIFY(watcher.connectTo(server->serverPort()));
    QTRY_COMPARE_WITH_TIMEOUT(connectedSpy.size(), 1, kWait);
    watcher.listen(QStringLiteral("clients_connected"));
    BusPeer victim(QStringLiteral("victim"));
    QVERIFY(victim.connectTo(server->serverPort()));
    QTRY_COMPARE_WITH_TIMEOUT(connectedSpy.size(), 2, kWait);

    auto listed = [&] {
        const auto &values = watcher.received.value(QStringLiteral("clients_connected"));
        return values.isEmpty() ? QVector<ClientInfo>()
                                : values.last().fields.at(0).second.value<QVector<ClientInfo>>();
    };
    QTRY_COMPARE_WITH_TIMEOUT(listed().size(), 2, kWait);
    QVERIFY(watcher.is(listed().at(0)));
    QVERIFY(victim.is(listed().at(1)));
    const ClientInfo victimInfo = connectedSpy.at(1).at(0).value<ClientInfo>();
    QVERIFY(!victimInfo.name.isEmpty());
    QCOMPARE(server->clientName(victimInfo.address, quint16(victimInfo.port)), victimInfo.name);
    QCOMPARE(server->clientName(QHostAddress(), 0), QStringLiteral("server"));
    QVERIFY(server->clientName(QHostAddress(QStringLiteral("10.9.9.9")), 1).isNull());

    zel_veldo_rpc_disconnect_client_t request;
    request.address->ref() = victimInfo.address;
    request.port->ref() = ushort(victimInfo.port);
    auto ok = QSharedPointer<Primitive<bool>>::create();
    QCOMPARE(watcher.call(QStringLiteral("zel_veldo_rpc_disconnect_client"), QSharedPointer<RawValue>::create(bytes(request)), ok),
             NoError);
    QVERIFY(ok->ref());
    QTRY_COMPARE_WITH_TIMEOUT(listed().size(), 1, kWait);
    QVERIFY(watcher.is(listed().at(0)));
    QVERIFY(server->clientName(victimInfo.address, quint16(victimInfo.port)).isNull());
    QVERIFY(logTexts(log).contains(QStringLiteral("Client disconnected %1 %2:%3")
                                       .arg(victimInfo.name, victimInfo.address.toString())
                                       .arg(victimInfo.port)));
}

// The list takes the connection signals as they come: two for one address and port give two
// entries, and each disconnection removes one.
void TestServer::duplicateConnectionSignals()
{
    Server server;
    const ClientInfo twice(QHostAddress(QStringLiteral("10.0.0.5")), 4000, QStringLiteral("first"));
    const ClientInfo again(QHostAddress(QStringLiteral("10.0.0.5")), 4000, QStringLiteral("second"));
    auto signal = [&](const char *slot, const ClientInfo &info) {
        QVERIFY(QMetaObject::invokeMethod(&server, slot, Q_ARG(zel::rpc::ClientInfo, info)));
    };
    signal("on_clientConnected", twice);
    signal("on_clientConnected", again);
    QCOMPARE(server.clientName(twice.address, 4000), QStringLiteral("first"));
    signal("on_clientDisconnected", again);
    QCOMPARE(server.clientName(twice.address, 4000), QStringLiteral("second"));
    signal("on_clientDisconnected", twice);
    QVERIFY(server.clientName(twice.address, 4000).isNull());
    signal("on_clientDisconnected", twice);
}

void TestServer::stateLogs()
{
    auto server = Fixture::listening();
    QVERIFY(server);
    QSignalSpy log(server.get(), &zel::rpc::Server::log);
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(log).contains(QStringLiteral("Listening on port %1").arg(server->serverPort())), kWait);

    // A second server on the same port: its error text is logged as it is.
    Server second;
    second.setPort(server->serverPort());
    QSignalSpy errors(&second, &zel::rpc::Server::serverError);
    QSignalSpy secondLog(&second, &zel::rpc::Server::log);
    second.listen(false);
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(secondLog).contains(errors.at(0).at(1).toString()), kWait);

    server->close(true);
    QTRY_VERIFY_WITH_TIMEOUT(logTexts(log).contains(QStringLiteral("Server closed")), kWait);
}

void TestServer::publisherFailures_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("text"); // empty: nothing logged
    QTest::newRow("image0 before init") << "image0" << false << "Error set_image0: No such topic. : zel_veldo_rpc_image0";
    QTest::newRow("scan2 before init") << "scan2" << false << "Error set_scan2: No such topic. : zel_veldo_rpc_scan2";
    QTest::newRow("camera 4") << "image 4" << false << "camera number out of range";
    QTest::newRow("laser 4") << "scan 4" << false << "laserNumber out of range";
    QTest::newRow("kinect 7") << "kinect 7" << false << "";
    QTest::newRow("channel 64") << "json 64" << false
                                << "Error set_json_message_with_data for topic 64: No such topic. : "
                                   "zel_veldo_rpc_json_message_with_data_topic_64";
    QTest::newRow("channel -1") << "json -1" << false
                                << "Error set_json_message_with_data for topic -1: No such topic. : "
                                   "zel_veldo_rpc_json_message_with_data_topic_-1";
    QTest::newRow("channel 35") << "json 35" << true << "";
    QTest::newRow("battery") << "battery" << true << "";
    QTest::newRow("log") << "log" << true << "";
}

// Before init() the shared-memory topics do not exist; nobody listening is no failure.
void TestServer::publisherFailures()
{
    QFETCH(QString, call);
    QFETCH(bool, result);
    QFETCH(QString, text);
    Server server;
    QSignalSpy log(&server, &zel::rpc::Server::log);
    const QStringList words = call.split(QLatin1Char(' '));
    const int index = words.value(1).toInt();
    bool ok = !result;
    if (words[0] == QLatin1String("image0"))
        ok = server.set_image0("x", 1, 1, 1, QStringLiteral("mono"));
    else if (words[0] == QLatin1String("scan2"))
        ok = server.set_scan2({1.0f}, {}, {});
    else if (words[0] == QLatin1String("image"))
        ok = server.set_image(uint(index), "x", 1, 1, 1, QStringLiteral("mono"));
    else if (words[0] == QLatin1String("scan"))
        ok = server.set_scan(uint(index), {}, {}, {});
    else if (words[0] == QLatin1String("kinect"))
        ok = server.set_kinect_depth(uint(index), {}, {}, 0, 0, 0, 0);
    else if (words[0] == QLatin1String("json"))
        ok = server.set_json_message_with_data(index, "{}", "x");
    else if (words[0] == QLatin1String("battery"))
        ok = server.set_battery(24.5f, 1.0f, true, 1, QStringLiteral("LiFePO4"), false, 0);
    else if (words[0] == QLatin1String("log"))
        ok = server.set_log(QStringLiteral("hello"), 2);
    QCOMPARE(ok, result);
    QCOMPARE(logTexts(log), text.isEmpty() ? QStringList() : QStringList{text});
    if (!log.isEmpty())
        QCOMPARE(log.at(0).at(1).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
