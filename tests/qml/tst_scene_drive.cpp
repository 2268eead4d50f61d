// The drive-by-hand overlay against a simulated robot: the velocities it records for drags in
// the field and the strafe strip, the stop on release, on a lost grab, on hiding and when the
// console ends, an overlay that sends only while dragged, and its notice of commands that do
// not reach the robot.

#include "srcs/robots/robot.h"
#include "srcs/robots/robotcom.h"
#include "srcs/robots/robotcontainer.h"
#include "tests/common/childprocess.h"
#include "tests/common/refusingport.h"
#include "tests/qml/scenemap.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <signal.h>

using namespace scenetesting;
using namespace scenemap;

class TestSceneDrive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void dragSendsVelocity_data();
    void dragSendsVelocity();
    void hidingStops();
    void onlyTheDraggingOverlaySends_data();
    void onlyTheDraggingOverlaySends();
    void commandsThatDoNotReachTheRobotAreTold();
    void endOfTheConsoleStopsTheRobot_data();
    void endOfTheConsoleStopsTheRobot();

private:
    // Waits until the robot's last recorded velocity is the given one.
    bool received(double vx, double vy, double omega);
    void enterDriving();

    SceneFixture m_scene;
    // The field fills the window less 150 px on every side; the strip is its top 100 px.
    QRect m_field;
};

void TestSceneDrive::initTestCase()
{
    QVERIFY(m_scene.start());
    QVERIFY(QTest::qWaitForWindowExposed(m_scene.window(), zel::test::patience()));
    QString error;
    QVERIFY2(m_scene.connectToFleet(&error), qPrintable(error));
    m_scene.fleet()->holdMotion(true);
    QTRY_VERIFY_WITH_TIMEOUT(robotItem(m_scene, m_scene.fleet()->robotId(0)), Wait);
    m_field = m_scene.window()->contentItem()->boundingRect().toRect().adjusted(150, 150, -150, -150);
}

void TestSceneDrive::cleanup()
{
    m_scene.window()->setProperty("userInteractionMode", 0);
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

bool TestSceneDrive::received(double vx, double vy, double omega)
{
    return QTest::qWaitFor(
        [&] {
            Velocity v;
            return lastVelocity(m_scene, 0, &v) && qAbs(v.vx - vx) < 1e-6 && qAbs(v.vy - vy) < 1e-6
                   && qAbs(v.omega - omega) < 1e-6;
        },
        Wait);
}

void TestSceneDrive::enterDriving()
{
    m_scene.window()->setProperty("currentRobotItem",
                                  QVariant::fromValue<QObject *>(robotItem(m_scene, m_scene.fleet()->robotId(0))));
    m_scene.window()->setProperty("userInteractionMode", 3);
    QTRY_VERIFY_WITH_TIMEOUT(m_scene.item(QStringLiteral("driveRobotVis"))->isVisible(), Wait);
}

void TestSceneDrive::dragSendsVelocity_data()
{
    // Press and drag relative to the field's top-left corner; velocities as sent, then what
    // ends the drag. Field 300 by 500 px: a drag of 60 + 250 px up sends maxvel (0.5).
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<double>("vx");
    QTest::addColumn<double>("vy");
    QTest::addColumn<double>("omega");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("within the dead zone") << QPoint(150, 300) << QPoint(-59, -59) << 0.0 << 0.0 << 0.0 << false;
    QTest::newRow("60 + h/2 up is maxvel") << QPoint(150, 490) << QPoint(0, -310) << 0.5 << 0.0 << 0.0 << false;
    QTest::newRow("left turns left") << QPoint(250, 300) << QPoint(-135, 30) << 0.0 << 0.0 << 0.5 << false;
    QTest::newRow("down and right") << QPoint(200, 200) << QPoint(90, 160) << -0.2 << 0.0 << -0.2 << false;
    QTest::newRow("across the field is clamped") << QPoint(295, 495) << QPoint(-290, -490) << 0.5 << 0.0 << 1.0 << false;
    QTest::newRow("strip right") << QPoint(100, 50) << QPoint(180, 20) << 0.0 << -0.4 << 0.0 << false;
    QTest::newRow("strip clamped") << QPoint(5, 50) << QPoint(290, 0) << 0.0 << -0.5 << 0.0 << false;
    QTest::newRow("lost grab stops") << QPoint(150, 490) << QPoint(0, -310) << 0.5 << 0.0 << 0.0 << true;
}

void TestSceneDrive::dragSendsVelocity()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, drag);
    QFETCH(double, vx);
    QFETCH(double, vy);
    QFETCH(double, omega);
    QFETCH(bool, cancel);
    enterDriving();
    const QPoint start = m_field.topLeft() + press;
    m_scene.fleet()->clearFrames(0);
    QTest::mousePress(m_scene.window(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(m_scene.window(), start + drag / 2);
    QTest::mouseMove(m_scene.window(), start + drag);
    // The overlay repeats the velocity every 50 ms.
    QTRY_VERIFY_WITH_TIMEOUT(m_scene.fleet()->frames(QStringLiteral("omnidrive"), 0).size() >= 3, Wait);
    Velocity last;
    QVERIFY2(received(vx, vy, omega),
             qPrintable(lastVelocity(m_scene, 0, &last)
                            ? QStringLiteral("last sent: %1 %2 %3").arg(last.vx).arg(last.vy).arg(last.omega)
                            : QStringLiteral("none sent")));
    if (cancel)
        m_scene.window()->mouseGrabberItem()->ungrabMouse();
    else
        QTest::mouseRelease(m_scene.window(), Qt::LeftButton, Qt::NoModifier, start + drag);
    QVERIFY(received(0, 0, 0));
    QVERIFY(!m_scene.item(QStringLiteral("fingerIndicator"))->isVisible());
    if (cancel)
        QTest::mouseRelease(m_scene.window(), Qt::LeftButton, Qt::NoModifier, start + drag);
}

void TestSceneDrive::hidingStops()
{
    enterDriving();
    const QPoint start = m_field.topLeft() + QPoint(150, 490);
    QTest::mousePress(m_scene.window(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(m_scene.window(), start - QPoint(0, 155));
    QTest::mouseMove(m_scene.window(), start - QPoint(0, 310));
    QVERIFY(received(0.5, 0, 0));
    // Leaving the mode while the pointer is still down.
    m_scene.window()->setProperty("userInteractionMode", 0);
    QVERIFY(!m_scene.item(QStringLiteral("driveRobotVis"))->isVisible());
    QVERIFY(received(0, 0, 0));
    QTest::mouseRelease(m_scene.window(), Qt::LeftButton, Qt::NoModifier, start - QPoint(0, 310));
}

void TestSceneDrive::onlyTheDraggingOverlaySends_data()
{
    // Another overlay on the same robot, as another console in the drive or mapping mode shows
    // it: shown and untouched, or hidden (the control).
    QTest::addColumn<bool>("otherShown");
    QTest::newRow("another overlay shown, untouched") << true;
    QTest::newRow("another overlay hidden") << false;
}

// An overlay sends only while it is dragged: another one on the same robot, untouched, sends
// nothing, and the robot gets the dragging overlay's commands alone.
void TestSceneDrive::onlyTheDraggingOverlaySends()
{
    QFETCH(bool, otherShown);
    enterDriving();
    // The second overlay lies under the window's own, in the window's context (it drives the
    // window's current robot), as a second console's would over its own window.
    QQmlEngine *engine = qmlEngine(m_scene.window());
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:///qml/DriveRobotVis.qml")));
    QScopedPointer<QObject> made(component.beginCreate(qmlContext(m_scene.window())));
    QVERIFY2(made, qPrintable(component.errorString()));
    auto *other = qobject_cast<QQuickItem *>(made.data());
    other->setParentItem(m_scene.window()->contentItem());
    other->setSize(m_scene.window()->contentItem()->size());
    other->setZ(1);
    component.completeCreate();
    other->setVisible(otherShown);
    QObject *otherTimer = other->findChild<QObject *>(QStringLiteral("velTimer"));
    QVERIFY(otherTimer);
    QCOMPARE(otherTimer->property("running").toBool(), false);

    const QPoint start = m_field.topLeft() + QPoint(150, 490);
    m_scene.fleet()->clearFrames(0);
    QTest::mousePress(m_scene.window(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(m_scene.window(), start - QPoint(0, 155));
    QTest::mouseMove(m_scene.window(), start - QPoint(0, 310));
    QVERIFY(received(0.5, 0, 0));
    // From the first full-speed command on, every command the robot gets is the drag's.
    const int first = m_scene.fleet()->frames(QStringLiteral("omnidrive"), 0).size() - 1;
    QTRY_VERIFY_WITH_TIMEOUT(m_scene.fleet()->frames(QStringLiteral("omnidrive"), 0).size() >= first + 6, Wait);
    QTest::mouseRelease(m_scene.window(), Qt::LeftButton, Qt::NoModifier, start - QPoint(0, 310));
    QVERIFY(received(0, 0, 0));
    const QList<zel::simfleet::ClientFrame> frames = m_scene.fleet()->frames(QStringLiteral("omnidrive"), 0);
    for (int i = first; i < frames.size() - 1; ++i)
        QCOMPARE(QJsonDocument::fromJson(frames.at(i).json).object().value(QStringLiteral("vx")).toDouble(), 0.5);
    QCOMPARE(otherTimer->property("running").toBool(), false);
}

// A drive command the robot's connection does not take is not sent: the overlay says so once,
// in itself (not a box per command), for as long as it holds.
void TestSceneDrive::commandsThatDoNotReachTheRobotAreTold()
{
    Robot *robot = RobotContainer::instance()->findRobot(m_scene.fleet()->robotId(0));
    QVERIFY(robot);
    const QString address = robot->address();
    const auto restore = qScopeGuard([&] {
        QTest::mouseRelease(m_scene.window(), Qt::LeftButton, Qt::NoModifier);
        m_scene.fleet()->holdDocuments(false);
        robot->setAddress(address);
    });
    enterDriving();
    QQuickItem *notice = m_scene.item(QStringLiteral("driveNotice"));
    QVERIFY(notice);
    const QPoint start = m_field.topLeft() + QPoint(150, 490);

    // The control: connected, the commands go and nothing is said.
    QTest::mousePress(m_scene.window(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(m_scene.window(), start - QPoint(0, 155));
    QTest::mouseMove(m_scene.window(), start - QPoint(0, 310));
    QVERIFY(received(0.5, 0, 0));
    QVERIFY(!notice->isVisible());
    QTest::mouseRelease(m_scene.window(), Qt::LeftButton, Qt::NoModifier, start - QPoint(0, 310));
    QVERIFY(received(0, 0, 0));

    // The robot's connection down: nothing goes, and the overlay says so.
    m_scene.fleet()->holdDocuments(true); // the table would give the robot its address back
    const zel::test::RefusingPort nobody;
    QVERIFY(nobody.isValid());
    robot->setAddress(QStringLiteral("127.0.0.1:%1").arg(nobody.port()));
    QVERIFY(!robot->robotCom()->isConnected());
    m_scene.fleet()->clearFrames(0);
    QTest::mousePress(m_scene.window(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(m_scene.window(), start - QPoint(0, 155));
    QTest::mouseMove(m_scene.window(), start - QPoint(0, 310));
    QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), Wait);
    QCOMPARE(m_scene.item(QStringLiteral("driveNoticeText"))->property("text").toString(),
             QStringLiteral("Robot %1 is not connected: the drive commands do not reach it.").arg(robot->id()));
    QCOMPARE(m_scene.window()->property("popoverMode").toInt(), 0);
    QTest::mouseRelease(m_scene.window(), Qt::LeftButton, Qt::NoModifier, start - QPoint(0, 310));
    QVERIFY(notice->isVisible());
    QVERIFY(m_scene.fleet()->frames(QStringLiteral("omnidrive"), 0).isEmpty());
    QVERIFY(waitForFrameShown(m_scene.window()));
    saveScreenshot(grab(m_scene), QStringLiteral("drive-not-connected"));
    // Leaving the mode takes the notice with the overlay.
    m_scene.window()->setProperty("userInteractionMode", 0);
    QVERIFY(!notice->isVisible());
}

void TestSceneDrive::endOfTheConsoleStopsTheRobot_data()
{
    // How a console that drives the robot ends; whether a drag is under way then (without one,
    // the control, the robot stood already).
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("dragging");
    QTest::newRow("window closed mid-drag") << "close" << true;
    QTest::newRow("SIGTERM mid-drag") << "SIGTERM" << true;
    QTest::newRow("SIGINT mid-drag") << "SIGINT" << true;
    QTest::newRow("SIGHUP mid-drag") << "SIGHUP" << true;
    QTest::newRow("window closed after the release") << "close" << false;
    QTest::newRow("SIGTERM after the release") << "SIGTERM" << false;
}

// The console ends while it drives a robot, as the program ends: the robot's last command is a
// stop, written before the connections close. A second console process, since it ends.
void TestSceneDrive::endOfTheConsoleStopsTheRobot()
{
    QFETCH(QString, end);
    QFETCH(bool, dragging);
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    fleet->keepDriveCommands(true);
    const auto restore = qScopeGuard([fleet] { fleet->keepDriveCommands(false); });
    QTemporaryDir settings;
    QVERIFY(settings.isValid());
    zel::test::ChildProcess console(QStringLiteral(DRIVE_PROBE));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    console.process().setProcessEnvironment(environment);
    fleet->clearFrames(0);
    QVERIFY(console.start({fleet->masterEndpoint(), QString::number(fleet->robotId(0))}, QStringLiteral("driving")));
    // Forwards, at whatever speed the probe's window size gives its drag.
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        Velocity v;
        return lastVelocity(m_scene, 0, &v) && v.vx > 0.1;
    }(), Wait);
    if (!dragging) {
        console.send("release");
        QVERIFY(console.waitForLine(QStringLiteral("released")));
        QVERIFY(received(0, 0, 0));
    }
    const int before = fleet->frames(QStringLiteral("omnidrive"), 0).size();
    if (end == QLatin1String("close")) {
        console.send("close");
    } else {
        const int signal = end == QLatin1String("SIGTERM") ? SIGTERM : end == QLatin1String("SIGINT") ? SIGINT : SIGHUP;
        QCOMPARE(::kill(pid_t(console.process().processId()), signal), 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(console.process().state(), QProcess::NotRunning, Wait);
    QVERIFY(received(0, 0, 0));
    // A robot that stood gets nothing more.
    if (!dragging)
        QCOMPARE(fleet->frames(QStringLiteral("omnidrive"), 0).size(), before);
    // The console ended as the program ends, on a signal too, not killed by it (the control
    // rows ask only the robot).
    if (!dragging)
        return;
    QCOMPARE(console.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.process().exitCode(), 0);
    QCOMPARE(console.linesStartingWith(QStringLiteral("ended")).size(), 1);
}

SCENE_TEST_MAIN(TestSceneDrive)
#include "tst_scene_drive.moc"
