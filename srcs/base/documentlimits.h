#pragma once

// How many list entries each kind of JSON document from a peer may hold: every entry of every
// list in the document counts, nested lists too, so that a peer cannot pass a limit by
// moving its entries a level down or into a list the console does not read. A document
// beyond its limit is refused whole, as one that does not parse, and what the model holds
// stays. Each limit lies well above what a real site sends; the room it leaves covers the
// small lists that real entries carry (a log's crashes, a job's properties).

#include "srcs/base/listlimit.h"

namespace DocumentLimits {

// Documents that carry no list the console reads: their limit only keeps the parse small.
constexpr int WithoutLists = 1024;

// From the fleet master.
// The robot table; the robots made of it are bounded further by the setting "maxRobots".
inline const ListLimit RobotTable(lcFleet, "robot table", 65536);
inline const ListLimit LocalisationMode(lcFleet, "localisation-mode document", WithoutLists);
inline const ListLimit OwnRobotId(lcFleet, "own-robot-id document", WithoutLists);
inline const ListLimit CommandResponse(lcFleet, "command response", WithoutLists);
// Of its entries' previews at most MapDirectory::MaxPreviews are decoded.
inline const ListLimit Maps(lcFleet, "map directory", 65536);
inline const ListLimit Locations(lcGoalPoses, "locations document", 65536);
inline const ListLimit Stations(lcStations, "stations document", 65536);
// The HTTP reply of the station-type catalogue, which is cut off beyond 1 MiB as well.
inline const ListLimit StationTypes(lcStations, "station-type catalogue", 65536);
// At least as many jobs as there are ids of the jobs the console pushes (65536).
inline const ListLimit Jobs(lcJobs, "job list", 65536);
inline const ListLimit PathLayout(lcPathStatus, "path-status layout", 65536);
inline const ListLimit PathStatuses(lcPathStatus, "path-status document", 65536);

// From the fleet master and from each robot: its five lists together. A robot holds at most
// DebugObjects::MaxObjectsPerRobot drawings across its documents.
inline const ListLimit Drawings(lcDrawings, "debug-drawing document", 10000);

// From each robot.
inline const ListLimit Carrot(lcRobots, "carrot and corridor document", WithoutLists);
// The scene shows the first ten persons.
inline const ListLimit Persons(lcRobots, "person-tracker document", 1000);
inline const ListLimit Plan(lcRobots, "navigation plan", 100000);
// The images of one cost map: the cost map, its masks.
inline const ListLimit CostMap(lcRobots, "cost-map document", 64);
// The log list and the answers of a log download.
inline const ListLimit RobotLogs(lcRobots, "log answer", 10000);

} // namespace DocumentLimits
