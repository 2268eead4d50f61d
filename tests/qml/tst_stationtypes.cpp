// The path-network editor beside a fleet master whose station-type service could not be
// reached when the connection came up: its stations document waits for the types, which the
// operator is told at once; accepting sends nothing and tells the operator, and the console asks
// for the types again; once they come, the master's stations are shown and go back to it.

#include "tests/qml/dialogtesting.h"
#include "tests/qml/mainwindowtesting.h"

#include "srcs/controller/myambrix4.h"
#include "srcs/robots/masterrestclient.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/stationscontainer.h"

#include <QtTest>

using namespace scenetesting;

namespace {

enum { Normal = 0, EditPathNetwork = 5 };

const QString TypesMissing = QStringLiteral("The station types have not arrived from the fleet master, so its stations are not shown.");
// What stays of the Accept's notices once the types have come.
const QString Notice = QStringLiteral("Nothing was sent: the station types had not arrived from the fleet master. The "
                                      "edit is closed, and its changes are gone.");

} // namespace

class TestStationTypes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void stationsUnsentUntilTypesArrive();

private:
    // Accepts the path-network editor and waits for the path network at the master; what
    // reached the master (sentToMaster), joined by commas.
    QString acceptEdit();

    SceneFixture m_scene;
};

void TestStationTypes::initTestCase()
{
    QVERIFY(m_scene.start());
    QVERIFY(QTest::qWaitForWindowExposed(m_scene.window(), zel::test::patience()));
    zel::simfleet::SimFleet::Options options;
    options.stationTypesReachable = false;
    QString error;
    // The documents that the editor sends back, and the stations document, held back.
    QVERIFY2(m_scene.connectWithStationsWaiting(&error, options), qPrintable(error));
    // The connection's request for the types has failed: nothing asks again by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!MasterRestClient::instance()->isAsking(), Wait);
}

void TestStationTypes::cleanup()
{
    m_scene.window()->setProperty("userInteractionMode", Normal);
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

QString TestStationTypes::acceptEdit()
{
    QObject *window = m_scene.window();
    window->setProperty("userInteractionMode", EditPathNetwork);
    m_scene.fleet()->clearFrames();
    click(m_scene, m_scene.item(QStringLiteral("acceptButton")));
    if (!QTest::qWaitFor([window] { return window->property("userInteractionMode").toInt() == Normal; }, Wait))
        return QStringLiteral("(the editor did not finish)");
    // The commands sent arrive before the marker sentToMaster() sends; a document on a topic of
    // its own may arrive after it, and is then not listed.
    return sentToMaster(m_scene.fleet()).join(QStringLiteral(", "));
}

void TestStationTypes::stationsUnsentUntilTypesArrive()
{
    StationsContainer *stations = StationsContainer::instance();
    QVERIFY(stations->isWaiting());
    QCOMPARE(stations->count(), 0);
    const QByteArray masterStations = m_scene.fleet()->document(QStringLiteral("smartstations")).json;
    QVERIFY(masterStations.contains("stationType"));

    // The connection's request for the types failed: the operator learns at once why the map
    // shows no stations, not only from an Accept.
    QQuickItem *missing = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((missing = latestMessageBox(m_scene)), Wait);
    QCOMPARE(child(missing, QStringLiteral("message"))->property("text").toString(), TypesMissing);
    QVERIFY(waitForFrameShown(m_scene.window()));
    QImage missingShot;
    QTRY_VERIFY_WITH_TIMEOUT((missingShot = m_scene.window()->grabWindow(), !missingShot.isNull()), Wait);
    saveScreenshot(missingShot, QStringLiteral("stations-types-missing"));
    click(m_scene, child(missing, QStringLiteral("acceptImage")));
    QTRY_VERIFY_WITH_TIMEOUT(messageBoxes(m_scene).isEmpty(), Wait);

    // The service comes up after the connection asked for the types. Nothing goes, since the
    // stations may dock at a goal pose the edit deletes; the operator reads that, and that the
    // console asks again. That Accept asked for the types again; the master answers now, in the
    // same connection: the held-back document is shown, and what the box said of the types
    // goes, but not that nothing was sent.
    QString error;
    QVERIFY2(m_scene.fleet()->setStationTypesReachable(true, &error), qPrintable(error));
    QCOMPARE(acceptEdit(), QString());
    QCOMPARE(m_scene.fleet()->document(QStringLiteral("smartstations")).json, masterStations);
    QTRY_COMPARE_WITH_TIMEOUT(stations->count(), 2, Wait);
    QVERIFY(!stations->isWaiting());
    QQuickItem *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = latestMessageBox(m_scene)), Wait);
    QCOMPARE(child(box, QStringLiteral("message"))->property("text").toString(), Notice);
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT((shot = m_scene.window()->grabWindow(), !shot.isNull()), Wait);
    saveScreenshot(shot, QStringLiteral("stations-types-not-arrived"));
    click(m_scene, child(box, QStringLiteral("acceptImage")));
    QTRY_VERIFY_WITH_TIMEOUT(messageBoxes(m_scene).isEmpty(), Wait);

    // Accepted, the shown document gives the master its own stations back (the built-in
    // scenario's two).

    QCOMPARE(acceptEdit(),
             QStringLiteral("fleetcom_request ReplacePositions, fleetcom_request ReplaceStations, pathnetwork_edited"));
    QVERIFY(fleetCommands(m_scene).contains(
        QStringLiteral("ReplaceStations Station 1 17 12 90 Lathe 2 Station 2 10 3 0 Conveyor -1")));
    QVERIFY(messageBoxes(m_scene).isEmpty());
}

SCENE_TEST_MAIN(TestStationTypes)
#include "tst_stationtypes.moc"
