// The console's start-up as the program makes it: every registered singleton and type seen
// from a QML document, the root-context properties, the image providers, a document that does
// not load, the default logging rules, and the teardown after the robot API has stopped.

#include "simfleet/simfleet.h"
#include "srcs/app/appsettings.h"
#include "srcs/app/console.h"
#include "srcs/drawings/debugobjects.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/app/help.h"
#include "srcs/controller/jobcontainer.h"
#include "srcs/app/log.h"
#include "srcs/maps/mapcodec.h"
#include "srcs/maps/mapprovidernotifier.h"
#include "srcs/robots/masterrestclient.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/robots/mycom.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/maps/navmappainter.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/pathstatus.h"
#include "srcs/base/peerimagedecoder.h"
#include "srcs/base/pngerrors.h"
#include "srcs/base/pose.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcontainer.h"
#include "srcs/site/stationscontainer.h"
#include "srcs/base/utils.h"
#include "tests/common/privatesettings.h"
#include "tests/common/testtiming.h"
#include "tests/srcs/peerimages.h"

#include <QQmlApplicationEngine>
#include <QQuickImageProvider>
#include <QQmlComponent>
#include <QQuickItem>
#include <QtTest>

#include <algorithm>

using zel::simfleet::SimFleet;

namespace {

const int kWait = zel::test::patience(30000);

QMutex warningsMutex;
QStringList warnings;
QList<QRegularExpression> expected;
QtMessageHandler previousHandler = nullptr;
// Every line of the given categories that reached the message handler, with its type.
const QStringList recordedCategories{QStringLiteral("qml"), QStringLiteral("console.images")};
QList<QPair<QtMsgType, QString>> recorded;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (recordedCategories.contains(QLatin1String(context.category))) {
        QMutexLocker lock(&warningsMutex);
        recorded << qMakePair(type, message);
    }
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&warningsMutex);
        if (std::none_of(expected.cbegin(), expected.cend(),
                         [&](const QRegularExpression &e) { return e.match(message).hasMatch(); }))
            warnings << message;
    }
    previousHandler(type, context, message);
}

void expectMessage(QtMsgType type, const QString &pattern)
{
    const QRegularExpression e(pattern);
    QTest::ignoreMessage(type, e);
    QMutexLocker lock(&warningsMutex);
    expected << e;
}

bool wasRecorded(QtMsgType type, const QString &text)
{
    QMutexLocker lock(&warningsMutex);
    return std::any_of(recorded.cbegin(), recorded.cend(),
                       [&](const QPair<QtMsgType, QString> &line) { return line.first == type && line.second.contains(text); });
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void sceneLogging_data();
    void sceneLogging();
    void pngErrorsCounted();
    void everyTypeFromQml();
    void missingDocument();
    void wholeFleetArrives();

private:
    QObject *loadTestDocument();

    zel::test::PrivateSettings m_settings;
    Console *m_console = nullptr;
};

void TestStartup::initTestCase()
{
    previousHandler = qInstallMessageHandler(collectWarnings);
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_settings.isValid());
    Console::prepareApplication();
    QCOMPARE(QGuiApplication::font().pointSize(), 10);
    QCOMPARE(QGuiApplication::font().family(), QStringLiteral("DejaVu Sans"));
    QVERIFY(!QCoreApplication::organizationDomain().isEmpty());
    m_console = new Console;
}

void TestStartup::cleanup()
{
    QMutexLocker lock(&warningsMutex);
    const QStringList seen = std::exchange(warnings, QStringList());
    expected.clear();
    lock.unlock();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

void TestStartup::cleanupTestCase()
{
    // The robot API stops first, then the engine and the model objects go.
    delete m_console;
    QVERIFY(!MyCom::instance());
    QVERIFY(!RobotContainer::instance());
    QVERIFY(!NavMapPainter::instance());
    qInstallMessageHandler(previousHandler);
}

QObject *TestStartup::loadTestDocument()
{
    if (!m_console->load(QUrl(QStringLiteral("qrc:///test/startup.qml"))))
        return nullptr;
    return m_console->engine()->rootObjects().constLast();
}

void TestStartup::sceneLogging_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("printed");

    QTest::newRow("console.log is debug output, off") << int(QtDebugMsg) << "scene debug line from logging.qml" << false;
    QTest::newRow("console.warn is printed") << int(QtWarningMsg) << "scene warning from logging.qml" << true;
}

// The program's own rules, with nothing in the environment: the scene's debug lines stay out
// of the log, its warnings do not.
void TestStartup::sceneLogging()
{
    if (!qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QSKIP("QT_LOGGING_RULES is set; it overrides the console's defaults");
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(bool, printed);

    expectMessage(QtWarningMsg, QStringLiteral("scene warning from logging.qml"));
    QVERIFY(m_console->load(QUrl(QStringLiteral("qrc:///test/logging.qml"))));
    QVERIFY(wasRecorded(QtWarningMsg, QStringLiteral("scene warning from logging.qml")));
    QCOMPARE(wasRecorded(QtMsgType(type), text), printed);
}

// libpng's own error text for a PNG that does not decode goes through the message handler as
// a counted warning, not past it onto standard error.
void TestStartup::pngErrorsCounted()
{
    QByteArray png = PeerImages::encode(PeerImages::pattern(64, 64), "PNG");
    // The image data cut short: the header reads, the pixels do not.
    png.truncate(png.size() - 40);
    const unsigned long long before = PngErrors::count();
    if (before == 0)
        expectMessage(QtWarningMsg, QStringLiteral("PNG reader error:"));
    QString error;
    QVERIFY(PeerImageDecoder::decodeBytes(png, &error).isNull());
    QVERIFY(!error.isEmpty());
    QCOMPARE(PngErrors::count(), before + 1);
    QCOMPARE(wasRecorded(QtWarningMsg, QStringLiteral("PNG reader error:")), before == 0);
}

void TestStartup::everyTypeFromQml()
{
    QObject *root = loadTestDocument();
    QVERIFY(root);
    QCOMPARE(root->property("version").toString(), QStringLiteral("2.4.2"));
    QCOMPARE(root->property("splash").toBool(), true);

    const QVariantMap singletons = root->property("singletons").toMap();
    const QMap<QString, QObject *> made{
        {"Utils", m_console->object<Utils>()},
        {"MyCom", MyCom::instance()},
        {"MasterRestClient", MasterRestClient::instance()},
        {"MyAmbrix4", MyAmbrix4::instance()},
        {"NavAreaContainer", NavAreaContainer::instance()},
        {"GoalPoseContainer", GoalPoseContainer::instance()},
        {"StationsContainer", StationsContainer::instance()},
        {"PathNetwork", PathNetwork::instance()},
        {"RobotContainer", RobotContainer::instance()},
        {"JobContainer", JobContainer::instance()},
        {"MapProviderNotifier", MapProviderNotifier::instance()},
        {"NavMapPainter", NavMapPainter::instance()},
        {"PathStatus", PathStatus::instance()},
        {"DebugObjects", DebugObjects::instance()},
        {"Log", m_console->object<Log>()},
        {"AppSettings", m_console->object<AppSettings>()},
        {"Help", m_console->object<Help>()},
    };
    QCOMPARE(singletons.keys(), made.keys());
    for (auto it = made.cbegin(); it != made.cend(); ++it) {
        QVERIFY2(it.value(), qPrintable(it.key()));
        QCOMPARE(singletons.value(it.key()).value<QObject *>(), it.value());
        QCOMPARE(QQmlEngine::objectOwnership(it.value()), QQmlEngine::CppOwnership);
    }

    QCOMPARE(root->property("robot").value<QObject *>(), nullptr);
    QCOMPARE(root->property("busy").toInt(), 2);
    QCOMPARE(root->property("navigationMap").toInt(), 1);
    QCOMPARE(root->property("mapWidth").toDouble(), 0.0);
    QCOMPARE(root->property("poseX").toDouble(), 1.5);
    QCOMPARE(root->property("slam").toInt(), int(MyAmbrix4::LocalizationMode_Slam));
    for (const char *name : {"goalPose", "station"})
        QCOMPARE(root->property(name).value<QObject *>(), nullptr);

    const auto image = [root](const char *name) { return root->findChild<QQuickItem *>(QLatin1String(name)); };
    QCOMPARE(image("defaultMap")->property("sourceSize").toSize(), QSize(1000, 1000));
    QCOMPARE(image("noCamera")->property("sourceSize").toSize(), QSize(320, 240));
    for (const char *id : {"DebugObjectsImageProvider", "MapProvider", "CameraImageProvider"})
        QVERIFY2(m_console->engine()->imageProvider(QLatin1String(id)), id);

    // A second document sees the same objects.
    QObject *second = loadTestDocument();
    QVERIFY(second && second != root);
    QCOMPARE(second->property("singletons").toMap(), singletons);
}

void TestStartup::missingDocument()
{
    expectMessage(QtWarningMsg, QStringLiteral("qrc:/test/missing.qml: No such file"));
    expectMessage(QtWarningMsg, QStringLiteral("QQmlApplicationEngine failed to load component"));
    expectMessage(QtCriticalMsg, QStringLiteral("could not be loaded"));
    QVERIFY(!m_console->load(QUrl(QStringLiteral("qrc:/test/missing.qml"))));
}

void TestStartup::wholeFleetArrives()
{
    SimFleet fleet;
    QString error;
    QVERIFY2(fleet.start(&error), qPrintable(error));
    MyCom *com = MyCom::instance();
    MapProviderNotifier *maps = MapProviderNotifier::instance();
    QSignalSpy drawings(DebugObjects::instance(), &DebugObjects::objectAdded);
    QSignalSpy localisationMaps(maps, &MapProviderNotifier::localisationMapChanged);
    QSignalSpy navigationMaps(maps, &MapProviderNotifier::navigationMapChanged);
    com->setServerAddress(fleet.masterEndpoint());
    com->establishConnection();
    QTRY_COMPARE_WITH_TIMEOUT(com->connectionStatus(), int(MyCom::Connected), kWait);

    // The fleet's documents reach their models, each robot's own connection its pose.
    RobotContainer *robots = RobotContainer::instance();
    QTRY_COMPARE_WITH_TIMEOUT(robots->count(), fleet.robotCount(), kWait);
    const Robot *robot = robots->findRobot(fleet.robotId(0));
    QVERIFY(robot);
    QTRY_VERIFY_WITH_TIMEOUT(robot->pose()->x() != 0 || robot->pose()->y() != 0, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(GoalPoseContainer::instance()->count() > 0, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(StationsContainer::instance()->count() > 0, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!PathNetwork::instance()->network().isEmpty(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!drawings.isEmpty(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!localisationMaps.isEmpty() && !navigationMaps.isEmpty(), kWait);
    QVERIFY(maps->width(MapProviderNotifier::LocalisationMap) > 0);
    QVERIFY(maps->resolution(MapProviderNotifier::NavigationMap) > 0);
    auto *provider = static_cast<QQuickImageProvider *>(m_console->engine()->imageProvider(QStringLiteral("MapProvider")));
    const QImage navigationMap = provider->requestImage(QStringLiteral("navigationMap"), nullptr, QSize());
    QVERIFY(!navigationMap.isNull());

    // Commands leave: a text command, and the edited navigation map as PNG.
    fleet.clearFrames();
    MyAmbrix4::instance()->setRobotPose(fleet.robotId(0), 1.5, -2.25, 90);
    QVERIFY(fleet.waitForFrames(QStringLiteral("fleetcom_request"), 1, kWait));
    QCOMPARE(fleet.frames(QStringLiteral("fleetcom_request")).constFirst().text,
             QStringLiteral("SetRobotPose %1 1.5 -2.25 90").arg(fleet.robotId(0)));
    NavMapPainter *painter = NavMapPainter::instance();
    painter->startEditing();
    QCOMPARE(painter->image().size(), navigationMap.size());
    painter->drawPoint(20, 20, true);
    painter->acceptChanges();
    QVERIFY(fleet.waitForFrames(QStringLiteral("mapPlannerEdited"), 1, kWait));
    const QImage sent = QImage::fromData(fleet.frames(QStringLiteral("mapPlannerEdited")).constFirst().json, "PNG");
    QCOMPARE(sent.size(), navigationMap.size());
    QCOMPARE(sent.pixel(20, 20), NavMapPainter::Forbidden);

    com->closeConnection();
    QTRY_COMPARE_WITH_TIMEOUT(com->connectionStatus(), int(MyCom::NotConnected), kWait);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
