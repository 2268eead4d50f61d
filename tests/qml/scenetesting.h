#pragma once

// What every scene test shares: a message handler that fails the test on any warning from QML,
// an environment in which nothing on the desktop opens, and the console with its main window.

#include "simfleet/simfleet.h"
#include "srcs/app/console.h"
#include "tests/common/testmain.h"
#include "tests/common/testtiming.h"
#include "tests/srcs/recordingplatform.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class QQmlEngine;

namespace scenetesting {

const int Wait = zel::test::patience(30000);

// Collects what the scene warns about: messages of the categories "qml" and "js", every
// message naming a document in the resources, and every warning an engine reports. Warnings
// of other kinds pass through unrecorded.
class SceneWarnings
{
public:
    // Installs the handler; once per test program, before anything is loaded.
    static void install();
    // Records every warning the engine reports (it then no longer prints them itself).
    static void watch(QQmlEngine *engine);
    // A warning the test causes on purpose: ignored once by the test and not recorded.
    static void expect(const QString &pattern);
    // The warnings seen since the last call, which clears them and the expected patterns.
    static QStringList take();
};

// A test's own desktop: temporary runtime, settings and download folders, and a platform that
// records what would be opened. SCENE_TEST_MAIN makes it before the application object, so
// that the toolkit never sees the desktop's own folders.
class SceneEnvironment
{
public:
    SceneEnvironment();
    ~SceneEnvironment();
    static SceneEnvironment *instance();

    QString downloadFolder() const { return m_downloads.path(); }
    // Made on first use, once the application object exists.
    RecordingPlatform &platform();

private:
    QTemporaryDir m_runtime;
    QTemporaryDir m_config;
    QTemporaryDir m_downloads;
    std::unique_ptr<RecordingPlatform> m_platform;
};

// The console as the program makes it, its main window loaded, optionally beside a simulated
// fleet.
class SceneFixture
{
public:
    SceneFixture();
    ~SceneFixture();
    SceneFixture(const SceneFixture &) = delete;
    SceneFixture &operator=(const SceneFixture &) = delete;

    // Prepares the application, makes the console and loads the main window. False when the
    // window did not load.
    bool start();
    // Starts the simulated fleet (the demo scenario unless options say otherwise); false with the
    // reason on failure.
    bool startFleet(QString *error, const zel::simfleet::SimFleet::Options &options = {});
    // startFleet(), then points the fleet-master connection at it and connects; false with the
    // reason on failure.
    bool connectToFleet(QString *error, const zel::simfleet::SimFleet::Options &options = {});
    // connectToFleet() to a fleet whose station types do not come (as `options` say), then waits
    // until the window has heard its localisation mode and shows its site, the stations waiting
    // for their types; and shows the built-in site, 20 by 15 metres, in the middle of the window.
    bool connectWithStationsWaiting(QString *error, const zel::simfleet::SimFleet::Options &options);
    // Shows the demo site, 20 by 15 metres, in the middle of the window; false without a map
    // view.
    bool centreDemoSite();
    // Connects to the simulated fleet again, closing the connection first when it is not closed
    // (which ends whatever mode the window is in), and waits until the window has heard the new
    // connection's localisation mode.
    bool reconnectToFleet();
    // Whether the site documents a new connection brings have all been read: after a lost
    // connection the first of each kind is read in full and replaces what the window holds, so
    // a test that edits the site or opens the editor before they came has its work undone.
    bool siteDocumentsRead() const;
    // Those read, no answer to an Accept awaited (of the site, or of the navigation map) and no
    // site document or map on its way that may change the site: an Accept pressed now is
    // decided against the master's site as the window shows it, not held while the master's
    // answer to an earlier one is read.
    bool siteSettled() const;

    Console *console() const { return m_console.get(); }
    zel::simfleet::SimFleet *fleet() const { return m_fleet.get(); }
    QQuickWindow *window() const { return m_window; }
    // The item of the main window with this object name, or nullptr.
    QQuickItem *item(const QString &objectName) const;
    SceneEnvironment &environment() { return *SceneEnvironment::instance(); }

private:
    std::unique_ptr<zel::simfleet::SimFleet> m_fleet;
    std::unique_ptr<Console> m_console;
    QPointer<QQuickWindow> m_window;
};

// The map's item of the robot id, or nullptr while there is none.
QQuickItem *robotItem(const SceneFixture &scene, int robotId);
// What a part of a layer under the item shows: its items, or what one item draws: the path
// network's segments ("pathLineVis"), its nodes in the editor ("pathNodeVis"), the areas'
// polygons ("navAreaBackgroundVis") and corners ("navAreaNodeVis"); -1 where there is no such
// part.
int layerCount(const QQuickItem *content, const QString &part);
// The fleet text commands the simulated fleet master has received, in their order.
QStringList fleetCommands(const SceneFixture &scene);
// The simulated fleet master reports a map recording by the robot `robotId`; false when it could
// not publish.
bool publishMapRecording(const SceneFixture &scene, int robotId);
// The fleet's robot table `table` with one robot more, given by its fields as the master writes
// them ("state", "timeliness" and so on; "id" at least).
zel::simfleet::Document tableWithRobot(const zel::simfleet::Document &table, const QJsonObject &robot);
// Asks the window for a frame and waits until one has been shown; false when none came. The
// render thread tells of the frame: the news is taken on this thread, where a signal spy would
// be written by the render thread while this one reads or destroys it.
bool waitForFrameShown(QQuickWindow *window);
// Saves a screenshot as screenshots/<name>.png in the test's working folder, and fails the
// running test when it cannot: a picture that a reader is told to look at must be there.
void saveScreenshot(const QImage &image, const QString &name);

} // namespace scenetesting

// The main function of a scene test: the environment, the warning handler, the application,
// then the test object, which goes (and with it the console and the fleet of its fixture) after
// the test functions and before the framework stops logging (tests/common/testmain.h).
#define SCENE_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char *argv[])                                                             \
    {                                                                                            \
        scenetesting::SceneEnvironment environment;                                              \
        scenetesting::SceneWarnings::install();                                                  \
        QGuiApplication app(argc, argv);                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                               \
        return zel::test::runThenDestroy(std::make_unique<TestObject>(), argc, argv);            \
    }
