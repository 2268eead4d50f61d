// A console that has never been connected: the operator opens the path-network editor and edits
// before the first connection to the fleet master. That connection's first localisation
// document only says what the fleet's mode is: it moves the window nowhere and ends no editor.
// One that reports a map recording under way takes the window to the mapping mode, which ends
// the edit, in words that say the master is recording (it may have been all along), not that it
// changed its mode. (After a reconnect: tst_scene_lostconnection.)
//
// Each row needs a console that has never been connected, so each runs in a process of its own:
// CTest runs this program once per row, naming it.

#include "tests/qml/dialogtesting.h"
#include "tests/qml/mainwindowtesting.h"
#include "tests/srcs/sitestate.h"

#include "srcs/controller/myambrix4.h"
#include "srcs/robots/mycom.h"

#include <QTemporaryFile>
#include <QtTest>

using namespace scenetesting;

namespace {

enum { Normal = 0, Mapping = 2, EditPathNetwork = 5 };

// The demo's hall and a robot, and a site of nothing: the master's site documents are the site
// the edit stands on (none), so that only the localisation mode could end the edit.
const char Scenario[] = R"({
  "maps": [{"name": "Hall", "width": 20, "height": 15, "resolution": 0.05, "offset": [0, 0], "markers": []}],
  "defaultMap": "Hall",
  "robots": [{"id": 1, "loop": [[1, 2], [5, 2]], "state": "idle", "sub-state": ""}],
  "locations": [],
  "stations": [],
  "stationTypes": [{"type-name": "Lathe"}],
  "paths": [],
  "areas": [],
  "jobs": []
})";

} // namespace

class TestFirstConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void firstModeOfTheFirstConnection_data();
    void firstModeOfTheFirstConnection();

private:
    SceneFixture m_scene;
};

void TestFirstConnection::initTestCase()
{
    QVERIFY(m_scene.start());
    QVERIFY(QTest::qWaitForWindowExposed(m_scene.window(), zel::test::patience()));
}

void TestFirstConnection::cleanup()
{
    closeNotices(m_scene);
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

void TestFirstConnection::firstModeOfTheFirstConnection_data()
{
    QTest::addColumn<bool>("recording"); // the first document reports a map recording
    QTest::newRow("amcl") << false;
    QTest::newRow("a map recording") << true;
}

void TestFirstConnection::firstModeOfTheFirstConnection()
{
    QFETCH(bool, recording);
    QObject *window = m_scene.window();
    QCOMPARE(MyAmbrix4::instance()->localizationMode(), int(MyAmbrix4::LocalizationMode_Unkown));
    window->setProperty("newMapName", QStringLiteral("Hall 9"));
    window->setProperty("userInteractionMode", EditPathNetwork);
    GoalPoseContainer::instance()->addNewGoalPose(9, 9);
    const QString drawn = siteState();

    QTemporaryFile scenario;
    QVERIFY(scenario.open());
    QCOMPARE(scenario.write(Scenario), qint64(sizeof(Scenario) - 1));
    QVERIFY(scenario.flush());
    zel::simfleet::SimFleet::Options options;
    options.scenarioFile = scenario.fileName();
    QString error;
    QVERIFY2(m_scene.startFleet(&error, options), qPrintable(error));
    if (recording)
        QVERIFY(publishMapRecording(m_scene, m_scene.fleet()->robotId(0)));
    MyCom::instance()->setServerAddress(m_scene.fleet()->masterEndpoint());
    QVERIFY(m_scene.reconnectToFleet());
    QTRY_VERIFY_WITH_TIMEOUT(m_scene.siteDocumentsRead(), Wait);
    QCOMPARE(MyAmbrix4::instance()->localizationMode(),
             int(recording ? MyAmbrix4::LocalizationMode_Slam : MyAmbrix4::LocalizationMode_Amcl));

    if (recording) {
        QTRY_COMPARE_WITH_TIMEOUT(window->property("userInteractionMode").toInt(), int(Mapping), Wait);
        QCOMPARE(shownNotice(m_scene), QStringLiteral("The fleet master is recording a map: the changes were not sent."));
        QCOMPARE(siteState(), QStringLiteral("poses  | stations  | paths  | areas "));
        return;
    }
    QCOMPARE(window->property("userInteractionMode").toInt(), int(EditPathNetwork));
    QVERIFY(m_scene.item(QStringLiteral("acceptButton"))->isVisible());
    QCOMPARE(shownNotice(m_scene), QString());
    QCOMPARE(siteState(), drawn);
    click(m_scene, m_scene.item(QStringLiteral("cancelButton")));
    QCOMPARE(window->property("userInteractionMode").toInt(), int(Normal));
    QCOMPARE(siteState(), QStringLiteral("poses  | stations  | paths  | areas "));
}

SCENE_TEST_MAIN(TestFirstConnection)
#include "tst_firstconnection.moc"
