// The robot toolbar, the popovers, the message box and the map management view in the
// running main window, beside the simulated fleet.

#include "tests/qml/dialogtesting.h"

#include "srcs/app/appsettings.h"
#include "srcs/site/goalpose.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/robots/mycom.h"
#include "srcs/base/pose.h"
#include "srcs/robots/robot.h"
#include "srcs/site/stationscontainer.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using namespace scenetesting;

namespace {

const char *const Modes = "userInteractionMode";

} // namespace

// Counts the calls of a callback handed to a document.
class Callback : public QObject
{
    Q_OBJECT

public:
    int calls = 0;
    QJSValue function(QQmlEngine *engine)
    {
        QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
        return engine->newQObject(this).property(QStringLiteral("call"));
    }
    Q_INVOKABLE void call() { ++calls; }
};

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void robotToolbarFollowsTheSelectedRobot();
    void closeButtonTakesTheRobotsColour_data();
    void closeButtonTakesTheRobotsColour();
    void robotBoundModes();
    void toggledTooltipNamesTheNewState_data();
    void toggledTooltipNamesTheNewState();
    void robotItemGoesWhileSelected();
    void robotToolbarWithSettingsPopover();
    void settingsPopover();
    void connectPopoverStates();
    void jobErrorPopover();
    void jobErrorPopoverOfARobotThatLeft_data();
    void jobErrorPopoverOfARobotThatLeft();
    void goalPosePopover();
    void messageBoxInput();
    void noticeInsideTheWindow_data();
    void noticeInsideTheWindow();
    void mapManagementShowsTheDirectory();
    void deleteActsOnTheMapAskedAbout();
    void previewOfEveryName();
    void newMapNameTaken();
    void newMapSelectsRobotAndStartsMapping();

private:
    QQuickItem *toolbarButton(const char *name) { return child(sceneItem(m_scene, "robotToolBar"), name); }
    void select(QQuickItem *robotItem);
    void openMapManagement(QQuickItem **view);

    SceneFixture m_scene;
    QList<QPointer<QQuickItem>> m_robotItems;
};

void TestDialogs::initTestCase()
{
    QString error;
    QVERIFY2(startWithFleet(m_scene, &error), qPrintable(error));
    for (int i = 0; i < m_scene.fleet()->robotCount(); ++i)
        m_robotItems << robotItemOf(m_scene, m_scene.fleet()->robotId(i));
    QVERIFY(m_robotItems.size() >= 2);
}

void TestDialogs::cleanup()
{
    for (QQuickItem *box : messageBoxes(m_scene))
        delete box;
    setWindowProperty(m_scene, "popoverMode", 0);
    setWindowProperty(m_scene, Modes, 0);
    setWindowProperty(m_scene, "currentRobotItem", QVariant::fromValue<QObject *>(nullptr));
    setWindowProperty(m_scene, "currentGoalPoseItem", QVariant::fromValue<QObject *>(nullptr));
    setWindowProperty(m_scene, "robotToolbarVisible", false);
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

void TestDialogs::select(QQuickItem *robotItem)
{
    // As a click on a robot in the normal mode does.
    setWindowProperty(m_scene, "currentRobotItem", QVariant::fromValue<QObject *>(robotItem));
    setWindowProperty(m_scene, "robotToolbarVisible", true);
}

void TestDialogs::robotToolbarFollowsTheSelectedRobot()
{
    QQuickItem *first = m_robotItems.at(0);
    QQuickItem *second = m_robotItems.at(1);
    Robot *firstRobot = first->property("robotData").value<Robot *>();
    Robot *secondRobot = second->property("robotData").value<Robot *>();
    firstRobot->setScanEnabled(true);
    secondRobot->setScanEnabled(false);

    select(first);
    QQuickItem *toolbar = sceneItem(m_scene, "robotToolBar");
    QTRY_VERIFY(toolbar->isVisible());
    QQuickItem *scan = toolbarButton("showLaserScanButton");
    QVERIFY(scan->property("selected").toBool());
    QCOMPARE(child(toolbar, "robotLabel")->property("text").toString(), QString("Robot %1").arg(firstRobot->id()));

    select(second);
    QVERIFY(!scan->property("selected").toBool());
    click(m_scene, scan);
    QTRY_VERIFY(secondRobot->scanEnabled());
    QVERIFY(scan->property("selected").toBool());
    QVERIFY(firstRobot->scanEnabled());

    // Following the view: the registry keeps it on one robot, and the mark shows it at once.
    QQuickItem *follow = toolbarButton("centerViewOnRobotButton");
    click(m_scene, follow);
    QTRY_VERIFY(secondRobot->centerViewOnRobot());
    select(first);
    QVERIFY(!follow->property("selected").toBool());
    click(m_scene, follow);
    QTRY_VERIFY(firstRobot->centerViewOnRobot());
    QVERIFY(!secondRobot->centerViewOnRobot());
    select(second);
    QVERIFY(!follow->property("selected").toBool());
    firstRobot->setCenterViewOnRobot(false);

    // Lamp, plan and cost map switch the selected robot's own state.
    click(m_scene, toolbarButton("showLampButton"));
    QVERIFY(second->property("showLamp").toBool());
    QVERIFY(!first->property("showLamp").toBool());
    click(m_scene, toolbarButton("showNavigationPlanButton"));
    QVERIFY(second->property("showNavigationPlan").toBool());
    click(m_scene, toolbarButton("showCostMapButton"));
    QTRY_VERIFY(secondRobot->costMapEnabled());
    QVERIFY(toolbarButton("showCostMapButton")->property("selected").toBool());
    click(m_scene, toolbarButton("showCostMapButton"));
    QTRY_VERIFY(!secondRobot->costMapEnabled());

    click(m_scene, toolbarButton("removeFromPathNetworkButton"));
    QVERIFY(waitForFleetCommand(m_scene, QString("ClearAllPathNetworkNodes %1").arg(secondRobot->id())));

    // The close button deselects the robot and hides the toolbar.
    click(m_scene, toolbarButton("closeButton"));
    QTRY_VERIFY(!toolbar->isVisible());
    QVERIFY(windowProperty(m_scene, "currentRobotItem").value<QObject *>() == nullptr);
    QVERIFY(!windowProperty(m_scene, "robotToolbarVisible").toBool());
    secondRobot->setScanEnabled(false);
    firstRobot->setScanEnabled(false);
}

void TestDialogs::closeButtonTakesTheRobotsColour_data()
{
    QTest::addColumn<int>("robotId");
    QTest::addColumn<QString>("colour");
    QTest::newRow("id 2") << 2 << "lightblue";
    QTest::newRow("id 12, the last entry") << 12 << "darksalmon";
    QTest::newRow("id 20, beyond the list") << 20 << "lightgrey";
}

void TestDialogs::closeButtonTakesTheRobotsColour()
{
    QFETCH(int, robotId);
    QFETCH(QString, colour);
    QScopedPointer<QObject> robot(makeRobotData(m_scene, robotId));
    QScopedPointer<QQuickItem> robotItem(makeRobotItem(m_scene, robot.data()));
    select(robotItem.data());
    QCOMPARE(toolbarButton("closeButton")->property("backgroudColor").value<QColor>(), QColor(colour));
    setWindowProperty(m_scene, "currentRobotItem", QVariant::fromValue<QObject *>(nullptr));
}

void TestDialogs::robotBoundModes()
{
    QQuickItem *robotItem = m_robotItems.at(0);
    Robot *robot = robotItem->property("robotData").value<Robot *>();
    select(robotItem);
    QQuickItem *drive = toolbarButton("driveRobotButton");
    QQuickItem *pose = toolbarButton("setInitialPoseButton");
    QQuickItem *goal = toolbarButton("gotoPoseButton");
    QQuickItem *close = toolbarButton("closeButton");

    // Driving: the other robot-bound modes and the close button are off until it ends.
    click(m_scene, drive);
    QCOMPARE(windowProperty(m_scene, Modes).toInt(), 3);
    QVERIFY(drive->property("selected").toBool());
    QVERIFY(!pose->isEnabled());
    QVERIFY(!goal->isEnabled());
    QVERIFY(!close->isEnabled());
    click(m_scene, drive);
    QCOMPARE(windowProperty(m_scene, Modes).toInt(), 0);
    QVERIFY(close->isEnabled());

    click(m_scene, goal);
    QCOMPARE(windowProperty(m_scene, Modes).toInt(), 1);
    QVERIFY(!drive->isEnabled());
    click(m_scene, goal);
    QCOMPARE(windowProperty(m_scene, Modes).toInt(), 0);

    // The initial pose: the scan is on while placing, and off after either way of ending.
    robot->setScanEnabled(false);
    click(m_scene, pose);
    QCOMPARE(windowProperty(m_scene, Modes).toInt(), 8);
    QVERIFY(robotItem->property("poseManipulationEnabled").toBool());
    QVERIFY(robot->scanEnabled());
    QVERIFY(pose->property("selected").toBool());
    click(m_scene, pose);
    QCOMPARE(windowProperty(m_scene, Modes).toInt(), 0);
    QVERIFY(!robotItem->property("poseManipulationEnabled").toBool());
    QVERIFY(!robot->scanEnabled());

    robot->setScanEnabled(true);
    click(m_scene, pose);
    QVERIFY(robot->scanEnabled());
    // As the main window's accept button ends it.
    QMetaObject::invokeMethod(robotItem, "poseManipulationAccepted");
    robot->setScanEnabled(false);
    setWindowProperty(m_scene, Modes, 0);
    QVERIFY(!robot->scanEnabled());
    QVERIFY(!pose->property("selected").toBool());
}

void TestDialogs::toggledTooltipNamesTheNewState_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after"); // %1: the robot id
    QTest::newRow("robot list") << "veldoListButton" << "Show a List of Registered Veldos."
                                << "Hide a List of Registered Veldos.";
    QTest::newRow("drive by hand") << "driveRobotButton" << "Start manual driving of robot %1."
                                   << "Cancel driving robot %1.";
    QTest::newRow("follow robot") << "centerViewOnRobotButton" << "Enable center view on robot-"
                                  << "Disable center view on robot-";
}

// The pointer rests on a toggle and clicks it before the tooltip's delay is out: the tooltip
// that then shows names what a click does now.
void TestDialogs::toggledTooltipNamesTheNewState()
{
    QFETCH(QString, button);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QQuickItem *robotItem = m_robotItems.at(0);
    Robot *robot = robotItem->property("robotData").value<Robot *>();
    const QString id = QString::number(robot->id());
    before.replace(QLatin1String("%1"), id);
    after.replace(QLatin1String("%1"), id);
    const auto restore = qScopeGuard([&] {
        QTest::mouseMove(m_scene.window(), QPoint(400, 100));
        setWindowProperty(m_scene, "visibleListView", 0);
        robot->setCenterViewOnRobot(false);
    });
    select(robotItem);
    QTRY_VERIFY(sceneItem(m_scene, "robotToolBar")->isVisible());
    QQuickItem *toggle = sceneItem(m_scene, button);
    QVERIFY(toggle);
    QCOMPARE(evaluate(toggle, QStringLiteral("ToolTip.text")).toString(), before);

    const QPoint over = centreOf(toggle);
    QTest::mouseMove(m_scene.window(), over);
    QTRY_VERIFY(toggle->property("hovered").toBool());
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, Qt::NoModifier, over);
    QTRY_VERIFY(toggle->property("selected").toBool());
    QVERIFY(toggle->property("hovered").toBool());
    // The one tooltip the toolkit shows for every item, once it is up for this button.
    QObject *tip = evaluate(toggle, QStringLiteral("ToolTip.toolTip")).value<QObject *>();
    QVERIFY(tip);
    QTRY_VERIFY_WITH_TIMEOUT(tip->property("visible").toBool() && tip->property("parent").value<QQuickItem *>() == toggle,
                             Wait);
    saveScreenshot(m_scene.window()->grabWindow(), QStringLiteral("toggled-tooltip-") + button);
    QCOMPARE(tip->property("text").toString(), after);
}

void TestDialogs::robotItemGoesWhileSelected()
{
    // As when its robot leaves the fleet: the item goes, the selection still names it.
    QPointer<QQuickItem> robotItem(makeRobotItem(m_scene, RobotContainer::instance()->findRobot(m_scene.fleet()->robotId(0))));
    select(robotItem);
    QTRY_VERIFY(sceneItem(m_scene, "robotToolBar")->isVisible());
    robotItem->deleteLater();
    QTRY_VERIFY(robotItem.isNull());
    QCOMPARE(toolbarButton("robotLabel")->property("text").toString(), QStringLiteral("Robot na"));
    QVERIFY(!toolbarButton("showLaserScanButton")->property("selected").toBool());
    // A selection cleared to no value at all, not null.
    setWindowProperty(m_scene, "currentRobotItem", QVariant());
    QVERIFY(!toolbarButton("setInitialPoseButton")->property("selected").toBool());
}

void TestDialogs::robotToolbarWithSettingsPopover()
{
    QQuickItem *robotItem = m_robotItems.at(0);
    const int robotId = robotItem->property("robotData").value<Robot *>()->id();
    select(robotItem);
    QQuickItem *window = m_scene.window()->contentItem();
    // As the main toolbar's settings button opens it, from the bottom-left corner.
    setWindowProperty(m_scene, "popoverCallerRect", QRectF(0, window->height() - 75, 75, 75));
    setWindowProperty(m_scene, "popoverMode", 1);
    QQuickItem *settings = sceneItem(m_scene, "settingsDialog");
    QTRY_VERIFY(settings->isVisible());
    // Fitted to its content, below the height it starts with.
    QVERIFY(settings->height() < 710);
    QTRY_VERIFY(settings->y() + settings->height() <= window->height() - 75 + 1);

    const QImage shot = m_scene.window()->grabWindow();
    saveScreenshot(shot, QStringLiteral("robot-toolbar-and-settings"));
    const qreal dpr = shot.devicePixelRatio();
    // The close button in the robot's colour (clear of its picture's ring), the bubble black.
    QQuickItem *close = toolbarButton("closeButton");
    const QPointF closeCorner = close->mapToScene(QPointF(3, 3));
    const QColor robotColour = close->property("color").value<QColor>();
    QCOMPARE(robotColour, QColor(robotId == 2 ? "lightblue" : robotId == 3 ? "lightgreen" : "lightgrey"));
    QCOMPARE(shot.pixelColor((closeCorner * dpr).toPoint()), robotColour);
    const QPointF bubble = settings->mapToScene(QPointF(settings->width() - 4, settings->height() / 2));
    QCOMPARE(shot.pixelColor((bubble * dpr).toPoint()), QColor(Qt::black));
}

void TestDialogs::settingsPopover()
{
    AppSettings &settings = *singleton<AppSettings>(m_scene, "ambrix.appsettings", "AppSettings");
    settings.setMapRotationDeg(0);
    setWindowProperty(m_scene, "popoverCallerRect", QRectF(100, 700, 75, 75));
    setWindowProperty(m_scene, "popoverMode", 1);
    QQuickItem *dialog = sceneItem(m_scene, "settingsDialog");
    QTRY_VERIFY(dialog->isVisible());
    // Standing on its caller, the arrow at the caller's middle.
    QCOMPARE(dialog->x(), 100.0);
    QCOMPARE(dialog->y() + dialog->height(), 700.0);
    QCOMPARE(dialog->property("arrowy").toInt(), 37);

    const bool corridor = windowProperty(m_scene, "showPathCorridor").toBool();
    click(m_scene, child(dialog, "showPathCorridor"));
    QCOMPARE(windowProperty(m_scene, "showPathCorridor").toBool(), !corridor);
    const bool grid = settings.gridVisible();
    click(m_scene, child(dialog, "showGridItem"));
    QCOMPARE(settings.gridVisible(), !grid);

    // The rotation has no bound.
    QQuickItem *plusTen = child(dialog, "rotateBy10");
    for (int i = 0; i < 10; ++i)
        click(m_scene, plusTen);
    QCOMPARE(settings.mapRotationDeg(), 100.0);
    click(m_scene, child(dialog, "rotateBy-1"));
    QCOMPARE(settings.mapRotationDeg(), 99.0);

    // Language: one of the two, following the setting.
    settings.setLanguage(QStringLiteral("en"));
    QQuickItem *de = child(dialog, "language_de");
    QQuickItem *en = child(dialog, "language_en");
    QTRY_VERIFY(en->property("checked").toBool());
    click(m_scene, de);
    QCOMPARE(settings.language(), QStringLiteral("de"));
    QVERIFY(!en->property("checked").toBool());
    click(m_scene, de);
    QVERIFY(de->property("checked").toBool());
    settings.setLanguage(QStringLiteral("en"));
    QTRY_VERIFY(en->property("checked").toBool());
    QVERIFY(!de->property("checked").toBool());

    // A click beside the popover closes it.
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 100));
    QTRY_COMPARE(windowProperty(m_scene, "popoverMode").toInt(), 0);
    QTRY_VERIFY(!sceneItem(m_scene, "popoverArea")->isVisible());
    settings.setMapRotationDeg(0);
    settings.setGridVisible(grid);
    setWindowProperty(m_scene, "showPathCorridor", corridor);
}

void TestDialogs::connectPopoverStates()
{
    MyCom *com = MyCom::instance();
    const QString address = com->serverAddress();
    setWindowProperty(m_scene, "popoverCallerRect", QRectF(500, 700, 75, 75));
    setWindowProperty(m_scene, "popoverMode", 2);
    QQuickItem *dialog = sceneItem(m_scene, "connectDialog");
    QTRY_VERIFY(dialog->isVisible());
    // Right-aligned with its caller.
    QCOMPARE(dialog->x() + dialog->width(), 575.0);
    QQuickItem *field = child(dialog, "addressField");
    QQuickItem *button = child(dialog, "connectButton");

    // Connected: the address is fixed and the button disconnects.
    QCOMPARE(field->property("text").toString(), address);
    QVERIFY(!field->isEnabled());
    QCOMPARE(button->property("text").toString(), QStringLiteral("Disconnect"));
    click(m_scene, button);
    QTRY_COMPARE(com->connectionStatus(), int(MyCom::NotConnected));
    QCOMPARE(windowProperty(m_scene, "popoverMode").toInt(), 0);

    // Disconnected: the address can be edited, and Return stores it and connects. A peer that
    // takes the connection and never greets keeps the attempt running.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QString silentAddress = QString("127.0.0.1:%1").arg(silent.serverPort());
    const auto connectTo = [&](const QString &to) {
        setWindowProperty(m_scene, "popoverMode", 2);
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(field->isEnabled());
        QCOMPARE(button->property("text").toString(), QStringLiteral("Connect"));
        field->setProperty("text", to);
        field->forceActiveFocus();
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(m_scene.window(), Qt::Key_Return);
        QCOMPARE(com->serverAddress(), to);
        QCOMPARE(windowProperty(m_scene, "popoverMode").toInt(), 0);
        QVERIFY(com->connectionStatus() != MyCom::NotConnected);
    };
    connectTo(silentAddress);
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), Wait);
    QCOMPARE(com->connectionStatus(), int(MyCom::Connecting));
    // While the attempt runs the address is fixed, the button reads "Connect" and abandons it.
    setWindowProperty(m_scene, "popoverMode", 2);
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(!field->isEnabled());
    QCOMPARE(button->property("text").toString(), QStringLiteral("Connect"));
    click(m_scene, button);
    QTRY_COMPARE_WITH_TIMEOUT(com->connectionStatus(), int(MyCom::NotConnected), Wait);
    QCOMPARE(windowProperty(m_scene, "popoverMode").toInt(), 0);

    connectTo(address);
    QTRY_COMPARE_WITH_TIMEOUT(com->connectionStatus(), int(MyCom::Connected), Wait);
    QCOMPARE(button->property("text").toString(), QStringLiteral("Disconnect"));
    QVERIFY(!field->isEnabled());
    // Until the new connection's site documents have come, they would replace what a later
    // test changes in the site.
    QTRY_VERIFY_WITH_TIMEOUT(m_scene.siteDocumentsRead(), Wait);
}

void TestDialogs::jobErrorPopover()
{
    QQuickItem *robotItem = m_robotItems.at(1);
    const int robotId = robotItem->property("robotData").value<Robot *>()->id();
    // The popover stands at its robot: the robot in the middle of the view, as the operator
    // sees the robot they ask about, so that the popover's buttons lie in the window. Again
    // before each click, as the robot may drive on.
    const auto robotInView = [&] {
        QVERIFY(QMetaObject::invokeMethod(m_scene.window(), "centerOnRobot",
                                          Q_ARG(QVariant, QVariant::fromValue<QObject *>(robotItem))));
    };
    robotInView();
    setWindowProperty(m_scene, "currentRobotItem", QVariant::fromValue<QObject *>(robotItem));
    // The popover's own robot, as the robot's job-error icon sets it.
    setWindowProperty(m_scene, "popoverRobotItem", QVariant::fromValue<QObject *>(robotItem));
    setWindowProperty(m_scene, Modes, 1);
    setWindowProperty(m_scene, "popoverMode", 8);
    QQuickItem *dialog = sceneItem(m_scene, "robotJobErrorDialog");
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->property("title").toString(), QString("Robot %1").arg(robotId));
    // Moved above the robot.
    const QPointF robotCorner = robotItem->mapToItem(sceneItem(m_scene, "mainItem"), QPointF(robotItem->property("tx").toReal(), robotItem->property("ty").toReal()));
    QTRY_COMPARE(dialog->y() + dialog->height(), qreal(qRound(robotCorner.y())));
    QCOMPARE(dialog->x(), qreal(qRound(robotCorner.x())));

    m_scene.fleet()->clearFrames();
    robotInView();
    click(m_scene, child(dialog, "clearErrorButton"));
    QVERIFY(waitForFleetCommand(m_scene, QString("ClearError %1").arg(robotId)));
    QCOMPARE(windowProperty(m_scene, "popoverMode").toInt(), 0);
    QCOMPARE(windowProperty(m_scene, Modes).toInt(), 0);

    robotInView();
    setWindowProperty(m_scene, "popoverMode", 8);
    QTRY_VERIFY(dialog->isVisible());
    click(m_scene, child(dialog, "abortJobButton"));
    QVERIFY(waitForFleetCommand(m_scene, QString("AbortJobAndClearError %1").arg(robotId)));
    QCOMPARE(windowProperty(m_scene, "popoverMode").toInt(), 0);
}

void TestDialogs::jobErrorPopoverOfARobotThatLeft_data()
{
    QTest::addColumn<bool>("leaves");
    QTest::newRow("the robot stays") << false;
    QTest::newRow("the robot leaves the fleet's table") << true;
}

// The popover keeps the robot it was opened for. When that robot leaves the fleet's table the
// popover says so, and its buttons send nothing.
void TestDialogs::jobErrorPopoverOfARobotThatLeft()
{
    QFETCH(bool, leaves);
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    fleet->holdDocuments(true);
    const zel::simfleet::Document table = fleet->document(QStringLiteral("smartrobotinfo"));
    const auto restore = qScopeGuard([&] {
        fleet->publish(table);
        fleet->holdDocuments(false);
    });
    // A robot in error that comes for this test only.
    const int robotId = 40;
    QVERIFY(fleet->publish(scenetesting::tableWithRobot(table, {{"id", robotId}, {"state", "error"}})));
    QPointer<QQuickItem> robotItem;
    QTRY_VERIFY_WITH_TIMEOUT((robotItem = scenetesting::robotItem(m_scene, robotId)), Wait);
    QVERIFY(QMetaObject::invokeMethod(m_scene.window(), "centerOnRobot",
                                      Q_ARG(QVariant, QVariant::fromValue<QObject *>(robotItem))));
    // Opened as the operator opens it: with a click on the robot's job-error icon.
    QQuickItem *icon = child(robotItem, "robotJobError");
    QVERIFY(icon);
    QTRY_VERIFY(icon->isVisible());
    click(m_scene, icon);
    QQuickItem *dialog = sceneItem(m_scene, "robotJobErrorDialog");
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->property("title").toString(), QString("Robot %1").arg(robotId));
    QQuickItem *clear = child(dialog, "clearErrorButton");
    QVERIFY(clear);
    const QPoint at = centreOf(clear);
    fleet->clearFrames();

    if (leaves) {
        QVERIFY(fleet->publish(table));
        QTRY_VERIFY_WITH_TIMEOUT(robotItem.isNull(), Wait);
        QQuickItem *said = child(dialog, "robotLeftText");
        QVERIFY(said);
        QTRY_VERIFY(said->isVisible());
        QCOMPARE(said->property("text").toString(),
                 QString("Robot %1 is no longer in the fleet: nothing is sent for it.").arg(robotId));
        QCOMPARE(dialog->property("title").toString(), QString("Robot %1").arg(robotId));
        // The line lies above the buttons, and the bubble holds them all, above its arrow. The
        // column places the buttons below the line on its next polish, which may come after the
        // line shows: waited for.
        QQuickItem *abort = child(dialog, "abortJobButton");
        QTRY_VERIFY(said->mapToItem(dialog, QPointF(0, said->height())).y() <= clear->mapToItem(dialog, QPointF(0, 0)).y());
        QTRY_VERIFY(abort->mapToItem(dialog, QPointF(0, abort->height())).y()
                    <= dialog->height() - dialog->property("arrowh").toReal());
        QVERIFY(!clear->isEnabled());
        QVERIFY(!abort->isEnabled());
        QVERIFY(waitForFrameShown(m_scene.window()));
        saveScreenshot(m_scene.window()->grabWindow(), QStringLiteral("job-error-popover-robot-left"));
    }
    // The popover may have grown: the button is clicked where it is now.
    QTest::mouseClick(m_scene.window(), Qt::LeftButton, Qt::NoModifier, leaves ? centreOf(clear) : at);
    // A command after the click: once it has come, one the click sent would have too.
    QVERIFY(MyAmbrix4::instance()->endTask(999));
    QVERIFY(waitForFleetCommand(m_scene, QStringLiteral("EndTask 999")));
    QCOMPARE(fleetCommands(m_scene).contains(QString("ClearError %1").arg(robotId)), !leaves);
    QCOMPARE(windowProperty(m_scene, "popoverMode").toInt(), leaves ? 8 : 0);
}

void TestDialogs::goalPosePopover()
{
    GoalPoseContainer *poses = GoalPoseContainer::instance();
    QTRY_VERIFY_WITH_TIMEOUT(poses->count() >= 2, Wait);
    GoalPose *goalPose = poses->findGoalPose(2);
    QVERIFY(goalPose);
    // The item the operator handles of the pose.
    QQuickItem *poseItem = scenetesting::goalPoseHandle(m_scene.window(), goalPose);
    QVERIFY(poseItem);
    QQuickItem *dialog = sceneItem(m_scene, "goalPoseDialog");

    // Without a pose the popover shows, and does nothing.
    setWindowProperty(m_scene, "popoverMode", 5);
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(!child(dialog, "deletePoseButton")->isEnabled());
    setWindowProperty(m_scene, "popoverMode", 0);

    // The popover stands at its pose: the pose in the middle of the view, so that the popover's
    // buttons lie in the window.
    QVERIFY(QMetaObject::invokeMethod(m_scene.window(), "centerOnGoalPose",
                                      Q_ARG(QVariant, QVariant::fromValue<QObject *>(poseItem))));
    setWindowProperty(m_scene, "currentGoalPoseItem", QVariant::fromValue<QObject *>(poseItem));
    // A popover stands at the rectangle of what opened it, which this test gives: the pose's
    // marker, now in the middle. Left as another test left it, it could lie anywhere.
    const QSizeF window = m_scene.window()->size();
    setWindowProperty(m_scene, "popoverCallerRect", QRectF(window.width() / 2 - 40, window.height() / 2 - 40, 80, 80));
    setWindowProperty(m_scene, "popoverMode", 5);
    QTRY_VERIFY(dialog->isVisible());
    QQuickItem *parking = child(dialog, "parkingButton");
    QQuickItem *charging = child(dialog, "chargingButton");
    QCOMPARE(goalPose->type(), GoalPose::GoalPoseType_Parking);
    QVERIFY(parking->property("checked").toBool());
    click(m_scene, charging);
    QCOMPARE(goalPose->type(), GoalPose::GoalPoseType_Charging);
    QVERIFY(!parking->property("checked").toBool());
    click(m_scene, charging);
    QVERIFY(charging->property("checked").toBool());
    // Held, on the type chosen and on another: the release chooses as a click does.
    longPress(m_scene, charging);
    QTRY_VERIFY_WITH_TIMEOUT(charging->property("checked").toBool(), Wait);
    QCOMPARE(goalPose->type(), GoalPose::GoalPoseType_Charging);
    longPress(m_scene, parking);
    QTRY_COMPARE_WITH_TIMEOUT(goalPose->type(), GoalPose::GoalPoseType_Parking, Wait);
    QVERIFY(parking->property("checked").toBool());
    QVERIFY(!charging->property("checked").toBool());

    // A station at the pose's position.
    StationsContainer *stations = StationsContainer::instance();
    const int stationCount = stations->count();
    click(m_scene, child(dialog, "addStationButton"));
    QCOMPARE(stations->count(), stationCount + 1);
    const QVariant added = stations->findStationAt(goalPose->pose()->x(), goalPose->pose()->y());
    QVERIFY(added.isValid() && !added.isNull());

    setWindowProperty(m_scene, "popoverMode", 5);
    QTRY_VERIFY(dialog->isVisible());
    QPointer<GoalPose> removed(goalPose);
    click(m_scene, child(dialog, "deletePoseButton"));
    QVERIFY(removed.isNull());
    QVERIFY(!poses->findGoalPose(2));
    QCOMPARE(windowProperty(m_scene, "popoverMode").toInt(), 0);
    // Back to what the fleet master sent.
    poses->rejectChanges();
    stations->rejectChanges();
    QVERIFY(poses->findGoalPose(2));
}

void TestDialogs::messageBoxInput()
{
    QQmlComponent component(m_scene.console()->engine(), QUrl(QStringLiteral("qrc:/qml/MessageBox.qml")));
    QVariantMap properties{{"textInputEnabled", true},
                           {"textInputDefaultText", "Map_1"},
                           {"textInputRegExp", "^[a-zA-Z0-9_\\-]*$"},
                           {"text", "Name:"}};
    QObject *created = component.createWithInitialProperties(properties, m_scene.console()->engine()->contextForObject(m_scene.window()));
    auto *box = qobject_cast<QQuickItem *>(created);
    QVERIFY2(box, qPrintable(component.errorString()));
    box->setParentItem(m_scene.window()->contentItem());
    // As made by a document: it destroys itself.
    QQmlEngine::setObjectOwnership(box, QQmlEngine::JavaScriptOwnership);
    QPointer<QQuickItem> guard(box);
    QQuickItem *input = child(box, "textInput");
    QQuickItem *accept = child(box, "acceptImage");
    QCOMPARE(box->property("textInputText").toString(), QStringLiteral("Map_1"));
    // Only the accept image: no callback for cancel.
    QVERIFY(!child(box, "cancelImage")->isVisible());
    QVERIFY(!accept->isVisible());

    Callback accepted;
    box->setProperty("acceptedCallback", QVariant::fromValue(accepted.function(m_scene.console()->engine())));
    QVERIFY(accept->isVisible());

    click(m_scene, input);
    QTest::keyClick(m_scene.window(), Qt::Key_End);
    QTest::keyClick(m_scene.window(), Qt::Key_Space);
    QTest::keyClick(m_scene.window(), Qt::Key_Period);
    QCOMPARE(input->property("text").toString(), QStringLiteral("Map_1"));
    QTest::keyClick(m_scene.window(), Qt::Key_2);
    QCOMPARE(box->property("textInputText").toString(), QStringLiteral("Map_12"));
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(m_scene.window(), Qt::Key_Backspace);
    QCOMPARE(input->property("text").toString(), QString());
    QVERIFY(!accept->isEnabled());
    // A click on a disabled accept image does nothing; the box stays.
    click(m_scene, accept);
    QVERIFY(guard);
    QTest::keyClick(m_scene.window(), Qt::Key_A);
    QVERIFY(accept->isEnabled());
    click(m_scene, accept);
    QTRY_VERIFY(guard.isNull());
    QCOMPARE(accepted.calls, 1);
}

void TestDialogs::noticeInsideTheWindow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("input");
    QTest::addColumn<QString>("screenshot");
    // The longest key a peer's text keeps.
    const QString key(1024, QLatin1Char('K'));
    QTest::newRow("the longest key") << "Station type " + key + " is not known." << false << "notice-long-word";
    QTest::newRow("the longest key, with an input") << "Name for " + key + ":" << true << "notice-long-word-input";
    QTest::newRow("a word longer than a line") << "Map " + key.left(60) + " deleted." << false << "notice-word-longer-than-a-line";
    QTest::newRow("many words") << QStringLiteral("The fleet master refused it. ").repeated(100) << false << "notice-many-words";
}

// A notice quoting a peer's text of any length lies wholly inside the 600 x 800 window, its
// text inside its box.
void TestDialogs::noticeInsideTheWindow()
{
    QFETCH(QString, text);
    QFETCH(bool, input);
    QFETCH(QString, screenshot);
    QCOMPARE(m_scene.window()->size(), QSize(600, 800));
    QQmlComponent component(m_scene.console()->engine(), QUrl(QStringLiteral("qrc:/qml/MessageBox.qml")));
    QObject *created = component.createWithInitialProperties({{"text", text}, {"textInputEnabled", input}},
                                                             m_scene.console()->engine()->contextForObject(m_scene.window()));
    auto *box = qobject_cast<QQuickItem *>(created);
    QVERIFY2(box, qPrintable(component.errorString()));
    box->setParentItem(m_scene.window()->contentItem());
    QQmlEngine::setObjectOwnership(box, QQmlEngine::JavaScriptOwnership);
    Callback accepted;
    box->setProperty("acceptedCallback", QVariant::fromValue(accepted.function(m_scene.console()->engine())));
    QQuickItem *panel = child(box, "messagePanel");
    QQuickItem *message = child(box, "message");
    const QRectF window(0, 0, 600, 800);
    const QRectF shown = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
    QVERIFY2(window.contains(shown), qPrintable(QStringLiteral("%1 %2 %3 %4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
    // No line runs out of the box, to either side or below it.
    QVERIFY2(message->property("contentWidth").toReal() <= message->width() + 0.5,
             qPrintable(QString::number(message->property("contentWidth").toReal())));
    QVERIFY(message->y() + message->property("paintedHeight").toReal()
            <= child(box, "acceptImage")->y() + 0.5);
    QVERIFY(child(box, "acceptImage")->isVisible());
    saveScreenshot(m_scene.window()->grabWindow(), screenshot);
}

void TestDialogs::openMapManagement(QQuickItem **view)
{
    QTRY_VERIFY_WITH_TIMEOUT(!MyAmbrix4::instance()->mapList().toStringList().isEmpty(), Wait);
    setWindowProperty(m_scene, Modes, 10);
    QQuickItem *shown = sceneItem(m_scene, "mapManagement");
    QTRY_VERIFY(shown->isVisible());
    *view = shown;
}

void TestDialogs::mapManagementShowsTheDirectory()
{
    QQuickItem *view = nullptr;
    openMapManagement(&view);
    QVERIFY(view);
    MyAmbrix4 *fleet = MyAmbrix4::instance();
    // The demo fleet has two maps.
    QCOMPARE(fleet->mapList().toStringList().size(), 2);
    QQuickItem *list = child(view, "mapManager");
    QQuickItem *setDefault = child(view, "setAsDefaultMapButton");
    QQuickItem *remove = child(view, "deleteMapButton");
    // The default map is current, and can be neither deleted nor set again.
    QCOMPARE(list->property("currentIndex").toInt(), fleet->defaultMapIndex());
    QVERIFY(!setDefault->isEnabled());
    QVERIFY(!remove->isEnabled());
    const int other = fleet->defaultMapIndex() == 0 ? 1 : 0;
    QQuickItem *entry = child(list, QString("mapEntry_%1").arg(other));
    click(m_scene, entry);
    QTRY_COMPARE(list->property("currentIndex").toInt(), other);
    QVERIFY(setDefault->isEnabled());
    QVERIFY(remove->isEnabled());

    // The default map's name in red, the others in white.
    QQuickItem *defaultName = child(child(list, QString("mapEntry_%1").arg(fleet->defaultMapIndex())), "mapName");
    QCOMPARE(defaultName->property("color").value<QColor>(), QColor("red"));
    QCOMPARE(child(entry, "mapName")->property("text").toString(), fleet->mapName(other));

    const QImage shot = m_scene.window()->grabWindow();
    saveScreenshot(shot, QStringLiteral("map-management"));
    const qreal dpr = shot.devicePixelRatio();
    // The view's gradient is grey at its top edge, where the blue scene would otherwise show.
    const QColor top = shot.pixelColor((QPointF(view->width() / 2, 2) * dpr).toPoint());
    QVERIFY2(top.red() == top.green() && top.green() == top.blue(), qPrintable(top.name()));
    // The red name of the default map.
    const QPointF nameCentre = defaultName->mapToScene(QPointF(3, defaultName->height() / 2));
    bool red = false;
    for (int dx = 0; dx < int(defaultName->width()) && !red; ++dx) {
        const QColor c = shot.pixelColor(((nameCentre + QPointF(dx, 0)) * dpr).toPoint());
        red = c.red() > 200 && c.green() < 80 && c.blue() < 80;
    }
    QVERIFY(red);
}

void TestDialogs::deleteActsOnTheMapAskedAbout()
{
    QQuickItem *view = nullptr;
    openMapManagement(&view);
    QVERIFY(view);
    MyAmbrix4 *fleet = MyAmbrix4::instance();
    zel::simfleet::SimFleet *sim = m_scene.fleet();
    sim->holdDocuments(true);
    QQuickItem *list = child(view, "mapManager");
    const int other = fleet->defaultMapIndex() == 0 ? 1 : 0;
    const QString doomed = fleet->mapName(other);
    click(m_scene, child(list, QString("mapEntry_%1").arg(other)));
    QTRY_COMPARE(list->property("currentIndex").toInt(), other);
    click(m_scene, child(view, "deleteMapButton"));
    QQuickItem *box = latestMessageBox(m_scene);
    QVERIFY(box);
    QVERIFY(box->property("text").toString().contains(doomed));

    // A directory with one more map in front arrives while the question is open.
    const QString topic = QStringLiteral("json_message_with_data_topic_35");
    zel::simfleet::Document directory = sim->document(topic);
    QJsonObject root = QJsonDocument::fromJson(directory.json).object();
    QJsonArray entries = root.value("DATA").toArray();
    QJsonObject annex = entries.first().toObject();
    annex.insert("name", "Annex");
    annex.insert("isdefault", 0);
    entries.prepend(annex);
    root.insert("DATA", entries);
    directory.json = QJsonDocument(root).toJson(QJsonDocument::Compact);
    QVERIFY(sim->publish(directory));
    QTRY_VERIFY_WITH_TIMEOUT(fleet->mapListContains("Annex"), Wait);
    QVERIFY(fleet->mapName(other) != doomed);

    sim->clearFrames();
    click(m_scene, child(box, "acceptImage"));
    QTRY_VERIFY(messageBoxes(m_scene).isEmpty());
    QVERIFY(sim->waitForFrames(QStringLiteral("mapDir_request"), 1, Wait));
    const QList<zel::simfleet::ClientFrame> requests = sim->frames(QStringLiteral("mapDir_request"));
    QCOMPARE(requests.size(), 1);
    const QJsonObject request = QJsonDocument::fromJson(requests.first().json).object();
    QCOMPARE(request.value("command").toString(), QStringLiteral("DeleteMap"));
    QCOMPARE(request.value("mapname").toString(), doomed);
    sim->holdDocuments(false);
    // The master's next directory comes without it.
    QTRY_VERIFY_WITH_TIMEOUT(!fleet->mapListContains(doomed), Wait);
}

// Each map shows its own preview, whatever its name holds: "%41" is not "A", and a name
// with characters an address escapes has one too.
void TestDialogs::previewOfEveryName()
{
    const QStringList names{"%41", "A", "a<b>\"c", "50% off", "x#y?z&w", "%2541"};
    zel::simfleet::SimFleet *sim = m_scene.fleet();
    sim->holdDocuments(true);
    const QString topic = QStringLiteral("json_message_with_data_topic_35");
    const zel::simfleet::Document original = sim->document(topic);
    zel::simfleet::Document directory = original;
    const QStringList before = MyAmbrix4::instance()->mapList().toStringList();
    // The master's own directory again, for the tests after this one.
    const auto restore = qScopeGuard([&] {
        sim->holdDocuments(false);
        sim->publish(original);
        QTRY_VERIFY_WITH_TIMEOUT(MyAmbrix4::instance()->mapList().toStringList() == before, Wait);
    });
    // Map i's preview is a square of 8 + i pixels.
    QJsonArray entries;
    directory.data.clear();
    for (int i = 0; i < names.size(); ++i) {
        QImage preview(8 + i, 8 + i, QImage::Format_RGB32);
        preview.fill(Qt::darkGray);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && preview.save(&buffer, "PNG"));
        entries << QJsonObject{{"name", names.at(i)}, {"isdefault", i == 0 ? 1 : 0},
                               {"previewOffset", directory.data.size()}, {"previewSize", png.size()}};
        directory.data += png;
    }
    directory.json = QJsonDocument(QJsonObject{{"DATA", entries}}).toJson(QJsonDocument::Compact);
    QVERIFY(sim->publish(directory));
    MyAmbrix4 *fleet = MyAmbrix4::instance();
    QTRY_VERIFY_WITH_TIMEOUT(fleet->mapList().toStringList().size() == names.size() && fleet->mapListContains("%2541"), Wait);
    for (const QString &name : names)
        QTRY_VERIFY_WITH_TIMEOUT(!fleet->mapPreview(name).isNull(), Wait);

    QQuickItem *view = nullptr;
    openMapManagement(&view);
    QVERIFY(view);
    QQuickItem *list = child(view, "mapManager");
    for (int i = 0; i < names.size(); ++i) {
        QQuickItem *entry = child(list, QString("mapEntry_%1").arg(i));
        QVERIFY(entry);
        const int side = 8 + names.indexOf(fleet->mapName(i));
        QQuickItem *preview = child(entry, "mapPreview");
        QTRY_COMPARE(preview->property("status").toInt(), 1); // Image.Ready
        QVERIFY2(preview->property("sourceSize").toSize() == QSize(side, side), qPrintable(fleet->mapName(i)));
    }
}

void TestDialogs::newMapNameTaken()
{
    QQuickItem *view = nullptr;
    openMapManagement(&view);
    QVERIFY(view);
    const QString taken = MyAmbrix4::instance()->mapName(0);
    click(m_scene, child(view, "createNewMapButton"));
    QQuickItem *box = latestMessageBox(m_scene);
    QVERIFY(box);
    QCOMPARE(box->property("textInputText").toString(), QStringLiteral("NewMap"));
    child(box, "textInput")->setProperty("text", taken);
    click(m_scene, child(box, "acceptImage"));
    QTRY_COMPARE(messageBoxes(m_scene).size(), 1);
    QQuickItem *exists = latestMessageBox(m_scene);
    QVERIFY(exists->property("text").toString().contains("already exists!"));
    QVERIFY(!child(exists, "acceptImage")->isVisible());
    click(m_scene, child(exists, "cancelImage"));
    QTRY_VERIFY(messageBoxes(m_scene).isEmpty());
    QCOMPARE(windowProperty(m_scene, Modes).toInt(), 10);
}

void TestDialogs::newMapSelectsRobotAndStartsMapping()
{
    QQuickItem *view = nullptr;
    openMapManagement(&view);
    QVERIFY(view);
    click(m_scene, child(view, "createNewMapButton"));
    QQuickItem *box = latestMessageBox(m_scene);
    QVERIFY(box);
    child(box, "textInput")->setProperty("text", QStringLiteral("Shed_2"));
    click(m_scene, child(box, "acceptImage"));
    QTRY_VERIFY(messageBoxes(m_scene).isEmpty());
    QCOMPARE(windowProperty(m_scene, "newMapName").toString(), QStringLiteral("Shed_2"));
    QCOMPARE(windowProperty(m_scene, Modes).toInt(), 7);
    QTRY_VERIFY(!view->isVisible());

    // A robot is picked, as a click on it does, and the main window's accept starts mapping.
    QQuickItem *robotItem = m_robotItems.at(0);
    const int robotId = robotItem->property("robotData").value<Robot *>()->id();
    setWindowProperty(m_scene, "currentRobotItem", QVariant::fromValue<QObject *>(robotItem));
    m_scene.fleet()->clearFrames();
    QQuickItem *accept = sceneItem(m_scene, "acceptButton");
    QTRY_VERIFY(accept->isVisible());
    click(m_scene, accept);
    QVERIFY(waitForFleetCommand(m_scene, QString("StartMapping %1 \"Shed_2\"").arg(robotId)));
    // The fleet reports the mapping mode: the window follows the robot that builds the map.
    QTRY_COMPARE_WITH_TIMEOUT(windowProperty(m_scene, Modes).toInt(), 2, Wait);
    click(m_scene, sceneItem(m_scene, "cancelButton"));
    QVERIFY(waitForFleetCommand(m_scene, QStringLiteral("AbortMapping")));
    QTRY_COMPARE_WITH_TIMEOUT(windowProperty(m_scene, Modes).toInt(), 0, Wait);
}

SCENE_TEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
