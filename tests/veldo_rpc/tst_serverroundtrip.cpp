// The robot catalogue server with the project's catalogue client on loopback: the client sees
// the server's topics before and after init(); every publisher of the server reaches the
// client's signal, and every listener of the server receives what the client publishes, as
// tables built from the two meta-objects. Where the server's members depart from the
// client's (fields left out, arguments reordered or renamed, the publisher as an argument),
// a small table says so. Also: listener sets, the server's own publications, permanent
// values for late listeners, deliveries that fail to decode, and the log level.

#include "rpc/exception.h"
#include "tests/common/testmain.h"
#include "tests/common/testtiming.h"
#include "tests/veldo_rpc/buspeer.h"
#include "veldo_rpc/client.h"
#include "veldo_rpc/server.h"

#include <QtTest>

#include <memory>

using zel::rpc::ClientInfo;
using zel::rpc::ClientInfoSet;
using zel::veldo::rpc::Client;
using zel::veldo::rpc::Server;
using zel::veldo::rpc::test::BusPeer;
using zel::veldo::rpc::test::RawValue;
using zel::veldo::rpc::test::bytesOf;
using zel::veldo::rpc::test::fieldsOf;
using zel::veldo::rpc::test::findTopic;
using zel::veldo::rpc::test::sampleOf;

namespace catalogue = zel::veldo::rpc::catalogue;
namespace serialization = zel::rpc::serialization;

namespace {

const int kWait = zel::test::patience(10000);
const QString kApp = QStringLiteral("robot");

// Where the server's members depart from the catalogue client's, by topic.
struct Departure
{
    const char *topic;
    const char *leftOut;     // record fields that the server's signal does not carry
    const char *defaults;    // record fields that the server's publisher leaves at their defaults
    const char *filled;      // record fields that the server's publisher fills itself
    const char *sameField;   // parameter names that stand for one field, "a=b,..."
    bool publisherArgument;  // the server's signal ends with the publisher
    bool reordered;          // the server's signal gives the record's fields in another order
};

const Departure kDepartures[] = {
    {"battery", "ext_power,num_chargers,batteryType,batteryLow,batteryLowShutdownCounter", "", "", "", false, false},
    {"odometry", "vx,vy,omega,sequence", "vx,vy,omega,sequence", "", "", false, false},
    {"camera0_capabilities", "cameraName,controls", "", "", "", false, false},
    {"set_northstar_parameters", "", "", "", "", false, true},
    {"log", "", "", "publisher", "", false, false},
    {"upload_program", "", "", "", "jsonData=infoData,data=payloadData", false, false},
    {"motor_setpoints", "", "", "", "", true, false},
    {"motor0_setpoint", "", "", "", "", true, false},
    {"motor1_setpoint", "", "", "", "", true, false},
    {"motor2_setpoint", "", "", "", "", true, false},
    {"motor3_setpoint", "", "", "", "", true, false},
};

const Departure &departureOf(const QString &topic)
{
    static const Departure none{"", "", "", "", "", false, false};
    for (const Departure &d : kDepartures)
        if (topic == QLatin1String(d.topic))
            return d;
    return none;
}

QStringList list(const char *text) { return QString::fromLatin1(text).split(QLatin1Char(','), Qt::SkipEmptyParts); }

// The index publishers of the server and the topic their index 2 (or channel 7) selects.
struct IndexSlot
{
    const char *slot;
    const char *topic;
    int index;
};
const IndexSlot kIndexSlots[] = {
    {"set_image", "image%1", 2},
    {"set_scan", "scan%1", 2},
    {"set_kinect_depth", "kinect%1_depth", 2},
    {"set_json_message_with_data", "json_message_with_data_topic_%1", 7},
};

struct Value
{
    QString name;
    int type;
    QVariant value;
};
using Values = QVector<Value>;

// The overload of the name with the most parameters.
QMetaMethod methodNamed(const QMetaObject &mo, const QByteArray &name)
{
    QMetaMethod found;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        if (mo.method(i).name() == name && (!found.isValid() || mo.method(i).parameterCount() > found.parameterCount()))
            found = mo.method(i);
    return found;
}

// Samples for every parameter of a method, salted by position.
Values samplesFor(const QMetaMethod &method)
{
    Values out;
    for (int i = 0; i < method.parameterCount(); ++i)
        out.append({QString::fromLatin1(method.parameterNames().at(i)), method.parameterType(i),
                    sampleOf(method.parameterType(i), i)});
    return out;
}

bool invokePublisher(QObject *object, const QMetaMethod &method, Values &args)
{
    QGenericArgument a[10];
    for (int i = 0; i < args.size(); ++i)
        a[i] = QGenericArgument(args[i].value.typeName(), args[i].value.data());
    bool ok = false;
    const bool invoked = method.invoke(object, Qt::DirectConnection, Q_RETURN_ARG(bool, ok), a[0], a[1], a[2], a[3],
                                       a[4], a[5], a[6], a[7], a[8], a[9]);
    return invoked && ok;
}

Values received(const QMetaMethod &signal, const QVariantList &args)
{
    Values out;
    for (int i = 0; i < signal.parameterCount(); ++i)
        out.append({QString::fromLatin1(signal.parameterNames().at(i)), signal.parameterType(i), args.value(i)});
    return out;
}

bool sameClient(const ClientInfo &a, const ClientInfo &b)
{
    return a.port == b.port && (a.address.isEqual(b.address, QHostAddress::TolerantConversion)
                                || (a.address.isNull() && b.address.isNull()));
}

// Matches what arrived against what was sent, parameter by parameter, by name (or as the one
// value of a Primitive or String payload), with the departures of the topic; returns what
// does not match.
QStringList mismatches(const QString &topic, const Values &sent, const Values &got, const ClientInfo &publisher,
                       bool serverReceives)
{
    const Departure &d = departureOf(topic);
    const catalogue::Topic *t = findTopic(topic);
    const bool single = t && catalogue::createPayload(t->payloadType)
                        && fieldsOf(*catalogue::createPayload(t->payloadType)).size() == 1
                        && fieldsOf(*catalogue::createPayload(t->payloadType)).at(0).first.isEmpty();
    QMap<QString, QString> alias;
    for (const QString &pair : list(d.sameField)) {
        alias.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        alias.insert(pair.section(QLatin1Char('='), 1), pair.section(QLatin1Char('='), 0, 0));
    }
    QStringList out;
    QSet<int> used;
    bool sawPublisher = false;
    for (const Value &g : got) {
        if (g.type == qMetaTypeId<ClientInfo>()) {
            sawPublisher = true;
            if (!sameClient(g.value.value<ClientInfo>(), publisher))
                out << g.name + QStringLiteral(": not the publisher");
            continue;
        }
        int k = -1;
        for (int i = 0; i < sent.size(); ++i)
            if (!g.name.isEmpty() && (sent[i].name == g.name || sent[i].name == alias.value(g.name)))
                k = i;
        if (k < 0 && single)
            for (int i = 0; i < sent.size(); ++i)
                if (sent[i].type != qMetaTypeId<ClientInfo>())
                    k = i;
        QByteArray expected;
        if (k >= 0) {
            used.insert(k);
            expected = bytesOf(sent[k].value);
        } else if (list(d.defaults).contains(g.name)) {
            expected = bytesOf(QVariant(g.type, nullptr));
        } else if (list(d.filled).contains(g.name)) {
            expected = bytesOf(kApp);
        } else {
            out << g.name + QStringLiteral(": sent by nobody");
            continue;
        }
        if (bytesOf(g.value) != expected)
            out << g.name + QStringLiteral(": other value");
    }
    QStringList unused;
    for (int i = 0; i < sent.size(); ++i)
        if (!used.contains(i) && sent[i].type != qMetaTypeId<ClientInfo>())
            unused << sent[i].name;
    if (unused != (serverReceives ? list(d.leftOut) : QStringList()))
        out << QStringLiteral("left out: ") + unused.join(QLatin1Char(','));
    if (serverReceives && sawPublisher != d.publisherArgument)
        out << QStringLiteral("publisher argument");
    if (serverReceives && t && catalogue::createPayload(t->payloadType)) {
        // The order of the record's fields among the signal's parameters.
        QStringList order, fields;
        for (const auto &f : fieldsOf(*catalogue::createPayload(t->payloadType)))
            fields << f.first;
        for (const Value &g : got)
            if (fields.contains(alias.value(g.name, g.name)))
                order << alias.value(g.name, g.name);
        QStringList sorted = order;
        std::sort(sorted.begin(), sorted.end(),
                  [&](const QString &a, const QString &b) { return fields.indexOf(a) < fields.indexOf(b); });
        if ((order != sorted) != d.reordered)
            out << QStringLiteral("order ") + order.join(QLatin1Char(','));
    }
    return out;
}

} // namespace

class TestServerRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void clientSeesTheTopics();
    void serverToClient_data();
    void serverToClient();
    void clientToServer_data();
    void clientToServer();
    void listenerSets_data();
    void listenerSets();
    void serverInItsOwnListenerSet();
    void ownPublicationReachesOwnListener();
    void lateListeners_data();
    void lateListeners();
    void failedDeliveriesDropped_data();
    void failedDeliveriesDropped();
    void logLevel_data();
    void logLevel();

private:
    bool start(bool init = true);

    std::unique_ptr<Server> server;
    std::unique_ptr<Client> client;
    std::unique_ptr<BusPeer> peer;
};

void TestServerRoundTrip::initTestCase()
{
    zel::rpc::registerMetaTypes();
    zel::veldo::rpc::test::registerSampleTypes();
    QCoreApplication::setApplicationName(kApp);
}

// A server listening on a free port, with the catalogue client and a plain bus peer
// connected to it.
bool TestServerRoundTrip::start(bool init)
{
    server = std::make_unique<Server>();
    if (init)
        server->init();
    server->setPort(0);
    if (!server->listen(true))
        return false;
    client = std::make_unique<Client>();
    // The client pushes its parameters with a blocking call when it connects; with the server
    // in this same thread the call can only time out, so let it do so at once.
    client->setMsTimeout(1);
    QSignalSpy connected(client.get(), &zel::rpc::Client::connected);
    client->setAddress(QStringLiteral("127.0.0.1:%1").arg(server->serverPort()));
    client->connectToServer(zel::test::patience(5000));
    if (!connected.wait(kWait) && connected.isEmpty())
        return false;
    peer = std::make_unique<BusPeer>();
    return peer->connectTo(server->serverPort());
}

void TestServerRoundTrip::cleanup()
{
    peer.reset();
    client.reset();
    server.reset();
}

// The client accepts the greeting and can switch on every topic it listens to that the
// server declares: all but those of init() at first, all once init() has run.
void TestServerRoundTrip::clientSeesTheTopics()
{
    QVERIFY(start(false));
    QVERIFY(client->isConnected());
    int n = 0;
    const catalogue::Topic *topics = catalogue::topics(&n);
    auto switchAll = [&](bool on) {
        int switched = 0;
        for (int i = 0; i < n; ++i)
            if (topics[i].listenable())
                switched += client->setTopicEnabled(QLatin1String(topics[i].shortName), on);
        return switched;
    };
    QSignalSpy registered(server.get(), &zel::rpc::Server::registeredTopicListener);
    QCOMPARE(switchAll(true), 261 - 20);
    QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 261 - 20, kWait);
    QVERIFY(client->is_zel_veldo_rpc_battery_enabled());
    QVERIFY(!client->setTopicEnabled(QStringLiteral("image0"), true));

    QSignalSpy unregistered(server.get(), &zel::rpc::Server::unregisteredTopicListener);
    switchAll(false);
    QTRY_COMPARE_WITH_TIMEOUT(unregistered.size(), 261 - 20, kWait);
    QVERIFY(!client->is_zel_veldo_rpc_battery_enabled());

    // init() sends the configuration again; a bus client keeps the one it connected with, so
    // the catalogue client sees the new topics after it reconnects.
    server->init();
    QSignalSpy disconnected(client.get(), &zel::rpc::Client::disconnected);
    client->disconnectFromServer();
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, kWait);
    QSignalSpy connected(client.get(), &zel::rpc::Client::connected);
    client->connectToServer(zel::test::patience(5000));
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, kWait);
    registered.clear();
    QCOMPARE(switchAll(true), 261);
    QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 261, kWait);
}

void TestServerRoundTrip::serverToClient_data()
{
    QTest::addColumn<QByteArray>("slot");
    const QMetaObject &mo = Server::staticMetaObject;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        if (mo.method(i).methodType() == QMetaMethod::Slot && mo.method(i).access() == QMetaMethod::Public)
            QTest::newRow(mo.method(i).name().constData()) << mo.method(i).name();
}

// Each publisher slot of the server, called with samples, against the client's signal of the
// topic.
void TestServerRoundTrip::serverToClient()
{
    QFETCH(QByteArray, slot);
    QVERIFY(start());
    const QMetaMethod publisher = methodNamed(Server::staticMetaObject, slot);
    Values args = samplesFor(publisher);
    QString topic = QString::fromLatin1(slot.mid(4));
    Values sent = args;
    for (const IndexSlot &s : kIndexSlots) {
        if (slot != s.slot)
            continue;
        topic = QString::fromLatin1(s.topic).arg(s.index);
        // The channel number is the publisher's first parameter.
        QVERIFY2(!args.isEmpty(), slot.constData());
        Value channel = args.first();
        channel.value = QVariant(s.index);
        QVERIFY(channel.value.convert(channel.type));
        // Replaced whole: gcc 12 takes a QVariant moved into an element through operator[] for
        // one written into the vector's header and warns of an overflow.
        args.replace(0, channel);
        sent = args;
        // The channel number is an argument of the client's signal too; the others only select.
        if (!topic.startsWith(QLatin1String("json")))
            sent.removeFirst();
    }
    const catalogue::Topic *t = findTopic(topic);
    QVERIFY2(t, qPrintable(topic));
    const QByteArray signalName =
        t->access == catalogue::ClientAccess::JsonChannel ? "json_message_with_data_changed" : topic.toLatin1() + "_changed";
    const QMetaMethod changed = methodNamed(Client::staticMetaObject, signalName);
    QVERIFY2(changed.isValid(), signalName);

    QSignalSpy registered(server.get(), &zel::rpc::Server::registeredTopicListener);
    QVERIFY(client->setTopicEnabled(topic, true));
    QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 1, kWait);
    QSignalSpy spy(client.get(), QByteArray("2" + changed.methodSignature()).constData());
    QVERIFY(spy.isValid());
    QVERIFY(invokePublisher(server.get(), publisher, args));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, kWait);
    const QStringList wrong = mismatches(topic, sent, received(changed, spy.at(0)), ClientInfo::serverIdentity(), false);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
}

void TestServerRoundTrip::clientToServer_data()
{
    QTest::addColumn<QString>("topic");
    for (const auto &setter : Server::generatedEnableSetters())
        if (!setter.info)
            QTest::newRow(setter.key) << QString::fromLatin1(setter.key).mid(catalogue::prefix().size());
}

// Each data listener of the server against the client's publisher of the topic; the four
// motor modes, which the client only listens to, come from a plain bus peer.
void TestServerRoundTrip::clientToServer()
{
    QFETCH(QString, topic);
    QVERIFY(start());
    const catalogue::Topic *t = findTopic(topic);
    QVERIFY(t);
    const QMetaMethod changed = methodNamed(Server::staticMetaObject, topic.toLatin1() + "_changed");
    QVERIFY(changed.isValid());
    for (const auto &setter : Server::generatedEnableSetters())
        if (!setter.info && catalogue::prefix() + topic == QLatin1String(setter.key))
            (server.get()->*setter.setter)(true);
    QSignalSpy spy(server.get(), QByteArray("2" + changed.methodSignature()).constData());
    QVERIFY(spy.isValid());

    Values sent;
    ClientInfo from;
    if (t->publisher) {
        const QMetaMethod publisher = methodNamed(Client::staticMetaObject, t->publisher);
        QVERIFY(publisher.isValid());
        sent = samplesFor(publisher);
        QVERIFY(invokePublisher(client.get(), publisher, sent));
        from = ClientInfo(client->localAddress(), client->localPort());
    } else {
        QVERIFY(topic.startsWith(QLatin1String("motor")) && topic.endsWith(QLatin1String("_mode")));
        const auto payload = catalogue::createPayload(t->payloadType);
        zel::veldo::rpc::test::fill(*payload);
        for (const auto &field : fieldsOf(*payload))
            sent.append({field.first, field.second.userType(), field.second});
        peer->publishTopic(catalogue::prefix() + topic, payload);
        from = peer->identity();
    }
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, kWait);
    const QStringList wrong = mismatches(topic, sent, received(changed, spy.at(0)), from, true);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
}

void TestServerRoundTrip::listenerSets_data()
{
    QTest::addColumn<QString>("topic");
    for (const auto &setter : Server::generatedEnableSetters())
        if (setter.info)
            QTest::newRow(setter.key) << QString::fromLatin1(setter.key).mid(catalogue::prefix().size()).chopped(5);
}

// The set of a topic's listeners as the client registers and leaves it; motor_readings puts
// the motor id 2 before the set.
void TestServerRoundTrip::listenerSets()
{
    QFETCH(QString, topic);
    QVERIFY(start());
    for (const auto &setter : Server::generatedEnableSetters())
        if (setter.info && catalogue::prefix() + topic + QStringLiteral("_info") == QLatin1String(setter.key))
            (server.get()->*setter.setter)(true);
    const QMetaMethod changed = methodNamed(Server::staticMetaObject, topic.toLatin1() + "_info_changed");
    QSignalSpy spy(server.get(), QByteArray("2" + changed.methodSignature()).constData());
    QVERIFY(spy.isValid());
    const ClientInfo me(client->localAddress(), client->localPort());
    auto lastSet = [&] { return spy.isEmpty() ? ClientInfoSet() : spy.last().last().value<ClientInfoSet>(); };
    auto holdsMe = [&] {
        for (const ClientInfo &c : lastSet())
            if (sameClient(c, me))
                return true;
        return false;
    };
    QVERIFY(client->setTopicEnabled(topic, true));
    QTRY_VERIFY_WITH_TIMEOUT(holdsMe(), kWait);
    QCOMPARE(lastSet().size(), 1);
    if (topic == QLatin1String("motor_readings"))
        QCOMPARE(spy.last().at(0).toUInt(), 2u);
    else
        QCOMPARE(spy.last().size(), 1);
    QVERIFY(client->setTopicEnabled(topic, false));
    QTRY_VERIFY_WITH_TIMEOUT(!holdsMe() && !spy.isEmpty(), kWait);
    QVERIFY(lastSet().isEmpty());
}

// The server's own data listener puts the server's identity into the topic's set; switching
// off a listener that is not on publishes the set unchanged.
void TestServerRoundTrip::serverInItsOwnListenerSet()
{
    QVERIFY(start());
    QSignalSpy spy(server.get(), &Server::battery_info_changed);
    server->set_zel_veldo_rpc_battery_info_enabled(true);
    server->set_zel_veldo_rpc_battery_enabled(true);
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, kWait);
    QCOMPARE(spy.at(0).at(0).value<ClientInfoSet>(), ClientInfoSet{ClientInfo::serverIdentity()});
    server->set_zel_veldo_rpc_battery_enabled(false);
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, kWait);
    QVERIFY(spy.at(1).at(0).value<ClientInfoSet>().isEmpty());
    server->set_zel_veldo_rpc_battery_enabled(false);
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 3, kWait);
    QVERIFY(spy.at(2).at(0).value<ClientInfoSet>().isEmpty());
    QVERIFY(!server->is_zel_veldo_rpc_battery_enabled());
    QVERIFY(server->is_zel_veldo_rpc_battery_info_enabled());
}

// What the server publishes on a topic it listens to reaches its own handler, with the
// server's identity; a permanent value is handed to a listener switched on later, once and
// not inside the setter.
void TestServerRoundTrip::ownPublicationReachesOwnListener()
{
    QVERIFY(start());
    server->set_zel_veldo_rpc_motor0_setpoint_enabled(true);
    QSignalSpy setpoint(server.get(), &Server::motor0_setpoint_changed);
    QVERIFY(server->set_motor0_setpoint(0.5f));
    QTRY_COMPARE_WITH_TIMEOUT(setpoint.size(), 1, kWait);
    QCOMPARE(setpoint.at(0).at(0).toFloat(), 0.5f);
    QCOMPARE(setpoint.at(0).at(1).value<ClientInfo>(), ClientInfo::serverIdentity());

    // Held once the publication has gone out, as the peer's copy shows.
    peer->listen(QStringLiteral("battery"));
    QSignalSpy registered(server.get(), &zel::rpc::Server::registeredTopicListener);
    QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 1, kWait);
    QVERIFY(server->set_battery(24.5f, 1.25f, true, 2, QStringLiteral("LiFePO4"), false, 0));
    QTRY_COMPARE_WITH_TIMEOUT(peer->received.value(QStringLiteral("battery")).size(), 1, kWait);
    QSignalSpy battery(server.get(), &Server::battery_changed);
    server->set_zel_veldo_rpc_battery_enabled(true);
    QCOMPARE(battery.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(battery.size(), 1, kWait);
    QCOMPARE(battery.at(0), (QVariantList{24.5f, 1.25f}));
}

void TestServerRoundTrip::lateListeners_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("kept");
    QTest::newRow("permanent battery") << "battery" << true;
    QTest::newRow("permanent channel 35") << "json_message_with_data_topic_35" << true;
    QTest::newRow("plain omnidrive") << "omnidrive" << false;
    QTest::newRow("plain channel 7") << "json_message_with_data_topic_7" << false;
}

// A client that starts listening after a publication receives the value when the topic is
// permanent; otherwise its first value is the next publication.
void TestServerRoundTrip::lateListeners()
{
    QFETCH(QString, topic);
    QFETCH(bool, kept);
    QVERIFY(start());
    const bool json = topic.startsWith(QLatin1String("json"));
    const int channel = topic.section(QLatin1Char('_'), -1).toInt();
    auto publish = [&](float value) {
        if (topic == QLatin1String("battery"))
            return server->set_battery(value, 0, false, 0, QString(), false, 0);
        if (topic == QLatin1String("omnidrive"))
            return server->set_omnidrive(value, 0, 0);
        return server->set_json_message_with_data(channel, QByteArray::number(value), QByteArray());
    };
    // Publishing is asynchronous: a plain bus peer that already listens shows when the first
    // value has gone out, so the late listener cannot register in time to catch it.
    {
        QSignalSpy peerRegistered(server.get(), &zel::rpc::Server::registeredTopicListener);
        peer->listen(topic);
        QTRY_COMPARE_WITH_TIMEOUT(peerRegistered.size(), 1, kWait);
    }
    QVERIFY(publish(1));
    QTRY_COMPARE_WITH_TIMEOUT(peer->received.value(topic).size(), 1, kWait);
    QSignalSpy registered(server.get(), &zel::rpc::Server::registeredTopicListener);
    const QMetaMethod changed =
        methodNamed(Client::staticMetaObject, json ? QByteArray("json_message_with_data_changed") : topic.toLatin1() + "_changed");
    QSignalSpy spy(client.get(), QByteArray("2" + changed.methodSignature()).constData());
    QVERIFY(spy.isValid());
    QVERIFY(client->setTopicEnabled(topic, true));
    QTRY_COMPARE_WITH_TIMEOUT(registered.size(), 1, kWait);
    // The kept value comes first. It is awaited before the next publication: a busy client
    // may hand two values of a topic to its owner thread as one newest value, so their order
    // is promised only once the first has been delivered.
    if (kept)
        QTRY_VERIFY_WITH_TIMEOUT(spy.size() >= 1, kWait);
    QVERIFY(publish(2));
    QTRY_VERIFY_WITH_TIMEOUT(spy.size() >= 1 + int(kept), kWait);
    const auto valueAt = [&](int i) {
        return (json ? QVariant(spy.at(i).at(1).toByteArray().toFloat()) : spy.at(i).at(0)).toFloat();
    };
    QCOMPARE(valueAt(0), kept ? 1.0f : 2.0f);
    QCOMPARE(valueAt(spy.size() - 1), 2.0f);
}

void TestServerRoundTrip::failedDeliveriesDropped_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("a bool on set_relay") << "set_relay" << serialization::toByteArray(serialization::Primitive<bool>(true))
                                         << true;
    QTest::newRow("nothing on motor0_setpoint") << "motor0_setpoint" << QByteArray() << true;
    zel_veldo_rpc_battery_t battery;
    QTest::newRow("a cut battery record") << "battery" << serialization::toByteArray(battery).chopped(3) << true;
    QTest::newRow("bytes on display_clear") << "display_clear" << QByteArray("\x00\x00\x00\x05", 4) << false;
}

// A delivery that failed to decode is logged and dropped, not announced with default fields;
// a good value afterwards is announced as usual.
void TestServerRoundTrip::failedDeliveriesDropped()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, payload);
    QFETCH(bool, dropped);
    QVERIFY(start());
    for (const auto &setter : Server::generatedEnableSetters())
        if (!setter.info && catalogue::prefix() + topic == QLatin1String(setter.key))
            (server.get()->*setter.setter)(true);
    const QMetaMethod changed = methodNamed(Server::staticMetaObject, topic.toLatin1() + "_changed");
    QSignalSpy spy(server.get(), QByteArray("2" + changed.methodSignature()).constData());
    QSignalSpy log(server.get(), &zel::rpc::Server::log);
    auto drops = [&] {
        QList<QVariantList> out;
        for (const QVariantList &args : log)
            if (args.at(0).toString().startsWith(QLatin1String("Dropped")))
                out.append(args);
        return out;
    };
    peer->publishTopic(catalogue::prefix() + topic, QSharedPointer<RawValue>::create(payload));
    const QString line = QStringLiteral("Dropped a value of %1: Wrong data format.").arg(catalogue::prefix() + topic);
    if (dropped) {
        QTRY_VERIFY_WITH_TIMEOUT(!drops().isEmpty(), kWait);
        QCOMPARE(drops(), (QList<QVariantList>{{line, 1}}));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, kWait);
        spy.clear();
    }
    const auto good = catalogue::createPayload(findTopic(topic)->payloadType);
    zel::veldo::rpc::test::fill(*good);
    peer->publishTopic(catalogue::prefix() + topic, good);
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, kWait);
    if (!fieldsOf(*good).isEmpty())
        QCOMPARE(bytesOf(spy.at(0).at(0)), bytesOf(fieldsOf(*good).at(0).second));
    QCOMPARE(drops().size(), int(dropped));
}

void TestServerRoundTrip::logLevel_data()
{
    QTest::addColumn<QString>("publisher");
    QTest::addColumn<QStringList>("signalNames");
    QTest::newRow("this application") << kApp << QStringList{"set_log_level_changed", "logLevelChanged"};
    QTest::newRow("letter case differs") << kApp.toUpper() << QStringList{"set_log_level_changed"};
    QTest::newRow("another application") << "navigation" << QStringList{"set_log_level_changed"};
}

// A level addressed to the application's name, exactly, also goes out as logLevelChanged.
void TestServerRoundTrip::logLevel()
{
    QFETCH(QString, publisher);
    QFETCH(QStringList, signalNames);
    QVERIFY(start());
    server->set_zel_veldo_rpc_set_log_level_enabled(true);
    QStringList seen;
    QList<int> levels;
    connect(server.get(), &Server::set_log_level_changed, this, [&](const QString &from, int level) {
        seen << QStringLiteral("set_log_level_changed");
        QCOMPARE(from, publisher);
        levels << level;
    });
    connect(server.get(), &Server::logLevelChanged, this, [&](int level) {
        seen << QStringLiteral("logLevelChanged");
        levels << level;
    });
    QVERIFY(client->set_set_log_level(publisher, 4));
    QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), kWait);
    QCOMPARE(seen, signalNames);
    QCOMPARE(levels, QVector<int>(signalNames.size(), 4).toList());
}

ZEL_TEST_GUILESS_MAIN(TestServerRoundTrip)
#include "tst_serverroundtrip.moc"
