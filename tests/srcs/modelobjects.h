#pragma once

// The console model's objects, made as the program makes them: the fleet-master connection
// first (the fleet component binds to the process's first connection), the fleet controller,
// which finds the others, last; deleted the other way round.

#include "srcs/drawings/debugobjects.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/controller/jobcontainer.h"
#include "srcs/robots/mycom.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/pathstatus.h"
#include "srcs/robots/robotcontainer.h"
#include "srcs/site/stationscontainer.h"

#include <QTest>

struct ModelObjects
{
    ModelObjects()
        : com(new MyCom), drawings(new DebugObjects), robots(new RobotContainer), jobs(new JobContainer),
          pathStatus(new PathStatus), goalPoses(new GoalPoseContainer), stations(new StationsContainer),
          network(new PathNetwork), areas(new NavAreaContainer), fleet(new MyAmbrix4)
    {
    }

    ~ModelObjects()
    {
        delete fleet;
        delete robots;
        delete com;
        delete jobs;
        delete pathStatus;
        delete areas;
        delete network;
        delete stations;
        delete goalPoses;
        delete drawings;
    }

    ModelObjects(const ModelObjects &) = delete;
    ModelObjects &operator=(const ModelObjects &) = delete;

    MyCom *com;
    DebugObjects *drawings;
    RobotContainer *robots;
    JobContainer *jobs;
    PathStatus *pathStatus;
    GoalPoseContainer *goalPoses;
    StationsContainer *stations;
    PathNetwork *network;
    NavAreaContainer *areas;
    MyAmbrix4 *fleet;
};

// The fleet master's three site documents, as it publishes them.
struct SiteDocuments
{
    QByteArray locations;
    QByteArray stations;
    QByteArray network;
};

// Ends the model's connection to the fleet master and, once it has ended, hands the model each
// kind's document again in other bytes (a space more: the same site); true once they are
// applied. The robot API hands over every document of a connection by the time it reports the
// connection's end, so none of the old connection's can come after these and pass for the next
// connection's. That connection's own documents, byte for byte the master's, then show by
// their bytes that they have come (holdsLastDocuments()), where a site that already matched
// would not.
inline bool endConnectionWithSiteInOtherBytes(ModelObjects &m, const SiteDocuments &documents, int timeoutMs)
{
    MyCom *com = m.com;
    if (com->connectionStatus() != MyCom::NotConnected) {
        com->closeConnection();
        if (!QTest::qWaitFor([com] { return com->connectionStatus() == MyCom::NotConnected; }, timeoutMs))
            return false;
    }
    const QByteArray locations = documents.locations + ' ';
    const QByteArray stations = documents.stations + ' ';
    const QByteArray network = documents.network + ' ';
    m.fleet->smartlocationsEvent(locations.constData(), uint(locations.size()));
    m.fleet->smartstationsEvent(stations.constData(), uint(stations.size()));
    m.fleet->pathnetworkEvent(network.constData(), uint(network.size()));
    return QTest::qWaitFor([&m] { return !m.fleet->applyingSiteDocuments(); }, timeoutMs);
}

// The last document of each kind is the given one, and it is applied: none waits for its turn,
// its parse or the station types.
inline bool holdsLastDocuments(const ModelObjects &m, const SiteDocuments &documents)
{
    return m.goalPoses->document().last() == documents.locations && m.stations->document().last() == documents.stations
           && m.network->document().last() == documents.network && !m.stations->isWaiting()
           && !m.fleet->applyingSiteDocuments();
}
