// The first topic family generated end to end: the bus server publishes, and a client whose
// members the generator wrote (ProbeClient, a stand-in of the catalogue client) receives each
// value as its typed signal; the client's generated publishers reach the server's listeners.
// Over TCP on loopback.

#include "rpc/server.h"
#include "tests/common/testtiming.h"
#include "tests/veldo_rpc/probeclient.h"
#include "veldo_rpc/catalogue.h"
#include "veldo_rpc/generatedsupport.h"

#include <QTcpServer>
#include <QtTest>

using namespace zel::rpc;
using namespace zel::rpc::serialization;
using namespace zel::veldo::rpc;
using zel::veldo::rpc::test::ProbeClient;

namespace {

const int kWait = zel::test::patience(10000);

const QStringList kTopics{"battery", "bumper", "set_motor0_mode", "display_clear", "motor0_setpoint"};

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A catalogue server for the chosen topics, declared as the catalogue table says.
class CatalogueServer : public Server
{
public:
    using Server::publishTopic;
    using Server::registerTopicListener;
    using Server::unregisterTopicListener;

    CatalogueServer()
    {
        setPort(freePort());
        setLocalIPCEnabled(false);
        setGreeting(QStringLiteral("Veldo RPC Server"));
        int n = 0;
        const catalogue::ServerTopic *topics = catalogue::serverTopics(&n);
        beginAddTopicGroup();
        for (int i = 0; i < n; ++i) {
            const QString name = QLatin1String(topics[i].shortName);
            if (!kTopics.contains(name))
                continue;
            const QString wire = catalogue::prefix() + name;
            switch (topics[i].kind) {
            case catalogue::ServerKind::Plain: addTopic(wire, 0, topics[i].serverOnly); break;
            case catalogue::ServerKind::Permanent: addPermanentTopic(wire, 0, topics[i].serverOnly); break;
            case catalogue::ServerKind::Enqueued: addEnqueuedTopic(wire, topics[i].serverOnly); break;
            }
        }
        endAddTopicGroup();
    }

    // What the server's own listeners received.
    QList<QByteArray> received;
    void onBattery(const zel_veldo_rpc_battery_t &data, const ClientInfo &, ErrorCode error)
    {
        if (error == NoError)
            received << toByteArray(data);
    }
};

} // namespace

class TestBusRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serverToClient();
    void valueAfterValue_data();
    void valueAfterValue();
    void clientToServer();
    void infoTopic();
    void publishWhileDisconnected();
    void cleanupTestCase();

private:
    CatalogueServer *server = nullptr;
    ProbeClient *client = nullptr;
};

void TestBusRoundTrip::initTestCase()
{
    zel::rpc::registerMetaTypes();
    server = new CatalogueServer;
    QVERIFY(server->listen(true));
    client = new ProbeClient;
    client->setLocalIPCEnabled(false);
    client->setExpectedGreeting(QStringLiteral("Veldo RPC Server"));
    QVERIFY(server->port() > 0);
    client->setAddress(QStringLiteral("127.0.0.1:%1").arg(server->port()));
    QSignalSpy connected(client, &Client::connected);
    client->connectToServer(zel::test::patience(5000));
    QTRY_VERIFY_WITH_TIMEOUT(client->isConnected() && !connected.isEmpty(), kWait);
    QSignalSpy registered(server, &Server::registeredTopicListener);
    client->set_zel_veldo_rpc_battery_enabled(true);
    client->set_zel_veldo_rpc_bumper_enabled(true);
    client->set_zel_veldo_rpc_set_motor0_mode_enabled(true);
    client->set_zel_veldo_rpc_display_clear_enabled(true);
    client->set_zel_veldo_rpc_motor0_setpoint_enabled(true);
    QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 5, kWait);
    QVERIFY(client->is_zel_veldo_rpc_battery_enabled());
    QVERIFY(!client->is_zel_veldo_rpc_battery_info_enabled());
}

void TestBusRoundTrip::serverToClient()
{
    QSignalSpy battery(client, &ProbeClient::battery_changed);
    QSignalSpy bumper(client, &ProbeClient::bumper_changed);
    QSignalSpy mode(client, &ProbeClient::set_motor0_mode_changed);
    QSignalSpy clear(client, &ProbeClient::display_clear_changed);
    QSignalSpy setpoint(client, &ProbeClient::motor0_setpoint_changed);

    using B = zel_veldo_rpc_battery_t;
    server->publishTopic(QStringLiteral("zel_veldo_rpc_battery"),
                         gen::record<B>(&B::battery_voltage, 24.5f, &B::system_current, 1.25f, &B::ext_power, true,
                                        &B::num_chargers, 2, &B::batteryType, QStringLiteral("LiFePO4"),
                                        &B::batteryLow, true, &B::batteryLowShutdownCounter, 9));
    server->publishTopic(QStringLiteral("zel_veldo_rpc_bumper"), createPrimitive(true));
    server->publishTopic(QStringLiteral("zel_veldo_rpc_set_motor0_mode"),
                         QSharedPointer<String>::create(QStringLiteral("velocity")));
    server->publishTopic(QStringLiteral("zel_veldo_rpc_display_clear"), Serializable::empty);
    server->publishTopic(QStringLiteral("zel_veldo_rpc_motor0_setpoint"), createPrimitive(0.75f));

    QTRY_COMPARE_WITH_TIMEOUT(battery.size(), 1, kWait);
    QCOMPARE(battery.at(0), (QVariantList{24.5f, 1.25f, true, 2, QStringLiteral("LiFePO4"), true, 9}));
    QTRY_COMPARE_WITH_TIMEOUT(bumper.size(), 1, kWait);
    QCOMPARE(bumper.at(0), QVariantList{true});
    QTRY_COMPARE_WITH_TIMEOUT(mode.size(), 1, kWait);
    QCOMPARE(mode.at(0), QVariantList{QStringLiteral("velocity")});
    QTRY_COMPARE_WITH_TIMEOUT(clear.size(), 1, kWait);
    QCOMPARE(clear.at(0), QVariantList{});
    // The sender argument: the server publishes itself, with a null address and port 0.
    QTRY_COMPARE_WITH_TIMEOUT(setpoint.size(), 1, kWait);
    QCOMPARE(setpoint.at(0).at(0).toFloat(), 0.75f);
    QCOMPARE(setpoint.at(0).at(1).value<ClientInfo>(), ClientInfo::serverIdentity());
}

void TestBusRoundTrip::valueAfterValue_data()
{
    // One row after the other on the same connection: the client reads a value into the record
    // of an earlier one of the channel once that has been delivered, so a row whose text is
    // shorter than the last, or that follows a value that failed to read, must come out whole.
    QTest::addColumn<float>("voltage");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("malformed");
    QTest::newRow("first") << 11.0f << QStringLiteral("a rather long battery type name") << false;
    QTest::newRow("shorter text") << 12.0f << QStringLiteral("AGM") << false;
    QTest::newRow("empty text") << 13.0f << QString() << false;
    QTest::newRow("truncated record") << 0.0f << QString() << true;
    QTest::newRow("after a failed read") << 14.0f << QStringLiteral("LiFePO4") << false;
    QTest::newRow("same again") << 14.0f << QStringLiteral("LiFePO4") << false;
}

void TestBusRoundTrip::valueAfterValue()
{
    QFETCH(float, voltage);
    QFETCH(QString, type);
    QFETCH(bool, malformed);
    QSignalSpy battery(client, &ProbeClient::battery_changed);
    QSignalSpy log(client, &Client::log);
    const QString topic = QStringLiteral("zel_veldo_rpc_battery");
    if (malformed) {
        // The first field only: the record ends early.
        server->publishTopic(topic, createPrimitive(zel_veldo_rpc_battery_t().typeName()));
        QTRY_VERIFY_WITH_TIMEOUT(!log.isEmpty(), kWait);
        QVERIFY2(log.last().at(0).toString().startsWith(QStringLiteral("Dropped a value of zel_veldo_rpc_battery")),
                 qPrintable(log.last().at(0).toString()));
        QCOMPARE(battery.size(), 0);
        return;
    }
    using B = zel_veldo_rpc_battery_t;
    server->publishTopic(topic, gen::record<B>(&B::battery_voltage, voltage, &B::system_current, voltage / 10,
                                               &B::ext_power, voltage > 12, &B::num_chargers, int(voltage),
                                               &B::batteryType, type, &B::batteryLow, voltage < 12,
                                               &B::batteryLowShutdownCounter, int(voltage) * 2));
    QTRY_COMPARE_WITH_TIMEOUT(battery.size(), 1, kWait);
    QCOMPARE(battery.at(0),
             (QVariantList{voltage, voltage / 10, voltage > 12, int(voltage), type, voltage < 12, int(voltage) * 2}));
}

void TestBusRoundTrip::clientToServer()
{
    server->registerTopicListener(
        QStringLiteral("zel_veldo_rpc_battery"),
        QSharedPointer<zel::rpc::detail::TopicListener<CatalogueServer, zel_veldo_rpc_battery_t>>::create(
            server, &CatalogueServer::onBattery));
    QVERIFY(client->set_battery(12.0f, -0.5f, false, 1, QStringLiteral("lead"), false, 0));
    using B = zel_veldo_rpc_battery_t;
    const QByteArray expected = toByteArray(*gen::record<B>(&B::battery_voltage, 12.0f, &B::system_current, -0.5f,
                                                            &B::num_chargers, 1, &B::batteryType, QStringLiteral("lead")));
    // battery is a permanent topic: the new listener may first get the last value published.
    QTRY_VERIFY_WITH_TIMEOUT(server->received.contains(expected), kWait);
    server->unregisterTopicListener(QStringLiteral("zel_veldo_rpc_battery"));
}

void TestBusRoundTrip::infoTopic()
{
    QSignalSpy info(client, &ProbeClient::battery_info_changed);
    client->set_zel_veldo_rpc_battery_info_enabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(!info.isEmpty(), kWait);
    // The client itself listens to battery, so the set names it.
    QTRY_VERIFY_WITH_TIMEOUT(!info.last().at(0).value<ClientInfoSet>().isEmpty(), kWait);
    QVERIFY(client->is_zel_veldo_rpc_battery_info_enabled());
    client->set_zel_veldo_rpc_battery_info_enabled(false);
    QVERIFY(!client->is_zel_veldo_rpc_battery_info_enabled());
}

void TestBusRoundTrip::publishWhileDisconnected()
{
    ProbeClient lonely;
    QSignalSpy log(&lonely, &Client::log);
    QVERIFY(!lonely.set_battery(1, 2, true, 3, QStringLiteral("x"), false, 4));
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.at(0).at(0).toString(), QStringLiteral("Error set_battery: No connection to the RPC server."));
    QCOMPARE(log.at(0).at(1).toInt(), 1);
    QVERIFY(!lonely.set_display_clear());
    QCOMPARE(log.at(1).at(0).toString(), QStringLiteral("Error set_display_clear: No connection to the RPC server."));
}

void TestBusRoundTrip::cleanupTestCase()
{
    delete client;
    delete server;
}

QTEST_GUILESS_MAIN(TestBusRoundTrip)
#include "tst_busroundtrip.moc"
