// The path-network editor of a fresh console whose fleet master holds its station-type answer:
// the stations document waits for the types. An Accept meanwhile sends nothing and says that
// the console still waits for the answer it asked for; the types that come while the editor is
// open show the master's stations in the edit, which stays open, and its Accept sends all three
// kinds. A new connection's site that arrives only after the editor opened, and is not the one
// shown, ends the edit with a notice that says so. A station added while the types are awaited,
// and selected, gets its type list once they come.

#include "tests/qml/dialogtesting.h"
#include "tests/qml/mainwindowtesting.h"

#include "srcs/controller/myambrix4.h"
#include "srcs/robots/masterrestclient.h"
#include "srcs/robots/mycom.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/stationscontainer.h"
#include "tests/api2/busserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QtTest>

#include <algorithm>

using namespace scenetesting;

namespace {

enum { Normal = 0, EditPathNetwork = 5 };

const QString TypesAwaited = QStringLiteral("Nothing was sent: the station types had not arrived from the fleet "
                                            "master. The edit is closed, and its changes are gone.<br><br>The station "
                                            "types have not arrived from the fleet master, so its stations are not "
                                            "shown.<br><br>The console is still waiting for the fleet master to answer "
                                            "its request for them.");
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
    void typesComeWhileAddedStationSelected();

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

// The operator adds a station while the types are awaited and selects it: its toolbar has no
// type to offer. The types come with the toolbar open: its list holds them at once, with the
// station's own type (none yet) chosen, though the station took another number meanwhile (the
// master's stations, shown now, hold its first), and the type chosen from it goes with Accept.
// A catalogue that comes again keeps the chosen type.
void TestStationTypesEdit::typesComeWhileAddedStationSelected()
{
    QObject *window = m_scene.window();
    zel::simfleet::SimFleet *fleet = m_scene.fleet();
    StationsContainer *stations = StationsContainer::instance();
    MasterRestClient *client = MasterRestClient::instance();
    // Whatever ran before: the requests for the types answered, the master's stations shown.
    fleet->setStationTypesReply(zel::simfleet::StationTypesServer::Reply::Catalogue);
    QTRY_VERIFY_WITH_TIMEOUT(typeRequestsOnTheirWay() == 0 && !client->isAsking() && !stations->isWaiting()
                                 && !MyAmbrix4::instance()->applyingSiteDocuments(),
                             Wait);
    const QStringList types = client->stationTypeNames();
    QCOMPARE(types, QStringList({QStringLiteral("Conveyor"), QStringLiteral("Lathe")}));

    // The types gone, as after a catalogue without any, and a stations document of the master's
    // with a third station, waiting for them; the console's request for them is held.
    client->takeCatalogue(R"({"station-types": []})");
    zel::simfleet::Document document = fleet->document(QStringLiteral("smartstations"));
    const QByteArray masterStations = document.json;
    QJsonObject third = QJsonDocument::fromJson(masterStations).object();
    QJsonArray entries = third.value(QStringLiteral("DATA")).toArray();
    entries.append(QJsonObject{{QStringLiteral("id"), 3}, {QStringLiteral("x"), 5}, {QStringLiteral("y"), 8},
                               {QStringLiteral("phi"), 0}, {QStringLiteral("stationType"), QStringLiteral("Conveyor")},
                               {QStringLiteral("approachLocation"), -1}});
    third.insert(QStringLiteral("DATA"), entries);
    document.json = QJsonDocument(third).toJson(QJsonDocument::Compact);
    const auto back = qScopeGuard([fleet, masterStations, document]() mutable {
        fleet->setStationTypesReply(zel::simfleet::StationTypesServer::Reply::Catalogue);
        document.json = masterStations;
        fleet->publish(document);
    });
    QVERIFY(fleet->publish(document));
    QTRY_VERIFY_WITH_TIMEOUT(stations->isWaiting() && stations->document().last() == document.json, Wait);
    // The operator is told that the stations wait for types no request brings; read and closed.
    QTRY_VERIFY_WITH_TIMEOUT(latestMessageBox(m_scene), Wait);
    closeNotices();
    fleet->setStationTypesReply(zel::simfleet::StationTypesServer::Reply::Held);
    QCOMPARE(client->askAgain(), MasterRestClient::Ask::Asked);

    window->setProperty("userInteractionMode", EditPathNetwork);
    stations->addNewStation(12, 8);
    QObject *station = stations->findStationAt(12, 8).value<QObject *>();
    QVERIFY(station);
    const int added = station->property("id").toInt();
    QVERIFY(selectStation(m_scene.window(), station));
    QQuickItem *toolbar = m_scene.item(QStringLiteral("stationToolBar"));
    QTRY_VERIFY_WITH_TIMEOUT(toolbar->isVisible(), Wait);
    QQuickItem *combo = child(toolbar, QStringLiteral("stationTypeItemCombo"));
    QQuickItem *label = child(toolbar, QStringLiteral("findRobotLabel"));
    QCOMPARE(combo->property("count").toInt(), 0);
    QCOMPARE(label->property("text").toString(), QStringLiteral("Station %1").arg(added));

    // The master answers: its third station takes the number the operator's had.
    fleet->setStationTypesReply(zel::simfleet::StationTypesServer::Reply::Catalogue);
    QTRY_VERIFY_WITH_TIMEOUT(!stations->isWaiting(), Wait);
    const int renumbered = station->property("id").toInt();
    QVERIFY(renumbered != added);
    QTRY_COMPARE_WITH_TIMEOUT(label->property("text").toString(), QStringLiteral("Station %1").arg(renumbered), Wait);
    QCOMPARE(window->property("userInteractionMode").toInt(), int(EditPathNetwork));
    QVERIFY(toolbar->isVisible());
    QCOMPARE(combo->property("model").toStringList(), types);
    QCOMPARE(combo->property("currentIndex").toInt(), -1);

    // Chosen as the operator chooses it: the list opened, and a type in it clicked.
    click(m_scene, combo);
    QObject *popup = combo->property("popup").value<QObject *>();
    QVERIFY(popup);
    QTRY_VERIFY_WITH_TIMEOUT(popup->property("opened").toBool(), Wait);
    auto *list = popup->property("contentItem").value<QQuickItem *>();
    QVERIFY(list);
    QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), types.size(), Wait);
    saveWindowShot(QStringLiteral("stations-types-came-station-selected"));
    const int lathe = types.indexOf(QStringLiteral("Lathe"));
    QQuickItem *entry = nullptr;
    QVERIFY(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, lathe)));
    click(m_scene, entry);
    QTRY_VERIFY_WITH_TIMEOUT(!popup->property("visible").toBool(), Wait);
    QCOMPARE(station->property("stationType").toString(), QStringLiteral("Lathe"));
    QCOMPARE(MasterRestClient::instance()->askAgain(), MasterRestClient::Ask::Asked);
    QTRY_VERIFY_WITH_TIMEOUT(!client->isAsking(), Wait);
    QCOMPARE(combo->property("model").toStringList(), types);
    QCOMPARE(combo->property("currentText").toString(), QStringLiteral("Lathe"));

    QTRY_VERIFY_WITH_TIMEOUT(!MyAmbrix4::instance()->applyingSiteDocuments(), Wait);
    fleet->clearFrames();
    click(m_scene, m_scene.item(QStringLiteral("acceptButton")));
    QTRY_COMPARE_WITH_TIMEOUT(window->property("userInteractionMode").toInt(), int(Normal), Wait);
    QCOMPARE(notice(), QString());
    QVERIFY(waitForFleetCommand(m_scene, QStringLiteral("ReplaceStations Station 1 17 12 90 Lathe 2 Station 2 10 3 0 "
                                                        "Conveyor -1 Station 3 5 8 0 Conveyor -1 Station %1 12 8 0 "
                                                        "Lathe -1")
                                             .arg(renumbered)));
}

SCENE_TEST_MAIN(TestStationTypesEdit)
#include "tst_stationtypesedit.moc"
