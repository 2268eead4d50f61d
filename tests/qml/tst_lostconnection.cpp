// The main window beside the simulated fleet when the fleet-master connection is lost, and when
// the fleet's localisation mode ends a mode: edits that never reached the master leave the map
// (the operator is told so), a robot placed by hand returns to its reported pose, and a robot
// that built a map stops pulling the view along. The master's documents of the next connection,
// byte for byte the last ones, are read again. A site document of the master's that the console
// cannot read is told to the operator, and Accept does not send the console's stale copy back.
// An accept while the connection is down sends nothing, leaves nothing drawn as if it had gone,
// and says so.

#include "tests/api2/busserver.h"
#include "tests/qml/dialogtesting.h"
#include "tests/qml/mainwindowtesting.h"
#include "tests/srcs/sitestate.h"

#include "tests/srcs/hostiledocuments.h"

#include "srcs/items/goalposesitem.h"
#include "srcs/base/documentlimits.h"
#include "srcs/base/fleetsendgate.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/maps/navmappainter.h"
#include "srcs/robots/masterrestclient.h"
#include "srcs/robots/mycom.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcontainer.h"
#include "api2/workerthread.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QtTest>

#include <limits>

#include <algorithm>

using namespace scenetesting;

namespace {

enum { Normal = 0, GoalPoseSelection = 1, Mapping = 2, EditNavMap = 4, EditPathNetwork = 5, SelectMappingRobot = 7,
       InitialPose = 8 };

// The edits of the table, each as the editor's toolbars make it.
enum Edit { NoEdit, PoseAdded, PoseMoved, StationAdded, StationRetyped, PathDrawn, AreaDrawn };

const QString LostNotice = QStringLiteral("The connection to the fleet master was lost: the changes were not sent.");
const QString NotSentNotice = QStringLiteral("Not connected to the fleet master: nothing was sent.");
const QString TypesMissing = QStringLiteral("The station types have not arrived from the fleet master, so the stations "
                                            "shown are not its own.");
// The documents the editors change at the fleet master.
const char *const SiteTopics[] = {"smartlocations", "smartstations", "pathnetwork"};

} // namespace

class TestLostConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void editsGoWithTheConnection_data();
    void editsGoWithTheConnection();
    void acceptWithoutConnection_data();
    void acceptWithoutConnection();
    void refusedSendsShareOneNotice();
    void failedSendTold_data();
    void failedSendTold();
    void topicNotTakenTold();
    void acceptWhileTheSiteArrives();
    void stationWaitingForTypes();
    void localizationModeEndsEditor_data();
    void firstModeOfAConnection_data();
    void firstModeOfAConnection();
    void connectAttemptEndsNothing_data();
    void connectAttemptEndsNothing();
    void localizationModeEndsEditor();
    void mappingStartedAsAcceptPressed_data();
    void mappingStartedAsAcceptPressed();
    void placedRobotReturns();
    void mappingRobotLetsTheViewGo();
    void unreadDocumentStaysUnsent_data();
    void unreadDocumentStaysUnsent();
    void editEndsWithItsNotices_data();
    void editEndsWithItsNotices();

private:
    // Closes the connection and waits until the window has heard of it.
    bool loseConnection();
    void makeEdit(Edit edit);
    // The site's items on the map: goal poses and stations by id with their place (stations
    // with their picture), and how many path nodes, path lines, area corners and areas.
    QString sceneState() const;
    int layerCount(const QString &part) const;
    // What reached the fleet master since its frames were last cleared.
    QStringList siteEditsAtMaster() const;
    void closeNotices() { ::closeNotices(m_scene); }
    // The text of the one notice box; empty while none is open.
    QString notice() { return shownNotice(m_scene); }
    // The window as it is now, saved under the prefix and the data row's tag.
    void saveWindowShot(const QString &prefix);
    // The robot placed a metre beside its reported pose in the initial-pose mode, as the robot
    // toolbar's button and the pose manipulator place it; `button` is that button.
    void placeByHand(QQuickItem *item, const Robot *robot, QQuickItem **button);
    // The station types gone, and the master's stations document, `stations` or its own in other
    // bytes, waiting for them, as no request brings them: the operator is told so.
    void stationsWaitForTypes(const QByteArray &stations = QByteArray());
    // The types come again, asked for as an Accept asks; the stations no longer wait.
    void typesComeAgain();

    SceneFixture m_scene;
    QString m_site;
    QString m_items;
    QMap<QString, QByteArray> m_masterDocuments;
};

void TestLostConnection::initTestCase()
{
    QVERIFY(m_scene.start());
    QVERIFY(QTest::qWaitForWindowExposed(m_scene.window(), zel::test::patience()));
    QString error;
    QVERIFY2(m_scene.connectToFleet(&error), qPrintable(error));
    m_scene.fleet()->holdMotion(true);
    QTRY_COMPARE_WITH_TIMEOUT(MyAmbrix4::instance()->localizationMode(), int(MyAmbrix4::LocalizationMode_Amcl), Wait);
    QVERIFY(m_scene.centreDemoSite());

    // The master's site as the map shows it: three goal poses, two stations, two paths of three
    // nodes each, one area of four corners.
    QTRY_COMPARE_WITH_TIMEOUT(GoalPoseContainer::instance()->count(), 3, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(StationsContainer::instance()->count(), 2, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(layerCount(QStringLiteral("pathLineVis")), 4, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(layerCount(QStringLiteral("navAreaNodeVis")), 4, Wait);
    const auto stationPictures = [this] {
        QStringList pictures;
        for (const StationsItem::Shown &station : scenetesting::stationsPainter(m_scene.window())->shown())
            pictures << station.picture;
        return pictures;
    };
    QTRY_VERIFY_WITH_TIMEOUT(stationPictures().size() == 2 && !stationPictures().contains(QString()), Wait);
    // The map view makes the items of a document on the turns after it.
    QTRY_VERIFY_WITH_TIMEOUT(!m_scene.item(QStringLiteral("rootItem"))->property("siteItemsPending").toBool()
                                 && m_scene.item(QStringLiteral("goalPosesPainter"))->property("poseCount").toInt() == 3,
                             Wait);
    m_site = siteState();
    m_items = sceneState();
    for (const char *topic : SiteTopics)
        m_masterDocuments.insert(QLatin1String(topic), m_scene.fleet()->document(QLatin1String(topic)).json);
}

void TestLostConnection::cleanup()
{
    closeNotices();
    QObject *window = m_scene.window();
    if (MyCom::instance()->connectionStatus() != MyCom::Connected)
        QVERIFY(m_scene.reconnectToFleet());
    window->setProperty("userInteractionMode", Normal);
    window->setProperty("showPathCorridor", false);
    window->setProperty("currentRobotItem", QVariant::fromValue<QObject *>(nullptr));
    window->setProperty("robotToolbarVisible", false);
    // A function that failed midway may have left its edit at the master: the master's own site
    // again, so that the next one starts where every function starts, not on a site it does not
    // expect (and waits out its patience for).
    bool restored = false;
    for (const char *topic : SiteTopics) {
        const QString name = QLatin1String(topic);
        if (m_scene.fleet()->document(name).json != m_masterDocuments.value(name)) {
            QVERIFY(m_scene.fleet()->publish({name, m_masterDocuments.value(name), {}, {}}));
            restored = true;
        }
    }
    if (restored)
        QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

bool TestLostConnection::loseConnection()
{
    MyCom *com = MyCom::instance();
    com->closeConnection();
    return QTest::qWaitFor([com] { return com->connectionStatus() == MyCom::NotConnected; }, Wait);
}

int TestLostConnection::layerCount(const QString &part) const
{
    return scenetesting::layerCount(m_scene.item(QStringLiteral("content")), part);
}

QString TestLostConnection::sceneState() const
{
    QStringList items;
    // One item draws every goal pose.
    const auto *poses = qobject_cast<GoalPosesItem *>(m_scene.item(QStringLiteral("goalPosesPainter")));
    for (const GoalPosesItem::Shown &pose : poses->shown())
        items << QStringLiteral("pose %1 at %2 %3").arg(pose.id).arg(pose.centre.x()).arg(pose.centre.y());
    // And one every station.
    for (const StationsItem::Shown &station : scenetesting::stationsPainter(m_scene.window())->shown()) {
        items << QStringLiteral("station %1 at %2 %3 shows %4")
                     .arg(station.id)
                     .arg(station.position.x())
                     .arg(station.position.y())
                     .arg(station.picture);
    }
    items.sort();
    // The path network by its segments: its node discs are made once the editor is first
    // opened, and kept.
    for (const char *part : {"pathLineVis", "navAreaNodeVis", "navAreaBackgroundVis"})
        items << QStringLiteral("%1 %2").arg(QLatin1String(part)).arg(layerCount(QLatin1String(part)));
    return items.join(QStringLiteral(", "));
}

QStringList TestLostConnection::siteEditsAtMaster() const
{
    QStringList sent = sentToMaster(m_scene.fleet());
    sent.erase(std::remove_if(sent.begin(), sent.end(),
                              [](const QString &s) { return !s.contains(QLatin1String("Replace")) && !s.contains(QLatin1String("edited")); }),
               sent.end());
    return sent;
}

void TestLostConnection::saveWindowShot(const QString &prefix)
{
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT((shot = m_scene.window()->grabWindow(), !shot.isNull()), Wait);
    saveScreenshot(shot, prefix + QString::fromLatin1(QTest::currentDataTag())
                                      .replace(QLatin1Char(' '), QLatin1Char('-'))
                                      .remove(QLatin1Char(',')));
}

void TestLostConnection::placeByHand(QQuickItem *item, const Robot *robot, QQuickItem **button)
{
    QObject *window = m_scene.window();
    window->setProperty("currentRobotItem", QVariant::fromValue<QObject *>(item));
    window->setProperty("robotToolbarVisible", true);
    QQuickItem *toolbar = m_scene.item(QStringLiteral("robotToolBar"));
    QTRY_VERIFY_WITH_TIMEOUT(toolbar->isVisible(), Wait);
    *button = child(toolbar, QStringLiteral("setInitialPoseButton"));
    click(m_scene, *button);
    QCOMPARE(window->property("userInteractionMode").toInt(), int(InitialPose));
    QObject *manipulator = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (manipulator = child(item, QStringLiteral("poseManipulator"))->property("item").value<QObject *>()), Wait);
    QObject *placed = manipulator->property("pose").value<QObject *>();
    const double x = robot->pose()->x();
    QVERIFY(QMetaObject::invokeMethod(placed, "setPose", Q_ARG(double, x + 1), Q_ARG(double, robot->pose()->y()),
                                      Q_ARG(double, 0)));
    QCOMPARE(item->x(), (x + 1) * 100);
}

void TestLostConnection::makeEdit(Edit edit)
{
    GoalPoseContainer *goalPoses = GoalPoseContainer::instance();
    StationsContainer *stations = StationsContainer::instance();
    PathNetwork *network = PathNetwork::instance();
    NavAreaContainer *areas = NavAreaContainer::instance();
    switch (edit) {
    case NoEdit:
        break;
    case PoseAdded:
        goalPoses->addNewGoalPose(9, 9);
        break;
    case PoseMoved: {
        // As the pose manipulator drags it: the path nodes on it go along.
        Pose *pose = goalPoses->findGoalPose(1)->pose();
        pose->startMove();
        pose->setPose(4, 4, 45);
        pose->endMove();
        break;
    }
    case StationAdded:
        stations->addNewStation(9, 9);
        break;
    case StationRetyped:
        stations->findStation(2)->setStationType(QStringLiteral("Lathe"));
        break;
    case PathDrawn:
        network->addNode(7, 8.5);
        network->addNode(10, 8.5);
        network->acceptNewPath();
        break;
    case AreaDrawn:
        areas->createNewArea();
        for (const QPointF &corner : {QPointF(11.5, 8.2), QPointF(13.5, 8.2), QPointF(13.5, 9)})
            areas->newArea()->addPoint(corner);
        areas->acceptNewArea();
        break;
    }
}

void TestLostConnection::editsGoWithTheConnection_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("edit");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("pose added") << int(EditPathNetwork) << int(PoseAdded) << false;
    QTest::newRow("pose moved") << int(EditPathNetwork) << int(PoseMoved) << false;
    QTest::newRow("station added") << int(EditPathNetwork) << int(StationAdded) << false;
    QTest::newRow("station retyped") << int(EditPathNetwork) << int(StationRetyped) << false;
    QTest::newRow("path drawn") << int(EditPathNetwork) << int(PathDrawn) << false;
    QTest::newRow("area drawn") << int(EditPathNetwork) << int(AreaDrawn) << false;
    // Accepted as the connection went, before the window heard of it: the Accept takes what
    // the connection holds first, its end with it, so nothing is sent, the editor ends as its
    // cancel does, and the window says that the connection was lost.
    QTest::newRow("pose added, accepted unsent") << int(EditPathNetwork) << int(PoseAdded) << true;
    QTest::newRow("path drawn, accepted unsent") << int(EditPathNetwork) << int(PathDrawn) << true;
    // Its paint shows only in its own mode: nothing to discard, only to tell.
    QTest::newRow("navigation-map editor") << int(EditNavMap) << int(NoEdit) << false;
}

// An edit that never reached the fleet master leaves the map with the connection; after the
// reconnect, with the master's documents unchanged, every container holds the master's site
// and the map shows nothing else.
void TestLostConnection::editsGoWithTheConnection()
{
    QFETCH(int, mode);
    QFETCH(int, edit);
    QFETCH(bool, accepted);
    QObject *window = m_scene.window();
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(sceneState(), m_items, Wait);

    window->setProperty("showPathCorridor", false);
    window->setProperty("userInteractionMode", mode);
    makeEdit(Edit(edit));
    if (edit != NoEdit) {
        QVERIFY(siteState() != m_site);
        QTRY_VERIFY_WITH_TIMEOUT(sceneState() != m_items, Wait);
    }
    m_scene.fleet()->clearFrames();
    if (accepted) {
        // Closed first: the connection is down before the window has heard of it.
        MyCom::instance()->closeConnection();
        QVERIFY(QMetaObject::invokeMethod(window, "acceptClicked"));
        QCOMPARE(window->property("userInteractionMode").toInt(), int(Normal));
    }
    QVERIFY(loseConnection());
    QCOMPARE(window->property("userInteractionMode").toInt(), int(Normal));
    // Left this way, the path-network editor keeps its corridors shown; its accept does not.
    QCOMPARE(window->property("showPathCorridor").toBool(), mode == EditPathNetwork && !accepted);
    // Without the connection the edit is already gone from the map.
    QCOMPARE(siteState(), m_site);
    QTRY_COMPARE_WITH_TIMEOUT(sceneState(), m_items, Wait);
    QQuickItem *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = latestMessageBox(m_scene)), Wait);
    QCOMPARE(messageBoxes(m_scene).size(), 1);
    QCOMPARE(child(box, QStringLiteral("message"))->property("text").toString(), LostNotice);
    saveWindowShot(QStringLiteral("lost-connection-"));
    click(m_scene, child(box, QStringLiteral("acceptImage")));
    QTRY_VERIFY_WITH_TIMEOUT(messageBoxes(m_scene).isEmpty(), Wait);

    QVERIFY(m_scene.reconnectToFleet());
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(sceneState(), m_items, Wait);
    QCOMPARE(siteEditsAtMaster(), QStringList());
    for (const char *topic : SiteTopics)
        QCOMPARE(m_scene.fleet()->document(QLatin1String(topic)).json, m_masterDocuments.value(QLatin1String(topic)));
}

void TestLostConnection::acceptWithoutConnection_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("path-network editor, new goal pose") << int(EditPathNetwork);
    QTest::newRow("navigation-map editor") << int(EditNavMap);
    QTest::newRow("go-to") << int(GoalPoseSelection);
    QTest::newRow("initial pose") << int(InitialPose);
    QTest::newRow("mapping robot chosen") << int(SelectMappingRobot);
}

// The fleet master out of reach, the window knowing it: a mode entered and accepted as the
// operator does sends nothing, ends with nothing drawn as the master's and the view where it
// was, and one notice says that nothing was sent, though the path-network editor's accept
// would have sent three parts. After the reconnect the master has received nothing.
void TestLostConnection::acceptWithoutConnection()
{
    QFETCH(int, mode);
    QObject *window = m_scene.window();
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(sceneState(), m_items, Wait);
    const int id = m_scene.fleet()->robotId(1);
    QQuickItem *item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((item = robotItem(m_scene, id)), Wait);
    const Robot *robot = RobotContainer::instance()->findRobot(id);
    window->setProperty("showPathCorridor", false);
    m_scene.fleet()->clearFrames();
    QVERIFY(loseConnection());
    QVERIFY(messageBoxes(m_scene).isEmpty());

    QQuickItem *poseButton = nullptr;
    switch (mode) {
    case EditPathNetwork:
        window->setProperty("userInteractionMode", mode);
        makeEdit(PoseAdded);
        QTRY_VERIFY_WITH_TIMEOUT(sceneState() != m_items, Wait);
        break;
    case EditNavMap: {
        window->setProperty("userInteractionMode", mode);
        NavMapPainter *painter = NavMapPainter::instance();
        QTRY_VERIFY_WITH_TIMEOUT((painter->startEditing(), !painter->image().isNull()), Wait);
        painter->drawPoint(40, 40, true);
        break;
    }
    case GoalPoseSelection: {
        window->setProperty("currentRobotItem", QVariant::fromValue<QObject *>(item));
        window->setProperty("userInteractionMode", mode);
        // The goal pose farthest from every robot, held where they are, so that no robot lies
        // over it when it is clicked.
        m_scene.fleet()->holdMotion(true);
        const GoalPose *chosen = nullptr;
        qreal clearance = -1;
        for (const QVariant &entry : GoalPoseContainer::instance()->goalPoses()) {
            const auto *pose = entry.value<GoalPose *>();
            const QPointF at = scenetesting::goalPoseInScene(m_scene.window(), pose->id());
            qreal nearest = std::numeric_limits<qreal>::max();
            for (const QQuickItem *robotAt : scenetesting::children(m_scene.item(QStringLiteral("content")), QStringLiteral("robot")))
                nearest = qMin(nearest, QLineF(at, robotAt->mapToScene(QPointF(0, 0))).length());
            if (nearest > clearance) {
                clearance = nearest;
                chosen = pose;
            }
        }
        QVERIFY(chosen);
        scenetesting::clickGoalPose(m_scene.window(), chosen->id());
        m_scene.fleet()->holdMotion(false);
        const QObject *selected = window->property("currentGoalPoseItem").value<QObject *>();
        QVERIFY(selected);
        QCOMPARE(selected->property("goalPose").value<QObject *>(), chosen);
        break;
    }
    case InitialPose: {
        placeByHand(item, robot, &poseButton);
        if (QTest::currentTestFailed())
            return;
        break;
    }
    case SelectMappingRobot:
        window->setProperty("newMapName", QStringLiteral("Hall 9"));
        window->setProperty("userInteractionMode", mode);
        window->setProperty("currentRobotItem", QVariant::fromValue<QObject *>(item));
        break;
    }
    QQuickItem *view = m_scene.item(QStringLiteral("content"));
    const QPointF viewAt(view->property("xtrans").toReal(), view->property("ytrans").toReal());
    const quint64 refusals = FleetSendGate::instance()->refusals();
    click(m_scene, m_scene.item(QStringLiteral("acceptButton")));

    QCOMPARE(window->property("userInteractionMode").toInt(), int(Normal));
    QCOMPARE(messageBoxes(m_scene).size(), 1);
    QQuickItem *box = latestMessageBox(m_scene);
    QCOMPARE(child(box, QStringLiteral("message"))->property("text").toString(), NotSentNotice);
    // Nothing drawn as if it had gone: the master's site, the robot at its reported pose with
    // its scan off and its button unmarked, the view unmoved.
    QCOMPARE(siteState(), m_site);
    QTRY_COMPARE_WITH_TIMEOUT(sceneState(), m_items, Wait);
    QCOMPARE(window->property("showPathCorridor").toBool(), false);
    QVERIFY(!item->property("poseManipulationEnabled").toBool());
    QCOMPARE(item->x(), robot->pose()->x() * 100);
    QCOMPARE(item->y(), robot->pose()->y() * -100);
    if (poseButton) {
        QVERIFY(!poseButton->property("selected").toBool());
        QVERIFY(!robot->scanEnabled());
    }
    QCOMPARE(QPointF(view->property("xtrans").toReal(), view->property("ytrans").toReal()), viewAt);
    QVERIFY(FleetSendGate::instance()->refusals() > refusals);
    saveWindowShot(QStringLiteral("not-connected-"));
    click(m_scene, child(box, QStringLiteral("acceptImage")));
    QTRY_VERIFY_WITH_TIMEOUT(messageBoxes(m_scene).isEmpty(), Wait);

    QVERIFY(m_scene.reconnectToFleet());
    QCOMPARE(sentToMaster(m_scene.fleet()), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(sceneState(), m_items, Wait);
}

// However many sends are refused while the box is open, one notice says so, once; a notice of
// another text joins the same box, and once it is closed the next refusal opens it again.
void TestLostConnection::refusedSendsShareOneNotice()
{
    m_scene.fleet()->clearFrames();
    QVERIFY(loseConnection());
    const int robot = m_scene.fleet()->robotId(0);
    QVERIFY(!MyAmbrix4::instance()->gotoPosition(robot, 1));
    QVERIFY(!MyAmbrix4::instance()->abortMapping());
    QVERIFY(!PathNetwork::instance()->acceptChanges());
    QCOMPARE(messageBoxes(m_scene).size(), 1);
    QCOMPARE(child(latestMessageBox(m_scene), QStringLiteral("message"))->property("text").toString(), NotSentNotice);
    QVERIFY(QMetaObject::invokeMethod(m_scene.window(), "showNotice", Q_ARG(QVariant, QStringLiteral("Another notice."))));
    QVERIFY(!MyAmbrix4::instance()->endTask(robot));
    QCOMPARE(notice(), NotSentNotice + QStringLiteral("<br><br>Another notice."));

    closeNotices();
    QVERIFY(!MyAmbrix4::instance()->clearError(robot));
    QCOMPARE(messageBoxes(m_scene).size(), 1);
    QVERIFY(m_scene.reconnectToFleet());
    QCOMPARE(sentToMaster(m_scene.fleet()), QStringList());
}

void TestLostConnection::failedSendTold_data()
{
    QTest::addColumn<QString>("line"); // as the fleet-master connection reports it; empty: the editor's own
    QTest::addColumn<QString>("shown");

    QTest::newRow("fleet command") << "Error set_fleetcom_request: No connection to the RPC server."
                                   << "The connection to the fleet master ended while sending: a fleet command may not "
                                      "have been sent.";
    QTest::newRow("edited path network")
        << "Error set_pathnetwork_edited: No connection to the RPC server."
        << "The connection to the fleet master ended while sending: the edited path network may not have been sent.";
    QTest::newRow("edited path network refused")
        << "Error set_pathnetwork_edited: Access denied."
        << "The fleet master refused the edited path network from this console: Access denied.";
    QTest::newRow("fleet command failed otherwise")
        << "Error set_fleetcom_request: Wrong data format."
        << "Sending a fleet command failed: Wrong data format.";
    QTest::newRow("navigation map not encoded") << ""
                                                << "The edited navigation map could not be encoded: nothing was sent.";
}

// What the connection's thread could not publish reaches the operator through the window's
// one box of notices (the model test makes the publication fail for real).
void TestLostConnection::failedSendTold()
{
    QFETCH(QString, line);
    QFETCH(QString, shown);
    const auto tell = [&] {
        if (line.isEmpty())
            FleetSendGate::instance()->tellFailure(shown);
        else
            QVERIFY(FleetSendGate::instance()->takeConnectionReport(line));
    };
    tell();
    QTRY_COMPARE(notice(), shown);
    saveWindowShot(QStringLiteral("failed-send-"));
    // Told again while the box is open, it is not repeated.
    tell();
    QCOMPARE(notice(), shown);
}

// A fleet master whose configuration keeps the path network's topic from this console: the
// editor's Accept sends nothing, says why, and leaves the edit open.
void TestLostConnection::topicNotTakenTold()
{
    QObject *window = m_scene.window();
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
    zel::veldo::api2::test::BusServer master({QStringLiteral("pathnetwork_edited")});
    QVERIFY(master.listen(true));
    MyCom *com = MyCom::instance();
    const auto back = qScopeGuard([this, com] {
        closeNotices();
        m_scene.window()->setProperty("userInteractionMode", Normal);
        com->setServerAddress(m_scene.fleet()->masterEndpoint());
        QVERIFY(m_scene.reconnectToFleet());
    });
    com->setServerAddress(master.address());
    com->establishConnection();
    QTRY_COMPARE_WITH_TIMEOUT(com->connectionStatus(), int(MyCom::Connected), Wait);
    // Its site, as the simulated master's: an Accept before it came would send nothing for that.
    MyAmbrix4 *fleet = MyAmbrix4::instance();
    const QByteArray locations = m_masterDocuments.value(QStringLiteral("smartlocations"));
    const QByteArray stations = m_masterDocuments.value(QStringLiteral("smartstations"));
    const QByteArray network = m_masterDocuments.value(QStringLiteral("pathnetwork"));
    fleet->smartlocationsEvent(locations.constData(), uint(locations.size()));
    fleet->smartstationsEvent(stations.constData(), uint(stations.size()));
    fleet->pathnetworkEvent(network.constData(), uint(network.size()));
    QTRY_VERIFY_WITH_TIMEOUT(m_scene.siteDocumentsRead(), Wait);
    window->setProperty("userInteractionMode", EditPathNetwork);
    makeEdit(PoseAdded);
    QTRY_VERIFY_WITH_TIMEOUT(sceneState() != m_items, Wait);
    const QString edited = siteState();
    click(m_scene, m_scene.item(QStringLiteral("acceptButton")));
    QTRY_COMPARE(notice(), QStringLiteral("The fleet master does not take the path network from this console: nothing "
                                          "was sent.<br>This Accept would have sent the path network on it: every "
                                          "Accept of the site sends the path network, the goal poses and the stations "
                                          "together, edited or not, since the path network and the stations name goal "
                                          "poses."));
    QCOMPARE(window->property("userInteractionMode").toInt(), int(EditPathNetwork));
    QCOMPARE(siteState(), edited);
    saveWindowShot(QStringLiteral("topic-not-taken"));
}

// Another console's goal poses come as the operator presses Accept, still to be read: nothing
// is sent over them, the operator is told to press again, and once they are shown the edit ends
// as it does for any other console's site. The box then tells only that: the press that the
// first notice asked for can no longer be made.
void TestLostConnection::acceptWhileTheSiteArrives()
{
    QObject *window = m_scene.window();
    QVERIFY(m_scene.reconnectToFleet());
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!MyAmbrix4::instance()->applyingSiteDocuments(), Wait);
    window->setProperty("userInteractionMode", EditPathNetwork);
    makeEdit(PoseAdded);
    m_scene.fleet()->clearFrames();
    const QByteArray other = R"({"DATA": [{"id": 1, "x": 7, "y": 7, "phi": 0, "type": "pose"}]})";
    MyAmbrix4::instance()->smartlocationsEvent(other.constData(), uint(other.size()));
    click(m_scene, m_scene.item(QStringLiteral("acceptButton")));
    const QString arriving = QStringLiteral("Nothing was sent: the fleet master's site is arriving. Press Accept "
                                            "again once it is shown.");
    QVERIFY(notice().startsWith(arriving.toHtmlEscaped()));
    QCOMPARE(window->property("userInteractionMode").toInt(), int(EditPathNetwork));
    saveWindowShot(QStringLiteral("accept-while-the-site-arrives-held"));
    QTRY_COMPARE_WITH_TIMEOUT(window->property("userInteractionMode").toInt(), int(Normal), Wait);
    // The box that held the first notice goes on a later turn.
    QTRY_COMPARE_WITH_TIMEOUT(messageBoxes(m_scene).size(), 1, Wait);
    QCOMPARE(notice(), QStringLiteral("The fleet master changed the site: the changes were not sent."));
    saveWindowShot(QStringLiteral("accept-while-the-site-arrives-ended"));
    QCOMPARE(siteEditsAtMaster(), QStringList());
    closeNotices();
    // The master's own site again, for the next.
    QVERIFY(m_scene.reconnectToFleet());
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
}

// A station added while the station types are missing stays, as cancelling keeps it, until the
// types come: then the master's stations document, waiting for them, replaces it.
void TestLostConnection::stationWaitingForTypes()
{
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
    StationsContainer *stations = StationsContainer::instance();
    // The types gone, as after a catalogue without any, and the master's stations document, in
    // other bytes, waiting for them.
    stationsWaitForTypes();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(stations->isWaiting());
    // No request for the types is on its way: the operator is told at once.
    QTRY_COMPARE_WITH_TIMEOUT(notice(), TypesMissing, Wait);
    closeNotices();

    m_scene.window()->setProperty("userInteractionMode", EditPathNetwork);
    stations->addNewStation(9, 9);
    QCOMPARE(stations->count(), 3);
    QVERIFY(loseConnection());
    QQuickItem *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = latestMessageBox(m_scene)), Wait);
    QCOMPARE(child(box, QStringLiteral("message"))->property("text").toString(), LostNotice);
    // The station added is discarded with the rest of the edit; the document still waits.
    QCOMPARE(stations->count(), 2);
    QVERIFY(stations->isWaiting());
    click(m_scene, child(box, QStringLiteral("acceptImage")));

    QString error;
    QVERIFY2(m_scene.fleet()->setStationTypesReachable(true, &error), qPrintable(error));
    QVERIFY(m_scene.reconnectToFleet());
    // The types come with the connection, by a request of its own, and the document waits no
    // longer.
    QTRY_VERIFY_WITH_TIMEOUT(!stations->isWaiting(), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(sceneState(), m_items, Wait);
    // The master's own stations document back in place for the functions after this one.
    zel::simfleet::Document document = m_scene.fleet()->document(QStringLiteral("smartstations"));
    document.json = m_masterDocuments.value(QStringLiteral("smartstations"));
    QVERIFY(m_scene.fleet()->publish(document));
}

void TestLostConnection::localizationModeEndsEditor_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("edit");
    QTest::newRow("path-network editor") << int(EditPathNetwork) << int(PoseAdded);
    QTest::newRow("navigation-map editor") << int(EditNavMap) << int(NoEdit);
    QTest::newRow("no editor") << int(Normal) << int(NoEdit);
}

// The fleet's mapping localisation mode ends an editor as its cancel does, though the
// connection stays: the unsent goal pose goes, the corridors stay shown, and the operator is
// told; without an editor there is nothing to tell.
void TestLostConnection::localizationModeEndsEditor()
{
    QFETCH(int, mode);
    QFETCH(int, edit);
    QObject *window = m_scene.window();
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
    window->setProperty("showPathCorridor", false);
    window->setProperty("userInteractionMode", mode);
    makeEdit(Edit(edit));
    if (edit != NoEdit)
        QTRY_VERIFY_WITH_TIMEOUT(sceneState() != m_items, Wait);

    MyAmbrix4::instance()->startMapping(m_scene.fleet()->robotId(0), QStringLiteral("Hall 9"));
    QTRY_COMPARE_WITH_TIMEOUT(window->property("userInteractionMode").toInt(), int(Mapping), Wait);
    QCOMPARE(siteState(), m_site);
    QTRY_COMPARE_WITH_TIMEOUT(sceneState(), m_items, Wait);
    QCOMPARE(window->property("showPathCorridor").toBool(), mode == EditPathNetwork);
    if (mode == Normal) {
        QCOMPARE(notice(), QString());
    } else {
        QCOMPARE(notice(), QStringLiteral("The fleet master changed its localisation mode: the changes were not sent."));
        saveWindowShot(QStringLiteral("localisation-mode-"));
    }

    MyAmbrix4::instance()->abortMapping();
    QTRY_COMPARE_WITH_TIMEOUT(window->property("userInteractionMode").toInt(), int(Normal), Wait);
}

void TestLostConnection::firstModeOfAConnection_data()
{
    QTest::addColumn<bool>("recording"); // the new connection's first document reports a map recording
    QTest::newRow("the mode held before") << false;
    QTest::newRow("a map recording") << true;
}

// The operator opens the path-network editor while the connection is down and edits; the
// console connects again. The new connection's first localisation document only says what the
// mode is: the mode held before moves nothing, and the edit stays open, without a notice (the
// site's documents, the ones the edit stood on, keep it open as well). One that reports a map
// recording under way takes the window to the mapping mode, which ends the edit as a change of
// the mode does.
void TestLostConnection::firstModeOfAConnection()
{
    QFETCH(bool, recording);
    QObject *window = m_scene.window();
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(m_scene.siteSettled(), Wait);
    const int id = m_scene.fleet()->robotId(0);
    const zel::simfleet::Document amcl = m_scene.fleet()->document(QStringLiteral("localizationMode"));
    const auto back = qScopeGuard([&] {
        QVERIFY(m_scene.fleet()->publish(amcl));
        if (recording)
            QTRY_COMPARE_WITH_TIMEOUT(window->property("userInteractionMode").toInt(), int(Normal), Wait);
    });
    QVERIFY(loseConnection());
    closeNotices();
    window->setProperty("showPathCorridor", false);
    window->setProperty("newMapName", QStringLiteral("Hall 9"));
    window->setProperty("userInteractionMode", EditPathNetwork);
    makeEdit(PoseAdded);
    const QString drawn = siteState();
    if (recording) {
        QVERIFY(publishMapRecording(m_scene, id));
    }

    QVERIFY(m_scene.reconnectToFleet());
    QTRY_VERIFY_WITH_TIMEOUT(m_scene.siteDocumentsRead(), Wait);
    QCOMPARE(MyAmbrix4::instance()->localizationMode(),
             int(recording ? MyAmbrix4::LocalizationMode_Slam : MyAmbrix4::LocalizationMode_Amcl));
    if (recording) {
        QTRY_COMPARE_WITH_TIMEOUT(window->property("userInteractionMode").toInt(), int(Mapping), Wait);
        // The master may have been recording all along: the words say what is, not that the
        // mode changed.
        QCOMPARE(notice(), QStringLiteral("The fleet master is recording a map: the changes were not sent."));
        QCOMPARE(siteState(), m_site);
        return;
    }
    QCOMPARE(window->property("userInteractionMode").toInt(), int(EditPathNetwork));
    QVERIFY(m_scene.item(QStringLiteral("acceptButton"))->isVisible());
    QCOMPARE(notice(), QString());
    QCOMPARE(siteState(), drawn);
    click(m_scene, m_scene.item(QStringLiteral("cancelButton")));
    QCOMPARE(window->property("userInteractionMode").toInt(), int(Normal));
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
}

void TestLostConnection::connectAttemptEndsNothing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("connected"); // the connection is up when the editor opens
    QTest::addColumn<QString>("end");    // "refused": a connect attempt to no master; "closed": the connection closed
    QTest::newRow("path-network editor, a connect attempt refused") << int(EditPathNetwork) << false << "refused";
    QTest::newRow("navigation-map editor, a connect attempt refused") << int(EditNavMap) << false << "refused";
    QTest::newRow("path-network editor, the connection closed") << int(EditPathNetwork) << true << "closed";
    QTest::newRow("path-network editor, a reconnect refused") << int(EditPathNetwork) << true << "refused";
}

// The operator opens an editor while the console is not connected, and connects; the attempt
// fails (connecting, then not connected) without the connection having come up. Nothing was
// lost: the edit was made without a connection, so it stays open in the editor's mode, and
// nothing is said. A connection that was up and ends (also when a reconnect ends it: connected,
// connecting, not connected) ends the edit, and says so.
void TestLostConnection::connectAttemptEndsNothing()
{
    QFETCH(int, mode);
    QFETCH(bool, connected);
    QFETCH(QString, end);
    QObject *window = m_scene.window();
    MyCom *com = MyCom::instance();
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(m_scene.siteSettled(), Wait);
    const QString master = com->serverAddress();
    const auto back = qScopeGuard([&] { com->setServerAddress(master); });
    if (!connected) {
        QVERIFY(loseConnection());
        closeNotices();
    }
    window->setProperty("userInteractionMode", mode);
    if (mode == EditPathNetwork)
        makeEdit(PoseAdded);
    const QString drawn = siteState();

    QSignalSpy statuses(com, &MyCom::connectionStatusChanged);
    if (end == QLatin1String("closed")) {
        QVERIFY(loseConnection());
    } else {
        // No fleet master listens there: the attempt is refused at once.
        com->setServerAddress(QStringLiteral("127.0.0.1:%1").arg(zel::veldo::api2::test::closedPort()));
        com->establishConnection();
        QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty() && statuses.last().at(0).toInt() == MyCom::NotConnected
                                     && com->connectionStatus() == MyCom::NotConnected,
                                 Wait);
    }
    QList<int> seen;
    for (const QList<QVariant> &status : qAsConst(statuses))
        seen << status.at(0).toInt();
    if (!connected) {
        QCOMPARE(seen, (QList<int>{MyCom::Connecting, MyCom::NotConnected}));
        QCOMPARE(window->property("userInteractionMode").toInt(), mode);
        QVERIFY(m_scene.item(QStringLiteral("acceptButton"))->isVisible());
        QVERIFY(m_scene.item(QStringLiteral("cancelButton"))->isVisible());
        QCOMPARE(notice(), QString());
        QCOMPARE(siteState(), drawn);
        saveWindowShot(QStringLiteral("connect-attempt-"));
        click(m_scene, m_scene.item(QStringLiteral("cancelButton")));
        QCOMPARE(window->property("userInteractionMode").toInt(), int(Normal));
        QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
        return;
    }
    if (end == QLatin1String("refused"))
        QCOMPARE(seen.mid(0, 2), (QList<int>{MyCom::Connecting, MyCom::NotConnected}));
    QCOMPARE(window->property("userInteractionMode").toInt(), int(Normal));
    QTRY_COMPARE_WITH_TIMEOUT(notice(), LostNotice, Wait);
    QCOMPARE(siteState(), m_site);
}

void TestLostConnection::mappingStartedAsAcceptPressed_data()
{
    QTest::addColumn<bool>("beforeAccept"); // the fleet's new mode stored before the press
    QTest::newRow("stored as Accept is pressed") << true;
    QTest::newRow("after the Accept") << false;
}

// Another console starts a mapping just as the operator presses Accept in the path-network
// editor: the fleet's new localisation mode has reached the connection's worker but not yet the
// window, and the Accept's own hand-over delivers it. The editor ends unsent and the window is in
// the mapping mode, with its Accept and Cancel, the view following the robot that maps; the
// Accept does not put the normal mode over it. A mapping started after the Accept finds the
// edit sent and the window in the normal mode, and takes it to the mapping mode the same way.
void TestLostConnection::mappingStartedAsAcceptPressed()
{
    QFETCH(bool, beforeAccept);
    QObject *window = m_scene.window();
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(m_scene.siteSettled(), Wait);
    const int id = m_scene.fleet()->robotId(0);
    Robot *robot = RobotContainer::instance()->findRobot(id);
    QVERIFY(robot);
    const zel::simfleet::Document amcl = m_scene.fleet()->document(QStringLiteral("localizationMode"));
    const auto back = qScopeGuard([&] {
        QVERIFY(m_scene.fleet()->publish(amcl));
        QTRY_COMPARE_WITH_TIMEOUT(window->property("userInteractionMode").toInt(), int(Normal), Wait);
        robot->setProperty("centerViewOnRobot", false);
    });
    window->setProperty("showPathCorridor", false);
    window->setProperty("newMapName", QStringLiteral("Hall 9"));
    window->setProperty("userInteractionMode", EditPathNetwork);
    makeEdit(PoseAdded);
    m_scene.fleet()->clearFrames();

    zel::veldo::api2::WorkerThread *worker = zel::veldo::api2::WorkerThread::instance(MyCom::instance()->id());
    const auto startMapping = [&] {
        const quint64 stored = worker->storeCount();
        QVERIFY(publishMapRecording(m_scene, id));
        // Without a return to the event loop, so that no poll of the connection's comes between.
        QDeadlineTimer patience(Wait);
        while (worker->storeCount() == stored && !patience.hasExpired())
            QThread::yieldCurrentThread();
        QVERIFY(worker->storeCount() > stored);
    };
    if (beforeAccept) {
        startMapping();
        QCOMPARE(window->property("userInteractionMode").toInt(), int(EditPathNetwork));
    }
    click(m_scene, m_scene.item(QStringLiteral("acceptButton")));
    if (!beforeAccept) {
        QCOMPARE(window->property("userInteractionMode").toInt(), int(Normal));
        startMapping();
        QTRY_COMPARE_WITH_TIMEOUT(window->property("userInteractionMode").toInt(), int(Mapping), Wait);
    }

    QCOMPARE(window->property("userInteractionMode").toInt(), int(Mapping));
    QVERIFY(m_scene.item(QStringLiteral("acceptButton"))->isVisible());
    QVERIFY(m_scene.item(QStringLiteral("cancelButton"))->isVisible());
    QCOMPARE(window->property("currentRobotItem").value<QObject *>(), robotItem(m_scene, id));
    QVERIFY(robot->centerViewOnRobot());
    if (beforeAccept) {
        QCOMPARE(siteState(), m_site);
        QCOMPARE(notice(), QStringLiteral("The fleet master changed its localisation mode: the changes were not sent."));
        QCOMPARE(siteEditsAtMaster(), QStringList());
    } else {
        QCOMPARE(notice(), QString());
        QCOMPARE(siteEditsAtMaster().size(), 3);
    }
}

// A robot placed by hand in the initial-pose mode returns to its reported pose when the
// connection goes, and its button in the robot toolbar is no longer marked.
void TestLostConnection::placedRobotReturns()
{
    QObject *window = m_scene.window();
    const int id = m_scene.fleet()->robotId(1);
    QQuickItem *item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((item = robotItem(m_scene, id)), Wait);
    const Robot *robot = RobotContainer::instance()->findRobot(id);
    QQuickItem *button = nullptr;
    placeByHand(item, robot, &button);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(button->property("selected").toBool());
    QVERIFY(robot->scanEnabled());

    QVERIFY(loseConnection());
    QCOMPARE(window->property("userInteractionMode").toInt(), int(Normal));
    QVERIFY(!item->property("poseManipulationEnabled").toBool());
    QVERIFY(!button->property("selected").toBool());
    QCOMPARE(item->x(), robot->pose()->x() * 100);
    QCOMPARE(item->y(), robot->pose()->y() * -100);
    QVERIFY(!robot->scanEnabled());
    QVERIFY(messageBoxes(m_scene).isEmpty());
    // Nothing was placed at the master.
    QVERIFY(m_scene.reconnectToFleet());
    QVERIFY(!fleetCommands(m_scene).join(QLatin1Char(' ')).contains(QLatin1String("SetRobotPose")));
}

// The view follows the robot that builds a map only while the mapping mode lasts: not after a
// lost connection, and not after another console ended the mapping; a cancel whose abort was
// refused leaves it following. A reconnect to a fleet still
// mapping brings the mode back.
void TestLostConnection::mappingRobotLetsTheViewGo()
{
    QObject *window = m_scene.window();
    const int id = m_scene.fleet()->robotId(0);
    Robot *robot = RobotContainer::instance()->findRobot(id);
    QVERIFY(robot);
    window->setProperty("newMapName", QStringLiteral("Hall 9"));
    MyAmbrix4::instance()->startMapping(id, QStringLiteral("Hall 9"));
    QTRY_COMPARE_WITH_TIMEOUT(window->property("userInteractionMode").toInt(), int(Mapping), Wait);
    QVERIFY(robot->centerViewOnRobot());

    QVERIFY(loseConnection());
    QCOMPARE(window->property("userInteractionMode").toInt(), int(Normal));
    QVERIFY(!robot->centerViewOnRobot());
    QVERIFY(messageBoxes(m_scene).isEmpty());

    // Cancel while the abort cannot go: the mapping goes on, and the view follows it still.
    window->setProperty("currentRobotItem", QVariant::fromValue<QObject *>(robotItem(m_scene, id)));
    window->setProperty("userInteractionMode", int(Mapping));
    QVERIFY(robot->centerViewOnRobot());
    QVERIFY(QMetaObject::invokeMethod(window, "cancelClicked"));
    QVERIFY(robot->centerViewOnRobot());
    QCOMPARE(notice(), NotSentNotice);
    closeNotices();
    robot->setProperty("centerViewOnRobot", false);
    window->setProperty("userInteractionMode", int(Normal));

    QVERIFY(m_scene.reconnectToFleet());
    QTRY_COMPARE_WITH_TIMEOUT(window->property("userInteractionMode").toInt(), int(Mapping), Wait);
    QVERIFY(robot->centerViewOnRobot());

    // Ended elsewhere: the fleet reports the other localisation mode.
    m_scene.fleet()->clearFrames();
    FleetCommand::send(QStringLiteral("AbortMapping"));
    QTRY_COMPARE_WITH_TIMEOUT(window->property("userInteractionMode").toInt(), int(Normal), Wait);
    QVERIFY(!robot->centerViewOnRobot());
}

void TestLostConnection::unreadDocumentStaysUnsent_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("kind");
    // The reason, as the operator reads it: a peer's key stays text.
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("edit");
    QTest::addColumn<int>("otherEdit");
    // Beyond the goal poses' cap on entries, and beyond the stations' cap on values.
    const int poses = DocumentLimits::Locations.entries();
    const int stationValues = DocumentLimits::Stations.values();
    const QByteArray wideStation = R"({"id":1,"x":0,"y":0,"phi":0,"a":0,"b":0,"c":0,"d":0,"e":0,"f":0,"g":0,"h":0})";

    QTest::newRow("goal poses beyond the limit")
        << "smartlocations" << hostile::dataList("{\"id\":1}", poses + 1) << "goal poses"
        << QStringLiteral("the locations document holds more than %1 goal poses").arg(poses) << int(PoseAdded)
        << int(StationAdded);
    QTest::newRow("goal poses, a key twice")
        << "smartlocations" << QByteArray(R"({"DATA": [], "<img src=x>": 1, "<img src=x>": 2})") << "goal poses"
        << QStringLiteral("the locations document names the key \"<img src=x>\" twice in one object") << int(PoseAdded)
        << int(StationAdded);
    QTest::newRow("stations beyond the limit")
        << "smartstations" << hostile::dataList(wideStation, stationValues / 13 + 1) << "stations"
        << QStringLiteral("the stations document holds more than %1 values").arg(stationValues) << int(StationAdded)
        << int(PoseAdded);
    QTest::newRow("path network that does not parse")
        << "pathnetwork" << QByteArray("<root><paths>") << "path network" << QString() << int(PathDrawn) << int(PoseAdded);
    QTest::newRow("path network with a document type")
        << "pathnetwork" << QByteArray("<!DOCTYPE root><root><paths/><areas/></root>") << "path network"
        << QStringLiteral("a document type declaration is refused") << int(AreaDrawn) << int(PoseAdded);
}

// The master's document of one kind cannot be read: the operator is told once, however often it
// comes; Accept sends no kind, since the stale copy here would replace the master's own and the
// others name its goal poses, and leaves none of the edits drawn; Cancel does the same; the
// master's next document that can be read ends it.
void TestLostConnection::unreadDocumentStaysUnsent()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, document);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QFETCH(int, edit);
    QFETCH(int, otherEdit);
    QObject *window = m_scene.window();
    // The operator is told once in each connection.
    QVERIFY(m_scene.reconnectToFleet());
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(sceneState(), m_items, Wait);
    const bool network = topic == QLatin1String("pathnetwork");
    // Goal poses and stations keep the last ones read; a network that cannot be read leaves none.
    const QString held = network ? m_site.section(QLatin1String(" | paths"), 0, 0) + QStringLiteral(" | paths  | areas ") : m_site;
    GoalPoseContainer *goalPoses = GoalPoseContainer::instance();
    StationsContainer *stations = StationsContainer::instance();
    const auto copyOfKind = [&]() -> const MasterDocument & {
        return network ? PathNetwork::instance()->document()
                       : topic == QLatin1String("smartlocations") ? goalPoses->document() : stations->document();
    };

    // Ten times, each in other bytes.
    for (int i = 0; i < 10; ++i)
        QVERIFY(m_scene.fleet()->publish({topic, document + QByteArray(i, ' '), {}, {}}));
    const QString arrival = QStringLiteral("The fleet master's %1 could not be read: ").arg(kind);
    QTRY_VERIFY_WITH_TIMEOUT(notice().startsWith(arrival.toHtmlEscaped()), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), held, Wait);
    saveWindowShot(QStringLiteral("unread-"));
    // Shown as text: the message's markup shows the reason's characters, markup and all.
    if (!reason.isEmpty())
        QCOMPARE(notice(), (arrival + reason).toHtmlEscaped());
    closeNotices();

    // Cancel: the edit of the kind leaves the map.
    window->setProperty("userInteractionMode", EditPathNetwork);
    makeEdit(Edit(edit));
    QVERIFY(siteState() != held);
    QVERIFY(QMetaObject::invokeMethod(window, "cancelClicked"));
    QCOMPARE(siteState(), held);

    // Accept: nothing goes, since the other kinds name goal poses, and neither edit stays on the
    // map. Once more in other bytes, the document is not told again.
    QVERIFY(m_scene.fleet()->publish({topic, document + "\n", {}, {}}));
    // Taken before the Accept: one pressed while it is still read would keep the edit.
    QTRY_VERIFY_WITH_TIMEOUT(copyOfKind().last() == document + "\n" && !MyAmbrix4::instance()->siteArriving(), Wait);
    window->setProperty("userInteractionMode", EditPathNetwork);
    makeEdit(Edit(edit));
    makeEdit(Edit(otherEdit));
    m_scene.fleet()->clearFrames();
    QVERIFY(QMetaObject::invokeMethod(window, "acceptClicked"));
    QCOMPARE(window->property("userInteractionMode").toInt(), int(Normal));
    QCOMPARE(notice(), QStringLiteral("Nothing was sent: the fleet master's last %1 could not be read.").arg(kind));
    // A network that could not be read leaves none.
    if (network) {
        for (const char *part : {"pathNodeVis", "pathLineVis", "navAreaNodeVis", "navAreaBackgroundVis"})
            QTRY_COMPARE_WITH_TIMEOUT(layerCount(QLatin1String(part)), 0, Wait);
    }
    QCOMPARE(siteState(), held);
    saveWindowShot(QStringLiteral("unsent-"));
    closeNotices();

    // The master's own document again: read, the three go together again.
    QVERIFY(m_scene.fleet()->publish({topic, m_masterDocuments.value(topic), {}, {}}));
    QTRY_VERIFY_WITH_TIMEOUT(!copyOfKind().isUnread(), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
    window->setProperty("userInteractionMode", EditPathNetwork);
    m_scene.fleet()->clearFrames();
    QVERIFY(QMetaObject::invokeMethod(window, "acceptClicked"));
    QCOMPARE(notice(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(siteEditsAtMaster().size(), 3, Wait);
    // The master keeps the network it was sent as it came, in the console's form: its own
    // documents go back in place for the functions after this one.
    for (const char *t : SiteTopics)
        QVERIFY(m_scene.fleet()->publish({QLatin1String(t), m_masterDocuments.value(QLatin1String(t)), {}, {}}));
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(sceneState(), m_items, Wait);
}

// The station types gone, as after a catalogue without any, and the master's stations document
// (`stations`, or the master's own in other bytes) waiting for them. A helper: its failures end
// only it, so callers check QTest::currentTestFailed().
void TestLostConnection::stationsWaitForTypes(const QByteArray &stations)
{
    // Each connection asks for the station types once it is up; an answer still on its way
    // would bring them back after they are taken away below.
    const auto typesAnswered = [] {
        const auto replies = MasterRestClient::instance()->findChildren<QNetworkReply *>();
        return std::all_of(replies.cbegin(), replies.cend(), [](const QNetworkReply *reply) { return reply->isFinished(); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(typesAnswered(), Wait);
    QString error;
    QVERIFY2(m_scene.fleet()->setStationTypesReachable(false, &error), qPrintable(error));
    MasterRestClient::instance()->takeCatalogue(R"({"station-types": []})");
    zel::simfleet::Document document = m_scene.fleet()->document(QStringLiteral("smartstations"));
    document.json = stations.isEmpty() ? QJsonDocument::fromJson(document.json).toJson(QJsonDocument::Indented) : stations;
    QVERIFY(m_scene.fleet()->publish(document));
    QTRY_VERIFY_WITH_TIMEOUT(StationsContainer::instance()->isWaiting()
                                 && StationsContainer::instance()->document().last() == document.json,
                             Wait);
}

void TestLostConnection::typesComeAgain()
{
    QString error;
    QVERIFY2(m_scene.fleet()->setStationTypesReachable(true, &error), qPrintable(error));
    m_scene.fleet()->setStationTypesReply(zel::simfleet::StationTypesServer::Reply::Catalogue);
    MasterRestClient::instance()->askAgain();
    QTRY_VERIFY_WITH_TIMEOUT(!StationsContainer::instance()->isWaiting(), Wait);
}

// The ways an edit of the site ends, and the station types that come while it is open.
enum class Ending {
    Accepted,
    Cancelled,
    DocumentUnread,
    NotConnected,
    TypesNotCome,
    AnotherSite,
    SiteArrived,
    DiffersWhereEdited,
    ConnectionLost,
    LocalisationMode,
    TypesCome,
};

void TestLostConnection::editEndsWithItsNotices_data()
{
    QTest::addColumn<int>("ending");
    // The box holds, besides a notice of the window's own, what an Accept that kept the edit
    // open said ("held"), or that the stations wait for types that are not coming ("types").
    QTest::addColumn<QString>("before");
    // The box's notices after, besides the window's own.
    QTest::addColumn<QStringList>("after");
    const QString typesNotSent = QStringLiteral("Nothing was sent: the station types had not arrived from the fleet "
                                                "master. The edit is closed, and its changes are gone.");
    QTest::newRow("accepted") << int(Ending::Accepted) << "held" << QStringList();
    QTest::newRow("cancelled") << int(Ending::Cancelled) << "held" << QStringList();
    QTest::newRow("not sent: a document that cannot be read")
        << int(Ending::DocumentUnread) << "held"
        << QStringList{"The fleet master's goal poses could not be read: unterminated array",
                       "Nothing was sent: the fleet master's last goal poses could not be read."};
    QTest::newRow("not sent: not connected") << int(Ending::NotConnected) << "" << QStringList{NotSentNotice};
    // That they had not come when the stations began to wait, told then, holds still.
    QTest::newRow("not sent: the station types not come")
        << int(Ending::TypesNotCome) << "held"
        << QStringList{TypesMissing, typesNotSent, "The console asks the fleet master for them again."};
    QTest::newRow("another console's site")
        << int(Ending::AnotherSite) << "held"
        << QStringList{"The fleet master changed the site: the changes were not sent."};
    QTest::newRow("the master's site arrived after the editor opened")
        << int(Ending::SiteArrived) << "held"
        << QStringList{"The fleet master's site arrived after the editor opened: the changes were not sent."};
    QTest::newRow("the stations shown once their types came differ where changed")
        << int(Ending::DiffersWhereEdited) << "types"
        << QStringList{"The fleet master's stations, shown once their station types came, differ at a station you "
                       "changed meanwhile: the changes were not sent."};
    QTest::newRow("connection lost") << int(Ending::ConnectionLost) << "held" << QStringList{LostNotice};
    QTest::newRow("localisation mode")
        << int(Ending::LocalisationMode) << "held"
        << QStringList{"The fleet master changed its localisation mode: the changes were not sent."};
    QTest::newRow("the types come with the edit open") << int(Ending::TypesCome) << "types" << QStringList();
}

// What the box says once an edit of the site ended, whichever way, and once the station types
// came with it open: the notices that spoke of the open edit, or of types that were missing, are
// gone; what says how it ended is there; a notice of anything else stays.
void TestLostConnection::editEndsWithItsNotices()
{
    QFETCH(int, ending);
    QFETCH(QString, before);
    QFETCH(QStringList, after);
    const Ending way = Ending(ending);
    QObject *window = m_scene.window();
    StationsContainer *stations = StationsContainer::instance();
    // The box covers the window: the buttons are pressed as they call the window.
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), m_site, Wait);
    // The master's own documents read, as the function before may have given them back to it.
    const auto masterDocumentsRead = [this] {
        return GoalPoseContainer::instance()->document().last() == m_masterDocuments.value(QStringLiteral("smartlocations"))
               && StationsContainer::instance()->document().last() == m_masterDocuments.value(QStringLiteral("smartstations"))
               && PathNetwork::instance()->document().last() == m_masterDocuments.value(QStringLiteral("pathnetwork"))
               && m_scene.siteSettled();
    };
    QTRY_VERIFY_WITH_TIMEOUT(masterDocumentsRead(), Wait);
    m_scene.fleet()->clearFrames();
    const QString own = QStringLiteral("A notice of the window's own.");
    const QString held = QStringLiteral("Nothing was sent.<br>Station 2 has no station type.");
    const QString typesMissing = TypesMissing.toHtmlEscaped();
    const auto box = [&](const QStringList &notices) { return (QStringList{own} + notices).join(QStringLiteral("<br><br>")); };

    zel::veldo::api2::test::BusServer silent;
    const zel::simfleet::Document amcl = m_scene.fleet()->document(QStringLiteral("localizationMode"));
    const auto back = qScopeGuard([&] {
        closeNotices();
        switch (way) {
        case Ending::SiteArrived:
            MyCom::instance()->setServerAddress(m_scene.fleet()->masterEndpoint());
            QVERIFY(m_scene.reconnectToFleet());
            break;
        case Ending::LocalisationMode:
            QVERIFY(m_scene.fleet()->publish(amcl));
            QTRY_COMPARE_WITH_TIMEOUT(window->property("userInteractionMode").toInt(), int(Normal), Wait);
            break;
        case Ending::DocumentUnread:
            QVERIFY(m_scene.fleet()->publish(
                {QStringLiteral("smartlocations"), m_masterDocuments.value(QStringLiteral("smartlocations")), {}, {}}));
            QTRY_VERIFY_WITH_TIMEOUT(!GoalPoseContainer::instance()->document().isUnread(), Wait);
            break;
        case Ending::TypesNotCome:
        case Ending::DiffersWhereEdited:
            if (stations->isWaiting())
                typesComeAgain();
            break;
        default:
            break;
        }
        closeNotices();
    });

    // Before the editor opens.
    switch (way) {
    case Ending::NotConnected:
        QVERIFY(loseConnection());
        break;
    case Ending::SiteArrived: {
        // A master that has published nothing yet.
        QVERIFY(silent.listen(true));
        MyCom::instance()->setServerAddress(silent.address());
        MyCom::instance()->closeConnection();
        QTRY_COMPARE_WITH_TIMEOUT(MyCom::instance()->connectionStatus(), int(MyCom::NotConnected), Wait);
        MyCom::instance()->establishConnection();
        QTRY_COMPARE_WITH_TIMEOUT(MyCom::instance()->connectionStatus(), int(MyCom::Connected), Wait);
        break;
    }
    case Ending::DiffersWhereEdited:
        // Station 1 a metre along in the master's document that waits.
        stationsWaitForTypes(QByteArray(m_masterDocuments.value(QStringLiteral("smartstations")))
                                 .replace(R"("x":17)", R"("x":18)"));
        if (QTest::currentTestFailed())
            return;
        break;
    case Ending::TypesCome:
        stationsWaitForTypes();
        if (QTest::currentTestFailed())
            return;
        break;
    default:
        break;
    }
    if (before == QLatin1String("types"))
        QTRY_COMPARE_WITH_TIMEOUT(notice(), typesMissing, Wait);
    QVERIFY(QMetaObject::invokeMethod(window, "showNotice", Q_ARG(QVariant, own)));

    window->setProperty("userInteractionMode", EditPathNetwork);
    makeEdit(PoseAdded);
    if (before == QLatin1String("held")) {
        stations->findStation(2)->setStationType(QString());
        QVERIFY(QMetaObject::invokeMethod(window, "acceptClicked"));
        QCOMPARE(window->property("userInteractionMode").toInt(), int(EditPathNetwork));
        if (way == Ending::SiteArrived) {
            // Held before anything else: the master's site has not come in this connection.
            const QString awaited = QStringLiteral("Nothing was sent: the fleet master had not yet sent its goal poses, "
                                                   "stations and path network in this connection");
            QVERIFY2(notice().startsWith(box({awaited})), qPrintable(notice()));
        } else {
            QCOMPARE(notice(), box({held}));
        }
    } else if (before == QLatin1String("types")) {
        QCOMPARE(notice(), typesMissing + QStringLiteral("<br><br>") + own);
    } else {
        QCOMPARE(notice(), box({}));
    }

    switch (way) {
    case Ending::Accepted:
        stations->findStation(2)->setStationType(QStringLiteral("Conveyor"));
        QVERIFY(QMetaObject::invokeMethod(window, "acceptClicked"));
        QCOMPARE(window->property("userInteractionMode").toInt(), int(Normal));
        QTRY_COMPARE_WITH_TIMEOUT(siteEditsAtMaster().size(), 3, Wait);
        // The master's answers read, before its own site is given back to it.
        QTRY_VERIFY_WITH_TIMEOUT(m_scene.siteSettled(), Wait);
        break;
    case Ending::Cancelled:
        QVERIFY(QMetaObject::invokeMethod(window, "cancelClicked"));
        break;
    case Ending::DocumentUnread:
        QVERIFY(m_scene.fleet()->publish({QStringLiteral("smartlocations"), QByteArray(R"({"DATA": [)"), {}, {}}));
        QTRY_VERIFY_WITH_TIMEOUT(GoalPoseContainer::instance()->document().isUnread(), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!MyAmbrix4::instance()->siteArriving(), Wait);
        QVERIFY(QMetaObject::invokeMethod(window, "acceptClicked"));
        break;
    case Ending::NotConnected:
        QVERIFY(QMetaObject::invokeMethod(window, "acceptClicked"));
        break;
    case Ending::TypesNotCome:
        // The types go while the edit is open, and the master's stations wait for them; the
        // request the Accept makes for them is held.
        stationsWaitForTypes();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(!MyAmbrix4::instance()->siteArriving(), Wait);
        m_scene.fleet()->setStationTypesReply(zel::simfleet::StationTypesServer::Reply::Held);
        {
            QString error;
            QVERIFY2(m_scene.fleet()->setStationTypesReachable(true, &error), qPrintable(error));
        }
        QVERIFY(QMetaObject::invokeMethod(window, "acceptClicked"));
        break;
    case Ending::AnotherSite: {
        const QByteArray other = R"({"DATA": [{"id": 1, "x": 7, "y": 7, "phi": 0, "type": "pose"}]})";
        QVERIFY(m_scene.fleet()->publish({QStringLiteral("smartlocations"), other, {}, {}}));
        break;
    }
    case Ending::SiteArrived: {
        const QByteArray other = R"({"DATA": [{"id": 1, "x": 7, "y": 7, "phi": 0, "type": "pose"}]})";
        MyAmbrix4::instance()->smartlocationsEvent(other.constData(), uint(other.size()));
        break;
    }
    case Ending::DiffersWhereEdited:
        stations->findStation(1)->setPose(16, 12, 90);
        typesComeAgain();
        break;
    case Ending::ConnectionLost:
        QVERIFY(loseConnection());
        break;
    case Ending::LocalisationMode: {
        QVERIFY(publishMapRecording(m_scene, m_scene.fleet()->robotId(0)));
        QTRY_COMPARE_WITH_TIMEOUT(window->property("userInteractionMode").toInt(), int(Mapping), Wait);
        break;
    }
    case Ending::TypesCome:
        typesComeAgain();
        break;
    }

    if (way == Ending::TypesCome) {
        QCOMPARE(window->property("userInteractionMode").toInt(), int(EditPathNetwork));
        QTRY_COMPARE_WITH_TIMEOUT(notice(), box({}), Wait);
        QVERIFY(QMetaObject::invokeMethod(window, "cancelClicked"));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(window->property("userInteractionMode").toInt() != EditPathNetwork, Wait);
    QStringList shown;
    for (const QString &notice : after)
        shown << notice.toHtmlEscaped();
    QTRY_COMPARE_WITH_TIMEOUT(notice(), box(shown), Wait);
    saveWindowShot(QStringLiteral("edit-ended-"));
}

SCENE_TEST_MAIN(TestLostConnection)
#include "tst_lostconnection.moc"
