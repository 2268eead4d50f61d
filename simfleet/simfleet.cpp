#include "simfleet/simfleet.h"

#include "simfleet/fleetmaster.h"
#include "simfleet/logging.h"
#include "simfleet/simfleetcore.h"
#include "simfleet/simrobot.h"
#include "simfleet/simserver.h"
#include "simfleet/stationtypesserver.h"

#include <QRandomGenerator>
#include <QTimer>

namespace zel {
namespace simfleet {

namespace {

// Simulation steps per second: the robots' pose rate.
const int kTickHz = 20;
// Attempts at a free block of addresses before giving up.
const int kBlockAttempts = 64;
// Robots fit between 127.X.Y.2 and 127.X.Y.254.
const int kMaxRobots = 253;

QHostAddress inBlock(const QHostAddress &block, int host)
{
    return QHostAddress(block.toIPv4Address() + quint32(host));
}

QHostAddress randomBlock()
{
    // 127.0.0.0/16 is left to programs that use the usual loopback addresses.
    const quint32 x = 1 + QRandomGenerator::global()->bounded(254);
    const quint32 y = QRandomGenerator::global()->bounded(256);
    return QHostAddress((127u << 24) | (x << 16) | (y << 8));
}

// The topic each late kind comes on.
QString lateTopic(LateKind kind)
{
    switch (kind) {
    case LateKind::GoalPoses:
        return QStringLiteral("smartlocations");
    case LateKind::Stations:
        return QStringLiteral("smartstations");
    case LateKind::PathNetwork:
        return QStringLiteral("pathnetwork");
    case LateKind::LocalisationMap:
        return QStringLiteral("map");
    case LateKind::NavigationMap:
        return QStringLiteral("mapPlanner");
    }
    return QString();
}

// The kinds that make up the master's site.
const LateKind kSiteKinds[] = {LateKind::GoalPoses, LateKind::Stations, LateKind::PathNetwork};

QString endpoint(const QHostAddress &address, quint16 port)
{
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}

} // namespace

SimFleetCore::SimFleetCore(const SimFleet::Options &options)
    : options(options)
    , anchor(new QObject)
{
    lateMs = {{LateKind::LocalisationMap, 0}, {LateKind::NavigationMap, 0}};
    for (LateKind kind : kSiteKinds)
        lateMs.insert(kind, options.siteDelayMs);
    for (auto it = options.lateMs.cbegin(); it != options.lateMs.cend(); ++it)
        lateMs.insert(it.key(), it.value());
    thread.setObjectName(QStringLiteral("simfleet"));
    anchor->moveToThread(&thread);
    thread.start();
}

SimFleetCore::~SimFleetCore()
{
    run([this] { destroyPeers(); });
    thread.quit();
    thread.wait();
    delete anchor;
}

void SimFleetCore::destroyPeers()
{
    // Robots first: some use the master's server.
    qDeleteAll(robots);
    robots.clear();
    delete ticker;
    delete http;
    delete master;
    const QList<SimServer *> servers = anchor->findChildren<SimServer *>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(servers);
    assets.reset();
    ticker = nullptr;
    http = nullptr;
    master = nullptr;
    masterServer = nullptr;
    running = false;
}

bool SimFleetCore::start(QString *error)
{
    if (running)
        return true;
    QString problem;
    scenario = options.scenarioFile.isEmpty() ? Scenario::builtIn() : Scenario::fromFile(options.scenarioFile, &problem);
    if (problem.isEmpty() && options.robots >= 0)
        scenario.spreadRobots(options.robots);
    if (problem.isEmpty() && scenario.robots.size() > kMaxRobots)
        problem = QStringLiteral("at most %1 robots fit in an address block").arg(kMaxRobots);
    bool ok = problem.isEmpty();
    if (ok)
        run([&] { ok = makePeers(&problem); });
    if (!ok && error)
        *error = problem;
    return ok;
}

bool SimFleetCore::makePeers(QString *error)
{
    masterServer = new SimServer(anchor);
    master = new FleetMaster(masterServer, scenario, &masterLog, anchor);
    master->setLayoutFromPaths(options.layoutFromPaths);
    for (auto it = lateMs.cbegin(); it != lateMs.cend(); ++it)
        masterServer->setLateTopic(lateTopic(it.key()), it.value());
    http = new StationTypesServer([this] { return master->stationTypes(); }, anchor);
    if (options.hostile)
        http->setReply(StationTypesServer::Reply::Catalogue, true);
    else
        http->setReply(options.stationTypesReply);
    assets.reset(new RobotAssets);
    for (const ScenarioRobot &r : qAsConst(scenario.robots)) {
        SimServer *server = r.onMaster ? masterServer : new SimServer(anchor);
        robots << new SimRobot(server, r, assets.get(), anchor);
        robotIds << r.id;
    }
    // The laser and camera topics come with init(); without shared-memory segments.
    for (SimServer *server : anchor->findChildren<SimServer *>(QString(), Qt::FindDirectChildrenOnly)) {
        server->readParameters(assets->parameterFile, assets->parameterFile);
        server->init();
    }
    const auto robotWithId = [this](int id) -> SimRobot * {
        for (SimRobot *r : qAsConst(robots)) {
            if (r->id() == id)
                return r;
        }
        return nullptr;
    };
    QObject::connect(master, &FleetMaster::robotPoseSet, anchor, [robotWithId](int id, double x, double y, double phi) {
        if (SimRobot *r = robotWithId(id))
            r->setPose(x, y, phi);
    });
    QObject::connect(master, &FleetMaster::robotStateSet, anchor, [robotWithId](int id, const QString &state) {
        if (SimRobot *r = robotWithId(id))
            r->setState(state);
    });

    // The bus servers listen on every address, so they need ports, not addresses: the
    // master's asked-for port (or a free one) and a free port for every other robot.
    for (SimServer *server : anchor->findChildren<SimServer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!server->start(server == masterServer ? options.masterPort : 0, error)) {
            destroyPeers();
            return false;
        }
    }
    bool bound = false;
    if (!options.masterAddress.isNull()) {
        bound = bind(inBlock(options.masterAddress, -1), error);
    } else {
        for (int attempt = 0; attempt < kBlockAttempts && !bound; ++attempt)
            bound = bind(randomBlock(), error);
    }
    if (!bound) {
        destroyPeers();
        return false;
    }
    // Listening claimed the block; an unreachable service gives its port back until opened.
    if (!options.stationTypesReachable)
        http->close();

    QVector<RobotEntry> table;
    for (int i = 0; i < robots.size(); ++i) {
        RobotEntry e;
        e.id = scenario.robots[i].id;
        e.state = scenario.robots[i].state;
        e.subState = scenario.robots[i].subState;
        e.fleetType = scenario.robots[i].onMaster ? QStringLiteral("master") : QStringLiteral("slave");
        const SimServer *server = robots[i]->server();
        e.address = server->port() == SimFleet::DefaultPort ? server->address().toString()
                                                            : endpoint(server->address(), server->port());
        e.position = robots[i]->position();
        table << e;
    }
    master->setRobots(table);
    master->publishAll();
    if (options.hostile) {
        masterHostile = hostileMasterDocuments();
        robotHostile = hostileRobotDocuments();
        master->setStationTypes(hostileStationTypes());
        for (SimRobot *r : qAsConst(robots))
            r->setRotatingLogFaults(true);
    }

    ticker = new QTimer(anchor);
    ticker->setTimerType(Qt::PreciseTimer);
    ticker->setInterval(1000 / kTickHz);
    QObject::connect(ticker, &QTimer::timeout, anchor, [this] { tick(); });
    clock.start();
    ticker->start();
    running = true;
    return true;
}

// Takes one block: the HTTP service binds the master's address in it (the bus servers bind
// no address of their own), and the peers are named by the block's addresses.
bool SimFleetCore::bind(const QHostAddress &block, QString *error)
{
    const QHostAddress masterHost = inBlock(block, 1);
    if (!http->listen(masterHost, options.httpPort, error))
        return false;
    masterServer->setAddress(masterHost);
    robotEndpoints.clear();
    for (int i = 0; i < robots.size(); ++i) {
        SimServer *server = robots[i]->server();
        if (server != masterServer)
            server->setAddress(inBlock(block, 2 + i));
        robotEndpoints << endpoint(server->address(), server->port());
    }
    masterAddress = masterHost;
    masterPort = masterServer->port();
    httpPort = http->port();
    return true;
}

void SimFleetCore::setLateDelay(LateKind kind, int ms)
{
    lateMs.insert(kind, ms);
    if (masterServer)
        masterServer->setLateTopic(lateTopic(kind), ms);
}

void SimFleetCore::tick()
{
    const qint64 now = clock.elapsed();
    const double seconds = (now - lastTick) / 1000.0;
    lastTick = now;
    for (SimRobot *r : qAsConst(robots)) {
        r->step(seconds, documentsHeld ? -1 : ticks);
        master->setRobotPosition(r->id(), r->position());
    }
    if (++ticks % kTickHz != 0 || documentsHeld)
        return;
    master->publishStatus();
    if (options.hostile)
        hostileStep(ticks / kTickHz);
}

// Every second the master publishes the next hostile document or, the second after, its
// valid document of the same topic again; each robot does the same every five seconds, the
// robots taking turns.
void SimFleetCore::hostileStep(int step)
{
    const auto turn = [](DocumentStore &documents, SimServer *server, const QVector<HostileDocument> &list, int n) {
        const Document &d = list.at((n / 2) % list.size()).document;
        if (n % 2 == 0)
            publishDocument(server, d);
        else
            documents.republish(d.topic);
    };
    turn(master->documents(), masterServer, masterHostile, step - 1);
    for (int i = 0; i < robots.size(); ++i) {
        const int slot = step - 1 + i;
        if (slot % 5 < 2)
            turn(robots[i]->documents(), robots[i]->server(), robotHostile, slot / 5 * 2 + slot % 5);
    }
}

// --- SimFleet ------------------------------------------------------------------------------

SimFleet::SimFleet(const Options &options)
    : core(new SimFleetCore(options))
{
}

SimFleet::SimFleet()
    : SimFleet(Options())
{
}

SimFleet::~SimFleet() = default;

bool SimFleet::start(QString *error)
{
    return core->start(error);
}

bool SimFleet::isRunning() const
{
    bool running = false;
    core->run([&] { running = core->running; });
    return running;
}

QHostAddress SimFleet::masterAddress() const
{
    return core->masterAddress;
}

quint16 SimFleet::masterPort() const
{
    return core->masterPort;
}

quint16 SimFleet::httpPort() const
{
    return core->httpPort;
}

QString SimFleet::masterEndpoint() const
{
    return endpoint(core->masterAddress, core->masterPort);
}

int SimFleet::robotCount() const
{
    return core->robotIds.size();
}

int SimFleet::robotId(int robot) const
{
    return core->robotIds.value(robot, -1);
}

QString SimFleet::robotEndpoint(int robot) const
{
    return core->robotEndpoints.value(robot);
}

namespace {
FrameLog *logOf(SimFleetCore *core, int peer)
{
    if (peer == SimFleet::Master)
        return &core->masterLog;
    return peer >= 0 && peer < core->robots.size() ? core->robots[peer]->frameLog() : nullptr;
}
} // namespace

QList<ClientFrame> SimFleet::frames(const QString &topic, int peer) const
{
    FrameLog *log = logOf(core.get(), peer);
    return log ? log->frames(topic) : QList<ClientFrame>();
}

bool SimFleet::waitForFrames(const QString &topic, int count, int timeoutMs, int peer) const
{
    FrameLog *log = logOf(core.get(), peer);
    return log && log->waitFor(topic, count, timeoutMs);
}

void SimFleet::clearFrames(int peer)
{
    if (FrameLog *log = logOf(core.get(), peer))
        log->clear();
}

namespace {
// The documents of a peer, in the fleet's thread; null for an unknown peer or a stopped fleet.
DocumentStore *documentsOf(SimFleetCore *core, int peer)
{
    if (!core->running)
        return nullptr;
    if (peer == SimFleet::Master)
        return &core->master->documents();
    return peer >= 0 && peer < core->robots.size() ? &core->robots[peer]->documents() : nullptr;
}
} // namespace

bool SimFleet::publish(const Document &document, int peer)
{
    bool ok = false;
    core->run([&] {
        if (DocumentStore *documents = documentsOf(core.get(), peer))
            ok = documents->publish(document);
    });
    return ok;
}

bool SimFleet::republish(const QString &topic, int peer)
{
    bool ok = false;
    core->run([&] {
        if (DocumentStore *documents = documentsOf(core.get(), peer))
            ok = documents->republish(topic);
    });
    return ok;
}

Document SimFleet::document(const QString &topic, int peer) const
{
    Document d;
    core->run([&] {
        if (DocumentStore *documents = documentsOf(core.get(), peer))
            d = documents->document(topic);
    });
    return d;
}

namespace {
// Runs f for each robot (a null index) or for one, in the fleet's thread.
template <typename F>
void forRobots(SimFleetCore *core, int robot, F f)
{
    core->run([&] {
        for (int i = 0; i < core->robots.size(); ++i) {
            if (robot < 0 || robot == i)
                f(core->robots[i]);
        }
    });
}
} // namespace

void SimFleet::holdMotion(bool hold)
{
    forRobots(core.get(), -1, [&](SimRobot *r) { r->setHeld(hold); });
}

void SimFleet::keepDriveCommands(bool keep)
{
    forRobots(core.get(), -1, [&](SimRobot *r) { r->setDriveKept(keep); });
}

void SimFleet::holdDocuments(bool hold)
{
    core->run([&] { core->documentsHeld = hold; });
}

void SimFleet::setSiteDelay(int ms)
{
    core->run([&] {
        for (LateKind kind : kSiteKinds)
            core->setLateDelay(kind, ms);
    });
}

void SimFleet::setLateDelay(LateKind kind, int ms)
{
    core->run([&] { core->setLateDelay(kind, ms); });
}

void SimFleet::setMappingEndRefused(bool refused)
{
    core->run([&] {
        if (core->master)
            core->master->setMappingEndRefused(refused);
    });
}

void SimFleet::setLogStepping(bool stepping)
{
    forRobots(core.get(), -1, [&](SimRobot *r) { r->setLogStepping(stepping); });
}

bool SimFleet::isWaitingForLogRelease(int robot) const
{
    bool waiting = false;
    forRobots(core.get(), robot, [&](SimRobot *r) { waiting = r->isWaitingForLogRelease(); });
    return waiting;
}

void SimFleet::releaseLogStep(int robot)
{
    if (robot >= 0)
        forRobots(core.get(), robot, [](SimRobot *r) { r->releaseLogStep(); });
}

void SimFleet::setLogFault(int robot, LogFault fault)
{
    if (robot >= 0)
        forRobots(core.get(), robot, [&](SimRobot *r) { r->setLogFault(fault); });
}

void SimFleet::setLogNames(int robot, const QStringList &names)
{
    if (robot >= 0)
        forRobots(core.get(), robot, [&](SimRobot *r) { r->setLogNames(names); });
}

QVector<HostileDocument> SimFleet::hostileDocuments(int peer)
{
    return peer == Master ? hostileMasterDocuments() : hostileRobotDocuments();
}

void SimFleet::setStationTypes(const QByteArray &body)
{
    core->run([&] {
        if (core->master)
            core->master->setStationTypes(body);
    });
}

void SimFleet::setStationTypesReply(StationTypesServer::Reply reply)
{
    core->run([&] {
        if (core->http)
            core->http->setReply(reply);
    });
}

bool SimFleet::setStationTypesReachable(bool reachable, QString *error)
{
    bool ok = false;
    core->run([&] {
        if (!core->http) {
            if (error)
                *error = QStringLiteral("the fleet is not running");
            return;
        }
        core->http->close();
        ok = !reachable || core->http->listen(core->masterAddress, core->httpPort, error);
    });
    return ok;
}

} // namespace simfleet
} // namespace zel
