// The path-network editor of a fresh console whose fleet master holds its station-type answer:
// the stations document waits for the types. An Accept meanwhile sends nothing and says that
// the console still waits for the answer it asked for; the types that come while the editor is
// open show the master's stations in the edit, which stays open, and its Accept sends all three
// kinds. A new connection's site that arrives only after the editor opened, and is not the one
// shown, ends the edit with a notice that says so.

#include "tests/qml/dialogtesting.h"
#include "tests/qml/mainwindowtesting.h"

#include "srcs/controller/myambrix4.h"
#include "srcs/robots/masterrestclient.h"
#include "srcs/robots/mycom.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/stationscontainer.h"
#include "tests/api2/busserver.h"

#include <QNetworkReply>
#include <QtTest>

#include <algorithm>

using namespace scenetesting;

namespace {

enum { Normal = 0, EditPathNetwork = 5 };

const QString TypesAwaited = QStringLiteral("Nothing was sent: the station types have not arrived, so the fleet "
                                            "master's stations are not shown. The console is still waiting for the "
                                            "fleet master to answer its request for them.");
const QString SiteArrived = QStringLiteral("The fleet master's site arrived after the editor opened: the changes were "
                                           "not sent.");

// The requests for the types on their way.
int typeRequestsOnTheirWay()
{
    const QList<QNetworkReply *> replies = MasterRestClient::instance()->findChildren<QNetworkReply *>();
    return int(std::count_if(replies.cbegin(), replies.cend(), [](const QNetworkReply *reply) { return !reply->isFinished(); }));
}

} // namespace

class TestStationTypesEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    // In this order: the types come in the second.
    void acceptWhileTypesAskedFor();
    void typesComeWhileEditorOpen();
    void siteArrivesAfterEditorOpened();

private:
    // The text of the one message box; empty while none is open.
    QString notice() { return shownNotice(m_scene); }
    void closeNotices() { ::closeNotices(m_scene); }
    void saveWindowShot(const QString &name);

    SceneFixture m_scene;
};

void TestStationTypesEdit::initTestCase()
{
    QVERIFY(m_scene.start());
    QVERIFY(QTest::qWaitForWindowExposed(m_scene.window(), zel::test::patience()));
    // The test presses Accept while the connection's request waits for its answer: far longer
    // than the test takes.
    MasterRestClient::instance()->setTimeout(10 * Wait);
    zel::simfleet::SimFleet::Options options;
    options.stationTypesReply = zel::simfleet::StationTypesServer::Reply::Held;
    QString error;
    QVERIFY2(m_scene.connectWithStationsWaiting(&error, options), qPrintable(error));
}

void TestStationTypesEdit::cleanup()
{
    closeNotices();
    m_scene.window()->setProperty("userInteractionMode", Normal);
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

void TestStationTypesEdit::saveWindowShot(const QString &name)
{
    // A frame drawn after the last change, not one from before it.
    QVERIFY(waitForFrameShown(m_scene.window()));
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT((shot = m_scene.window()->grabWindow(), !shot.isNull()), Wait);
    saveScreenshot(shot, name);
}

// The connection's request for the types is still on its way: an Accept sends nothing, says
// that the console waits for the answer, and asks nothing more.
void TestStationTypesEdit::acceptWhileTypesAskedFor()
{
    QObject *window = m_scene.window();
    StationsContainer *stations = StationsContainer::instance();
    QVERIFY(stations->isWaiting());
    QVERIFY(MasterRestClient::instance()->isAsking());
    QCOMPARE(typeRequestsOnTheirWay(), 1);

    window->setProperty("userInteractionMode", EditPathNetwork);
    GoalPoseContainer::instance()->addNewGoalPose(9, 9);
    m_scene.fleet()->clearFrames();
    click(m_scene, m_scene.item(QStringLiteral("acceptButton")));
    QTRY_COMPARE_WITH_TIMEOUT(notice(), TypesAwaited, Wait);
    QCOMPARE(window->property("userInteractionMode").toInt(), int(Normal));
    saveWindowShot(QStringLiteral("stations-types-awaited"));
    QCOMPARE(sentToMaster(m_scene.fleet()), QStringList());
    QCOMPARE(typeRequestsOnTheirWay(), 1);
    QVERIFY(stations->isWaiting());
}

// The types come while the operator edits: the master's stations, which waited for them, are
// shown in the edit, which stays open with the goal pose added, and its Accept sends all three
// kinds.
void TestStationTypesEdit::typesComeWhileEditorOpen()
{
    QObject *window = m_scene.window();
    StationsContainer *stations = StationsContainer::instance();
    GoalPoseContainer *goalPoses = GoalPoseContainer::instance();
    QVERIFY(stations->isWaiting());
    QCOMPARE(stations->count(), 0);

    window->setProperty("userInteractionMode", EditPathNetwork);
    const int added = goalPoses->nextFreeId();
    goalPoses->addNewGoalPose(9, 9);
    QVERIFY(goalPoses->findGoalPose(added));

    // The master answers the request it held.
    m_scene.fleet()->setStationTypesReply(zel::simfleet::StationTypesServer::Reply::Catalogue);
    QTRY_VERIFY_WITH_TIMEOUT(!stations->isWaiting(), Wait);
    QCOMPARE(stations->count(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(drawnStation(m_scene.window(), 1) && drawnStation(m_scene.window(), 2), Wait);
    QCOMPARE(window->property("userInteractionMode").toInt(), int(EditPathNetwork));
    QCOMPARE(notice(), QString());
    QVERIFY(goalPoses->findGoalPose(added));
    saveWindowShot(QStringLiteral("stations-types-came-during-edit"));

    m_scene.fleet()->clearFrames();
    click(m_scene, m_scene.item(QStringLiteral("acceptButton")));
    QTRY_COMPARE_WITH_TIMEOUT(window->property("userInteractionMode").toInt(), int(Normal), Wait);
    QVERIFY(m_scene.fleet()->waitForFrames(QStringLiteral("pathnetwork_edited"), 1, Wait));
    QCOMPARE(sentToMaster(m_scene.fleet()).join(QStringLiteral(", ")),
             QStringLiteral("fleetcom_request ReplacePositions, fleetcom_request ReplaceStations, pathnetwork_edited"));
    const QStringList commands = fleetCommands(m_scene);
    QVERIFY(std::any_of(commands.cbegin(), commands.cend(), [added](const QString &command) {
        return command.startsWith(QLatin1String("ReplacePositions"))
               && command.contains(QStringLiteral(" Position %1 9 9 0 pose").arg(added));
    }));
    QVERIFY(commands.contains(QStringLiteral("ReplaceStations Station 1 17 12 90 Lathe 2 Station 2 10 3 0 Conveyor -1")));
    QCOMPARE(notice(), QString());
}

// The editor opens on a new connection before its site has come: it stands on the site shown.
// The master's goal poses, when they come, are not those: the edit ends, and the operator is
// told that the site arrived after the editor opened.
void TestStationTypesEdit::siteArrivesAfterEditorOpened()
{
    QObject *window = m_scene.window();
    MyCom *com = MyCom::instance();
    // The fleet's documents, those that answer an Accept of a function before this one among
    // them, read before its connection ends: one still on its way would be read after.
    const auto held = [this] {
        return !MyAmbrix4::instance()->applyingSiteDocuments()
               && GoalPoseContainer::instance()->document().last()
                      == m_scene.fleet()->document(QStringLiteral("smartlocations")).json
               && StationsContainer::instance()->document().last()
                      == m_scene.fleet()->document(QStringLiteral("smartstations")).json
               && PathNetwork::instance()->document().last() == m_scene.fleet()->document(QStringLiteral("pathnetwork")).json;
    };
    QTRY_VERIFY_WITH_TIMEOUT(held(), Wait);
    zel::veldo::api2::test::BusServer master;
    QVERIFY(master.listen(true));
    const auto back = qScopeGuard([this, com] {
        closeNotices();
        m_scene.window()->setProperty("userInteractionMode", Normal);
        com->setServerAddress(m_scene.fleet()->masterEndpoint());
        QVERIFY(m_scene.reconnectToFleet());
    });
    // The fleet's connection ends first, as when the operator connects again after losing it.
    com->closeConnection();
    QTRY_COMPARE_WITH_TIMEOUT(com->connectionStatus(), int(MyCom::NotConnected), Wait);
    com->setServerAddress(master.address());
    com->establishConnection();
    QTRY_COMPARE_WITH_TIMEOUT(com->connectionStatus(), int(MyCom::Connected), Wait);
    window->setProperty("userInteractionMode", EditPathNetwork);
    GoalPoseContainer::instance()->addNewGoalPose(9, 9);

    const QByteArray goalPoses(R"({"DATA": [{"id": 1, "x": 2, "y": 2, "phi": 0, "type": "pose"}]})");
    MyAmbrix4::instance()->smartlocationsEvent(goalPoses.constData(), uint(goalPoses.size()));
    QTRY_COMPARE_WITH_TIMEOUT(notice(), SiteArrived, Wait);
    QCOMPARE(window->property("userInteractionMode").toInt(), int(Normal));
    QCOMPARE(GoalPoseContainer::instance()->count(), 1);
    saveWindowShot(QStringLiteral("site-arrived-after-editor-opened"));
}

SCENE_TEST_MAIN(TestStationTypesEdit)
#include "tst_stationtypesedit.moc"
