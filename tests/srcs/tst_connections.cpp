// The fleet-master connection and the robots' own connections against a simulated fleet:
// the status and the saved address, robots that connect, disconnect and reconnect after their
// robot drops them, an address change that leaves one connection up, and the fleet master's
// drawings handed to a robot on the master's server and back.

#include "api2/ambrix4.h"
#include "api2/omnidrive.h"
#include "simfleet/loopbackrelay.h"
#include "simfleet/simfleet.h"
#include "simfleet/simserver.h"
#include "srcs/base/fleetcommand.h"
#include "srcs/base/fleetcomponent.h"
#include "srcs/base/fleetsendgate.h"
#include "srcs/base/noticeboard.h"
#include "srcs/drawings/debugobject.h"
#include "srcs/drawings/debugobjects.h"
#include "srcs/robots/mycom.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcom.h"
#include "srcs/robots/robotcontainer.h"
#include "tests/api2/busserver.h"
#include "tests/common/privatesettings.h"
#include "tests/common/refusingport.h"
#include "tests/common/testtiming.h"
#include "tests/srcs/fleetlink.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using zel::simfleet::LoopbackRelay;
using zel::simfleet::SimFleet;

namespace {

const int kWait = zel::test::patience(30000);

// A relay in front of a robot's endpoint ("address:port"), so that a test can count the
// robot's connections and drop them as a robot that closes its connections would. It runs in
// the test's thread.
bool listenInFrontOf(LoopbackRelay &relay, const QString &endpoint)
{
    QString error;
    const bool listening = relay.listen(QHostAddress(QHostAddress::LocalHost), 0,
                                        QHostAddress(endpoint.section(QLatin1Char(':'), 0, 0)),
                                        quint16(endpoint.section(QLatin1Char(':'), 1, 1).toUInt()), &error);
    if (!listening)
        qWarning().noquote() << error;
    return listening;
}

QString endpointOf(const LoopbackRelay &relay)
{
    return QStringLiteral("127.0.0.1:%1").arg(relay.port());
}

// A send through the console's own fleet component (the process's, bound to MyCom's
// connection), or to a robot: true when it was let through.
using Send = std::function<bool(zel::veldo::api2::Ambrix4 *fleet, Robot *robot)>;

// The fleet master's server also serves robot 1; robots 2 and 3 have servers of their own.
const char Scenario[] = R"({
  "maps": [{"name": "Hall", "width": 20, "height": 15, "resolution": 0.05, "offset": [0, 0], "markers": []}],
  "defaultMap": "Hall",
  "robots": [
    {"id": 1, "onMaster": true, "loop": [[1, 1], [5, 1]]},
    {"id": 2, "loop": [[1, 2], [5, 2]]},
    {"id": 3, "loop": [[1, 3], [5, 3]]}
  ]
})";

// The drive velocity a simulated robot received last, as "vx vy omega"; empty when none came.
QString lastDrive(const SimFleet &fleet, int robot)
{
    const QList<zel::simfleet::ClientFrame> frames = fleet.frames(QStringLiteral("omnidrive"), robot);
    if (frames.isEmpty())
        return QString();
    const QJsonObject v = QJsonDocument::fromJson(frames.last().json).object();
    return QStringLiteral("%1 %2 %3")
        .arg(v.value(QStringLiteral("vx")).toDouble())
        .arg(v.value(QStringLiteral("vy")).toDouble())
        .arg(v.value(QStringLiteral("omega")).toDouble());
}

QList<int> statuses(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &emission : spy)
        values << emission.at(0).toInt();
    return values;
}

} // namespace

Q_DECLARE_METATYPE(Send)

class TestConnections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void statusAndSavedAddress();
    void robotConnectsAndDisconnects();
    void reconnectsAfterTheRobotDrops();
    void addressChangeKeepsOneConnection();
    void masterDrawingsHandedBack_data();
    void masterDrawingsHandedBack();
    void closedFleetConnectionEndsRobotConnections();
    void powerOffOnlyOverItsConnection_data();
    void powerOffOnlyOverItsConnection();
    void failedSendsLoggedAndTold_data();
    void failedSendsLoggedAndTold();
    void drivenRobotGetsItsStop_data();
    void drivenRobotGetsItsStop();
    void driveCommandsNotSentWhileDown();

private:
    Robot *addRobot(int id, const QString &address);
    bool connectFleet();

    zel::test::PrivateSettings m_settings;
    MyCom *m_com = nullptr;
    DebugObjects *m_drawings = nullptr;
    RobotContainer *m_robots = nullptr;
    std::unique_ptr<SimFleet> m_fleet;
};

void TestConnections::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_settings.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("ZEL GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("Ambrix connection test"));
    // The fleet-master connection must be the process's first.
    m_com = new MyCom;
    QCOMPARE(m_com->id().number(), 1u);
    m_drawings = new DebugObjects;
    m_robots = new RobotContainer;
    QString error;
    m_fleet = startScenarioFleet(Scenario, &error);
    QVERIFY2(m_fleet, qPrintable(error));
    QCOMPARE(m_fleet->robotEndpoint(0), m_fleet->masterEndpoint());
}

void TestConnections::cleanupTestCase()
{
    delete m_robots;
    delete m_com;
    delete m_drawings;
    m_fleet.reset();
}

void TestConnections::cleanup()
{
    for (int id : m_robots->robotMap().keys())
        m_robots->removeRobot(id);
}

Robot *TestConnections::addRobot(int id, const QString &address)
{
    auto *robot = new Robot(id);
    m_robots->addRobot(robot);
    robot->setAddress(address);
    return robot;
}

bool TestConnections::connectFleet()
{
    m_com->setServerAddress(m_fleet->masterEndpoint());
    m_com->establishConnection();
    return QTest::qWaitFor([this] { return m_com->connectionStatus() == MyCom::Connected; }, kWait);
}

void TestConnections::statusAndSavedAddress()
{
    // A first start: the default address, nothing saved.
    QCOMPARE(m_com->serverAddress(), QStringLiteral("127.0.0.1"));
    QCOMPARE(m_com->connectionStatus(), 0);
    QSignalSpy address(m_com, &MyCom::serverAddressChanged);
    m_com->setServerAddress(QStringLiteral("127.0.0.1"));
    QCOMPARE(address.count(), 0);

    // Nobody answers: 0 -> 1 -> 0, and the address is not saved.
    const zel::test::RefusingPort refusing;
    QVERIFY(refusing.isValid());
    const QString nobody = QStringLiteral("127.0.0.1:%1").arg(refusing.port());
    m_com->setServerAddress(nobody);
    QCOMPARE(address.count(), 1);
    QCOMPARE(address.first().at(0).toString(), nobody);
    QSignalSpy status(m_com, &MyCom::connectionStatusChanged);
    m_com->establishConnection();
    QCOMPARE(statuses(status), QList<int>({1}));
    QTRY_COMPARE_WITH_TIMEOUT(statuses(status), QList<int>({1, 0}), kWait);
    QVERIFY(!QSettings().contains(QStringLiteral("address")));

    // The connection reads an address back without the default port.
    m_com->setServerAddress(m_fleet->masterAddress().toString() + QStringLiteral(":12080"));
    QCOMPARE(m_com->serverAddress(), m_fleet->masterAddress().toString());

    // The fleet master answers: 1 -> 2, and its address is saved.
    status.clear();
    QVERIFY(connectFleet());
    QCOMPARE(statuses(status), QList<int>({1, 2}));
    // Saved as the connection reads it back: with the master's port, which is not the default.
    QVERIFY(m_fleet->masterPort() != 12080);
    QCOMPARE(m_com->serverAddress(), m_fleet->masterEndpoint());
    QCOMPARE(QSettings().value(QStringLiteral("address")).toString(), m_com->serverAddress());

    // Connecting again while connected: 1 at once, 0 when the old connection's end arrives,
    // then 2.
    status.clear();
    m_com->establishConnection();
    QCOMPARE(statuses(status), QList<int>({1}));
    QTRY_COMPARE_WITH_TIMEOUT(statuses(status), QList<int>({1, 0, 2}), kWait);
}

void TestConnections::robotConnectsAndDisconnects()
{
    QVERIFY(connectFleet());
    Robot *robot = addRobot(m_fleet->robotId(1), m_fleet->robotEndpoint(1));
    QCOMPARE(robot->address(), m_fleet->robotEndpoint(1));
    QSignalSpy poses(robot, &Robot::poseChanged);
    QSignalSpy frames(robot, &Robot::image0Changed);
    QSignalSpy scans(robot, &Robot::scanPointsChanged);
    robot->setShowImage0(true);
    robot->setScanEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(!poses.isEmpty() && !frames.isEmpty() && !scans.isEmpty(), kWait);
    // Camera frames come still encoded and are decoded by the console.
    QCOMPARE(robot->image0().size(), QSize(160, 120));
    QVERIFY(robot->batteryVoltage() > 20 || robot->batteryVoltage() == 0);

    m_fleet->clearFrames(1);
    robot->stop();
    robot->poweroff();
    // Two topics: their frames may arrive in either order.
    QVERIFY(m_fleet->waitForFrames(QStringLiteral("set_shutdown"), 1, kWait, 1));
    QVERIFY(m_fleet->waitForFrames(QStringLiteral("omnidrive"), 1, kWait, 1));
    const QList<zel::simfleet::ClientFrame> drive = m_fleet->frames(QStringLiteral("omnidrive"), 1);
    QCOMPARE(drive.size(), 1);
    QCOMPARE(QJsonDocument::fromJson(drive.first().json).object(),
             QJsonObject({{"vx", 0}, {"vy", 0}, {"omega", 0}}));

    QSignalSpy gone(robot->robotCom(), &RobotCom::disconnected);
    robot->setAddress(QString());
    QCOMPARE(robot->address(), QStringLiteral("na"));
    QVERIFY(!robot->robotCom()->isConnected());
    QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, kWait);
    // No address: no attempt to come back.
    QVERIFY(!robot->robotCom()->isReconnectPending());
}

void TestConnections::reconnectsAfterTheRobotDrops()
{
    LoopbackRelay relay;
    QVERIFY(listenInFrontOf(relay, m_fleet->robotEndpoint(1)));
    Robot *robot = addRobot(m_fleet->robotId(1), endpointOf(relay));
    QSignalSpy up(robot->robotCom(), &RobotCom::connected);
    QSignalSpy down(robot->robotCom(), &RobotCom::disconnected);
    QTRY_COMPARE_WITH_TIMEOUT(up.count(), 1, kWait);
    relay.dropAll();
    QTRY_COMPARE_WITH_TIMEOUT(down.count(), 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(up.count(), 2, kWait);
    QVERIFY(robot->robotCom()->isConnected());
    QCOMPARE(relay.accepted(), 2);
}

void TestConnections::addressChangeKeepsOneConnection()
{
    LoopbackRelay before;
    LoopbackRelay after;
    QVERIFY(listenInFrontOf(before, m_fleet->robotEndpoint(1)));
    QVERIFY(listenInFrontOf(after, m_fleet->robotEndpoint(1)));
    Robot *robot = addRobot(m_fleet->robotId(1), endpointOf(before));
    QSignalSpy up(robot->robotCom(), &RobotCom::connected);
    QTRY_COMPARE_WITH_TIMEOUT(up.count(), 1, kWait);

    robot->setAddress(endpointOf(after));
    QTRY_COMPARE_WITH_TIMEOUT(up.count(), 2, kWait);
    QVERIFY(robot->robotCom()->isConnected());
    QVERIFY(!robot->robotCom()->isReconnectPending());
    // The timer's slot does nothing while connected.
    robot->robotCom()->on_reconnectTimer_timeout();
    // A command sent after it arrives over the connection there is.
    m_fleet->clearFrames(1);
    robot->setVelocity(0.5f, 0, 0);
    // The relays run in this thread: wait while processing its events.
    QTRY_VERIFY_WITH_TIMEOUT(!m_fleet->frames(QStringLiteral("omnidrive"), 1).isEmpty(), kWait);
    QVERIFY(robot->robotCom()->isConnected());
    QCOMPARE(after.accepted(), 1);
    QCOMPARE(before.accepted(), 1);
    QCOMPARE(up.count(), 2);
}

void TestConnections::masterDrawingsHandedBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("its connection closes") << "closed";
    QTest::newRow("its address changes") << "address";
    QTest::newRow("it is deleted") << "deleted";
}

void TestConnections::masterDrawingsHandedBack()
{
    QFETCH(QString, how);
    QVERIFY(connectFleet());
    QSignalSpy added(m_drawings, &DebugObjects::objectAdded);
    Robot *robot = addRobot(1, m_com->serverAddress());
    QTRY_COMPARE_WITH_TIMEOUT(m_com->masterRobotId(), 1, kWait);
    QVERIFY(!m_com->takesFleetDrawings());
    // The fleet master's drawings now come as robot 1's.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(added.cbegin(), added.cend(), [](const QList<QVariant> &a) { return a.at(0).toInt() == 1; }), kWait);
    QVERIFY(m_drawings->getObject(1, QStringLiteral("site-edge-0")).value<DebugObject *>());

    QSignalSpy masterChanged(m_com, &MyCom::masterRobotIdChanged);
    if (how == QLatin1String("closed"))
        robot->robotCom()->setDisconnected();
    else if (how == QLatin1String("address"))
        robot->setAddress(m_fleet->robotEndpoint(1));
    else
        m_robots->removeRobot(1);
    QCOMPARE(m_com->masterRobotId(), -1);
    QCOMPARE(masterChanged.count(), 1);
    QVERIFY(m_com->takesFleetDrawings());
    // Robot 1's drawings are gone with its connection.
    QVERIFY(!m_drawings->getObject(1, QStringLiteral("site-edge-0")).isValid());
    // The fleet connection shows the fleet master's drawings again, under -1.
    QTRY_VERIFY_WITH_TIMEOUT((m_fleet->republish(zel::simfleet::SimServer::channelTopic(34)),
                              m_drawings->getObject(-1, QStringLiteral("site-edge-0")).value<DebugObject *>() != nullptr),
                             kWait);
}

void TestConnections::closedFleetConnectionEndsRobotConnections()
{
    QVERIFY(connectFleet());
    Robot *robot = addRobot(m_fleet->robotId(2), m_fleet->robotEndpoint(2));
    QSignalSpy up(robot->robotCom(), &RobotCom::connected);
    QTRY_COMPARE_WITH_TIMEOUT(up.count(), 1, kWait);
    QSignalSpy status(m_com, &MyCom::connectionStatusChanged);
    m_com->closeConnection();
    QTRY_COMPARE_WITH_TIMEOUT(statuses(status), QList<int>({0}), kWait);
    QCOMPARE(robot->address(), QStringLiteral("na"));
    QVERIFY(!robot->robotCom()->isConnected());
    QVERIFY(!robot->robotCom()->isReconnectPending());
}

void TestConnections::powerOffOnlyOverItsConnection_data()
{
    QTest::addColumn<bool>("up"); // the robot's connection when the power-off is confirmed
    QTest::newRow("the connection up") << true;
    QTest::newRow("the connection down") << false;
}

// A power-off confirmed while the robot's own connection is down reaches nobody: the operator
// is told, as for the fleet master's commands, and nothing of it goes once the connection is
// back.
void TestConnections::powerOffOnlyOverItsConnection()
{
    QFETCH(bool, up);
    NoticeBoard board;
    LoopbackRelay relay;
    QVERIFY(listenInFrontOf(relay, m_fleet->robotEndpoint(1)));
    const quint16 port = relay.port();
    const int robotId = m_fleet->robotId(1);
    Robot *robot = addRobot(robotId, endpointOf(relay));
    QSignalSpy connected(robot->robotCom(), &RobotCom::connected);
    QSignalSpy disconnected(robot->robotCom(), &RobotCom::disconnected);
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, kWait);
    m_fleet->clearFrames(1);
    if (!up) {
        // The robot's server is gone for this console, as across a broken network.
        relay.close();
        relay.dropAll();
        QTRY_VERIFY_WITH_TIMEOUT(disconnected.count() > 0, kWait);
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("robot %1 power-off request not sent, not connected").arg(robotId)));
    }
    robot->poweroff();
    // The relay runs in this thread: each wait processes its events.
    if (up) {
        QTRY_VERIFY_WITH_TIMEOUT(!m_fleet->frames(QStringLiteral("set_shutdown"), 1).isEmpty(), kWait);
        QCOMPARE(board.text(), QString());
        return;
    }
    QCOMPARE(board.text(), QStringLiteral("Not connected to robot %1: nothing was sent.").arg(robotId));

    QString error;
    const QString target = m_fleet->robotEndpoint(1);
    QVERIFY2(relay.listen(QHostAddress(QHostAddress::LocalHost), port, QHostAddress(target.section(QLatin1Char(':'), 0, 0)),
                          quint16(target.section(QLatin1Char(':'), 1, 1).toUInt()), &error),
             qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 2, kWait);
    // A command sent now arrives; a request held from before would have gone first.
    robot->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!m_fleet->frames(QStringLiteral("omnidrive"), 1).isEmpty(), kWait);
    QCOMPARE(m_fleet->frames(QStringLiteral("set_shutdown"), 1).size(), 0);
}

void TestConnections::failedSendsLoggedAndTold_data()
{
    QTest::addColumn<QString>("topic"); // the peer refuses it
    QTest::addColumn<bool>("toRobot");
    QTest::addColumn<Send>("send");
    QTest::addColumn<QString>("line"); // logged, after the connection's name
    QTest::addColumn<QString>("what"); // told to the operator; empty: nothing told

    QTest::newRow("fleet command")
        << "fleetcom_request" << false
        << Send([](zel::veldo::api2::Ambrix4 *, Robot *) { return FleetCommand::send(QStringLiteral("GotoPosition 2 3")); })
        << "fleet master connection failed: Error set_fleetcom_request: Access denied." << "a fleet command";
    QTest::newRow("edited path network")
        << "pathnetwork_edited" << false << Send([](zel::veldo::api2::Ambrix4 *fleet, Robot *) {
               fleet->sendPathnetworkEdited("{}", 2);
               return true;
           })
        << "fleet master connection failed: Error set_pathnetwork_edited: Access denied." << "the edited path network";
    QTest::newRow("edited navigation map")
        << "mapPlannerEdited" << false << Send([](zel::veldo::api2::Ambrix4 *fleet, Robot *) {
               fleet->sendMapPlannerEdited("\x89PNG", 4);
               return true;
           })
        << "fleet master connection failed: Error set_mapPlannerEdited: Access denied." << "the edited navigation map";
    QTest::newRow("map request")
        << "mapDir_request" << false << Send([](zel::veldo::api2::Ambrix4 *fleet, Robot *) {
               fleet->sendMapDirRequest("{}", 2);
               return true;
           })
        << "fleet master connection failed: Error set_mapDir_request: Access denied." << "a map request";
    QTest::newRow("robot's drive command")
        << "omnidrive" << true << Send([](zel::veldo::api2::Ambrix4 *, Robot *robot) {
               robot->stop();
               return true;
           })
        << "robot 7 connection failed: Error set_omnidrive: Access denied." << "";
}

// A send that the connection's thread cannot publish (here the peer offers its topic as its
// own, so the client refuses it) would be lost without a trace: the console logs it, and
// tells the operator of a send to the fleet master that the master refused it, with the
// reason, while the connection stays up.
void TestConnections::failedSendsLoggedAndTold()
{
    QFETCH(QString, topic);
    QFETCH(bool, toRobot);
    QFETCH(Send, send);
    QFETCH(QString, line);
    QFETCH(QString, what);

    zel::veldo::api2::test::BusServer peer({topic});
    QVERIFY(peer.listen(true));
    zel::veldo::api2::test::BusServer other;
    QVERIFY(other.listen(true));
    m_com->setServerAddress(toRobot ? other.address() : peer.address());
    m_com->establishConnection();
    QTRY_COMPARE_WITH_TIMEOUT(m_com->connectionStatus(), int(MyCom::Connected), kWait);
    zel::veldo::api2::Ambrix4 fleet; // bound to the process's first connection, MyCom's
    setFleetComponent(&fleet);
    Robot *robot = nullptr;
    if (toRobot) {
        robot = addRobot(7, peer.address());
        // Up, with the peer's configuration taken: before it, a publication fails for want of
        // the connection.
        QSignalSpy up(robot->robotCom(), &RobotCom::connected);
        QTRY_VERIFY_WITH_TIMEOUT(up.count() > 0, kWait);
        // The connection's signal may come before the peer's configuration has been taken in
        // the connection's thread; a publication is possible once both have.
        zel::veldo::api2::Ambrix4 probe;
        probe.setComId(robot->robotCom()->comId());
        QTRY_VERIFY_WITH_TIMEOUT(probe.canSend(), kWait);
    }
    const ConnectionLog &log = toRobot ? robot->robotCom()->connectionLog() : m_com->log();
    const quint64 failures = log.failures();
    FleetSendGate *gate = FleetSendGate::instance();
    QSignalSpy told(gate, &FleetSendGate::sendFailed);
    QSignalSpy refused(gate, &FleetSendGate::sendRefused);

    // The connection is up: the send is let through, and fails only in the connection's thread.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(line));
    QVERIFY(send(&fleet, robot));
    QTRY_COMPARE_WITH_TIMEOUT(log.failures(), failures + 1, kWait);
    QCOMPARE(refused.count(), 0);
    if (what.isEmpty()) {
        QCOMPARE(told.count(), 0);
    } else {
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.first().at(0).toString(),
                 QStringLiteral("The fleet master refused %1 from this console: Access denied.").arg(what));
        QCOMPARE(m_com->connectionStatus(), int(MyCom::Connected));
    }

    setFleetComponent(nullptr);
    m_com->closeConnection();
    QTRY_COMPARE_WITH_TIMEOUT(m_com->connectionStatus(), int(MyCom::NotConnected), kWait);
}

void TestConnections::drivenRobotGetsItsStop_data()
{
    // How the console stops driving the robot: the fleet master's connection is lost (which
    // ends every robot's connection), the robot leaves the fleet's robot table, the master gives
    // it another address, or its server goes down and the drag ends before it comes back.
    QTest::addColumn<QString>("way");
    // Whether the robot's last command was a motion when it happened, or a stop (the control:
    // such a robot gets nothing more, and its last command stays a stop).
    QTest::addColumn<bool>("moving");
    // The stop handed to the connection just before it closes, as the drive overlay does when
    // its mode ends: it must not be dropped with the connection.
    QTest::addColumn<bool>("stopJustBefore");
    for (const char *way : {"master lost", "removed", "address changed", "server down"}) {
        QTest::addRow("%s while moving", way) << way << true << false;
        QTest::addRow("%s while standing", way) << way << false << false;
    }
    QTest::newRow("removed right after the stop") << "removed" << true << true;
    QTest::newRow("address changed right after the stop") << "address changed" << true << true;
}

// A robot without a drive timeout of its own goes on at its last drive command: however the
// console stops driving it, its last command is a stop, and the stop reaches it (written
// before the connection closes, or first thing when it comes back).
void TestConnections::drivenRobotGetsItsStop()
{
    QFETCH(QString, way);
    QFETCH(bool, moving);
    QFETCH(bool, stopJustBefore);
    const int robotIndex = 1;
    const int otherIndex = 2;
    m_fleet->holdMotion(true);
    m_fleet->keepDriveCommands(true);
    LoopbackRelay master;
    // Also when a check fails: the relay goes with this function, and its connection's end
    // must not reach the next test's robots.
    const auto restore = qScopeGuard([this] {
        m_fleet->keepDriveCommands(false);
        m_fleet->holdMotion(false);
        m_com->closeConnection();
        QTRY_COMPARE_WITH_TIMEOUT(m_com->connectionStatus(), int(MyCom::NotConnected), kWait);
    });
    QVERIFY(listenInFrontOf(master, m_fleet->masterEndpoint()));
    m_com->setServerAddress(endpointOf(master));
    m_com->establishConnection();
    QTRY_COMPARE_WITH_TIMEOUT(m_com->connectionStatus(), int(MyCom::Connected), kWait);
    // The robot's server behind a relay only where the test takes it down: the relay runs in
    // this thread, and passes on nothing while a close waits here for its last writes.
    const bool serverDown = way == QLatin1String("server down");
    LoopbackRelay server;
    if (serverDown)
        QVERIFY(listenInFrontOf(server, m_fleet->robotEndpoint(robotIndex)));
    const quint16 serverPort = server.port();
    Robot *robot = addRobot(m_fleet->robotId(robotIndex),
                            serverDown ? endpointOf(server) : m_fleet->robotEndpoint(robotIndex));
    QSignalSpy up(robot->robotCom(), &RobotCom::connected);
    QSignalSpy down(robot->robotCom(), &RobotCom::disconnected);
    QSignalSpy interrupted(robot, &Robot::dragInterrupted);
    QTRY_COMPARE_WITH_TIMEOUT(up.count(), 1, kWait);
    zel::veldo::api2::OmniDrive probe(robot->robotCom()->comId());
    QTRY_VERIFY_WITH_TIMEOUT(probe.canSend(), kWait);
    m_fleet->clearFrames(robotIndex);
    m_fleet->clearFrames(otherIndex);

    QVERIFY(robot->setVelocity(0.25f, 0, 0.5f));
    QTRY_COMPARE_WITH_TIMEOUT(lastDrive(*m_fleet, robotIndex), QStringLiteral("0.25 0 0.5"), kWait);
    if (!moving) {
        QVERIFY(robot->stop());
        QTRY_COMPARE_WITH_TIMEOUT(lastDrive(*m_fleet, robotIndex), QStringLiteral("0 0 0"), kWait);
    }
    const int framesBefore = m_fleet->frames(QStringLiteral("omnidrive"), robotIndex).size();
    if (stopJustBefore)
        QVERIFY(robot->stop());

    if (way == QLatin1String("master lost")) {
        master.dropAll();
        QTRY_COMPARE_WITH_TIMEOUT(m_com->connectionStatus(), int(MyCom::NotConnected), kWait);
        QCOMPARE(robot->address(), QStringLiteral("na"));
    } else if (way == QLatin1String("removed")) {
        m_robots->removeRobot(robot->id());
        robot = nullptr;
    } else if (way == QLatin1String("address changed")) {
        robot->setAddress(m_fleet->robotEndpoint(otherIndex));
        // A drag under way ends with the address: it was aimed at the robot over there.
        QCOMPARE(interrupted.count(), moving && !stopJustBefore ? 1 : 0);
        // Nothing goes to the new address until a new drag begins.
        QTRY_COMPARE_WITH_TIMEOUT(up.count(), 2, kWait);
    } else {
        server.close();
        server.dropAll();
        QTRY_COMPARE_WITH_TIMEOUT(down.count(), 1, kWait);
        // The drag ends while the server is down: nothing can be sent, and nothing is kept.
        QCOMPARE(robot->stop(), false);
        QString error;
        QVERIFY2(server.listen(QHostAddress(QHostAddress::LocalHost), serverPort,
                               QHostAddress(m_fleet->robotEndpoint(robotIndex).section(QLatin1Char(':'), 0, 0)),
                               quint16(m_fleet->robotEndpoint(robotIndex).section(QLatin1Char(':'), 1).toUInt()), &error),
                 qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(up.count(), 2, kWait);
    }
    QTRY_COMPARE_WITH_TIMEOUT(lastDrive(*m_fleet, robotIndex), QStringLiteral("0 0 0"), kWait);
    // A robot that stood gets nothing more; a moving one gets one stop.
    const int framesAfter = m_fleet->frames(QStringLiteral("omnidrive"), robotIndex).size();
    QCOMPARE(framesAfter - framesBefore, moving ? 1 : 0);
    // Nothing went to the robot at the new address.
    QVERIFY(m_fleet->frames(QStringLiteral("omnidrive"), otherIndex).isEmpty());
}

// A drive command the robot's connection cannot take is not sent, and not kept: the robot
// does not drive off when its connection comes back.
void TestConnections::driveCommandsNotSentWhileDown()
{
    LoopbackRelay server;
    QVERIFY(listenInFrontOf(server, m_fleet->robotEndpoint(1)));
    const quint16 serverPort = server.port();
    Robot *robot = addRobot(m_fleet->robotId(1), endpointOf(server));
    QSignalSpy up(robot->robotCom(), &RobotCom::connected);
    QSignalSpy down(robot->robotCom(), &RobotCom::disconnected);
    QTRY_COMPARE_WITH_TIMEOUT(up.count(), 1, kWait);
    server.close();
    server.dropAll();
    QTRY_COMPARE_WITH_TIMEOUT(down.count(), 1, kWait);
    m_fleet->clearFrames(1);
    const quint64 refused = robot->robotCom()->refusedDriveCommands();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Robot not connected, drive command not sent")));
    QCOMPARE(robot->setVelocity(0.25f, 0, 0), false);
    QCOMPARE(robot->robotCom()->refusedDriveCommands(), refused + 1);
    QVERIFY(!robot->robotCom()->isStopOwed());
    QString error;
    QVERIFY2(server.listen(QHostAddress(QHostAddress::LocalHost), serverPort,
                           QHostAddress(m_fleet->robotEndpoint(1).section(QLatin1Char(':'), 0, 0)),
                           quint16(m_fleet->robotEndpoint(1).section(QLatin1Char(':'), 1).toUInt()), &error),
             qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(up.count(), 2, kWait);
    // Taken now, and the refused one never follows.
    QVERIFY(robot->setVelocity(0.1f, 0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!lastDrive(*m_fleet, 1).isEmpty(), kWait);
    QCOMPARE(m_fleet->frames(QStringLiteral("omnidrive"), 1).size(), 1);
    QCOMPARE(lastDrive(*m_fleet, 1), QStringLiteral("0.1 0 0"));
    QVERIFY(robot->stop());
}

QTEST_GUILESS_MAIN(TestConnections)
#include "tst_connections.moc"
