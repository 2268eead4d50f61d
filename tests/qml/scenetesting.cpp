#include "tests/qml/scenetesting.h"

#include "qml/sceneresources.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/robots/mycom.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/stationscontainer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QDir>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>

namespace scenetesting {

namespace {

QMutex warningsMutex;
QStringList warnings;
QList<QRegularExpression> expected;
QtMessageHandler previousHandler = nullptr;

bool fromScene(const QMessageLogContext &context, const QString &message)
{
    const QLatin1String category(context.category ? context.category : "");
    return category == QLatin1String("qml") || category == QLatin1String("js")
        || message.contains(QLatin1String("qrc:/"));
}

// Records a warning unless a test expects it; true when recorded.
bool record(const QString &message)
{
    QMutexLocker lock(&warningsMutex);
    if (std::any_of(expected.cbegin(), expected.cend(),
                    [&](const QRegularExpression &e) { return e.match(message).hasMatch(); }))
        return false;
    warnings << message;
    return true;
}

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && fromScene(context, message))
        record(message);
    previousHandler(type, context, message);
}

} // namespace

void SceneWarnings::install()
{
    previousHandler = qInstallMessageHandler(collectWarnings);
}

void SceneWarnings::watch(QQmlEngine *engine)
{
    engine->setOutputWarningsToStandardError(false);
    QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors) {
            // Printed as well, so that the log shows where the test went wrong.
            if (record(error.toString()))
                qInfo().noquote() << "QML warning:" << error.toString();
        }
    });
}

void SceneWarnings::expect(const QString &pattern)
{
    const QRegularExpression e(pattern);
    QTest::ignoreMessage(QtWarningMsg, e);
    QMutexLocker lock(&warningsMutex);
    expected << e;
}

QStringList SceneWarnings::take()
{
    QMutexLocker lock(&warningsMutex);
    expected.clear();
    return std::exchange(warnings, QStringList());
}

SceneEnvironment *environmentInstance = nullptr;

SceneEnvironment::SceneEnvironment()
{
    environmentInstance = this;
    // The runtime folder must belong to the user and be private, or the toolkit warns.
    QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

SceneEnvironment::~SceneEnvironment()
{
    environmentInstance = nullptr;
}

SceneEnvironment *SceneEnvironment::instance()
{
    return environmentInstance;
}

RecordingPlatform &SceneEnvironment::platform()
{
    if (!m_platform)
        m_platform = std::make_unique<RecordingPlatform>(m_downloads.path());
    return *m_platform;
}

SceneFixture::SceneFixture() = default;

SceneFixture::~SceneFixture()
{
    // The console stops the robot API before the engine goes; the fleet goes last.
    m_console.reset();
    m_fleet.reset();
}

bool SceneFixture::start()
{
    environment().platform();
    initSceneResources();
    Console::prepareApplication();
    m_console = std::make_unique<Console>();
    SceneWarnings::watch(m_console->engine());
    if (!m_console->load())
        return false;
    m_window = qobject_cast<QQuickWindow *>(m_console->engine()->rootObjects().value(0));
    return m_window;
}

bool SceneFixture::startFleet(QString *error, const zel::simfleet::SimFleet::Options &options)
{
    m_fleet = std::make_unique<zel::simfleet::SimFleet>(options);
    return m_fleet->start(error);
}

bool SceneFixture::connectToFleet(QString *error, const zel::simfleet::SimFleet::Options &options)
{
    if (!startFleet(error, options))
        return false;
    MyCom *com = MyCom::instance();
    com->setServerAddress(m_fleet->masterEndpoint());
    com->establishConnection();
    if (!QTest::qWaitFor([com] { return com->connectionStatus() == MyCom::Connected; }, Wait)) {
        *error = QStringLiteral("no connection to the simulated fleet master");
        return false;
    }
    return true;
}

bool SceneFixture::connectWithStationsWaiting(QString *error, const zel::simfleet::SimFleet::Options &options)
{
    if (!connectToFleet(error, options))
        return false;
    // The fleet's localisation mode heard, and its site shown.
    const bool shown = QTest::qWaitFor(
        [] {
            return MyAmbrix4::instance()->localizationMode() == MyAmbrix4::LocalizationMode_Amcl
                   && GoalPoseContainer::instance()->count() > 0 && !PathNetwork::instance()->network().isEmpty()
                   && StationsContainer::instance()->isWaiting() && !MyAmbrix4::instance()->applyingSiteDocuments();
        },
        Wait);
    if (!shown) {
        *error = QStringLiteral("the simulated fleet's site, its stations waiting for their types, was not shown");
        return false;
    }
    if (!centreDemoSite()) {
        *error = QStringLiteral("no map view");
        return false;
    }
    return true;
}

bool SceneFixture::centreDemoSite()
{
    QQuickItem *view = item(QStringLiteral("content"));
    if (!view)
        return false;
    view->setProperty("scaleFactor", 0.25);
    view->setProperty("xtrans", 50);
    view->setProperty("ytrans", 450);
    return true;
}

bool SceneFixture::reconnectToFleet()
{
    MyCom *com = MyCom::instance();
    if (com->connectionStatus() != MyCom::NotConnected) {
        com->closeConnection();
        if (!QTest::qWaitFor([com] { return com->connectionStatus() == MyCom::NotConnected; }, Wait))
            return false;
    }
    // The status and the documents come on separate turns. A test that went on at the status
    // alone could enter a mode that the documents then end unasked (a map recording under way).
    QSignalSpy modeHeard(MyAmbrix4::instance(), &MyAmbrix4::localizationModeChanged);
    com->establishConnection();
    return QTest::qWaitFor([&] { return com->connectionStatus() == MyCom::Connected && !modeHeard.isEmpty(); }, Wait);
}

bool SceneFixture::siteDocumentsRead() const
{
    const GoalPoseContainer *goalPoses = GoalPoseContainer::instance();
    const StationsContainer *stations = StationsContainer::instance();
    const PathNetwork *network = PathNetwork::instance();
    return goalPoses && stations && network && !goalPoses->document().readsNextInFull()
           && !stations->document().readsNextInFull() && !network->document().readsNextInFull()
           && !stations->isWaiting() && !MyAmbrix4::instance()->applyingSiteDocuments();
}

bool SceneFixture::siteSettled() const
{
    return siteDocumentsRead() && !GoalPoseContainer::instance()->document().awaitsAnswer()
           && !StationsContainer::instance()->document().awaitsAnswer()
           && !PathNetwork::instance()->document().awaitsAnswer()
           && !MyAmbrix4::instance()->navigationMapDocument().awaitsAnswer() && !MyAmbrix4::instance()->siteArriving();
}

QQuickItem *SceneFixture::item(const QString &objectName) const
{
    if (!m_window)
        return nullptr;
    if (m_window->contentItem()->objectName() == objectName)
        return m_window->contentItem();
    // An application window is the object parent of the items it holds, not its content item.
    if (QQuickItem *found = m_window->findChild<QQuickItem *>(objectName))
        return found;
    return m_window->contentItem()->findChild<QQuickItem *>(objectName);
}

bool waitForFrameShown(QQuickWindow *window)
{
    bool shown = false;
    QObject here; // goes first, and the connection with it
    QObject::connect(window, &QQuickWindow::frameSwapped, &here, [&shown] { shown = true; }, Qt::QueuedConnection);
    window->update();
    return QTest::qWaitFor([&shown] { return shown; }, Wait);
}

QQuickItem *robotItem(const SceneFixture &scene, int robotId)
{
    if (!scene.window())
        return nullptr;
    QVariant found;
    QMetaObject::invokeMethod(scene.window(), "robotFromId", Q_RETURN_ARG(QVariant, found), Q_ARG(QVariant, robotId));
    return qobject_cast<QQuickItem *>(found.value<QObject *>());
}

int layerCount(const QQuickItem *content, const QString &part)
{
    if (!content)
        return -1;
    // The parts that one item draws, and what it counts of them.
    static const QHash<QString, QPair<QString, const char *>> drawn{
        {QStringLiteral("pathLineVis"), {QStringLiteral("pathNetworkPainter"), "segmentCount"}},
        {QStringLiteral("pathNodeVis"), {QStringLiteral("pathNetworkPainter"), "nodeCount"}},
        {QStringLiteral("navAreaNodeVis"), {QStringLiteral("navAreaCornersPainter"), "cornerCount"}},
        {QStringLiteral("navAreaBackgroundVis"), {QStringLiteral("navAreaPolygonsPainter"), "areaCount"}}};
    const auto painted = drawn.constFind(part);
    if (painted != drawn.cend()) {
        const auto *painter = content->findChild<QQuickItem *>(painted->first);
        return painter ? painter->property(painted->second).toInt() : -1;
    }
    const auto *layer = content->findChild<QQuickItem *>(part);
    return layer ? layer->childItems().size() : -1;
}

QStringList fleetCommands(const SceneFixture &scene)
{
    QStringList texts;
    for (const zel::simfleet::ClientFrame &frame : scene.fleet()->frames(QStringLiteral("fleetcom_request")))
        texts << frame.text;
    return texts;
}

bool publishMapRecording(const SceneFixture &scene, int robotId)
{
    const QByteArray slam = QStringLiteral(R"({"localization":"slam","veldoID":%1})").arg(robotId).toUtf8();
    return scene.fleet()->publish({QStringLiteral("localizationMode"), slam, {}, {}});
}

zel::simfleet::Document tableWithRobot(const zel::simfleet::Document &table, const QJsonObject &robot)
{
    QJsonObject document = QJsonDocument::fromJson(table.json).object();
    QJsonArray robots = document.value(QLatin1String("DATA")).toArray();
    QJsonObject row{{"sub-state", ""}, {"fleet-type", "slave"}, {"timeliness", ""}, {"ipaddress", ""}};
    for (auto field = robot.begin(); field != robot.end(); ++field)
        row.insert(field.key(), field.value());
    robots << row;
    document.insert(QStringLiteral("DATA"), robots);
    zel::simfleet::Document withRobot = table;
    withRobot.json = QJsonDocument(document).toJson(QJsonDocument::Compact);
    return withRobot;
}

void saveScreenshot(const QImage &image, const QString &name)
{
    const QString folder = QDir::currentPath() + QStringLiteral("/screenshots");
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QVERIFY2(!image.isNull(), qPrintable(QStringLiteral("No picture to save as %1").arg(path)));
    QVERIFY2(QDir().mkpath(folder) && image.save(path), qPrintable(QStringLiteral("Could not save %1").arg(path)));
}

} // namespace scenetesting
