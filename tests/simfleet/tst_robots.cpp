// The simulated robots, seen through the robot API's components on each robot's own
// connection: every robot document arrives, drive velocities and power-off requests are
// recorded byte for byte, held robots stay put, and the log protocol runs step by step, also
// with faulty answers.

#include "api2/ambrix4.h"
#include "api2/camera.h"
#include "api2/com.h"
#include "api2/customvis.h"
#include "api2/digitaloutputreader.h"
#include "api2/laserrangefinder.h"
#include "api2/omnidrive.h"
#include "api2/pose.h"
#include "api2/powermanagement.h"
#include "api2/shutdown.h"
#include "api2/smartcdl.h"
#include "api2/smartdockingvis.h"
#include "api2/smartlog.h"
#include "api2/smartnavigationplanner.h"
#include "api2/smartpersontracker.h"
#include "simfleet/simfleet.h"
#include "tests/simfleet/processuntil.h"
#include "rpc/client.h"
#include "rpc/serialization/primitive.h"
#include "veldo_rpc/catalogue.h"
#include "veldo_rpc/generatedsupport.h"
#include "veldo_rpc/records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QLineF>
#include <QtTest>

#include "tests/common/testtiming.h"

using namespace zel::veldo::api2;
using zel::simfleet::ClientFrame;
using zel::simfleet::LogFault;
using zel::simfleet::SimFleet;
namespace gen = zel::veldo::rpc::gen;
using zel::simfleet::test::kWait;
using zel::simfleet::test::processUntil;

namespace {

QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Every robot component of one connection, each keeping what it got last.
struct RobotClient
{
    explicit RobotClient(const QString &endpoint) : com("robot", true, false)
    {
        com.setAddress(endpoint.toUtf8().constData());
        com.connectToServer(true);
    }

    Com com;
    struct P : Pose
    {
        using Pose::Pose;
        double x = 0, y = 0;
        int calls = 0;
        void poseEvent(double px, double py, double, double, double, double, unsigned int) override
        {
            x = px;
            y = py;
            ++calls;
        }
    } pose{com.id()};
    struct B : PowerManagement
    {
        using PowerManagement::PowerManagement;
        float voltage = 0;
        void readingsEvent(float v, float, bool, int, const char *, bool, int) override { voltage = v; }
    } battery{com.id()};
    struct L : DigitalOutputReader
    {
        using DigitalOutputReader::DigitalOutputReader;
        QVector<bool> values;
        void valuesChangedEvent(const bool *v, unsigned int n) override { values = QVector<bool>(v, v + n); }
    } lamps{com.id()};
    struct D : SmartDockingVis
    {
        using SmartDockingVis::SmartDockingVis;
        QByteArray json;
        void smartdockingvisEvent(const char *j, const unsigned int n) override { json = QByteArray(j, int(n)); }
    } docking{com.id()};
#define ZEL_PAIR_COMPONENT(Name, Base, callback)                                                          \
    struct Name : Base                                                                                     \
    {                                                                                                      \
        using Base::Base;                                                                                  \
        QByteArray json, data;                                                                             \
        void callback(const char *j, const unsigned int jn, const char *d, const unsigned int dn) override \
        {                                                                                                  \
            json = QByteArray(j, int(jn));                                                                 \
            data = QByteArray(d, int(dn));                                                                 \
        }                                                                                                  \
    };
    ZEL_PAIR_COMPONENT(C, SmartCdl, smartCdlEvent)
    ZEL_PAIR_COMPONENT(T, SmartPersonTracker, smartPersonTrackerEvent)
    ZEL_PAIR_COMPONENT(V, CustomVis, customVisEvent)
#undef ZEL_PAIR_COMPONENT
    C carrot{com.id()};
    T persons{com.id()};
    V drawings{com.id()};
    struct N : SmartNavigationPlanner
    {
        using SmartNavigationPlanner::SmartNavigationPlanner;
        QByteArray plan, costJson, costData;
        void smartNavigationPlannerEvent(const char *j, const unsigned int n, const char *, const unsigned int) override
        {
            plan = QByteArray(j, int(n));
        }
        void smartNavigationCostMapEvent(const char *j, const unsigned int n, const char *d, const unsigned int dn) override
        {
            costJson = QByteArray(j, int(n));
            costData = QByteArray(d, int(dn));
        }
    } planner{com.id()};
    struct S : LaserRangeFinder
    {
        using LaserRangeFinder::LaserRangeFinder;
        unsigned int ranges = 0;
        float rangeMax = 0, increment = 0;
        void scanEvent(const LaserRangeFinderReadings &scan) override
        {
            ranges = scan.rangesSize;
            rangeMax = scan.range_max;
            increment = scan.angle_increment;
        }
    } scan{com.id()};
    struct K : Camera
    {
        explicit K(const ComId &id) : Camera(id) { setJPGDecodingEnabled(false); }
        QByteArray jpeg;
        void imageReceivedEvent(const unsigned char *d, unsigned int n, unsigned int, unsigned int, unsigned int) override
        {
            jpeg = QByteArray(reinterpret_cast<const char *>(d), int(n));
        }
    } camera{com.id()};
    struct G : SmartLog
    {
        using SmartLog::SmartLog;
        QList<QJsonObject> answers;
        QList<QByteArray> payloads;
        void smartLogEvent(const char *j, const unsigned int n, const char *d, const unsigned int dn) override
        {
            answers << objectOf(QByteArray(j, int(n)));
            payloads << QByteArray(d, int(dn));
        }
        void request(const QJsonObject &o)
        {
            const QByteArray text = QJsonDocument(o).toJson();
            sendRequest(text.constData(), unsigned(text.size()));
        }
    } log{com.id()};
    OmniDrive drive{com.id()};
    Shutdown shutdown{com.id()};
};

// A plain client of the bus, as a peer that checks which client did what uses one.
class BusClient : public zel::rpc::Client
{
public:
    using Client::publishTopic;
    using Client::registerTopicListener;
};

// The client set a topic's "__info" companion carried last.
class ClientSetListener : public zel::rpc::TopicListenerBase
{
public:
    using Set = zel::rpc::serialization::Primitive<zel::rpc::ClientInfoSet>;
    QSharedPointer<zel::rpc::serialization::Serializable> createData() override { return QSharedPointer<Set>::create(); }
    void listen(const zel::rpc::serialization::Serializable &data, const zel::rpc::ClientInfo &,
                zel::rpc::ErrorCode error) override
    {
        if (error == zel::rpc::NoError)
            clients = static_cast<const Set &>(data).ref();
    }
    zel::rpc::ClientInfoSet clients;
};

// Who published the values a topic brought.
class PublisherListener : public zel::rpc::TopicListenerBase
{
public:
    QSharedPointer<zel::rpc::serialization::Serializable> createData() override
    {
        return QSharedPointer<zel_veldo_rpc_omnidrive_t>::create();
    }
    void listen(const zel::rpc::serialization::Serializable &, const zel::rpc::ClientInfo &publisher,
                zel::rpc::ErrorCode error) override
    {
        if (error == zel::rpc::NoError)
            publishers << publisher;
    }
    QList<zel::rpc::ClientInfo> publishers;
};

} // namespace

class TestRobots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyRobotDocumentArrives_data();
    void everyRobotDocumentArrives();
    void everyRobotServes();
    void scanAndCameraAsTheConsoleReadsThem();
    void drivingAndPowerOffRecorded();
    void heldRobotsStayPut();
    void keptDriveCommandsKeepDriving();
    void setRobotPoseMovesTheRobot();
    void logListAndSteppedDownload();
    void logFaults_data();
    void logFaults();
    void robotOnTheMastersServer();
    void serverSeesItsClient_data();
    void serverSeesItsClient();

private:
    bool until(RobotClient &client, const std::function<bool()> &condition) { return processUntil(client.com, condition); }
    // The log answers from the robot until `count` have arrived.
    bool answers(int count) { return until(*client, [&] { return client->log.answers.size() >= count; }); }

    SimFleet *fleet = nullptr;
    RobotClient *client = nullptr;
};

void TestRobots::initTestCase()
{
    fleet = new SimFleet;
    QString error;
    QVERIFY2(fleet->start(&error), qPrintable(error));
    QVERIFY(fleet->robotCount() >= 2);
    for (int i = 0; i < fleet->robotCount(); ++i) {
        // Robots follow the master in the same block, each with a port of its own.
        const QHostAddress robot(fleet->robotEndpoint(i).section(QLatin1Char(':'), 0, 0));
        QCOMPARE(robot.toIPv4Address(), fleet->masterAddress().toIPv4Address() + 1 + quint32(i));
        const uint port = fleet->robotEndpoint(i).section(QLatin1Char(':'), 1).toUInt();
        QVERIFY(port != 0 && port != fleet->masterPort());
    }
    client = new RobotClient(fleet->robotEndpoint(0));
}

void TestRobots::cleanupTestCase()
{
    delete client;
    delete fleet;
}

void TestRobots::everyRobotDocumentArrives_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("key"); // a key it must hold
    for (const char *name : {"pose", "battery", "lamps", "docking", "carrot", "persons", "plan", "cost map", "drawings"})
        QTest::newRow(name) << name << "";
    QTest::newRow("carrot point") << "carrot" << "carrotpoint";
    QTest::newRow("corridor") << "carrot" << "corridorLine";
    QTest::newRow("persons list") << "persons" << "persons";
    QTest::newRow("plan points") << "plan" << "DATA";
    QTest::newRow("cost map images") << "cost map" << "INFO";
    QTest::newRow("drawn circles") << "drawings" << "circles";
}

void TestRobots::everyRobotDocumentArrives()
{
    QFETCH(QString, document);
    QFETCH(QString, key);
    RobotClient &c = *client;
    const QMap<QString, std::function<QByteArray()>> json{
        {QStringLiteral("docking"), [&] { return c.docking.json; }},
        {QStringLiteral("carrot"), [&] { return c.carrot.json; }},
        {QStringLiteral("persons"), [&] { return c.persons.json; }},
        {QStringLiteral("plan"), [&] { return c.planner.plan; }},
        {QStringLiteral("cost map"), [&] { return c.planner.costJson; }},
        {QStringLiteral("drawings"), [&] { return c.drawings.json; }},
    };
    if (document == QLatin1String("pose")) {
        QVERIFY(until(c, [&] { return c.pose.calls > 0; }));
    } else if (document == QLatin1String("battery")) {
        QVERIFY(until(c, [&] { return c.battery.voltage > 20; }));
    } else if (document == QLatin1String("lamps")) {
        // The green lamp (index 4) is on for a robot without error.
        QVERIFY(until(c, [&] { return c.lamps.values.size() == 8 && c.lamps.values[4]; }));
    } else {
        QVERIFY(until(c, [&] { return !json[document]().isEmpty(); }));
        QVERIFY2(QJsonDocument::fromJson(json[document]()).isObject(), json[document]().constData());
        if (!key.isEmpty())
            QVERIFY2(objectOf(json[document]()).contains(key), json[document]().constData());
    }
    if (document == QLatin1String("cost map")) {
        // Every image the cost map lists lies in its payload and decodes.
        for (const QJsonValue &info : objectOf(c.planner.costJson).value(QLatin1String("INFO")).toArray()) {
            const int offset = info[QLatin1String("dataOffset")].toInt();
            const int size = info[QLatin1String("dataSize")].toInt();
            QVERIFY(offset >= 0 && size > 0 && offset + size <= c.planner.costData.size());
            QVERIFY(!QImage::fromData(c.planner.costData.mid(offset, size)).isNull());
        }
    }
}

// Every robot answers on its own address with its own pose.
void TestRobots::everyRobotServes()
{
    for (int i = 0; i < fleet->robotCount(); ++i) {
        RobotClient other(fleet->robotEndpoint(i));
        QVERIFY(until(other, [&] { return other.pose.calls > 0 && !other.planner.plan.isEmpty(); }));
    }
}

void TestRobots::scanAndCameraAsTheConsoleReadsThem()
{
    RobotClient &c = *client;
    QVERIFY(until(c, [&] { return c.scan.ranges > 0 && !c.camera.jpeg.isEmpty(); }));
    QCOMPARE(c.scan.rangeMax, 8.0f);
    QVERIFY(c.scan.increment > 0);
    const QImage frame = QImage::fromData(c.camera.jpeg, "JPG");
    QVERIFY(!frame.isNull());
    QVERIFY(frame.width() > 0);
}

void TestRobots::drivingAndPowerOffRecorded()
{
    fleet->clearFrames(0);
    client->drive.setVelocity(0.25f, -0.5f, 0.125f);
    QVERIFY(fleet->waitForFrames(QStringLiteral("omnidrive"), 1, kWait, 0));
    using O = zel_veldo_rpc_omnidrive_t;
    const ClientFrame drive = fleet->frames(QStringLiteral("omnidrive"), 0).first();
    QCOMPARE(drive.wire, toByteArray(*gen::record<O>(&O::vx, 0.25f, &O::vy, -0.5f, &O::omega, 0.125f)));
    QCOMPARE(objectOf(drive.json).value(QLatin1String("vy")).toDouble(), -0.5);
    client->shutdown.shutdown();
    QVERIFY(fleet->waitForFrames(QStringLiteral("set_shutdown"), 1, kWait, 0));
    QCOMPARE(fleet->frames(QStringLiteral("set_shutdown"), 0).first().text, QStringLiteral("true"));
    // Nothing reached the other robot or the master.
    QVERIFY(fleet->frames(QStringLiteral("omnidrive"), 1).isEmpty());
    QVERIFY(fleet->frames(QStringLiteral("omnidrive")).isEmpty());
}

void TestRobots::heldRobotsStayPut()
{
    RobotClient &c = *client;
    fleet->holdMotion(true);
    // A pose sent after the hold: two more poses, and the last two agree.
    const int seen = c.pose.calls;
    QVERIFY(until(c, [&] { return c.pose.calls > seen + 1; }));
    const double x = c.pose.x, y = c.pose.y;
    const int later = c.pose.calls;
    QVERIFY(until(c, [&] { return c.pose.calls > later; }));
    QCOMPARE(c.pose.x, x);
    QCOMPARE(c.pose.y, y);
    fleet->holdMotion(false);
    QVERIFY(until(c, [&] { return c.pose.x != x || c.pose.y != y; }));
}

// A robot that keeps its drive commands drives on at the last one, past the half second after
// which a robot stops by default, until a stop comes.
void TestRobots::keptDriveCommandsKeepDriving()
{
    RobotClient &c = *client;
    fleet->holdMotion(true);
    fleet->keepDriveCommands(true);
    const int seen = c.pose.calls;
    QVERIFY(until(c, [&] { return c.pose.calls > seen + 1; }));
    const QPointF from(c.pose.x, c.pose.y);
    // 2 m/s: within the default half second the robot would come no farther than 1 m.
    c.drive.setVelocity(2, 0, 0);
    QVERIFY(until(c, [&] { return QLineF(from, QPointF(c.pose.x, c.pose.y)).length() > 2.5; }));
    c.drive.setVelocity(0, 0, 0);
    fleet->keepDriveCommands(false);
    fleet->holdMotion(false);
}

// A fleet command to the master moves the robot on its own server; it stays there until
// motion resumes.
void TestRobots::setRobotPoseMovesTheRobot()
{
    RobotClient &c = *client;
    Com master("fleet", true, false);
    master.setAddress(fleet->masterEndpoint().toUtf8().constData());
    master.connectToServer(true);
    Ambrix4 commands;
    commands.setComId(master.id());
    commands.sendFleetcomRequest(QStringLiteral("SetRobotPose %1 4.5 6.5 90").arg(fleet->robotId(0)).toUtf8().constData());
    QVERIFY(until(c, [&] { return c.pose.x == 4.5 && c.pose.y == 6.5; }));
    const int seen = c.pose.calls;
    QVERIFY(until(c, [&] { return c.pose.calls > seen + 2; }));
    QCOMPARE(c.pose.x, 4.5);
    fleet->holdMotion(false);
    QVERIFY(until(c, [&] { return c.pose.x != 4.5; }));
}

void TestRobots::logListAndSteppedDownload()
{
    RobotClient &c = *client;
    c.log.answers.clear();
    c.log.request({{QStringLiteral("COMMAND"), QStringLiteral("getloglist")}});
    QVERIFY(answers(1));
    const QJsonObject list = c.log.answers.first();
    QCOMPARE(list.value(QLatin1String("RESPONSE")).toString(), QStringLiteral("getloglist"));
    const QJsonArray logs = list.value(QLatin1String("LOGS")).toArray();
    QVERIFY(!logs.isEmpty());
    const QString name = logs.first()[QLatin1String("NAME")].toString();
    QVERIFY(name.toULongLong() > 0);

    fleet->setLogStepping(true);
    c.log.answers.clear();
    c.log.payloads.clear();
    c.log.request({{QStringLiteral("COMMAND"), QStringLiteral("getlog")},
                   {QStringLiteral("NAME"), name},
                   {QStringLiteral("TYPE"), QStringLiteral("robot")},
                   {QStringLiteral("ACTION"), QStringLiteral("compress")}});
    const QStringList statuses{QStringLiteral("compressing"), QStringLiteral("stackwalk"), QStringLiteral("finished")};
    for (int i = 0; i < statuses.size(); ++i) {
        QVERIFY(answers(i + 1));
        QCOMPARE(c.log.answers.at(i).value(QLatin1String("STATUS")).toString(), statuses.at(i));
        if (i + 1 < statuses.size()) {
            QTRY_VERIFY_WITH_TIMEOUT(fleet->isWaitingForLogRelease(0), kWait);
            // Held: nothing more comes until the release.
            c.com.processEvents();
            QCOMPARE(c.log.answers.size(), i + 1);
            fleet->releaseLogStep(0);
        }
    }
    QVERIFY(c.log.payloads.first().contains("adding"));
    const int size = c.log.answers.last().value(QLatin1String("FILESIZE")).toInt();
    QVERIFY(size > 100000);
    QByteArray archive;
    while (archive.size() < size) {
        c.log.answers.clear();
        c.log.payloads.clear();
        c.log.request({{QStringLiteral("COMMAND"), QStringLiteral("getlog")},
                       {QStringLiteral("NAME"), name},
                       {QStringLiteral("ACTION"), QStringLiteral("part")},
                       {QStringLiteral("OFFSET"), archive.size()},
                       {QStringLiteral("SIZE"), 100000}});
        QVERIFY(answers(1));
        QCOMPARE(c.log.answers.first().value(QLatin1String("NAME")).toString(), name);
        QVERIFY(c.log.payloads.first().size() <= 100000);
        QVERIFY(!c.log.payloads.first().isEmpty());
        archive += c.log.payloads.first();
    }
    QCOMPARE(archive.size(), size);
    QVERIFY(archive.startsWith("PK\x03\x04")); // a zip file, as the console stores it
    fleet->setLogStepping(false);
    // The requests were recorded as sent.
    QVERIFY(fleet->frames(QStringLiteral("json_message_with_data_topic_3"), 0).size() >= 5);
}

void TestRobots::logFaults_data()
{
    QTest::addColumn<LogFault>("fault");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("check");
    QTest::newRow("traversal name") << LogFault::TraversalName << "compress" << "name climbs";
    QTest::newRow("other name") << LogFault::OtherName << "compress" << "name differs";
    QTest::newRow("file size 0") << LogFault::ZeroSize << "compress" << "size 0";
    QTest::newRow("file size 2^31") << LogFault::HugeSize << "compress" << "size 2^31";
    QTest::newRow("empty part") << LogFault::EmptyPart << "part" << "empty";
    QTest::newRow("part longer than asked") << LogFault::LongPart << "part" << "long";
}

void TestRobots::logFaults()
{
    QFETCH(LogFault, fault);
    QFETCH(QString, action);
    QFETCH(QString, check);
    RobotClient &c = *client;
    fleet->setLogFault(0, fault);
    c.log.answers.clear();
    c.log.payloads.clear();
    c.log.request({{QStringLiteral("COMMAND"), QStringLiteral("getlog")},
                   {QStringLiteral("NAME"), QStringLiteral("60")},
                   {QStringLiteral("ACTION"), action},
                   {QStringLiteral("OFFSET"), 0},
                   {QStringLiteral("SIZE"), 1000}});
    // The component hands over the latest answer of each poll: wait for the last status.
    QVERIFY(until(c, [&] {
        return !c.log.answers.isEmpty()
            && (action == QLatin1String("part")
                || c.log.answers.last().value(QLatin1String("STATUS")).toString() == QLatin1String("finished"));
    }));
    const QJsonObject last = c.log.answers.last();
    const QString name = last.value(QLatin1String("NAME")).toString();
    if (check == QLatin1String("name climbs"))
        QVERIFY(name.contains(QLatin1String("../")));
    else if (check == QLatin1String("name differs"))
        QVERIFY(name != QLatin1String("60"));
    else if (check == QLatin1String("size 0"))
        QCOMPARE(last.value(QLatin1String("FILESIZE")).toDouble(), 0.0);
    else if (check == QLatin1String("size 2^31"))
        QCOMPARE(last.value(QLatin1String("FILESIZE")).toDouble(), 2147483648.0);
    else if (check == QLatin1String("empty"))
        QVERIFY(c.log.payloads.last().isEmpty());
    else
        QVERIFY(c.log.payloads.last().size() > 1000);
    fleet->setLogFault(0, LogFault::None);
}

// One server answering both roles: the fleet documents and the robot's documents come from
// the same address.
void TestRobots::robotOnTheMastersServer()
{
    QTemporaryFile scenario;
    QVERIFY(scenario.open());
    scenario.write("{\"robots\":[{\"id\":1,\"onMaster\":true,\"loop\":[[1,1],[5,1]]},{\"id\":2,\"loop\":[[1,2],[5,2]]}]}");
    scenario.close();
    SimFleet::Options options;
    options.scenarioFile = scenario.fileName();
    SimFleet shared(options);
    QString error;
    QVERIFY2(shared.start(&error), qPrintable(error));
    QCOMPARE(shared.robotEndpoint(0), shared.masterEndpoint());
    QVERIFY(shared.robotEndpoint(1) != shared.masterEndpoint());
    const QJsonArray table = objectOf(shared.document(QStringLiteral("smartrobotinfo")).json).value(QLatin1String("DATA")).toArray();
    QCOMPARE(table.size(), 2);
    QCOMPARE(table.at(0)[QLatin1String("fleet-type")].toString(), QStringLiteral("master"));
    QCOMPARE(table.at(0)[QLatin1String("ipaddress")].toString(), shared.masterEndpoint());
    RobotClient onMaster(shared.masterEndpoint());
    QVERIFY(until(onMaster, [&] { return onMaster.pose.calls > 0 && !onMaster.drawings.json.isEmpty(); }));
    // The drawings on the shared server are the fleet's.
    QVERIFY(objectOf(onMaster.drawings.json).contains(QLatin1String("lines")));
}

void TestRobots::serverSeesItsClient_data()
{
    QTest::addColumn<int>("peer");
    QTest::newRow("fleet master") << SimFleet::Master;
    QTest::newRow("first robot") << 0;
    QTest::newRow("second robot") << 1;
}

// A simulated server sees a client as a robot's server does: by the client's own address and
// port, in the topic's client set and as the publisher of what the client published.
void TestRobots::serverSeesItsClient()
{
    QFETCH(int, peer);
    const QString endpoint = peer == SimFleet::Master ? fleet->masterEndpoint() : fleet->robotEndpoint(peer);
    BusClient bus;
    bus.setName(QStringLiteral("identity"));
    bus.setLocalIPCEnabled(false);
    QVERIFY(bus.setAddress(endpoint));
    QSignalSpy connected(&bus, &zel::rpc::Client::connected);
    bus.connectToServer(zel::test::patience(2000));
    QVERIFY(bus.isConnected() || connected.wait(zel::test::patience(10000)));
    const zel::rpc::ClientInfo self(bus.localAddress(), bus.localPort());
    QVERIFY(!self.address.isNull() && self.port > 0);

    // A zero velocity: harmless to every peer, held or not.
    const QString topic = zel::veldo::rpc::catalogue::prefix() + QStringLiteral("omnidrive");
    auto clients = QSharedPointer<ClientSetListener>::create();
    auto heard = QSharedPointer<PublisherListener>::create();
    bus.registerTopicListener(topic + QStringLiteral("__info"), clients);
    bus.registerTopicListener(topic, heard);
    QTRY_VERIFY2_WITH_TIMEOUT(clients->clients.contains(self), qPrintable(endpoint), zel::test::patience(10000));
    bus.publishTopic(topic, gen::record<zel_veldo_rpc_omnidrive_t>(&zel_veldo_rpc_omnidrive_t::vx, 0.0f));
    QTRY_VERIFY_WITH_TIMEOUT(!heard->publishers.isEmpty(), zel::test::patience(10000));
    QCOMPARE(heard->publishers.first().address, self.address);
    QCOMPARE(heard->publishers.first().port, self.port);
    // A robot's own record of the drive commands names the client too: a live trial tells two
    // consoles on one robot apart by it.
    if (peer != SimFleet::Master) {
        QTRY_VERIFY_WITH_TIMEOUT(!fleet->frames(QStringLiteral("omnidrive"), peer).isEmpty(), zel::test::patience(10000));
        QCOMPARE(fleet->frames(QStringLiteral("omnidrive"), peer).last().publisher,
                 QStringLiteral("%1:%2").arg(self.address.toString()).arg(self.port));
    }
}

QTEST_GUILESS_MAIN(TestRobots)
#include "tst_robots.moc"
