// Robot items beside the simulated fleet: drawn at the robots' poses, their overlays, the pose
// manipulator, tracked persons, and the main window's modes that send fleet commands for them.

#include "srcs/base/noticeboard.h"
#include "srcs/controller/jobcontainer.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/robots/person.h"
#include "srcs/base/pose.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcontainer.h"
#include "tests/qml/mainwindowtesting.h"
#include "tests/qml/scenemap.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QtTest>

using namespace scenetesting;
using namespace scenemap;

namespace {

// The robot discs' colours by robot id.
const char *const RobotColors[] = {"lightgrey", "lightgrey", "lightblue", "lightgreen", "cornflowerblue",
                                   "aquamarine", "mediumslateblue", "red", "greenyellow", "gold",
                                   "orchid", "deeppink", "darksalmon"};

QColor robotColor(int id)
{
    return QColor(QLatin1String(id >= 0 && id < 13 ? RobotColors[id] : RobotColors[0]));
}

QString real(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace

class TestSceneRobot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void threeRobotsOneSelected();
    void robotsDrawnAtTheirPoses();
    void overlaysShowAtMostTheirPools();
    void manipulatorSetsRobotPose_data();
    void manipulatorSetsRobotPose();
    void personClickSendsItsPosition();
    void goalPoseSelectionSendsGotoPosition();
    void mappingStartsAndStops();
    void timelinessShownFromTheStart_data();
    void timelinessShownFromTheStart();
    void robotBoundModeKeepsItsRobot_data();
    void robotBoundModeKeepsItsRobot();
    void modeEndsWhenItsRobotLeaves_data();
    void modeEndsWhenItsRobotLeaves();

private:
    Robot *robot(int index) const;
    QQuickItem *item(int index) const;
    // Places the robot through the fleet and waits until its item shows it there.
    bool place(int index, double x, double y, double phi);
    QQuickItem *overlayOf(int index, const char *name) const;
    void click(const QPointF &windowPoint);
    void clickAccept();
    void setMode(int mode);
    // place(), and then the fleet master has had the command: a robot that stood there already
    // shows the pose before it does, and a test that clears the master's records then would
    // find the command after.
    bool placeAndSettle(int index, double x, double y, double phi);
    // Drags in the drive overlay's field, upwards from its lower middle; the button stays down.
    void startDrag();
    // The robot table the fleet master publishes now, less the robot of the index.
    zel::simfleet::Document tableWithout(int index) const;

    SceneFixture m_scene;
};

void TestSceneRobot::initTestCase()
{
    QVERIFY(m_scene.start());
    QVERIFY(QTest::qWaitForWindowExposed(m_scene.window(), zel::test::patience()));
    QString error;
    zel::simfleet::SimFleet::Options options;
    options.robots = 3;
    QVERIFY2(m_scene.connectToFleet(&error, options), qPrintable(error));
    m_scene.fleet()->holdMotion(true);
    for (int i = 0; i < 3; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(item(i) && item(i)->opacity() == 1.0, Wait);
}

void TestSceneRobot::cleanup()
{
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

Robot *TestSceneRobot::robot(int index) const
{
    return RobotContainer::instance()->findRobot(m_scene.fleet()->robotId(index));
}

QQuickItem *TestSceneRobot::item(int index) const
{
    return robotItem(m_scene, m_scene.fleet()->robotId(index));
}

bool TestSceneRobot::place(int index, double x, double y, double phi)
{
    MyAmbrix4::instance()->setRobotPose(m_scene.fleet()->robotId(index), x, y, phi);
    return QTest::qWaitFor(
        [&] {
            QQuickItem *i = item(index);
            return i && qAbs(i->x() - x * 100) < 1e-3 && qAbs(i->y() + y * 100) < 1e-3
                   && qAbs(robot(index)->pose()->phi() - phi) < 1e-3;
        },
        Wait);
}

QQuickItem *TestSceneRobot::overlayOf(int index, const char *name) const
{
    return item(index)->property(name).value<QQuickItem *>();
}

void TestSceneRobot::click(const QPointF &windowPoint)
{
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, Qt::NoModifier, windowPoint.toPoint());
}

void TestSceneRobot::clickAccept()
{
    QQuickItem *accept = m_scene.item(QStringLiteral("acceptButton"));
    QVERIFY(accept && accept->isVisible());
    click(accept->mapToScene(QPointF(accept->width() / 2, accept->height() / 2)));
}

void TestSceneRobot::setMode(int mode)
{
    m_scene.window()->setProperty("userInteractionMode", mode);
}

bool TestSceneRobot::placeAndSettle(int index, double x, double y, double phi)
{
    m_scene.fleet()->clearFrames();
    const QString command =
        QStringLiteral("SetRobotPose %1 %2 %3 %4").arg(robot(index)->id()).arg(real(x), real(y), real(phi));
    return place(index, x, y, phi)
           && QTest::qWaitFor([&] { return fleetCommands(m_scene).contains(command); }, Wait);
}

void TestSceneRobot::startDrag()
{
    const QRect field = m_scene.window()->contentItem()->boundingRect().toRect().adjusted(150, 150, -150, -150);
    const QPoint start(field.center().x(), field.bottom() - 10);
    QTest::mousePress(m_scene.window(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(m_scene.window(), start - QPoint(0, 150));
    QTest::mouseMove(m_scene.window(), start - QPoint(0, 300));
}

zel::simfleet::Document TestSceneRobot::tableWithout(int index) const
{
    zel::simfleet::Document table = m_scene.fleet()->document(QStringLiteral("smartrobotinfo"));
    QJsonObject document = QJsonDocument::fromJson(table.json).object();
    QJsonArray robots = document.value(QLatin1String("DATA")).toArray();
    for (int i = robots.size() - 1; i >= 0; --i) {
        if (robots.at(i).toObject().value(QLatin1String("id")).toInt() == m_scene.fleet()->robotId(index))
            robots.removeAt(i);
    }
    document.insert(QStringLiteral("DATA"), robots);
    table.json = QJsonDocument(document).toJson(QJsonDocument::Compact);
    return table;
}

void TestSceneRobot::threeRobotsOneSelected()
{
    // The selected robot stays on its loop, so that its plan runs from it; the others beside it.
    const Pose *pose = robot(0)->pose();
    const double x = pose->x(), y = pose->y();
    QVERIFY(place(1, x + 1.3, y + 0.9, 30));
    QVERIFY(place(2, x - 1.3, y + 0.9, 150));
    showAt(m_scene, QPointF(x, y + 0.5), QPoint(300, 430));
    const QPointF at = windowPoint(m_scene, QPointF(x, y));
    click(at);
    QTRY_COMPARE_WITH_TIMEOUT(m_scene.window()->property("currentRobotItem").value<QQuickItem *>(), item(0), Wait);
    QVERIFY(m_scene.window()->property("robotToolbarVisible").toBool());

    item(0)->setProperty("showLamp", true);
    item(0)->setProperty("showNavigationPlan", true);
    robot(0)->setScanEnabled(true);
    QQuickItem *scan = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((scan = overlayOf(0, "laserScanVis")), Wait);
    const auto shown = [](QQuickItem *overlay) {
        int n = 0;
        for (QQuickItem *child : overlay->childItems())
            n += child->isVisible();
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(shown(scan) > 100, Wait);
    QQuickItem *plan = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((plan = overlayOf(0, "navigationPlanVis")) && shown(plan) > 2, Wait);

    const QImage image = grab(m_scene);
    saveScreenshot(image, QStringLiteral("three-robots"));
    for (int i = 0; i < 3; ++i) {
        const QPointF p = windowPoint(m_scene, QPointF(robot(i)->pose()->x(), robot(i)->pose()->y()));
        QVERIFY2(countColour(image, p, 20, robotColor(robot(i)->id())) > 100, qPrintable(QString::number(i)));
    }
    // The lamp: a black frame 20 by 60 at (-40, -70) from the robot, its middle lamp lit or not.
    const QColor middle = image.pixelColor((at + QPointF(-30, -40)).toPoint());
    QVERIFY2(near(middle, QColor("#FFD800")) || near(middle, QColor("#776300")), qPrintable(middle.name()));
    QVERIFY(near(image.pixelColor((at + QPointF(-39, -40)).toPoint()), Qt::black));

    item(0)->setProperty("showLamp", false);
    item(0)->setProperty("showNavigationPlan", false);
    robot(0)->setScanEnabled(false);
    QTRY_VERIFY_WITH_TIMEOUT(!overlayOf(0, "laserScanVis") && !overlayOf(0, "navigationPlanVis"), Wait);
}

void TestSceneRobot::robotsDrawnAtTheirPoses()
{
    const QPointF poses[] = {{6, 6}, {7.4, 6.6}, {6.7, 7.3}};
    QVERIFY(place(0, 6, 6, 0));
    QVERIFY(place(1, 7.4, 6.6, 90));
    QVERIFY(place(2, 6.7, 7.3, -45));
    showAt(m_scene, QPointF(6.7, 6.6), QPoint(300, 400));
    const QImage image = grab(m_scene);
    saveScreenshot(image, QStringLiteral("robots-at-poses"));
    for (int i = 0; i < 3; ++i) {
        const QColor colour = robotColor(robot(i)->id());
        const QPointF p = windowPoint(m_scene, poses[i]);
        QVERIFY2(countColour(image, p, 20, colour) > 100, qPrintable(QString::number(i)));
        // Nothing of the disc 0.35 m below its centre.
        QCOMPARE(countColour(image, windowPoint(m_scene, poses[i] - QPointF(0, 0.35)), 5, colour), 0);
    }
    QCOMPARE(item(2)->findChild<QQuickItem *>(QStringLiteral("robotImage"))->rotation(), 45.0);
}

void TestSceneRobot::overlaysShowAtMostTheirPools()
{
    m_scene.fleet()->holdDocuments(true);
    robot(0)->setScanEnabled(true);
    item(0)->setProperty("showNavigationPlan", true);
    QQuickItem *scan = nullptr, *plan = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((scan = overlayOf(0, "laserScanVis")) && (plan = overlayOf(0, "navigationPlanVis")), Wait);

    QVariantList points, intensities;
    for (int i = 0; i < 700; ++i) {
        points << QPointF(1 + i * 0.01, 0.5);
        intensities << (i == 3 ? 5.0 : 0.0);
    }
    robot(0)->setScanPoints(points, intensities);
    NavigationPlan three;
    for (int i = 0; i < 3; ++i) {
        NavigationPlanPoint p;
        p.setX(6 + i);
        p.setY(6);
        p.setCost(i * 0.5);
        three << p;
    }
    robot(0)->setNavigationPlan(three);

    const auto count = [](QQuickItem *overlay, bool lines) {
        int n = 0;
        for (QQuickItem *child : overlay->childItems())
            n += child->isVisible() && (child->objectName() == QLatin1String("line")) == lines;
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(count(scan, false), 600, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(count(plan, false), 3, Wait);
    QCOMPARE(count(plan, true), 2);
    // The bright point glows; the second line runs red, with the cost of its end.
    int glowing = 0;
    for (QQuickItem *child : scan->childItems())
        glowing += child->property("glow").toBool();
    QCOMPARE(glowing, 1);
    for (QQuickItem *line : plan->findChildren<QQuickItem *>(QStringLiteral("line"))) {
        if (line->isVisible() && line->property("cost").toDouble() == 1.0) {
            QCOMPARE(line->width(), 100.0);
            QCOMPARE(line->property("color").value<QColor>(), QColor(255, 0, 0));
        }
    }
    // A shorter scan hides the points beyond it.
    robot(0)->setScanPoints(points.mid(0, 5), intensities.mid(0, 5));
    QTRY_COMPARE_WITH_TIMEOUT(count(scan, false), 5, Wait);
    // The carrot point shows with the plan, centred on its position, and stays hidden without.
    QQuickItem *carrot = item(0)->findChild<QQuickItem *>(QStringLiteral("carrotPointItem"));
    QVERIFY(carrot);
    robot(0)->setCarrotPoint(QPointF(2, 3));
    QVERIFY(carrot->isVisible());
    QCOMPARE(carrot->x() + carrot->width() / 2, 200.0);
    QCOMPARE(carrot->y() + carrot->height() / 2, -300.0);
    robot(0)->setScanEnabled(false);
    item(0)->setProperty("showNavigationPlan", false);
    QVERIFY(!carrot->isVisible());
    robot(0)->setCarrotPoint(QPointF(4, 3));
    QVERIFY(!carrot->isVisible());
    m_scene.fleet()->holdDocuments(false);
}

void TestSceneRobot::manipulatorSetsRobotPose_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<QPointF>("moved");
    QTest::addColumn<double>("turned");
    // Within 50 px of the centre the drag moves the pose, farther out it turns it.
    QTest::newRow("move") << QPoint(20, 0) << QPoint(70, -30) << QPointF(0.5, 0.3) << 0.0;
    QTest::newRow("turn") << QPoint(80, 0) << QPoint(0, -80) << QPointF(0, 0) << 90.0;
}

void TestSceneRobot::manipulatorSetsRobotPose()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, release);
    QFETCH(QPointF, moved);
    QFETCH(double, turned);
    QVERIFY(place(1, 12, 6, 10));
    showAt(m_scene, QPointF(12, 6), QPoint(300, 400));
    QQuickItem *robotItem = item(1);
    m_scene.window()->setProperty("currentRobotItem", QVariant::fromValue<QObject *>(robotItem));
    setMode(8); // place the initial pose
    robotItem->setProperty("poseManipulationEnabled", true);
    const QPoint centre = windowPoint(m_scene, QPointF(12, 6)).toPoint();
    QTest::mousePress(m_scene.window(), Qt::LeftButton, Qt::NoModifier, centre + press);
    QTest::mouseMove(m_scene.window(), centre + (press + release) / 2);
    QTest::mouseMove(m_scene.window(), centre + release);
    QTest::mouseRelease(m_scene.window(), Qt::LeftButton, Qt::NoModifier, centre + release);
    // The item shows the placed pose, not the reported one.
    QCOMPARE(robotItem->x(), (12 + moved.x()) * 100);

    m_scene.fleet()->clearFrames();
    clickAccept();
    const QString expected = QStringLiteral("SetRobotPose %1 %2 %3 %4")
                                 .arg(robot(1)->id())
                                 .arg(real(12 + moved.x()), real(6 + moved.y()), real(10 + turned));
    QTRY_VERIFY2_WITH_TIMEOUT(fleetCommands(m_scene).contains(expected), qPrintable(fleetCommands(m_scene).join(" | ")), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(m_scene.window()->property("userInteractionMode").toInt(), 0, Wait);
    QVERIFY(!robotItem->property("poseManipulationEnabled").toBool());
    // The robot goes where it was placed, and its item follows its reports again.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(robot(1)->pose()->phi() - (10 + turned)) < 1e-3, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(robotItem->property("rot").toDouble() + 10 + turned) < 1e-3, Wait);
}

void TestSceneRobot::personClickSendsItsPosition()
{
    const int id = robot(2)->id();
    QVERIFY(place(2, 5, 9, 0));
    MyAmbrix4::instance()->setPersonTrackingEnabled(id, true);
    int job = 0;
    QTRY_VERIFY_WITH_TIMEOUT((job = JobContainer::instance()->personTrackingEnabled(id)) > 0, Wait);
    // The robot sees a person 1.5 m ahead.
    QQuickItem *person = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (QQuickItem *tracker : content(m_scene)->findChildren<QQuickItem *>(QStringLiteral("personTracker"))) {
                if (tracker->parent() != item(2))
                    continue;
                for (QQuickItem *p : tracker->childItems()) {
                    if (p->isVisible() && qAbs(p->property("mapX").toDouble() - 6.5) < 1e-3)
                        person = p;
                }
            }
            return person != nullptr;
        }(),
        Wait);
    const Person *seen = qobject_cast<Person *>(robot(2)->smartPersonTrackerData().value(0).value<QObject *>());
    QVERIFY(seen);
    showAt(m_scene, QPointF(6.5, 9), QPoint(300, 400));
    m_scene.fleet()->clearFrames();
    click(person->mapToScene(QPointF(person->width() / 2, person->height() / 2)));
    const QString expected = QStringLiteral("UpdateJob StartFollowPerson %1 %2 %3").arg(job).arg(real(seen->x()), real(seen->y()));
    QTRY_VERIFY2_WITH_TIMEOUT(fleetCommands(m_scene).contains(expected), qPrintable(fleetCommands(m_scene).join(" | ")), Wait);
    MyAmbrix4::instance()->setPersonTrackingEnabled(id, false);
}

void TestSceneRobot::goalPoseSelectionSendsGotoPosition()
{
    GoalPose *pose = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((pose = GoalPoseContainer::instance()->findGoalPose(2)), Wait);
    QQuickItem *goal = scenetesting::goalPoseHandle(m_scene.window(), pose);
    QVERIFY(goal);
    m_scene.window()->setProperty("currentRobotItem", QVariant::fromValue<QObject *>(item(0)));
    setMode(1);
    m_scene.window()->setProperty("currentGoalPoseItem", QVariant::fromValue<QObject *>(goal));
    m_scene.fleet()->clearFrames();
    clickAccept();
    const QString expected = QStringLiteral("GotoPosition %1 2").arg(robot(0)->id());
    QTRY_VERIFY2_WITH_TIMEOUT(fleetCommands(m_scene).contains(expected), qPrintable(fleetCommands(m_scene).join(" | ")), Wait);
    QCOMPARE(m_scene.window()->property("userInteractionMode").toInt(), 0);
}

void TestSceneRobot::mappingStartsAndStops()
{
    QVERIFY(place(0, 10, 5, 0));
    showAt(m_scene, QPointF(10, 5), QPoint(300, 400));
    m_scene.window()->setProperty("currentRobotItem", QVariant());
    m_scene.window()->setProperty("newMapName", QStringLiteral("Shed"));
    setMode(7); // select the robot that builds the map
    click(windowPoint(m_scene, QPointF(10, 5)));
    QTRY_COMPARE_WITH_TIMEOUT(m_scene.window()->property("currentRobotItem").value<QQuickItem *>(), item(0), Wait);
    m_scene.fleet()->clearFrames();
    clickAccept();
    const int id = robot(0)->id();
    QTRY_VERIFY2_WITH_TIMEOUT(fleetCommands(m_scene).contains(QStringLiteral("StartMapping %1 \"Shed\"").arg(id)), qPrintable(fleetCommands(m_scene).join(" | ")), Wait);
    // The fleet reports the mapping: the window drives the mapping robot.
    QTRY_COMPARE_WITH_TIMEOUT(m_scene.window()->property("userInteractionMode").toInt(), 2, Wait);
    QCOMPARE(m_scene.window()->property("currentRobotItem").value<QQuickItem *>(), item(0));
    QVERIFY(m_scene.item(QStringLiteral("driveRobotVis"))->isVisible());

    clickAccept();
    QTRY_VERIFY2_WITH_TIMEOUT(fleetCommands(m_scene).contains(QStringLiteral("StopMapping %1").arg(id)), qPrintable(fleetCommands(m_scene).join(" | ")), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(m_scene.window()->property("userInteractionMode").toInt(), 0, Wait);
}

void TestSceneRobot::timelinessShownFromTheStart_data()
{
    QTest::addColumn<QString>("timeliness");
    QTest::addColumn<QString>("watch"); // empty: hidden
    QTest::newRow("delayed") << "delayed" << "/watch_delayed";
    QTest::newRow("in time") << "InTime" << "/watch_intime";
    QTest::newRow("a word of no timeliness") << "late" << "";
}

// A robot that the fleet's table brings already with its timeliness, which then never changes,
// shows it from its item's start.
void TestSceneRobot::timelinessShownFromTheStart()
{
    QFETCH(QString, timeliness);
    QFETCH(QString, watch);
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    fleet->holdDocuments(true);
    const zel::simfleet::Document table = fleet->document(QStringLiteral("smartrobotinfo"));
    // The robot leaves with the fleet's own table again, also when a check fails.
    const auto restore = qScopeGuard([&] {
        fleet->publish(table);
        fleet->holdDocuments(false);
    });
    const int id = 40;
    QVERIFY(fleet->publish(tableWithRobot(table, {{"id", id}, {"state", "idle"}, {"timeliness", timeliness}})));

    QQuickItem *item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((item = robotItem(m_scene, id)) && item->opacity() == 1.0, Wait);
    QQuickItem *icon = item->findChild<QQuickItem *>(QStringLiteral("robotDelay"));
    QVERIFY(icon);
    QCOMPARE(icon->property("visible").toBool(), !watch.isEmpty());
    if (!watch.isEmpty()) {
        QCOMPARE(icon->property("source").toUrl(), QUrl(QStringLiteral("qrc:") + watch));
        QTRY_COMPARE_WITH_TIMEOUT(icon->property("status").toInt(), 1 /* Image.Ready */, Wait);
        // A robot without a pose of its own lies at the map's origin.
        showAt(m_scene, QPointF(0, 0), QPoint(300, 400));
        QTRY_VERIFY_WITH_TIMEOUT(icon->isVisible(), Wait);
        saveScreenshot(grab(m_scene), QStringLiteral("timeliness-%1").arg(timeliness.toLower()));
    }

    QPointer<QQuickItem> gone(item);
    QVERIFY(fleet->publish(table));
    QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), Wait);
}

void TestSceneRobot::robotBoundModeKeepsItsRobot_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("driving") << 3;
    QTest::newRow("goal pose") << 1;
    QTest::newRow("initial pose") << 8;
    // The control: outside a mode bound to a robot, the icon selects its robot.
    QTest::newRow("normal") << 0;
}

// A mode bound to a robot keeps the robot it began with: another robot's job-error icon opens
// that robot's popover, and the mode's commands still go to the mode's robot.
void TestSceneRobot::robotBoundModeKeepsItsRobot()
{
    QFETCH(int, mode);
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    fleet->holdDocuments(true);
    Robot *other = robot(1);
    const int otherState = other->smartRobotState();
    const auto restore = qScopeGuard([&] {
        m_scene.window()->setProperty("popoverMode", 0);
        setMode(0);
        m_scene.window()->setProperty("currentRobotItem", QVariant());
        m_scene.window()->setProperty("currentGoalPoseItem", QVariant());
        if (Robot *r = robot(1))
            r->setSmartRobotState(otherState);
        fleet->holdDocuments(false);
    });
    QVERIFY(placeAndSettle(0, 6, 5, 0));
    QVERIFY(placeAndSettle(1, 12, 6, 0));
    // The other robot's icon in the drive overlay's left margin, which lets clicks through,
    // below where the robot toolbar would stand.
    m_scene.window()->setProperty("robotToolbarVisible", false);
    showAt(m_scene, QPointF(12, 6), QPoint(75, 620));
    other->setSmartRobotState(otherState | Robot::SmartRobotState_Error);
    QQuickItem *icon = item(1)->findChild<QQuickItem *>(QStringLiteral("robotJobError"));
    QVERIFY(icon);
    QTRY_VERIFY(icon->isVisible());

    m_scene.window()->setProperty("currentRobotItem", QVariant::fromValue<QObject *>(item(0)));
    setMode(mode);
    if (mode == 8)
        item(0)->setProperty("poseManipulationEnabled", true);
    // Its left quarter: the timeliness watch overlaps the rest of it.
    click(icon->mapToScene(QPointF(icon->width() / 8, icon->height() / 2)));
    QTRY_COMPARE_WITH_TIMEOUT(m_scene.window()->property("popoverMode").toInt(), 8, Wait);
    QCOMPARE(m_scene.window()->property("popoverRobotItem").value<QQuickItem *>(), item(1));
    QCOMPARE(m_scene.window()->property("currentRobotItem").value<QQuickItem *>(), item(mode == 0 ? 1 : 0));
    QCOMPARE(m_scene.window()->property("userInteractionMode").toInt(), mode);
    m_scene.window()->setProperty("popoverMode", 0);

    const QString mine = QString::number(robot(0)->id());
    const QString its = QString::number(robot(1)->id());
    fleet->clearFrames();
    fleet->clearFrames(0);
    fleet->clearFrames(1);
    if (mode == 3) {
        startDrag();
        QTRY_VERIFY_WITH_TIMEOUT(fleet->frames(QStringLiteral("omnidrive"), 0).size() >= 3, Wait);
        QTest::mouseRelease(m_scene.window(), Qt::LeftButton, Qt::NoModifier);
        QVERIFY(fleet->frames(QStringLiteral("omnidrive"), 1).isEmpty());
    } else if (mode == 1) {
        GoalPose *pose = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pose = GoalPoseContainer::instance()->findGoalPose(2)), Wait);
        m_scene.window()->setProperty("currentGoalPoseItem",
                                      QVariant::fromValue<QObject *>(scenetesting::goalPoseHandle(m_scene.window(), pose)));
        clickAccept();
        QTRY_VERIFY2_WITH_TIMEOUT(fleetCommands(m_scene).contains(QStringLiteral("GotoPosition %1 2").arg(mine)),
                                  qPrintable(fleetCommands(m_scene).join(" | ")), Wait);
        QVERIFY(!fleetCommands(m_scene).contains(QStringLiteral("GotoPosition %1 2").arg(its)));
    } else if (mode == 8) {
        clickAccept();
        QTRY_VERIFY2_WITH_TIMEOUT(fleetCommands(m_scene).contains(QStringLiteral("SetRobotPose %1 6 5 0").arg(mine)),
                                  qPrintable(fleetCommands(m_scene).join(" | ")), Wait);
        QCOMPARE(fleetCommands(m_scene).filter(QStringLiteral("SetRobotPose %1 ").arg(its)), QStringList());
    }
}

void TestSceneRobot::modeEndsWhenItsRobotLeaves_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("leaving"); // the index of the robot that leaves the fleet's table
    QTest::addColumn<QString>("notice");
    QTest::newRow("driving") << 3 << 0 << "Robot %1 left the fleet: driving it by hand has ended.";
    QTest::newRow("goal pose") << 1 << 0 << "Robot %1 left the fleet: it was not sent to a goal pose.";
    QTest::newRow("initial pose") << 8 << 0 << "Robot %1 left the fleet: its initial pose was not sent.";
    // The control: another robot leaves; the mode and its robot stay.
    QTest::newRow("another robot leaves") << 3 << 2 << "";
}

// A mode bound to a robot ends, and says so, when its robot leaves the fleet's robot table;
// a robot driven by hand gets its stop, and a goal pose is not sent to a robot that left.
void TestSceneRobot::modeEndsWhenItsRobotLeaves()
{
    QFETCH(int, mode);
    QFETCH(int, leaving);
    QFETCH(QString, notice);
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    fleet->keepDriveCommands(true);
    fleet->holdDocuments(true);
    const zel::simfleet::Document table = fleet->document(QStringLiteral("smartrobotinfo"));
    const int leavingId = fleet->robotId(leaving);
    const auto restore = qScopeGuard([&] {
        QTest::mouseRelease(m_scene.window(), Qt::LeftButton, Qt::NoModifier);
        setMode(0);
        m_scene.window()->setProperty("currentRobotItem", QVariant());
        NoticeBoard::instance()->dismiss();
        fleet->publish(table);
        fleet->holdDocuments(false);
        fleet->keepDriveCommands(false);
        // The robot is back, with its item.
        QTRY_VERIFY_WITH_TIMEOUT(robotItem(m_scene, leavingId) && robotItem(m_scene, leavingId)->opacity() == 1.0, Wait);
    });
    QVERIFY(placeAndSettle(0, 6, 5, 0));
    showAt(m_scene, QPointF(6, 5), QPoint(300, 400));
    m_scene.window()->setProperty("currentRobotItem", QVariant::fromValue<QObject *>(item(0)));
    setMode(mode);
    if (mode == 8)
        item(0)->setProperty("poseManipulationEnabled", true);
    fleet->clearFrames();
    fleet->clearFrames(0);
    if (mode == 3) {
        startDrag();
        Velocity v;
        QTRY_VERIFY_WITH_TIMEOUT(lastVelocity(m_scene, 0, &v) && v.vx > 0, Wait);
    } else if (mode == 1) {
        GoalPose *pose = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pose = GoalPoseContainer::instance()->findGoalPose(2)), Wait);
        m_scene.window()->setProperty("currentGoalPoseItem",
                                      QVariant::fromValue<QObject *>(scenetesting::goalPoseHandle(m_scene.window(), pose)));
    }

    QVERIFY(fleet->publish(tableWithout(leaving)));
    QTRY_VERIFY_WITH_TIMEOUT(!RobotContainer::instance()->findRobot(leavingId), Wait);
    if (notice.isEmpty()) {
        QCOMPARE(m_scene.window()->property("userInteractionMode").toInt(), mode);
        QCOMPARE(m_scene.window()->property("currentRobotItem").value<QQuickItem *>(), item(0));
        QCOMPARE(NoticeBoard::instance()->text(), QString());
        return;
    }
    QCOMPARE(m_scene.window()->property("userInteractionMode").toInt(), 0);
    QCOMPARE(NoticeBoard::instance()->text(), notice.arg(leavingId));
    QVERIFY(m_scene.window()->property("currentRobotItem").value<QObject *>() == nullptr);
    if (mode == 3) {
        // Its last command is a stop: it does not drive on at the drag's velocity.
        QTRY_VERIFY_WITH_TIMEOUT(fleet->frames(QStringLiteral("omnidrive"), 0).size() > 0, Wait);
        Velocity v;
        QTRY_VERIFY_WITH_TIMEOUT(lastVelocity(m_scene, 0, &v) && v.vx == 0 && v.vy == 0 && v.omega == 0, Wait);
    }
    // Nothing was sent to the fleet master for the robot that left.
    QVERIFY2(fleetCommands(m_scene).filter(QStringLiteral(" %1 ").arg(leavingId)).isEmpty(),
             qPrintable(fleetCommands(m_scene).join(" | ")));
}

SCENE_TEST_MAIN(TestSceneRobot)
#include "tst_scene_robot.moc"
