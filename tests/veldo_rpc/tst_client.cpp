// The catalogue client's core against the project's bus server on loopback: its topic tables
// and setTopicEnabled, the address with the default port, the greeting it
// insists on, the parameter store and the push on every connection, and each
// remote-function wrapper on success, without a connection and against a server that lacks
// the function.

#include "rpc/exception.h"
#include "rpc/serialization/primitive.h"
#include "rpc/serialization/string.h"
#include "tests/common/testtiming.h"
#include "tests/veldo_rpc/robotserver.h"
#include "veldo_rpc/client.h"

#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using zel::rpc::ErrorCode;
using zel::rpc::Exception;
using zel::rpc::serialization::Primitive;
using zel::rpc::serialization::Serializable;
using zel::rpc::serialization::String;
using zel::rpc::serialization::toByteArray;
using zel::veldo::rpc::Client;
using zel::veldo::rpc::ProcessStatus;
using zel::veldo::rpc::test::RobotServerThread;

namespace {

const int kWait = zel::test::patience(10000);

// The bus client's protected query, to see which listener a setter registered.
class TestClient : public Client
{
public:
    using Client::Client;
    using Client::isTopicListenerRegistered;
};

QStringList texts(const QSignalSpy &log)
{
    QStringList out;
    for (const QList<QVariant> &args : log)
        out << args.at(0).toString();
    return out;
}

bool connectTo(Client &client, int port)
{
    QSignalSpy connected(&client, &Client::is_connected);
    client.setAddress(QStringLiteral("127.0.0.1:%1").arg(port));
    client.connectToServer(zel::test::patience(5000));
    return connected.wait(kWait);
}

QString message(ErrorCode code) { return Exception(code).getMessage(); }

QByteArray bytesOf(const Serializable &value) { return toByteArray(value); }

} // namespace

Q_DECLARE_METATYPE(std::function<QVariant(Client &)>)

class TestClient_ : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void construction();
    void tables();
    void setTopicEnabled_data();
    void setTopicEnabled();
    void setTopicEnabledRefusedByServer();
    void jsonChannelSwitch_data();
    void jsonChannelSwitch();
    void address_data();
    void address();
    void defaultPortOnTheWire();
    void greeting_data();
    void greeting();
    void localParameters();
    void parameterFiles();
    void parameterFileErrors();
    void setParameterLocalAndRemote();
    void remoteParameters();
    void pushOnEveryConnection();
    void remoteFunctions_data();
    void remoteFunctions();
    void remoteFunctionParameters();
    void connectionSlots();
    void cleanupTestCase();

private:
    std::unique_ptr<RobotServerThread> full;  // topics and functions
    std::unique_ptr<RobotServerThread> bare;  // neither
    std::unique_ptr<TestClient> toFull;       // connected to full
};

void TestClient_::initTestCase()
{
    zel::rpc::registerMetaTypes();
    full.reset(new RobotServerThread({}));
    QVERIFY(full->startListening());
    RobotServerThread::Options options;
    options.functions = false;
    options.topics = false;
    bare.reset(new RobotServerThread(options));
    QVERIFY(bare->startListening());
    toFull.reset(new TestClient);
    toFull->setName(QStringLiteral("console"));
    QVERIFY(connectTo(*toFull, full->port()));
}

void TestClient_::cleanupTestCase()
{
    toFull.reset();
    full.reset();
    bare.reset();
}

// Steps 3 to 5 of the construction, and the meta types.
void TestClient_::construction()
{
    Client client;
    QVERIFY(!client.isLocalIPCEnabled());
    QCOMPARE(client.expectedGreeting(), QStringLiteral("Veldo RPC Server"));
    QCOMPARE(client.address(), QString());
    for (const char *name : {"QVector<float>", "QVector<int>", "resolutions_t", "zel::rpc::Exception",
                             "zel::veldo::rpc::GrapplerServoInfo", "zel::veldo::rpc::ProcessStatus",
                             "zel::veldo::rpc::ProcessOutput"})
        QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
    QCOMPARE(QString::fromLatin1(Client::staticMetaObject.className()), QStringLiteral("zel::veldo::rpc::Client"));
    QCOMPARE(Client::staticMetaObject.superClass(), &zel::rpc::Client::staticMetaObject);
}

// The four tables after construction: 550 names (two per listenable topic and per alias),
// 64 channels, 14 aliases; a second client has equal tables.
void TestClient_::tables()
{
    Client client;
    const QStringList all = client.allTopics();
    QCOMPARE(all.size(), 550);
    QStringList sorted = all;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(all, sorted);
    QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 550);
    for (const char *key : {"zel_veldo_rpc_battery", "zel_veldo_rpc_battery_info", "smartCdl", "smartCdl_info",
                            "zel_veldo_rpc_charger0_info_info", "zel_veldo_rpc_json_message_with_data_topic_63_info",
                            "Tessaro_server_response_info"})
        QVERIFY2(all.contains(QLatin1String(key)), key);
    for (const QString &key : all)
        QVERIFY2(!key.endsWith(QLatin1String("__info")), qPrintable(key));
    for (const char *key : {"zel_veldo_rpc_current_controller", "zel_veldo_rpc_charger0_get_version"})
        QVERIFY2(!all.contains(QLatin1String(key)), key);
    QCOMPARE(all.filter(QRegularExpression(QStringLiteral("^zel_veldo_rpc_json_message_with_data_topic_\\d+$"))).size(), 64);

    const QMap<int, QString> aliases{{0, "smartNavigationPlanner_response"}, {1, "smartCdl"}, {2, "smartPersonTracker"},
                                     {3, "fileSystem_request"}, {4, "fileSystem_response"}, {32, "smartNavigationPlanner"},
                                     {33, "ledd"}, {34, "customVis"}, {35, "mapDirWithData"},
                                     {36, "smartNavigationCostMap"}, {37, "imageinfo"},
                                     {48, "smartNavigationPlanner_request"}, {49, "Tessaro_server_request"},
                                     {50, "Tessaro_server_response"}};
    int aliased = 0;
    for (int channel = -1; channel <= 64; ++channel) {
        QCOMPARE(client.json_message_with_data_topics_alias(channel), aliases.value(channel));
        aliased += !client.json_message_with_data_topics_alias(channel).isEmpty();
    }
    QCOMPARE(aliased, 14);
    QVERIFY(client.json_message_with_data_topics_alias(5).isNull());

    Client second;
    QCOMPARE(second.allTopics(), all);
}

// setTopicEnabled as one table: the name given, the result, the log text, and the bus
// listener that the setter registered (and unregisters with false).
void TestClient_::setTopicEnabled_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("listener");
    const QString json = QStringLiteral("zel_veldo_rpc_json_message_with_data_topic_%1");
    QTest::newRow("short name") << "battery" << true << "zel_veldo_rpc_battery";
    QTest::newRow("short name and _info") << "battery_info" << true << "zel_veldo_rpc_battery__info";
    QTest::newRow("full wire name") << "zel_veldo_rpc_battery" << false << QString();
    QTest::newRow("two underscores") << "battery__info" << false << QString();
    QTest::newRow("alias") << "smartCdl" << true << json.arg(1);
    QTest::newRow("alias switched by the fleet") << "mapDirWithData" << true << json.arg(35);
    QTest::newRow("alias and _info") << "smartCdl_info" << false << QString();
    QTest::newRow("JSON channel") << "json_message_with_data_topic_1" << true << json.arg(1);
    QTest::newRow("JSON channel's _info") << "json_message_with_data_topic_1_info" << true << json.arg(1) + "__info";
    QTest::newRow("channel without alias") << "json_message_with_data_topic_5" << true << json.arg(5);
    QTest::newRow("name ending in _info") << "charger0_info" << true << "zel_veldo_rpc_charger0_info";
    QTest::newRow("its info") << "charger0_info_info" << true << "zel_veldo_rpc_charger0_info__info";
    QTest::newRow("festool's info") << "festool_charger_info_info" << true << "zel_veldo_rpc_festool_charger_info__info";
    QTest::newRow("listen-only") << "kinect0_led" << true << "zel_veldo_rpc_kinect0_led";
    QTest::newRow("wrong letter case") << "Battery" << false << QString();
    QTest::newRow("empty") << "" << false << QString();
    QTest::newRow("publish-only") << "charger0_get_version" << false << QString();
    QTest::newRow("signal-only") << "current_controller" << false << QString();
}

void TestClient_::setTopicEnabled()
{
    QFETCH(QString, name);
    QFETCH(bool, found);
    QFETCH(QString, listener);
    TestClient &client = *toFull;
    QSignalSpy log(&client, &zel::rpc::Client::log);
    QCOMPARE(client.setTopicEnabled(name, true), found);
    if (!found) {
        QCOMPARE(texts(log), QStringList{QStringLiteral("Unknown topic %1").arg(name)});
        QCOMPARE(log.at(0).at(1).toInt(), 1);
        QCOMPARE(client.setTopicEnabled(name, false), false);
        return;
    }
    QCOMPARE(texts(log), QStringList());
    QVERIFY(client.isTopicListenerRegistered(listener));
    if (listener.endsWith(QLatin1String("__info"))) {
        // The info switch leaves the data listener alone, and its one-underscore table key
        // never reaches the bus.
        const QString data = listener.left(listener.size() - 6);
        QVERIFY(!client.isTopicListenerRegistered(data));
        QVERIFY(!client.isTopicListenerRegistered(data + QLatin1String("_info")));
    }
    QVERIFY(client.setTopicEnabled(name, true)); // twice: still on
    QVERIFY(client.isTopicListenerRegistered(listener));
    QVERIFY(client.setTopicEnabled(name, false));
    QVERIFY(!client.isTopicListenerRegistered(listener));
    QVERIFY(client.setTopicEnabled(name, false)); // off already: still true
    QCOMPARE(texts(log), QStringList());
}

// A server whose configuration lacks the topic: the setter raises error 8, the slot logs it.
void TestClient_::setTopicEnabledRefusedByServer()
{
    TestClient client;
    QVERIFY(connectTo(client, bare->port()));
    QSignalSpy log(&client, &zel::rpc::Client::log);
    QVERIFY(!client.setTopicEnabled(QStringLiteral("battery"), true));
    QCOMPARE(texts(log), QStringList{QStringLiteral("Client error: ") + message(zel::rpc::NoSuchTopic)
                                     + QStringLiteral(" : zel_veldo_rpc_battery")});
    QVERIFY(!client.set_json_message_with_data_topic_Enabled(7, true));
    QCOMPARE(texts(log).last(), QStringLiteral("Client error: ") + message(zel::rpc::NoSuchTopic)
                                    + QStringLiteral(" : zel_veldo_rpc_json_message_with_data_topic_7"));
    // Switching off never fails.
    QVERIFY(client.setTopicEnabled(QStringLiteral("battery"), false));
}

void TestClient_::jsonChannelSwitch_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("found");
    QTest::newRow("0") << 0 << true;
    QTest::newRow("5") << 5 << true;
    QTest::newRow("63") << 63 << true;
    QTest::newRow("64") << 64 << false;
    QTest::newRow("-1") << -1 << false;
}

// set_json_message_with_data_topic_Enabled switches the data listener only.
void TestClient_::jsonChannelSwitch()
{
    QFETCH(int, channel);
    QFETCH(bool, found);
    TestClient &client = *toFull;
    QSignalSpy log(&client, &zel::rpc::Client::log);
    const QString name = QStringLiteral("zel_veldo_rpc_json_message_with_data_topic_%1").arg(channel);
    QCOMPARE(client.set_json_message_with_data_topic_Enabled(channel, true), found);
    if (!found) {
        QCOMPARE(texts(log), QStringList{QStringLiteral("Unknown json_message_with_data_topic %1").arg(channel)});
        return;
    }
    QVERIFY(log.isEmpty());
    QVERIFY(client.isTopicListenerRegistered(name));
    QVERIFY(!client.isTopicListenerRegistered(name + QLatin1String("__info")));
    QVERIFY(client.set_json_message_with_data_topic_Enabled(channel, false));
    QVERIFY(!client.isTopicListenerRegistered(name));
}

// What reaches the bus client (its own address()) and what the catalogue client shows.
void TestClient_::address_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("onTheBus");
    QTest::addColumn<QString>("shown");
    QTest::newRow("bare IPv4") << "127.0.0.5" << "127.0.0.5:12080" << "127.0.0.5";
    QTest::newRow("another port") << "127.0.0.5:9280" << "127.0.0.5:9280" << "127.0.0.5:9280";
    QTest::newRow("the default port given") << "127.0.0.5:12080" << "127.0.0.5:12080" << "127.0.0.5";
    QTest::newRow("empty") << "" << ":12080" << "";
}

void TestClient_::address()
{
    QFETCH(QString, given);
    QFETCH(QString, onTheBus);
    QFETCH(QString, shown);
    Client client;
    client.setAddress(given);
    const zel::rpc::Client &bus = client;
    QCOMPARE(bus.address(), onTheBus);
    QCOMPARE(client.address(), shown);
}

// An IPv6 text holds colons, so it gets no default port and goes to the bus client as it is;
// the bus client reads the piece after the first colon as the port and refuses the text.
void TestClient_::defaultPortOnTheWire()
{
    {
        Client client;
        QSignalSpy log(&client, &zel::rpc::Client::log);
        client.setAddress(QStringLiteral("127.0.0.5:9280"));
        client.setAddress(QStringLiteral("::1"));
        QTRY_VERIFY_WITH_TIMEOUT(!log.isEmpty(), kWait);
        QVERIFY2(texts(log).at(0).startsWith(QStringLiteral("Address ::1 refused")), qPrintable(texts(log).at(0)));
        QCOMPARE(client.address(), QStringLiteral("127.0.0.5:9280"));
    }
    // A bare address connects to port 12080 when nobody else holds it.
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 12080))
            QSKIP("port 12080 is in use on this machine");
        probe.close();
        RobotServerThread::Options options;
        options.port = 12080;
        options.functions = false;
        RobotServerThread server(options);
        if (!server.startListening())
            QSKIP("port 12080 was taken meanwhile");
        Client client;
        QSignalSpy connected(&client, &Client::is_connected);
        client.setAddress(QStringLiteral("127.0.0.1"));
        client.connectToServer(zel::test::patience(5000));
        QVERIFY(connected.wait(kWait));
        QCOMPARE(client.peerPort(), quint16(12080));
        QCOMPARE(client.address(), QStringLiteral("127.0.0.1"));
    }
}

void TestClient_::greeting_data()
{
    QTest::addColumn<QString>("greeting");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("a robot") << "Veldo RPC Server" << true;
    QTest::newRow("the bus server's default") << "ZEL RPC Server 100" << false;
    QTest::newRow("letter case") << "veldo RPC Server" << false;
}

void TestClient_::greeting()
{
    QFETCH(QString, greeting);
    QFETCH(bool, accepted);
    RobotServerThread::Options options;
    options.greeting = greeting;
    options.functions = false;
    RobotServerThread server(options);
    QVERIFY(server.startListening());
    Client client;
    QSignalSpy connected(&client, &Client::is_connected);
    QSignalSpy disconnected(&client, &zel::rpc::Client::disconnected);
    QSignalSpy log(&client, &zel::rpc::Client::log);
    client.setAddress(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    client.connectToServer(zel::test::patience(5000));
    QTRY_VERIFY_WITH_TIMEOUT(!connected.isEmpty() || !disconnected.isEmpty(), kWait);
    QCOMPARE(connected.size(), accepted ? 1 : 0);
    if (!accepted) {
        QCOMPARE(disconnected.at(0).at(0).value<ErrorCode>(), zel::rpc::IncompatibleServer);
        QVERIFY(texts(log).contains(
            QStringLiteral("Server greeting \"%1\" is not the expected \"Veldo RPC Server\"").arg(greeting)));
        QVERIFY(!client.isConnected());
    }
}

// The lookup order of the local store: user value, default value, the caller's default.
void TestClient_::localParameters()
{
    QTemporaryDir dir;
    const QString defaults = dir.filePath("defaults.ini"), user = dir.filePath("user.ini");
    {
        QSettings d(defaults, QSettings::IniFormat);
        d.setValue("speed", 2);
        d.setValue("only_default", "d");
        QSettings u(user, QSettings::IniFormat);
        u.setValue("speed", 1);
    }
    Client client;
    QCOMPARE(client.getLocalParameter("~/speed", 5).toInt(), 5);
    client.readParameters(defaults, user);
    QCOMPARE(client.getLocalParameter("~/speed", 5).toInt(), 1);
    QCOMPARE(client.getLocalParameter("speed", 5).toInt(), 1);
    QCOMPARE(client.getLocalParameter("~/only_default", 5).toString(), QStringLiteral("d"));
    QCOMPARE(client.getLocalParameter("~/nothing", 5).toInt(), 5);
    QCOMPARE(client.getLocalParameters().size(), 2);
    QCOMPARE(client.getLocalParameters().value("speed").toInt(), 1);

    Client defaultsOnly;
    defaultsOnly.readParameters(defaults, dir.filePath("none.ini"));
    QCOMPARE(defaultsOnly.getLocalParameter("~/speed", 5).toInt(), 2);
    // Answered from the store, without a call.
    QVERIFY(defaultsOnly.containsParameter("~/speed"));
    QVERIFY(!defaultsOnly.containsParameter("~/nothing"));
    QCOMPARE(defaultsOnly.getParameter("~/speed", 5).toInt(), 2);
}

// Reading logs each file's status and a summary in which user values carry a star; a second
// reading adds to the store.
void TestClient_::parameterFiles()
{
    QTemporaryDir dir;
    const QString defaults = dir.filePath("defaults.ini"), user = dir.filePath("user.ini");
    {
        QSettings d(defaults, QSettings::IniFormat);
        d.setValue("a", 1);
        d.setValue("group/b", "x");
        QSettings u(user, QSettings::IniFormat);
        u.setValue("c", 2);
        u.setValue("group/b", "y");
    }
    Client client;
    QSignalSpy log(&client, &zel::rpc::Client::log);
    client.readParameters(defaults, user);
    QCOMPARE(log.size(), 3);
    QCOMPARE(texts(log).at(0), QStringLiteral("Success reading %1").arg(defaults));
    QCOMPARE(texts(log).at(1), QStringLiteral("Success reading %1").arg(user));
    const QString summary = texts(log).at(2);
    QVERIFY(summary.startsWith(QLatin1Char('\n')));
    QVERIFY(summary.endsWith(QLatin1Char('\n')));
    QStringList lines = summary.mid(1).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    lines.sort();
    QCOMPARE(lines, (QStringList{"*c : 2", "*group/b : y", "a : 1"}));

    const QString more = dir.filePath("more.ini");
    {
        QSettings m(more, QSettings::IniFormat);
        m.setValue("d", 4);
    }
    client.readParameters(more, dir.filePath("none.ini"));
    QCOMPARE(client.getLocalParameter("~/a", 0).toInt(), 1);
    QCOMPARE(client.getLocalParameter("~/d", 0).toInt(), 4);
    QCOMPARE(client.getLocalParameter("~/group/b", 0).toString(), QStringLiteral("y"));
}

void TestClient_::parameterFileErrors()
{
    QTemporaryDir dir;
    // A directory cannot be read as a file.
    const QString folder = dir.path();
    const QString broken = dir.filePath("broken.ini");
    {
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[unclosed\nkey=\"value\n\x01\x02=\n");
    }
    Client client;
    QSignalSpy log(&client, &zel::rpc::Client::log);
    client.readParameters(folder, broken);
    QCOMPARE(log.size(), 3);
    QVERIFY2(texts(log).at(0) == QStringLiteral("AccessError %1").arg(folder)
                 || texts(log).at(0) == QStringLiteral("FormatError %1").arg(folder),
             qPrintable(texts(log).at(0)));
    QCOMPARE(texts(log).at(1), QStringLiteral("FormatError %1").arg(broken));
}

// A local key is stored, saved to the user file and sent under the client's name; another
// key goes to the robot unchanged.
void TestClient_::setParameterLocalAndRemote()
{
    QTemporaryDir dir;
    const QString user = dir.filePath("user.ini");
    TestClient &client = *toFull;
    client.readParameters(dir.filePath("defaults.ini"), user);
    full->clearCalls();
    QVERIFY(client.setParameter("~/speed", 3));
    QCOMPARE(client.getLocalParameter("~/speed", 0).toInt(), 3);
    QCOMPARE(QSettings(user, QSettings::IniFormat).value("speed").toInt(), 3);
    QCOMPARE(full->parameters().value("console/speed").toInt(), 3);

    QVERIFY(client.setParameter("speed", 4));
    QCOMPARE(full->parameters().value("speed").toInt(), 4);
    QCOMPARE(client.getLocalParameter("~/speed", 0).toInt(), 3);

    QVERIFY(client.setParameter("~/a~/b", 1));
    QCOMPARE(client.getLocalParameter("ab", 0).toInt(), 1);
    QCOMPARE(full->parameters().value("console/ab").toInt(), 1);
    QCOMPARE(QSettings(user, QSettings::IniFormat).value("ab").toInt(), 1);

    // Local queries make no call.
    const int before = full->calls().size();
    QVERIFY(client.containsParameter("~/speed"));
    QCOMPARE(client.getParameter("~/speed", 0).toInt(), 3);
    QCOMPARE(full->calls().size(), before);

    // Not connected: the local change stays, the remote part fails with its log line.
    Client lonely;
    lonely.readParameters(dir.filePath("defaults.ini"), dir.filePath("lonely.ini"));
    QSignalSpy log(&lonely, &zel::rpc::Client::log);
    QVERIFY(!lonely.setParameter("~/x", 7));
    QCOMPARE(texts(log), QStringList{message(zel::rpc::NoConnection)});
    QCOMPARE(lonely.getLocalParameter("~/x", 0).toInt(), 7);
    QCOMPARE(QSettings(dir.filePath("lonely.ini"), QSettings::IniFormat).value("x").toInt(), 7);
}

void TestClient_::remoteParameters()
{
    TestClient &client = *toFull;
    full->setParameters({{"speed", 9}, {"name", "r2"}});
    QCOMPARE(client.getParameter("speed", 5).toInt(), 9);
    QCOMPARE(client.getParameter("missing", 5).toInt(), 5); // a null answer
    QVERIFY(client.containsParameter("name"));
    QVERIFY(!client.containsParameter("missing"));
    QCOMPARE(client.getParameters(), (QMap<QString, QVariant>{{"speed", 9}, {"name", "r2"}}));
}

// Every connection pushes the local store, prefixed with the client's name, also when empty.
void TestClient_::pushOnEveryConnection()
{
    QTemporaryDir dir;
    const QString defaults = dir.filePath("defaults.ini"), user = dir.filePath("user.ini");
    {
        QSettings d(defaults, QSettings::IniFormat);
        d.setValue("a", 1);
        d.setValue("b", 2);
        QSettings u(user, QSettings::IniFormat);
        u.setValue("b", 3);
    }
    auto pushes = [&] {
        QList<QMap<QString, QVariant>> out;
        for (const auto &call : full->calls()) {
            if (call.function != QLatin1String("zel_veldo_rpc_set_parameters"))
                continue;
            Primitive<QMap<QString, QVariant>> map;
            zel::rpc::serialization::fromByteArray(call.param, map);
            out << map.value();
        }
        return out;
    };
    full->clearCalls();
    {
        Client empty;
        empty.setName(QStringLiteral("empty"));
        QVERIFY(connectTo(empty, full->port()));
        QCOMPARE(pushes().size(), 1);
        QVERIFY(pushes().at(0).isEmpty());
    }
    full->clearCalls();
    Client client;
    client.setName(QStringLiteral("console"));
    client.readParameters(defaults, user);
    QVERIFY(connectTo(client, full->port()));
    const QMap<QString, QVariant> expected{{"console/a", 1}, {"console/b", 3}};
    QCOMPARE(pushes().size(), 1);
    QCOMPARE(pushes().at(0).keys(), expected.keys());
    QCOMPARE(pushes().at(0).value("console/a").toInt(), 1);
    QCOMPARE(pushes().at(0).value("console/b").toInt(), 3);

    QSignalSpy gone(&client, &Client::is_disconnected);
    client.disconnectFromServer();
    QVERIFY(gone.wait(kWait));
    QVERIFY(connectTo(client, full->port()));
    QCOMPARE(pushes().size(), 2);
    QCOMPARE(pushes().at(1).keys(), expected.keys());
}

// Each wrapper: its answer on success, and its fixed failure value and log text without a
// connection and against a server that lacks the function (error 4).
void TestClient_::remoteFunctions_data()
{
    using Call = std::function<QVariant(Client &)>;
    QTest::addColumn<Call>("call");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QVariant>("failure");
    QTest::addColumn<QString>("prefix");
    auto status = [](const ProcessStatus &s) {
        return QVariantList{s.id, s.state, s.exitCode, s.exitStatus, s.error};
    };
    const QVariantList defaultStatus{-1, 0, -1, -1, -1};
    const QList<QVariant> ids{3, 5, 8};
    QTest::newRow("disconnectClient")
        << Call([](Client &c) { return QVariant(c.disconnectClient(QHostAddress("127.0.0.9"), 65535)); })
        << QVariant(true) << QVariant(false) << "Error disconnectClient: ";
    QTest::newRow("launchProcess")
        << Call([](Client &c) { return QVariant(c.launchProcess("prog", {"-a", "-b"}, "/tmp")); })
        << QVariant(102) << QVariant(-1) << "Error launchProcess: ";
    QTest::newRow("killProcess") << Call([](Client &c) { return QVariant(c.killProcess(21)); }) << QVariant(42)
                                 << QVariant(-1) << "Error killProcess: ";
    QTest::newRow("terminateProcess") << Call([](Client &c) { return QVariant(c.terminateProcess(7)); })
                                      << QVariant(21) << QVariant(-1) << "Error terminateProcess: ";
    QTest::newRow("getProcessIds") << Call([](Client &c) {
        QVariantList out;
        for (int id : c.getProcessIds())
            out << id;
        return QVariant(out);
    }) << QVariant(ids) << QVariant(QVariantList()) << "Error getProcessIds: ";
    QTest::newRow("getProcessStatus") << Call([status](Client &c) { return QVariant(status(c.getProcessStatus(4))); })
                                      << QVariant(QVariantList{4, 2, 0, 1, 5}) << QVariant(defaultStatus)
                                      << "Error getProcessStatus: ";
    QTest::newRow("getParameter") << Call([](Client &c) { return c.getParameter("speed", -5); }) << QVariant(9)
                                  << QVariant(-5) << "Error getParameter speed: ";
    QTest::newRow("getParameters") << Call([](Client &c) { return QVariant(c.getParameters()); })
                                   << QVariant(QVariantMap{{"speed", 9}}) << QVariant(QVariantMap()) << "";
    QTest::newRow("setParameter") << Call([](Client &c) { return QVariant(c.setParameter("speed", 9)); })
                                  << QVariant(true) << QVariant(false) << "";
    QTest::newRow("containsParameter") << Call([](Client &c) { return QVariant(c.containsParameter("speed")); })
                                       << QVariant(true) << QVariant(false) << "";
}

void TestClient_::remoteFunctions()
{
    QFETCH(std::function<QVariant(Client &)>, call);
    QFETCH(QVariant, answer);
    QFETCH(QVariant, failure);
    QFETCH(QString, prefix);

    full->setParameters({{"speed", 9}});
    QSignalSpy log(toFull.get(), &zel::rpc::Client::log);
    QCOMPARE(call(*toFull), answer);
    QVERIFY(log.isEmpty());

    Client lonely;
    QSignalSpy lonelyLog(&lonely, &zel::rpc::Client::log);
    QCOMPARE(call(lonely), failure);
    QCOMPARE(texts(lonelyLog), QStringList{prefix + message(zel::rpc::NoConnection)});
    QCOMPARE(lonelyLog.at(0).at(1).toInt(), 1);

    Client toBare;
    QVERIFY(connectTo(toBare, bare->port()));
    QSignalSpy bareLog(&toBare, &zel::rpc::Client::log);
    QCOMPARE(call(toBare), failure);
    QCOMPARE(texts(bareLog), QStringList{prefix + message(zel::rpc::UnsupportedFunction)});
}

// What the wrappers put on the wire, as the server read it.
void TestClient_::remoteFunctionParameters()
{
    TestClient &client = *toFull;
    full->clearCalls();
    QVERIFY(client.disconnectClient(QHostAddress("127.0.0.9"), 65535));
    QCOMPARE(client.launchProcess("prog", {}, "dir"), 100);
    QCOMPARE(client.getProcessIds(), (QVector<int>{3, 5, 8}));
    QCOMPARE(client.killProcess(-3), -6);
    const auto calls = full->calls();
    QCOMPARE(calls.size(), 4);

    QCOMPARE(calls.at(0).function, QStringLiteral("zel_veldo_rpc_disconnect_client"));
    QVERIFY(calls.at(0).param.endsWith(QByteArray::fromHex("ffff")));
    zel_veldo_rpc_disconnect_client_t disconnect;
    zel::rpc::serialization::fromByteArray(calls.at(0).param, disconnect);
    QCOMPARE(disconnect.address->value(), QHostAddress("127.0.0.9"));
    QCOMPARE(disconnect.port->value(), quint16(65535));

    zel_veldo_rpc_process_launch_t launch;
    launch.firstArgument->setValue("prog");
    launch.thirdArgument->setValue("dir");
    QCOMPARE(calls.at(1).param, bytesOf(launch));
    // The empty list is a count of zero.
    QVERIFY(calls.at(1).param.contains(bytesOf(String("prog")) + QByteArray::fromHex("00000000") + bytesOf(String("dir"))));

    QCOMPARE(calls.at(2).function, QStringLiteral("zel_veldo_rpc_process_getids"));
    QCOMPARE(calls.at(2).param, QByteArray()); // the shared empty value
    QCOMPARE(calls.at(3).param, bytesOf(Primitive<int>(-3)));
}

// The four connection slots' log lines and the two signals.
void TestClient_::connectionSlots()
{
    Client client;
    QSignalSpy log(&client, &zel::rpc::Client::log);
    QSignalSpy up(&client, &Client::is_connected);
    QSignalSpy down(&client, &Client::is_disconnected);
    QVERIFY(connectTo(client, full->port()));
    QVERIFY(texts(log).contains(QStringLiteral("Connected")));
    QVERIFY(texts(log).contains(QStringLiteral("State changed to %1").arg(int(QAbstractSocket::ConnectedState))));
    client.disconnectFromServer();
    QVERIFY(down.wait(kWait));
    QCOMPARE(up.size(), 1);
    QCOMPARE(down.size(), 1);
    QVERIFY(texts(log).contains(QStringLiteral("Disconnected")));
    QVERIFY(texts(log).indexOf(QStringLiteral("Connected")) < texts(log).indexOf(QStringLiteral("Disconnected")));

    // A refused connection: the socket's error text is logged.
    Client refused;
    QSignalSpy refusedLog(&refused, &zel::rpc::Client::log);
    QSignalSpy error(&refused, &zel::rpc::Client::error);
    refused.setAddress(QStringLiteral("127.0.0.1:%1").arg(zel::veldo::rpc::test::freePort()));
    refused.connectToServer(zel::test::patience(5000));
    QVERIFY(error.wait(kWait));
    QVERIFY(texts(refusedLog).contains(error.at(0).at(1).toString()));
}

QTEST_GUILESS_MAIN(TestClient_)
#include "tst_client.moc"
