#include "srcs/app/console.h"

#include "api2/com.h"
#include "resources/modelresources.h"
#include "srcs/app/appsettings.h"
#include "srcs/maps/cameraimageprovider.h"
#include "srcs/drawings/debugobject.h"
#include "srcs/drawings/debugobjects.h"
#include "srcs/drawings/debugobjectsimageprovider.h"
#include "srcs/site/goalpose.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/app/help.h"
#include "srcs/controller/jobcontainer.h"
#include "srcs/app/log.h"
#include "srcs/base/logging.h"
#include "srcs/maps/mapprovider.h"
#include "srcs/maps/mapprovidernotifier.h"
#include "srcs/robots/masterrestclient.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/robots/mycom.h"
#include "srcs/site/navarea.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/site/navareapoint.h"
#include "srcs/robots/navigationplanpoint.h"
#include "srcs/maps/navmappainter.h"
#include "srcs/site/path.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/items/navareacornersitem.h"
#include "srcs/items/navareapolygonsitem.h"
#include "srcs/items/pathnetworkitem.h"
#include "srcs/site/pathnode.h"
#include "srcs/site/pathstatus.h"
#include "srcs/site/pathstatusdata.h"
#include "srcs/items/pathstatusitem.h"
#include "srcs/items/goalposesitem.h"
#include "srcs/items/quadbatchlayer.h"
#include "srcs/items/stationsitem.h"
#include "srcs/base/allocator.h"
#include "srcs/base/platform.h"
#include "srcs/base/pngerrors.h"
#include "srcs/base/pose.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcom.h"
#include "srcs/robots/robotcontainer.h"
#include "srcs/robots/robotinfo.h"
#include "srcs/site/siteedit.h"
#include "srcs/app/unaskedends.h"
#include "srcs/base/noticeboard.h"
#include "srcs/site/station.h"
#include "srcs/site/stationscontainer.h"
#include "srcs/base/utils.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointF>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QVector>

const QUrl Console::MainDocument(QStringLiteral("qrc:///qml/main.qml"));

namespace {

QByteArray moduleName(const char *lastComponent)
{
    return QByteArray(Console::ModulePrefix) + QByteArray(lastComponent).toLower();
}

// The engine keeps what a singleton provider returns and would delete it with itself; the
// console deletes its objects itself, after the engine.
template <typename T>
void registerSingleton(T *object, const char *typeName)
{
    qmlRegisterSingletonType<T>(moduleName(typeName).constData(), 1, 0, typeName,
                                [object](QQmlEngine *, QJSEngine *) -> QObject * {
                                    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
                                    return object;
                                });
}

template <typename T>
void registerUncreatable(const char *typeName, const char *module = nullptr)
{
    qmlRegisterUncreatableType<T>(moduleName(module ? module : typeName).constData(), 1, 0, typeName, QString());
}

} // namespace

void Console::prepareApplication()
{
    // Before anything opens a descriptor of its own: every robot's connection takes a few.
    Platform::raiseOpenFileLimit();
    // glibc gives each thread that allocates an arena of its own, up to eight per processor,
    // and every arena keeps up to 64 MB of address space with what its threads freed cached in
    // it. Each robot connection has two threads that allocate and free values all the time, so
    // a fleet would spread its few tens of megabytes in use over dozens of arenas and hold
    // several hundred megabytes resident. A few arenas keep that level down at a small cost in
    // lock contention. jemalloc and tcmalloc, when built with, have like bounds in their
    // settings (srcs/app/*settings.cpp); mimalloc has no arenas to bound.
    if (!Allocator::boundArenas(AllocatorArenas))
        qCDebug(lcStartup) << "The allocator did not take a bound on its arenas";
    qCInfo(lcStartup).noquote() << Allocator::description();
    // The scene's console.log lines (category "qml") are debug output like the model's: off
    // unless QT_LOGGING_RULES, which takes precedence over these rules, turns them on.
    QLoggingCategory::setFilterRules(QStringLiteral("qml.debug=false"));
    if (!PngErrors::install())
        qCWarning(lcStartup) << "libpng not found in the process; its errors go to standard error uncounted";
    initModelResources();
    const int font = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/DejaVuSans.ttf"));
    const QStringList families = QFontDatabase::applicationFontFamilies(font);
    qCDebug(lcStartup) << "embedded font families:" << families;
    if (families.isEmpty())
        qCWarning(lcStartup) << "The embedded font could not be registered; the system's font stays";
    else
        QGuiApplication::setFont(QFont(families.first(), 10));

    QCoreApplication::setOrganizationName(QStringLiteral("ZEL GmbH"));
    // Not used for the settings on Linux, but the file dialogs of the scene need one.
    QCoreApplication::setOrganizationDomain(QStringLiteral("zel-gmbh.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Ambrix"));
}

template <typename T>
T *Console::make()
{
    m_objects.push_back(std::make_unique<T>());
    return static_cast<T *>(m_objects.back().get());
}

Console::Console()
{
    qRegisterMetaType<QMap<int, RobotInfo>>("QMap<int,RobotInfo>");
    qRegisterMetaType<QVector<QPointF>>("QVector<QPointF>");
    qRegisterMetaType<NavigationPlanPoint>("NavigationPlanPoint");
    qRegisterMetaType<NavigationPlan>("NavigationPlan");
    qRegisterMetaType<Pose>("Pose");
    qRegisterMetaType<Pose *>("Pose*");
    qRegisterMetaType<QList<PathNode *>>("QList<PathNode*>");
    qRegisterMetaType<NavArea *>("NavArea*");

    // Every object the scene or a connection may reach is made now, before the document is
    // loaded, each after the ones it connects to when it is made: the fleet-master connection
    // before any other connection (the fleet component binds to the process's first one), and
    // everything its data goes to before it can deliver any.
    // The box of notices first: every object may tell the operator something.
    make<NoticeBoard>();
    make<NavMapPainter>();
    make<GoalPoseContainer>();
    StationsContainer *stations = make<StationsContainer>();
    make<NavAreaContainer>();
    make<MyCom>();
    MasterRestClient *catalogue = make<MasterRestClient>();
    QObject::connect(catalogue, &MasterRestClient::stationTypesReceived, stations, &StationsContainer::stationTypesReceived);
    QObject::connect(catalogue, &MasterRestClient::stationTypesFailed, stations, &StationsContainer::stationTypesFailed);
    make<DebugObjects>();
    make<RobotContainer>();
    make<JobContainer>();
    make<PathNetwork>();
    SiteEdit *siteEdit = make<SiteEdit>();
    make<PathStatus>();
    MyAmbrix4 *fleet = make<MyAmbrix4>();
    make<MapProviderNotifier>();
    make<Log>();
    make<AppSettings>();
    make<Help>();
    make<Utils>();

    // Before the scene is connected to any of it: the editors have ended, each with its notice,
    // by the time the window hears that it leaves their mode.
    m_objects.push_back(std::make_unique<UnaskedEnds>(object<MyCom>(), fleet, siteEdit, object<NavMapPainter>()));

    registerTypes();

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImageProvider(QStringLiteral("DebugObjectsImageProvider"), new DebugObjectsImageProvider);
    m_engine->addImageProvider(QStringLiteral("MapProvider"), new MapProvider);
    m_engine->addImageProvider(QStringLiteral("CameraImageProvider"), new CameraImageProvider);
    m_engine->rootContext()->setContextProperty(QStringLiteral("AmbrixVersion"),
                                                QStringLiteral("%1.%2.%3").arg(2).arg(4).arg(2));
    m_engine->rootContext()->setContextProperty(QStringLiteral("ShowSplashScreen"), true);
}

void Console::registerTypes()
{
    registerSingleton(object<Utils>(), "Utils");
    registerSingleton(object<MyCom>(), "MyCom");
    registerSingleton(object<MasterRestClient>(), "MasterRestClient");
    registerSingleton(object<MyAmbrix4>(), "MyAmbrix4");
    registerUncreatable<Robot>("RobotData");
    registerSingleton(object<RobotContainer>(), "RobotContainer");
    registerSingleton(object<JobContainer>(), "JobContainer");
    registerSingleton(object<MapProviderNotifier>(), "MapProviderNotifier");
    registerSingleton(object<NavMapPainter>(), "NavMapPainter");
    registerUncreatable<NavAreaPoint>("NavAreaPoint");
    registerUncreatable<NavArea>("NavArea");
    registerSingleton(object<NavAreaContainer>(), "NavAreaContainer");
    qmlRegisterType<NavAreaCornersItem>(moduleName("NavAreaContainer").constData(), 1, 0, "NavAreaCornersItem");
    qmlRegisterType<NavAreaPolygonsItem>(moduleName("NavAreaContainer").constData(), 1, 0, "NavAreaPolygonsItem");
    qmlRegisterType<Pose>(moduleName("Pose").constData(), 1, 0, "Pose");
    registerUncreatable<GoalPose>("GoalPose");
    registerSingleton(object<GoalPoseContainer>(), "GoalPoseContainer");
    qmlRegisterType<GoalPosesItem>(moduleName("GoalPoseContainer").constData(), 1, 0, "GoalPosesItem");
    registerUncreatable<Station>("Station");
    registerSingleton(object<StationsContainer>(), "StationsContainer");
    qmlRegisterType<StationsItem>(moduleName("StationsContainer").constData(), 1, 0, "StationsItem");
    qmlRegisterType<QuadBatchLayer>(moduleName("StationsContainer").constData(), 1, 0, "QuadBatchLayer");
    registerUncreatable<PathStatusData>("PathStatusData");
    registerSingleton(object<PathStatus>(), "PathStatus");
    qmlRegisterType<PathStatusItem>(moduleName("PathStatus").constData(), 1, 0, "PathStatusItem");
    registerUncreatable<PathNode>("PathNode");
    registerUncreatable<Path>("ZELPath", "path");
    registerSingleton(object<PathNetwork>(), "PathNetwork");
    qmlRegisterType<PathNetworkItem>(moduleName("PathNetwork").constData(), 1, 0, "PathNetworkItem");
    registerSingleton(object<SiteEdit>(), "SiteEdit");
    registerSingleton(object<NoticeBoard>(), "NoticeBoard");
    registerSingleton(object<UnaskedEnds>(), "UnaskedEnds");
    registerUncreatable<DebugObject>("DebugObject");
    registerSingleton(object<DebugObjects>(), "DebugObjects");
    registerSingleton(object<Log>(), "Log");
    registerSingleton(object<AppSettings>(), "AppSettings");
    registerSingleton(object<Help>(), "Help");
}

Console::~Console()
{
    // A robot driven by hand at the end (the window closed, a termination signal) would go on
    // at the drag's last velocity: its stop is written before the connections close.
    if (auto *robots = object<RobotContainer>())
        robots->endDriving(QDeadlineTimer(RobotCom::DriveWriteLimitMs));
    // No worker thread may still store data for a connection whose owner goes next.
    zel::veldo::api2::shutdown();
    m_engine.reset();
    while (!m_objects.empty())
        m_objects.pop_back();
}

bool Console::load(const QUrl &url)
{
    // Local documents load synchronously: the answer comes before load() returns.
    bool created = false;
    const QMetaObject::Connection watch = QObject::connect(
        m_engine.get(), &QQmlApplicationEngine::objectCreated, m_engine.get(),
        [&created](QObject *object, const QUrl &) { created = object != nullptr; });
    m_engine->load(url);
    QObject::disconnect(watch);
    if (!created)
        qCCritical(lcStartup).noquote() << "The document" << url.toString() << "could not be loaded";
    return created;
}
