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
