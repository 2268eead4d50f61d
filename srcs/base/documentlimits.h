#pragma once

// How many values each kind of JSON document from a peer may hold: every entry of every list
// and every member of every object counts, nested ones too (the top-level object does not),
// so that a peer cannot pass a limit by moving its values a level down, into a list the
// console does not read, or into the members of one object. A document beyond its limit is
// handled as one that does not parse.
//
// Each limit is what a large real site or robot sends of that kind, entries times the values
// a real entry carries (the entry itself, its members and what they hold), with room to
// spare. The four kinds of which the scene makes an item per entry (locations, stations, the
// path-status layout, drawings) also bound how many items the scene makes at once, so they
// leave room above a large site, but not far above.

#include "srcs/base/valuelimit.h"

namespace DocumentLimits {

// Documents that carry no list: their values are a handful of members (localisation mode 2,
// own robot id 1, command response 4, carrot and corridor 8); the limit only keeps the parse
// small.
constexpr int WithoutLists = 256;

// From the fleet master.
// A robot's line holds 7 values ({"id","state","sub-state","fleet-type","timeliness",
// "ipaddress"}); 4096 lines of up to 16 values, against fleets of a few hundred robots. The
// robots made of it are bounded further by the setting "maxRobots" (1000).
inline const ValueLimit RobotTable(lcFleet, "robot table", 65536);
inline const ValueLimit LocalisationMode(lcFleet, "localisation-mode document", WithoutLists);
inline const ValueLimit OwnRobotId(lcFleet, "own-robot-id document", WithoutLists);
inline const ValueLimit CommandResponse(lcFleet, "command response", WithoutLists);
// A map's entry holds 5 values ({"name","isdefault","previewOffset","previewSize"}): 3276
// maps, against a site's tens to a hundred. Of their previews at most
// MapDirectory::MaxPreviews are decoded.
inline const ValueLimit Maps(lcFleet, "map directory", 16384);
// A goal pose holds 6 values ({"id","x","y","phi","type"}): 4096 goal poses, twice the
// 2000 of a large site.
inline const ValueLimit Locations(lcGoalPoses, "locations document", 24576);
// A station holds 7 values ({"id","x","y","phi","stationType","approachLocation"}): 1170
// stations, against the few hundred machines of a large site.
inline const ValueLimit Stations(lcStations, "stations document", 8192);
// The HTTP reply of the station-type catalogue, which is cut off beyond 1 MiB as well: 512
// types of 32 values (a type's name and the values that describe it), against a site's tens.
inline const ValueLimit StationTypes(lcStations, "station-type catalogue", 16384);
// A job holds 6 to about 20 values (its "id", "robotid", "type", "state", "error-state" and
// the properties the fleet master adds): 8192 jobs of 32 values, against the few thousand of
// a large site's busiest day; and at least as many jobs of 3 values ({"id","robotid"}) as
// there are ids of the jobs the console pushes (65536).
inline const ValueLimit Jobs(lcJobs, "job list", 262144);
// A status node holds 6 values ({"id","x","y","path","pose"}): 8192 nodes, about twice the
// path network of a large site (a few nodes for each of its 2000 goal poses).
inline const ValueLimit PathLayout(lcPathStatus, "path-status layout", 49152);
// A node's status holds 4 values ({"id","sts","rId"}), for the same 8192 nodes.
inline const ValueLimit PathStatuses(lcPathStatus, "path-status document", 32768);

// From the fleet master and from each robot. A drawing holds 8 to 12 values (a line 9:
// {"key","x0","y0","x1","y1","width","color","cs"}): 2048 drawings of 12 values. A robot
// holds at most DebugObjects::MaxObjectsPerRobot (2000) drawings across its documents.
inline const ValueLimit Drawings(lcDrawings, "debug-drawing document", 24576);

// From each robot.
inline const ValueLimit Carrot(lcRobots, "carrot and corridor document", WithoutLists);
// A person holds 5 values ({"id","followed","x","y"}): 1638 persons; the scene shows the
// first ten, and a tracker sees a few dozen.
inline const ValueLimit Persons(lcRobots, "person-tracker document", 8192);
// A plan point holds 4 values ({"x","y","c"}): 131072 points, against some 50000 for a plan
// across a large site at 1 cm.
inline const ValueLimit Plan(lcRobots, "navigation plan", 524288);
// The images of one cost map, the cost map and its masks, 5 values each
// ({"dataOffset","dataSize","type","EOF"}), beside the document's own few.
inline const ValueLimit CostMap(lcRobots, "cost-map document", 1024);
// The log list and the answers of a log download. A log holds 21 values with three crashes
// ({"NAME","TYPE","ISCURRENT","SIZE","CRASHES"}, each crash an entry of 4 members): 12483
// such logs, against the 3000 of a robot that has kept its logs for years.
inline const ValueLimit RobotLogs(lcRobots, "log answer", 262144);

} // namespace DocumentLimits
