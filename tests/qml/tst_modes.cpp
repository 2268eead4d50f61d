// The main window's interaction modes beside the simulated fleet: what each mode shows and
// hides, what the two big buttons send to the fleet master, one selection at a time, and the
// fleet's localisation mode and a lost connection ending a mode.

#include "tests/qml/dialogtesting.h"
#include "tests/qml/mainwindowtesting.h"

#include "srcs/site/goalposecontainer.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/robots/mycom.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcontainer.h"
#include "srcs/maps/navmappainter.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/stationscontainer.h"

#include <QQmlComponent>
#include <QQuickImageProvider>
#include <QtTest>

using namespace scenetesting;

class TestModes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void modeShowsItsParts_data();
    void modeShowsItsParts();
    void modeChangeKeepsRobotAndPathNode();
    void sameModeRunsNothing();
    void selectionExclusion();
    void dockingPoseSubMode();
    void bigButtons_data();
    void bigButtons();
    void mappingFollowsFleet();
    void mappingEndRefused_data();
    void mappingEndRefused();
    void tooltipOfTheModeUnderThePointer();
    void lostConnectionEndsMode();

private:
    QQuickItem *item(const QString &objectName) const { return m_scene.item(objectName); }
    QVariant property(const char *name) const { return m_scene.window()->property(name); }
    void setProperty(const char *name, const QVariant &value) { m_scene.window()->setProperty(name, value); }
    void enterMode(int mode);

    SceneFixture m_scene;
    QObject m_selection; // stands for a selected model object
};

namespace {

// The mode-dependent parts of the window, by object name.
const QStringList Parts = {QStringLiteral("mainToolbar"),  QStringLiteral("cancelButton"),
                           QStringLiteral("acceptButton"), QStringLiteral("driveRobotVis"),
                           QStringLiteral("topInfoBox"),   QStringLiteral("editNavMapToolbar"),
                           QStringLiteral("editPathToolbar"), QStringLiteral("mapManagement")};

QVariant objectValue(QObject *object)
{
    return QVariant::fromValue(object);
}

} // namespace

void TestModes::initTestCase()
{
    QVERIFY(m_scene.start());
    QString error;
    QVERIFY2(m_scene.connectToFleet(&error), qPrintable(error));
    // The fleet's first localisation mode ends whatever mode is active; wait for it, and for the
    // documents the editors send back.
    QTRY_COMPARE_WITH_TIMEOUT(MyAmbrix4::instance()->localizationMode(), int(MyAmbrix4::LocalizationMode_Amcl), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(GoalPoseContainer::instance()->count() > 0, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(StationsContainer::instance()->count() > 0, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!PathNetwork::instance()->network().isEmpty(), Wait);
    auto *maps = static_cast<QQuickImageProvider *>(m_scene.console()->engine()->imageProvider(QStringLiteral("MapProvider")));
    QTRY_VERIFY_WITH_TIMEOUT(!maps->requestImage(QStringLiteral("navigationMap"), nullptr, QSize()).isNull(), Wait);
    for (const QString &part : Parts)
        QVERIFY2(item(part), qPrintable(part));
}

void TestModes::cleanup()
{
    setProperty("userInteractionMode", 0);
    setProperty("popoverMode", 0);
    setProperty("showPathCorridor", false);
    setProperty("currentPathNode", QVariant());
    setProperty("robotToolbarVisible", false);
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

// From the normal mode into the given one, so that the mode handler runs.
void TestModes::enterMode(int mode)
{
    setProperty("userInteractionMode", 0);
    setProperty("userInteractionMode", mode);
}

void TestModes::modeShowsItsParts_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("cancelTip");
    QTest::addColumn<QString>("acceptTip");
    const QString na = QStringLiteral("na");
    const QString discard = QStringLiteral("Discard changes.");
    const QString save = QStringLiteral("Save changes.");
    QTest::newRow("normal") << 0 << QStringList{"mainToolbar"} << QString() << na << na;
    QTest::newRow("goal-pose selection") << 1 << QStringList{"acceptButton"} << QString() << na
                                         << "Drive robot to selected pose.";
    // The map's name comes from the operator and is shown literally.
    QTest::newRow("mapping") << 2 << QStringList{"cancelButton", "acceptButton", "driveRobotVis", "topInfoBox"}
                             << "Creating new map<br>Hall &lt;7&gt; &amp; more"
                             << "Stop mapping and discard the newly created map."
                             << "Stop mapping, save the newly created map and use the new map as default map.";
    QTest::newRow("driving") << 3 << QStringList{"driveRobotVis"} << QString() << na << na;
    QTest::newRow("navigation-map editor") << 4 << QStringList{"cancelButton", "acceptButton", "editNavMapToolbar"}
                                           << QString() << discard << save;
    QTest::newRow("path-network editor") << 5 << QStringList{"cancelButton", "acceptButton", "editPathToolbar"}
                                         << QString() << discard << save;
    QTest::newRow("select robot for mapping") << 7 << QStringList{"cancelButton", "acceptButton", "topInfoBox"}
                                              << "Select robot for mapping." << "Cancel creating new map."
                                              << "Use selected robot for mapping.";
    QTest::newRow("set initial pose") << 8 << QStringList{"acceptButton", "topInfoBox"}
                                      << "Move robot to its real world position" << na
                                      << "Use the current pose as inital pose.";
    QTest::newRow("kiosk") << 9 << QStringList() << QString() << na << na;
    QTest::newRow("map management") << 10 << QStringList{"acceptButton", "mapManagement"} << QString() << na << "Exit.";
}

void TestModes::modeShowsItsParts()
{
    QFETCH(int, mode);
    QFETCH(QStringList, shown);
    QFETCH(QString, info);
    QFETCH(QString, cancelTip);
    QFETCH(QString, acceptTip);
    setProperty("newMapName", QStringLiteral("Hall <7> & more"));
    // Comes from another mode, so that the mode handler runs (the kiosk mode without a robot
    // shows nothing and changes nothing).
    setProperty("userInteractionMode", mode == 0 ? 9 : 0);
    // What every mode change resets.
    setProperty("popoverMode", 1);
    setProperty("userInteractionSubMode", 2);
    setProperty("currentNavAreaPoint", objectValue(&m_selection));
    setProperty("robotToolbarVisible", true);
    setProperty("showPathCorridor", false);

    setProperty("userInteractionMode", mode);
    for (const QString &part : Parts)
        QVERIFY2(item(part)->isVisible() == shown.contains(part), qPrintable(part));
    if (!info.isEmpty())
        QCOMPARE(item(QStringLiteral("topInfoBox"))->property("infoText").toString(), info);
    QCOMPARE(property("cancelButtonTooltip").toString(), cancelTip);
    QCOMPARE(property("acceptButtonTooltip").toString(), acceptTip);
    QCOMPARE(evaluate(item(QStringLiteral("cancelButton")), QStringLiteral("ToolTip.text")).toString(), cancelTip);
    QCOMPARE(evaluate(item(QStringLiteral("acceptButton")), QStringLiteral("ToolTip.text")).toString(), acceptTip);
    QCOMPARE(property("popoverMode").toInt(), 0);
    QCOMPARE(property("userInteractionSubMode").toInt(), 0);
    QVERIFY(property("currentNavAreaPoint").value<QObject *>() == nullptr);
    const bool editor = mode == 4 || mode == 5;
    QCOMPARE(property("robotToolbarVisible").toBool(), !editor);
    // The path-network editor shows the corridors and keeps the operator's choice.
    QCOMPARE(property("showPathCorridor").toBool(), mode == 5);
    QCOMPARE(property("saveShowPathCorridor").toBool(), false);
}

void TestModes::modeChangeKeepsRobotAndPathNode()
{
    setProperty("currentPathNode", objectValue(&m_selection));
    enterMode(4);
    QCOMPARE(property("currentPathNode").value<QObject *>(), &m_selection);
}

void TestModes::sameModeRunsNothing()
{
    enterMode(4);
    setProperty("popoverMode", 1);
    setProperty("userInteractionMode", 4);
    QCOMPARE(property("popoverMode").toInt(), 1);
    QVERIFY(item(QStringLiteral("acceptButton"))->isVisible());
}

// Selecting one of goal pose, path node, station and area corner clears the other three;
// clearing one changes nothing else.
void TestModes::selectionExclusion()
{
    const char *const selections[] = {"currentGoalPoseItem", "currentPathNode", "currentStationItem",
                                      "currentNavAreaPoint"};
    QObject other;
    for (const char *selected : selections) {
        for (const char *previous : selections) {
            if (qstrcmp(previous, selected) == 0)
                continue;
            setProperty(previous, objectValue(&other));
            setProperty(selected, objectValue(&m_selection));
            QVERIFY2(property(previous).value<QObject *>() == nullptr, previous);
            setProperty(previous, objectValue(&other));
            setProperty(selected, QVariant::fromValue<QObject *>(nullptr));
            QVERIFY2(property(previous).value<QObject *>() == &other, previous);
            setProperty(previous, QVariant::fromValue<QObject *>(nullptr));
        }
    }
}

// Choosing the docking pose of the current station tells the operator so and drops the
// selected goal pose; any other sub-mode hides the box.
void TestModes::dockingPoseSubMode()
{
    const QVariantList stations = StationsContainer::instance()->stations();
    QVERIFY(!stations.isEmpty());
    QObject *station = stations.constFirst().value<QObject *>();
    QQmlComponent component(m_scene.console()->engine());
    component.setData("import QtQuick 2.15\nQtObject { property var station: null; property bool poseManipulationEnabled }",
                      QUrl());
    std::unique_ptr<QObject> stationItem(component.create());
    QVERIFY2(stationItem, qPrintable(component.errorString()));
    stationItem->setProperty("station", QVariant::fromValue(station));

    enterMode(5);
    setProperty("currentStationItem", objectValue(stationItem.get()));
    setProperty("currentGoalPoseItem", objectValue(&m_selection));
    QVERIFY(property("currentStationItem").value<QObject *>() == nullptr);
    setProperty("currentStationItem", objectValue(stationItem.get()));
    setProperty("userInteractionSubMode", 5);
    const QQuickItem *box = item(QStringLiteral("topInfoBox"));
    QVERIFY(box->isVisible());
    QCOMPARE(box->property("infoText").toString(),
             QStringLiteral("Select pose from which to approach station %1").arg(station->property("id").toInt()));
    QVERIFY(property("currentGoalPoseItem").value<QObject *>() == nullptr);
    setProperty("userInteractionSubMode", 0);
    QVERIFY(!box->isVisible());

    // Leaving the editor drops the station's selection and its pose manipulator.
    stationItem->setProperty("poseManipulationEnabled", true);
    setProperty("userInteractionMode", 0);
    QVERIFY(property("currentStationItem").value<QObject *>() == nullptr);
    QCOMPARE(stationItem->property("poseManipulationEnabled").toBool(), false);
}

void TestModes::bigButtons_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<int>("modeAfter");
    QTest::newRow("navigation map saved") << 4 << "acceptButton" << QStringList{"mapPlannerEdited"} << 0;
    QTest::newRow("navigation map discarded") << 4 << "cancelButton" << QStringList() << 0;
    QTest::newRow("path network saved")
        << 5 << "acceptButton"
        << QStringList{"fleetcom_request ReplacePositions", "fleetcom_request ReplaceStations", "pathnetwork_edited"}
        << 0;
    QTest::newRow("path network discarded") << 5 << "cancelButton" << QStringList() << 0;
    QTest::newRow("map management left") << 10 << "acceptButton" << QStringList() << 0;
    QTest::newRow("mapping not started") << 7 << "cancelButton" << QStringList() << 0;
    QTest::newRow("no robot for mapping") << 7 << "acceptButton" << QStringList() << 7;
    QTest::newRow("no goal pose to drive to") << 1 << "acceptButton" << QStringList() << 1;
    QTest::newRow("no robot to place") << 8 << "acceptButton" << QStringList() << 8;
}

void TestModes::bigButtons()
{
    QFETCH(int, mode);
    QFETCH(QString, button);
    QFETCH(QStringList, sent);
    QFETCH(int, modeAfter);
    setProperty("showPathCorridor", false);
    enterMode(mode);
    // The navigation-map editor works on a copy of the fleet's navigation map.
    NavMapPainter *painter = NavMapPainter::instance();
    if (mode == 4 && painter->image().isNull())
        painter->startEditing();
    const bool cancel = button == QLatin1String("cancelButton");
    if (cancel)
        setProperty("currentRobotItem", objectValue(&m_selection));
    setProperty("currentGoalPoseItem", objectValue(&m_selection));
    m_scene.fleet()->clearFrames();

    QVERIFY(item(button)->isVisible());
    click(m_scene.window(), item(button));
    for (const QString &document : sent) {
        if (!document.contains(QLatin1Char(' ')))
            QVERIFY(m_scene.fleet()->waitForFrames(document, 1, Wait));
    }
    QCOMPARE(sentToMaster(m_scene.fleet()), sent);
    QCOMPARE(property("userInteractionMode").toInt(), modeAfter);
    QVERIFY(property("currentGoalPoseItem").value<QObject *>() == nullptr);
    if (cancel)
        QVERIFY(property("currentRobotItem").value<QObject *>() == nullptr);
    setProperty("currentRobotItem", QVariant::fromValue<QObject *>(nullptr));
    QCOMPARE(property("showPathCorridor").toBool(), mode == 5 && modeAfter == 5);
}

// The fleet's mapping localisation mode enters the mapping mode; cancel asks the fleet to abort,
// and its next localisation mode ends the mapping mode.
void TestModes::mappingFollowsFleet()
{
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    setProperty("newMapName", QStringLiteral("Hall 7"));
    MyAmbrix4::instance()->startMapping(fleet->robotId(0), QStringLiteral("Hall 7"));
    QTRY_COMPARE_WITH_TIMEOUT(property("userInteractionMode").toInt(), 2, Wait);
    QVERIFY(item(QStringLiteral("driveRobotVis"))->isVisible());
    QCOMPARE(item(QStringLiteral("topInfoBox"))->property("infoText").toString(), QStringLiteral("Creating new map<br>Hall 7"));

    fleet->clearFrames();
    click(m_scene.window(), item(QStringLiteral("cancelButton")));
    QCOMPARE(sentToMaster(fleet), QStringList{QStringLiteral("fleetcom_request AbortMapping")});
    QTRY_COMPARE_WITH_TIMEOUT(property("userInteractionMode").toInt(), 0, Wait);
    QVERIFY(item(QStringLiteral("mainToolbar"))->isVisible());
}

void TestModes::mappingEndRefused_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("command"); // %1: the robot id
    QTest::newRow("cancel") << "cancelButton" << "AbortMapping";
    QTest::newRow("accept") << "acceptButton" << "StopMapping %1";
}

// The fleet master may refuse to end the mapping: until the localisation mode changes the robot
// still maps, so it stays chosen and the view follows it; the master's error for the mapping
// robot is told; and the next Accept stops the mapping.
void TestModes::mappingEndRefused()
{
    QFETCH(QString, button);
    QFETCH(QString, command);
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    const int id = fleet->robotId(0);
    command.replace(QLatin1String("%1"), QString::number(id));
    Robot *robot = RobotContainer::instance()->findRobot(id);
    QVERIFY(robot);
    const auto restore = qScopeGuard([&] {
        fleet->setMappingEndRefused(false);
        for (QQuickItem *box : messageBoxes(m_scene))
            QMetaObject::invokeMethod(box, "finish", Q_ARG(QVariant, QVariant()));
        if (MyAmbrix4::instance()->localizationMode() == MyAmbrix4::LocalizationMode_Slam)
            MyAmbrix4::instance()->abortMapping();
        QTRY_COMPARE_WITH_TIMEOUT(property("userInteractionMode").toInt(), 0, Wait);
    });
    fleet->setMappingEndRefused(true);
    setProperty("newMapName", QStringLiteral("Hall 8"));
    MyAmbrix4::instance()->startMapping(id, QStringLiteral("Hall 8"));
    QTRY_COMPARE_WITH_TIMEOUT(property("userInteractionMode").toInt(), 2, Wait);
    QQuickItem *robotItem = property("currentRobotItem").value<QQuickItem *>();
    QVERIFY(robotItem);
    QVERIFY(robot->centerViewOnRobot());

    fleet->clearFrames();
    click(m_scene.window(), item(button));
    QVERIFY(waitForFleetCommand(m_scene, command));
    QQuickItem *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = latestMessageBox(m_scene)), Wait);
    QCOMPARE(child(box, QStringLiteral("message"))->property("text").toString(),
             QStringLiteral("The fleet master did not end the mapping: %1 not possible now").arg(command.section(' ', 0, 0)));
    QCOMPARE(property("userInteractionMode").toInt(), 2);
    QCOMPARE(property("currentRobotItem").value<QQuickItem *>(), robotItem);
    QVERIFY(robot->centerViewOnRobot());
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT((shot = m_scene.window()->grabWindow(), !shot.isNull()), Wait);
    saveScreenshot(shot, QStringLiteral("mapping-end-refused-") + QTest::currentDataTag());
    click(m_scene, child(box, QStringLiteral("acceptImage")));
    QTRY_VERIFY_WITH_TIMEOUT(messageBoxes(m_scene).isEmpty(), Wait);

    fleet->setMappingEndRefused(false);
    fleet->clearFrames();
    click(m_scene.window(), item(QStringLiteral("acceptButton")));
    QVERIFY(waitForFleetCommand(m_scene, QStringLiteral("StopMapping %1").arg(id)));
    QTRY_COMPARE_WITH_TIMEOUT(property("userInteractionMode").toInt(), 0, Wait);
    QVERIFY(!robot->centerViewOnRobot());
    QVERIFY(messageBoxes(m_scene).isEmpty());
}

// The pointer rests on the accept button while the mode changes and shows the button again:
// the tooltip that then shows is the new mode's, not the placeholder the mode change sets on the
// way.
void TestModes::tooltipOfTheModeUnderThePointer()
{
    const auto restore = qScopeGuard([this] { QTest::mouseMove(m_scene.window(), QPoint(300, 300)); });
    enterMode(5);
    QQuickItem *accept = item(QStringLiteral("acceptButton"));
    QTest::mouseMove(m_scene.window(), accept->mapToScene(QPointF(accept->width() / 2, accept->height() / 2)).toPoint());
    QTRY_VERIFY(accept->property("hovered").toBool());
    setProperty("userInteractionMode", 10);
    QVERIFY(accept->isVisible());
    QObject *tip = evaluate(accept, QStringLiteral("ToolTip.toolTip")).value<QObject *>();
    QVERIFY(tip);
    QTRY_VERIFY_WITH_TIMEOUT(tip->property("visible").toBool() && tip->property("parent").value<QQuickItem *>() == accept,
                             Wait);
    QCOMPARE(tip->property("text").toString(), QStringLiteral("Exit."));
}

// A lost connection ends any mode; leaving the path-network editor this way keeps its corridors.
void TestModes::lostConnectionEndsMode()
{
    setProperty("showPathCorridor", false);
    enterMode(5);
    MyCom::instance()->closeConnection();
    QTRY_COMPARE_WITH_TIMEOUT(property("userInteractionMode").toInt(), 0, Wait);
    QVERIFY(item(QStringLiteral("mainToolbar"))->isVisible());
    QCOMPARE(property("showPathCorridor").toBool(), true);
}

SCENE_TEST_MAIN(TestModes)
#include "tst_modes.moc"
