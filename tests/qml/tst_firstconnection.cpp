// A console that has never been connected: the operator opens the path-network editor and edits
// before the first connection to the fleet master. That connection's first localisation
// document only says what the fleet's mode is: it moves the window nowhere and ends no editor.
// (A connection's first document that reports a map recording does both, as a change of the
// mode does: tst_scene_lostconnection, after a reconnect.)

#include "tests/qml/dialogtesting.h"
#include "tests/qml/mainwindowtesting.h"
#include "tests/srcs/sitestate.h"

#include "srcs/controller/myambrix4.h"
#include "srcs/robots/mycom.h"

#include <QTemporaryFile>
#include <QtTest>

using namespace scenetesting;

namespace {

enum { Normal = 0, EditPathNetwork = 5 };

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
    void firstModeLeavesTheEditor();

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

void TestFirstConnection::firstModeLeavesTheEditor()
{
    QObject *window = m_scene.window();
    QCOMPARE(MyAmbrix4::instance()->localizationMode(), int(MyAmbrix4::LocalizationMode_Unkown));
    window->setProperty("userInteractionMode", EditPathNetwork);
    GoalPoseContainer::instance()->addNewGoalPose(9, 9);
    const QString drawn = siteState();

    QTemporaryFile scenario;
    QVERIFY(scenario.open());
    QCOMPARE(scenario.write(Scenario), qint64(sizeof(Scenario) - 1));
    QVERIFY(scenario.flush());
    zel::simfleet::SimFleet::Options options;
    options.scenarioFile = scenario.fileName();
    QSignalSpy modeHeard(MyAmbrix4::instance(), &MyAmbrix4::localizationModeChanged);
    QString error;
    QVERIFY2(m_scene.connectToFleet(&error, options), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!modeHeard.isEmpty() && m_scene.siteDocumentsRead(), Wait);
    QCOMPARE(MyAmbrix4::instance()->localizationMode(), int(MyAmbrix4::LocalizationMode_Amcl));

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
