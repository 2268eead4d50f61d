// The drive-by-hand overlay against a simulated robot: the velocities it records for drags in
// the field and the strafe strip, and the stop on release, on a lost grab and on hiding.

#include "tests/qml/scenemap.h"

#include <QtTest>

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

SCENE_TEST_MAIN(TestSceneDrive)
#include "tst_scene_drive.moc"
