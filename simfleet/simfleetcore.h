#pragma once

#include "simfleet/simfleet.h"
#include "simfleet/framelog.h"
#include "simfleet/hostile.h"
#include "simfleet/robotassets.h"
#include "simfleet/scenario.h"

#include <QElapsedTimer>
#include <QThread>
#include <QVector>

#include <memory>

class QTimer;

namespace zel {
namespace simfleet {

class FleetMaster;
class SimRobot;
class SimServer;
class StationTypesServer;

// The objects of a simulated fleet, made, used and destroyed in the fleet's own thread.
class SimFleetCore
{
public:
    explicit SimFleetCore(const SimFleet::Options &options);
    ~SimFleetCore();

    // Runs f in the fleet's thread and waits for it.
    template <typename F>
    void run(F f) const
    {
        if (QThread::currentThread() == &thread)
            f();
        else
            QMetaObject::invokeMethod(anchor, f, Qt::BlockingQueuedConnection);
    }

    bool start(QString *error);
    // A kind's delay from now on; in the fleet's thread.
    void setLateDelay(LateKind kind, int ms);

    const SimFleet::Options options;
    Scenario scenario;
    mutable QThread thread;
    QObject *anchor = nullptr;
    bool running = false;

    // Owned by anchor, in the fleet's thread.
    SimServer *masterServer = nullptr;
    FleetMaster *master = nullptr;
    FrameLog masterLog;
    StationTypesServer *http = nullptr;
    QVector<SimRobot *> robots;
    std::unique_ptr<RobotAssets> assets;
    QTimer *ticker = nullptr;
    QVector<HostileDocument> masterHostile;
    QVector<HostileDocument> robotHostile;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    int ticks = 0;
    bool documentsHeld = false;
    // Every kind's delay, in ms.
    QMap<LateKind, int> lateMs;

    // Filled at start, read-only afterwards.
    QHostAddress masterAddress;
    quint16 masterPort = 0;
    quint16 httpPort = 0;
    QVector<int> robotIds;
    QVector<QString> robotEndpoints;

private:
    bool makePeers(QString *error);
    bool bind(const QHostAddress &block, QString *error);
    void tick();
    void hostileStep(int step);
    void destroyPeers();
};

} // namespace simfleet
} // namespace zel
