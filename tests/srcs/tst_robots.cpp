// The robot model without a peer: the robot connection's callbacks called directly (units,
// the scan rule, lamps, carrot and corridor, persons), the robot's properties and slots, and
// the registry's rows and roles.

#include "api2/laserrangefinderreadings.h"
#include "peerimages.h"
#include "srcs/drawings/debugobject.h"
#include "srcs/drawings/debugobjects.h"
#include "srcs/robots/person.h"
#include "srcs/base/pixelbudget.h"
#include "srcs/base/pose.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcom.h"
#include "srcs/robots/robotcontainer.h"
#include "tests/common/testtiming.h"

#include <QPointer>
#include <QQmlEngine>
#include <QtTest>

#include <cmath>

using zel::veldo::api2::ComId;
using zel::veldo::api2::LaserRangeFinderReadings;

namespace {

// Delivers the queued signals from a robot's connection to the robot.
void deliver()
{
    QCoreApplication::sendPostedEvents();
}

} // namespace

class TestRobots : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void newRobot();
    void poseArrivesInDegrees();
    void scanRule_data();
    void scanRule();
    void scanOfMoreRangesThanAnyScannerRefused_data();
    void scanOfMoreRangesThanAnyScannerRefused();
    void cameraFrameInThePixelBudget();
    void lampsOnlyWithEightValues_data();
    void lampsOnlyWithEightValues();
    void cameraFrames_data();
    void cameraFrames();
    void carrotAndCorridor_data();
    void carrotAndCorridor();
    void persons_data();
    void persons();
    void personsAndRobotsSurviveTheScriptCollector();
    void propertyWrites();
    void switchesMakeOneComponent();
    void costMapParameters();
    void stateToString_data();
    void stateToString();
    void rowsAndRoles();
    void poseRole_data();
    void poseRole();
    void duplicateAndMissingIds();
    void kioskAndCentreView();
    void refusedAddresses_data();
    void refusedAddresses();

private:
    RobotContainer *m_robots = nullptr;
    DebugObjects *m_drawings = nullptr;
    Robot *m_robot = nullptr;
};

void TestRobots::init()
{
    m_drawings = new DebugObjects;
    m_robots = new RobotContainer;
    m_robot = new Robot(7);
    m_robots->addRobot(m_robot);
}

void TestRobots::cleanup()
{
    delete m_robots;
    delete m_drawings;
}

void TestRobots::newRobot()
{
    QCOMPARE(int(m_robot->smartRobotState()), int(Robot::SmartRobotState_Busy));
    QCOMPARE(int(m_robot->smartRobotTimeliness()), 0);
    QCOMPARE(int(m_robot->smartFleetType()), 0);
    QCOMPARE(m_robot->address(), QStringLiteral("na"));
    QCOMPARE(m_robot->costMapRadius(), 2.0);
    QVERIFY(!m_robot->scanEnabled());
    QVERIFY(!m_robot->showImage0());
    QCOMPARE(m_robot->parent(), m_robots);
    QVERIFY(!m_robot->hasPose());
}

void TestRobots::poseArrivesInDegrees()
{
    RobotCom::VeldoPose pose(ComId(), m_robot->robotCom());
    QSignalSpy spy(m_robot->robotCom(), &RobotCom::poseChanged);
    QSignalSpy moved(m_robot, &Robot::poseChanged);
    QSignalSpy posed(m_robot, &Robot::hasPoseChanged);
    pose.poseEvent(1.5, -2, 3.141592653589793, 0.1, 0.2, 0.3, 42);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(2).toDouble(), 180.0);
    QCOMPARE(spy.at(0).at(3).toDouble(), 0.1); // the error values pass unchanged
    QCOMPARE(spy.at(0).at(6).toUInt(), 42u);
    QCOMPARE(moved.count(), 0); // queued: the robot sees it on a later turn
    deliver();
    QCOMPARE(moved.count(), 1);
    QCOMPARE(m_robot->pose()->x(), 1.5);
    QCOMPARE(m_robot->pose()->phi(), 180.0);
    QVERIFY(m_robot->hasPose());
    QCOMPARE(posed.count(), 1);
    // Later poses, one at the origin among them, leave the flag as it is.
    pose.poseEvent(0, 0, 0, 0, 0, 0, 43);
    deliver();
    QCOMPARE(m_robot->pose()->x(), 0.0);
    QVERIFY(m_robot->hasPose());
    QCOMPARE(posed.count(), 1);
}

void TestRobots::scanRule_data()
{
    QTest::addColumn<float>("rangeMax");
    QTest::addColumn<QVector<float>>("ranges");
    QTest::addColumn<QVector<float>>("intensities");
    QTest::addColumn<QVector<int>>("kept");            // indices of the points
    QTest::addColumn<QVector<float>>("keptIntensities");
    QTest::newRow("within 5 cm of the maximum is no hit")
        << 5.0f << QVector<float>{1, 4.951f, 4.9f, 5, 7} << QVector<float>{10, 11, 12, 13, 14} << QVector<int>{0, 2}
        << QVector<float>{10, 12};
    QTest::newRow("fewer intensities than ranges")
        << 5.0f << QVector<float>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1} << QVector<float>{0, 1, 2, 3, 4}
        << QVector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << QVector<float>{0, 1, 2, 3, 4};
    QTest::newRow("not a number is no hit")
        << 5.0f << QVector<float>{std::nanf(""), 2} << QVector<float>{} << QVector<int>{1} << QVector<float>{};
    QTest::newRow("empty scan") << 5.0f << QVector<float>{} << QVector<float>{} << QVector<int>{} << QVector<float>{};
    // The scene draws the first 600 points; the rest are not kept. Misses do not count.
    QVector<float> ranges(2000, 1.0f);
    QVector<float> intensities(2000);
    QVector<int> kept;
    QVector<float> keptIntensities;
    for (int i = 0; i < ranges.size(); ++i) {
        intensities[i] = float(i);
        if (i % 2)
            ranges[i] = 5.0f;
        else if (kept.size() < RobotCom::MaxScanPoints)
            kept << i, keptIntensities << float(i);
    }
    QTest::newRow("the first 600 points, misses aside") << 5.0f << ranges << intensities << kept << keptIntensities;
}

void TestRobots::scanOfMoreRangesThanAnyScannerRefused_data()
{
    QTest::addColumn<int>("ranges");
    QTest::addColumn<bool>("refused");
    QTest::newRow("at the limit") << int(RobotCom::MaxScanRanges) << false;
    QTest::newRow("one beyond") << int(RobotCom::MaxScanRanges) + 1 << true;
    QTest::newRow("far beyond") << 4 * 1024 * 1024 << true;
}

void TestRobots::scanOfMoreRangesThanAnyScannerRefused()
{
    QFETCH(int, ranges);
    QFETCH(bool, refused);
    RobotCom::VeldoLaserrangeFinder finder(ComId(), m_robot->robotCom());
    LaserRangeFinderReadings shown;
    shown.range_max = 5.0f;
    const QVector<float> one{1.0f};
    shown.setRanges(one.constData(), 1);
    const QVector<float> values(ranges, 2.0f);
    LaserRangeFinderReadings scan;
    scan.range_max = 5.0f;
    scan.setRanges(values.constData(), unsigned(values.size()));
    scan.setIntensities(values.constData(), unsigned(values.size()));
    QSignalSpy robotSpy(m_robot, &Robot::scanPointsChanged);
    const quint64 before = m_robot->robotCom()->refusedScans();
    finder.scanEvent(shown);
    if (refused)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Laser scan refused, more ranges than any scanner sends:"));
    finder.scanEvent(scan);
    deliver();
    QCOMPARE(m_robot->robotCom()->refusedScans() - before, quint64(refused ? 1 : 0));
    QCOMPARE(robotSpy.count(), refused ? 1 : 2);
    QCOMPARE(robotSpy.last().at(0).toList().size(), refused ? 1 : RobotCom::MaxScanPoints);
    QCOMPARE(robotSpy.last().at(1).toList().size(), refused ? 0 : RobotCom::MaxScanPoints);
}

void TestRobots::scanRule()
{
    QFETCH(float, rangeMax);
    QFETCH(QVector<float>, ranges);
    QFETCH(QVector<float>, intensities);
    QFETCH(QVector<int>, kept);
    QFETCH(QVector<float>, keptIntensities);
    LaserRangeFinderReadings scan;
    scan.range_max = rangeMax;
    scan.angle_min = -1.5f;
    scan.angle_increment = 0.25f;
    scan.setRanges(ranges.constData(), unsigned(ranges.size()));
    scan.setIntensities(intensities.constData(), unsigned(intensities.size()));
    RobotCom::VeldoLaserrangeFinder finder(ComId(), m_robot->robotCom());
    QSignalSpy robotSpy(m_robot, &Robot::scanPointsChanged);
    finder.scanEvent(scan);
    deliver();
    QCOMPARE(robotSpy.count(), 1);
    const QVariantList points = robotSpy.at(0).at(0).toList();
    const QVariantList seen = robotSpy.at(0).at(1).toList();
    QCOMPARE(points.size(), kept.size());
    for (int n = 0; n < kept.size(); ++n) {
        const int i = kept.at(n);
        const float angle = float(i) * 0.25f - 1.5f;
        const QPointF expected(std::cos(double(angle)) * double(ranges.at(i)), std::sin(double(angle)) * double(ranges.at(i)));
        QCOMPARE(points.at(n).toPointF(), expected);
    }
    QCOMPARE(seen.size(), keptIntensities.size());
    for (int n = 0; n < seen.size(); ++n)
        QCOMPARE(seen.at(n).toFloat(), keptIntensities.at(n));
}

// A raw frame takes its pixels from the robot's budget, which it shares with the robot's
// drawings; a new frame replaces the old one there, a frame beyond the budget is refused and
// the robot keeps its image, and a robot made again under the id starts without them.
void TestRobots::cameraFrameInThePixelBudget()
{
    const std::shared_ptr<PixelBudget> budget = PixelBudget::forOwner(7);
    QCOMPARE(&m_robot->robotCom()->budget(), budget.get());
    RobotCom::VeldoCamera camera(ComId(), m_robot->robotCom());
    const auto frame = [&](int width, int height) {
        const QByteArray rgb(width * height * 3, '\x7f');
        camera.imageReceivedEvent(reinterpret_cast<const uchar *>(rgb.constData()), unsigned(rgb.size()),
                                  unsigned(width), unsigned(height), unsigned(width * 3));
        deliver();
    };
    frame(4, 2);
    frame(8, 4);
    QCOMPARE(m_robot->image0().size(), QSize(8, 4));
    QCOMPARE(budget->held(), qint64(32));
    QImage drawing(3000, 3000, QImage::Format_Mono);
    m_drawings->setImage(7, QStringLiteral("map"), QStringLiteral("big"), drawing, 0, 0, 1);
    QCOMPARE(budget->held(), qint64(9000032));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Peer image refused, over its owner's pixel budget: robot 7, camera frame"));
    frame(3000, 2400);
    QCOMPARE(m_robot->image0().size(), QSize(8, 4));
    QCOMPARE(budget->refused(), quint64(1));
    m_robots->removeRobot(7);
    QCOMPARE(budget->held(), qint64(0));
}

void TestRobots::lampsOnlyWithEightValues_data()
{
    QTest::addColumn<QVector<int>>("values");
    QTest::addColumn<bool>("emitted");
    QTest::newRow("eight") << QVector<int>{0, 0, 1, 0, 1, 0, 0, 0} << true;
    QTest::newRow("seven") << QVector<int>{0, 0, 1, 0, 1, 0, 0} << false;
    QTest::newRow("sixteen") << QVector<int>(16, 1) << false;
}

void TestRobots::lampsOnlyWithEightValues()
{
    QFETCH(QVector<int>, values);
    QFETCH(bool, emitted);
    bool raw[16] = {};
    for (int i = 0; i < values.size(); ++i)
        raw[i] = values.at(i) != 0;
    RobotCom::VeldoDigitalOutputReader reader(ComId(), m_robot->robotCom());
    QSignalSpy red(m_robot->robotCom(), &RobotCom::redLampChanged);
    reader.valuesChangedEvent(raw, unsigned(values.size()));
    deliver();
    QCOMPARE(red.count(), emitted ? 1 : 0);
    QCOMPARE(m_robot->redLamp(), emitted);
    QCOMPARE(m_robot->yellowLamp(), false);
    QCOMPARE(m_robot->greenLamp(), emitted);
}

void TestRobots::cameraFrames_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<uint>("width");
    QTest::addColumn<uint>("height");
    QTest::addColumn<uint>("step");
    QTest::addColumn<QSize>("size"); // empty: no image, and a log line
    // Two raw rows of 2 RGB pixels, each row padded to 8 bytes.
    const QByteArray raw("\x01\x02\x03\x04\x05\x06pp\x07\x08\x09\x0a\x0b\x0c", 14);
    QTest::newRow("raw rows") << raw << 2u << 2u << 8u << QSize(2, 2);
    QTest::newRow("raw, step shorter than a row") << raw << 2u << 2u << 5u << QSize();
    QTest::newRow("raw, rows beyond the data") << raw << 2u << 3u << 8u << QSize();
    QTest::newRow("raw, size beyond the pixel cap") << raw << 100000u << 100000u << 300000u << QSize();
    QTest::newRow("JPEG") << PeerImages::encode(PeerImages::pattern(8, 6), "JPG") << 0u << 0u << 0u << QSize(8, 6);
    QTest::newRow("header claiming 100000 x 100000") << PeerImages::pngClaiming(100000, 100000) << 0u << 0u << 0u << QSize();
    QTest::newRow("not an image") << QByteArray("frame") << 0u << 0u << 0u << QSize();
}

void TestRobots::cameraFrames()
{
    QFETCH(QByteArray, data);
    QFETCH(uint, width);
    QFETCH(uint, height);
    QFETCH(uint, step);
    QFETCH(QSize, size);
    if (size.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(width ? "Error decoding image" : "Peer image refused"));
    RobotCom::VeldoCamera camera(ComId(), m_robot->robotCom());
    QSignalSpy frames(m_robot, &Robot::image0Changed);
    camera.imageReceivedEvent(reinterpret_cast<const uchar *>(data.constData()), uint(data.size()), width, height, step);
    if (size.isEmpty()) {
        // The refusal is logged once the decoder is done; wait for that warning.
        QTRY_VERIFY_WITH_TIMEOUT(m_robot->robotCom()->isCameraIdle(), zel::test::patience(20000));
        deliver();
        QCOMPARE(frames.count(), 0);
        QVERIFY(m_robot->image0().isNull());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, zel::test::patience(20000));
    QCOMPARE(m_robot->image0().size(), size);
    if (width)
        QCOMPARE(m_robot->image0().pixel(1, 1), qRgb(0x0a, 0x0b, 0x0c));
}

void TestRobots::carrotAndCorridor_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("emitted");
    QTest::addColumn<QPointF>("carrot");
    QTest::addColumn<bool>("corridor");
    QTest::newRow("carrot and corridor")
        << QByteArray(R"({"carrotpoint":{"x":1.5,"y":-2},"corridorLine":{"x0":1,"y0":2,"x1":3,"y1":4}})") << true
        << QPointF(1.5, -2) << true;
    QTest::newRow("without carrot point") << QByteArray(R"({"corridorLine":{"x0":1}})") << true << QPointF(0, 0) << true;
    QTest::newRow("without corridor") << QByteArray(R"({"carrotpoint":{"x":1}})") << true << QPointF(1, 0) << false;
    QTest::newRow("not JSON") << QByteArray("carrot") << false << QPointF() << true;
}

void TestRobots::carrotAndCorridor()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, emitted);
    QFETCH(QPointF, carrot);
    QFETCH(bool, corridor);
    RobotCom::VeldoSmartCdl cdl(ComId(), m_robot->robotCom());
    // The same bytes a second time, as from a robot that stands still, have the same effect.
    for (int delivery = 1; delivery <= 2; ++delivery) {
        // A corridor is there before: a document that does not parse leaves it.
        m_drawings->setLine(7, QString(), QStringLiteral("corridorLine"), 0, 0, 1, 1, QStringLiteral("green"), 0.2);
        QSignalSpy spy(m_robot->robotCom(), &RobotCom::carrotPointChanged);
        cdl.smartCdlEvent(json.constData(), unsigned(json.size()), nullptr, 0);
        QCOMPARE(spy.count(), emitted ? 1 : 0);
        if (emitted)
            QCOMPARE(spy.at(0).at(0).toPointF(), carrot);
        const QObject *line = m_drawings->getObject(7, QStringLiteral("corridorLine")).value<DebugObject *>();
        QCOMPARE(line != nullptr, corridor);
        if (emitted && corridor) {
            QCOMPARE(line->property("color").toString(), QStringLiteral("green"));
            QCOMPARE(line->property("width").toDouble(), 0.2);
            QCOMPARE(line->property("x0").toDouble(), 1.0);
            QCOMPARE(line->property("y1").toDouble(), json.contains("y1") ? 4.0 : 0.0);
        }
    }
}

void TestRobots::persons_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected"); // id:selected:x:y per person
    QTest::newRow("two persons") << QByteArray(R"({"persons":[{"id":4,"followed":true,"x":1,"y":2},{"id":5,"x":-1}]})")
                                 << "4:1:1:2 5:0:-1:0";
    QTest::newRow("without id") << QByteArray(R"({"persons":[{"x":3,"y":4}]})") << "0:0:3:4";
    QTest::newRow("without persons") << QByteArray(R"({"people":[{"id":1}]})") << "";
    QTest::newRow("persons not an array") << QByteArray(R"({"persons":{"id":1}})") << "";
    QTest::newRow("not JSON") << QByteArray("persons") << "";
    QTest::newRow("a key twice") << QByteArray(R"({"persons":[],"persons":[{"id":1}]})") << "";
}

void TestRobots::persons()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    // A list is there before; every document replaces it.
    m_robot->setSmartPersonTrackerData(QByteArray(R"({"persons":[{"id":9}]})"), QByteArray());
    QPointer<Person> earlier(m_robot->smartPersonTrackerData().first().value<Person *>());
    RobotCom::VeldoSmartPersonTracker tracker(ComId(), m_robot->robotCom());
    QSignalSpy changed(m_robot, &Robot::smartPersonTrackerDataChanged);
    tracker.smartPersonTrackerEvent(json.constData(), unsigned(json.size()), "x", 1);
    deliver();
    QCOMPARE(changed.count(), 1);
    QVERIFY(!earlier);
    QStringList seen;
    for (const QVariant &p : m_robot->smartPersonTrackerData()) {
        const Person *person = p.value<Person *>();
        QVERIFY(person);
        QCOMPARE(person->phi(), 0.0);
        seen << QStringLiteral("%1:%2:%3:%4").arg(person->id()).arg(int(person->selected())).arg(person->x()).arg(person->y());
    }
    QCOMPARE(seen.join(QLatin1Char(' ')), expected);
}

void TestRobots::personsAndRobotsSurviveTheScriptCollector()
{
    m_robot->setSmartPersonTrackerData(QByteArray(R"({"persons":[{"id":4}]})"), QByteArray());
    QPointer<Person> person(m_robot->smartPersonTrackerData().first().value<Person *>());
    QPointer<Robot> robot(m_robot);
    QQmlEngine engine;
    QQmlEngine::setObjectOwnership(m_robots, QQmlEngine::CppOwnership);
    engine.globalObject().setProperty(QStringLiteral("robots"), engine.newQObject(m_robots));
    QCOMPARE(engine.evaluate(QStringLiteral("robots.findRobot(7).smartPersonTrackerData()[0].id")).toInt(), 4);
    QCOMPARE(engine.evaluate(QStringLiteral("robots.robots()[0].id")).toInt(), 7);
    engine.collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(person);
    QVERIFY(robot);
}

void TestRobots::propertyWrites()
{
    QSignalSpy battery(m_robot, &Robot::batteryVoltageChanged);
    m_robot->setPowerManagementReadings(24.5f, 0, false, 0, QString(), false, 0);
    m_robot->setPowerManagementReadings(float(24.5 + 1e-7), 0, false, 0, QString(), false, 0);
    QCOMPARE(battery.count(), 1);
    QCOMPARE(m_robot->batteryVoltage(), 24.5);

    QSignalSpy jobState(m_robot, &Robot::jobStateMessageChanged);
    m_robot->setJobStateMessage(QStringLiteral("driving"));
    m_robot->setJobStateMessage(QStringLiteral("driving"));
    QCOMPARE(jobState.count(), 2);

    Pose *own = m_robot->pose();
    Pose other(1, 2, 30);
    QSignalSpy moved(m_robot, &Robot::poseChanged);
    m_robot->setProperty("pose", QVariant::fromValue(&other));
    QCOMPARE(m_robot->pose(), own);
    QCOMPARE(own->phi(), 30.0);
    QCOMPARE(moved.count(), 1);

    QSignalSpy state(m_robot, &Robot::smartRobotStateChanged);
    m_robot->setSmartRobotState(10);
    m_robot->setSmartRobotState(10);
    QCOMPARE(state.count(), 1);
    QCOMPARE(state.at(0).at(0).toInt(), 10);

    m_robot->setNavigationPlan({NavigationPlanPoint(1, 2, 3), NavigationPlanPoint(4, 5, 6)});
    const QVariantList plan = m_robot->navigationPlan();
    QCOMPARE(plan.size(), 2);
    QCOMPARE(plan.at(1).toMap().value(QStringLiteral("cost")).toDouble(), 6.0);
}

void TestRobots::switchesMakeOneComponent()
{
    QSignalSpy scan(m_robot, &Robot::scanEnabledChanged);
    m_robot->setScanEnabled(true);
    m_robot->setScanEnabled(true);
    QCOMPARE(scan.count(), 1);
    QVERIFY(m_robot->robotCom()->isScanEnabled());
    QSignalSpy camera(m_robot, &Robot::showImage0Changed);
    m_robot->setShowImage0(false);
    QCOMPARE(camera.count(), 0);
    m_robot->setShowImage0(true);
    m_robot->setShowImage0(true);
    QCOMPARE(camera.count(), 1);
    QVERIFY(camera.at(0).at(0).toBool());
    m_robot->setShowImage0(false);
    QVERIFY(!m_robot->robotCom()->isCameraEnabled());
    QSignalSpy costMap(m_robot, &Robot::costMapEnabledChanged);
    m_robots->setCostMapEnabled(7, true);
    m_robots->setCostMapEnabled(7, true);
    m_robots->setCostMapEnabled(99, true);
    QCOMPARE(costMap.count(), 1);
    QVERIFY(m_robot->costMapEnabled());
}

void TestRobots::costMapParameters()
{
    QSignalSpy placed(m_robot, &Robot::costMapChanged);
    QImage image(3, 2, QImage::Format_ARGB32);
    emit m_robot->robotCom()->costMapChanged(image, {{QStringLiteral("resolution"), 0.05}, {QStringLiteral("offsetx"), -3}});
    deliver();
    QCOMPARE(placed.count(), 1);
    QCOMPARE(placed.at(0).at(0).toDouble(), -3.0);
    QCOMPARE(placed.at(0).at(1).toDouble(), 0.0);
    QCOMPARE(placed.at(0).at(2).toDouble(), 0.05);
    QCOMPARE(m_robots->costMapImage(7).size(), QSize(3, 2));
    QVERIFY(m_robots->costMapImage(8).isNull());
}

void TestRobots::stateToString_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("init") << 0 << "";
    QTest::newRow("busy on a path") << 10 << "Busy|PathNavigation";
    QTest::newRow("safety field") << 16 << "SafetyFieldEntered";
    QTest::newRow("every bit") << 511 << "Idle|Busy|FreeNavigation|PathNavigation|SafetyFieldEntered|Error|Docking|Undocking|OutOfService";
    QTest::newRow("no known bit") << 512 << "";
}

void TestRobots::stateToString()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QCOMPARE(smartRobotStateToString(Robot::SmartRobotState(state)), text);
}

void TestRobots::rowsAndRoles()
{
    RobotContainer robots;
    for (int id : {5, 2, 9})
        robots.addRobot(new Robot(id));
    QCOMPARE(robots.count(), 3);
    QStringList ids;
    for (const QVariant &r : robots.robots())
        ids << QString::number(r.value<Robot *>()->id());
    QCOMPARE(ids, QStringList({"2", "5", "9"}));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(robots.data(robots.index(row), 257).toInt(), QList<int>({2, 5, 9}).at(row));
    QCOMPARE(robots.rowFromId(9), 2);
    const QHash<int, QByteArray> roles = robots.roleNames();
    QCOMPARE(roles.value(257), QByteArray("id"));
    QCOMPARE(roles.value(258), QByteArray("address"));
    QCOMPARE(roles.value(259), QByteArray("pose"));
    QCOMPARE(roles.value(260), QByteArray("state"));
    QCOMPARE(roles.value(262), QByteArray("jobState"));
    QVERIFY(!roles.contains(261));
    QCOMPARE(robots.data(robots.index(0), 258).toString(), QStringLiteral("na"));
    QCOMPARE(robots.data(robots.index(0), 260).toString(), QStringLiteral("Busy"));
    QCOMPARE(robots.data(robots.index(0), 300).toString(), QStringLiteral("na"));
    QCOMPARE(robots.data(robots.index(-1), 257).toString(), QStringLiteral("index out of range"));
    QCOMPARE(robots.data(robots.index(3), 257).toString(), QStringLiteral("index out of range"));

    // A changed robot changes its own row.
    QSignalSpy changed(&robots, &QAbstractItemModel::dataChanged);
    robots.findRobot(5)->setJobStateMessage(QStringLiteral("parking"));
    robots.findRobot(5)->setSmartRobotState(1);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{262});
    QCOMPARE(changed.at(1).at(2).value<QVector<int>>(), QVector<int>{260});
    QCOMPARE(robots.data(robots.index(1), 262).toString(), QStringLiteral("parking"));
}

void TestRobots::poseRole_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("phi");
    QTest::addColumn<QString>("text");
    QTest::newRow("fixed") << 1.234 << -0.5 << 90.0 << "( 1.2 , -0.5 , 90 )";
    QTest::newRow("exponent") << 123.4 << 0.00001 << 0.0 << "( 1.2e+02 , 1e-05 , 0 )";
}

void TestRobots::poseRole()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, phi);
    QFETCH(QString, text);
    QSignalSpy changed(m_robots, &QAbstractItemModel::dataChanged);
    m_robot->setPose(x, y, phi);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_robots->data(m_robots->index(0), 259).toString(), text);
}

void TestRobots::duplicateAndMissingIds()
{
    QPointer<Robot> old(m_robot);
    QSignalSpy count(m_robots, &RobotContainer::countChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Robot.*7.*already exists"));
    m_robots->addRobot(new Robot(7));
    QVERIFY(!old);
    QCOMPARE(m_robots->count(), 1);
    QCOMPARE(count.count(), 2);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Can not find row for id.*8"));
    m_robots->removeRobot(8);
    QCOMPARE(count.count(), 3);
    QCOMPARE(m_robots->count(), 1);
    QSignalSpy removed(m_robots->findRobot(7), &Robot::removed);
    m_robots->removeRobot(7);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(m_robots->count(), 0);
}

void TestRobots::kioskAndCentreView()
{
    m_robots->addRobot(new Robot(1));
    m_robots->addRobot(new Robot(3));
    m_robots->setKioskModeEnabled(1, 1);
    m_robots->setKioskModeEnabled(3, 1);
    QCOMPARE(m_robots->findRobot(1)->kioskMode(), 0);
    QCOMPARE(m_robots->findRobot(3)->kioskMode(), 1);
    m_robots->disableKioskMode();
    QCOMPARE(m_robots->findRobot(3)->kioskMode(), 0);

    m_robots->findRobot(1)->setCenterViewOnRobot(true);
    m_robots->findRobot(3)->setCenterViewOnRobot(true);
    QVERIFY(!m_robots->findRobot(1)->centerViewOnRobot());
    QSignalSpy other(m_robots->findRobot(1), &Robot::centerViewOnRobotChanged);
    m_robots->findRobot(3)->setCenterViewOnRobot(false);
    QCOMPARE(other.count(), 0);
}

void TestRobots::refusedAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("address") << "127.0.0.5" << true;
    QTest::newRow("address and port") << "127.0.0.5:9000" << true;
    QTest::newRow("host name") << "robot.example" << false;
    QTest::newRow("localhost") << "localhost" << false;
    QTest::newRow("port 0") << "127.0.0.5:0" << false;
    QTest::newRow("port too large") << "127.0.0.5:65536" << false;
    QTest::newRow("part too large") << "127.0.0.256" << false;
    QTest::newRow("three parts") << "127.0.1" << false;
    QTest::newRow("line break") << "127.0.0.5\n" << false;
    QTest::newRow("other digits") << QString::fromUtf8("127.0.0.\u0665") << false;
    QTest::newRow("IPv6") << "::1" << false;
}

void TestRobots::refusedAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    QSignalSpy changed(m_robot, &Robot::addressChanged);
    if (!accepted)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Robot address refused"));
    m_robot->setAddress(address);
    QCOMPARE(m_robot->address(), accepted ? address : QStringLiteral("na"));
    QCOMPARE(changed.count(), accepted ? 1 : 0);
    m_robot->setAddress(address); // the same again: nothing
    QCOMPARE(changed.count(), accepted ? 1 : 0);
    m_robot->setAddress(QString());
}

QTEST_GUILESS_MAIN(TestRobots)
#include "tst_robots.moc"
