#pragma once

// How many values each kind of JSON document from a peer may hold: every entry of every list
// and every member of every object counts, nested ones too (the top-level object does not,
// but each of its members does, such as the "DATA" that holds a list), so that a peer cannot
// pass a limit by moving its values a level down, into a list the console does not read, or
// into the members of one object. A document beyond its limit is handled as one that does
// not parse.
//
// Each limit is what a large real site or robot sends of that kind, entries times the values
// a real entry carries (the entry itself, its members and what they hold), with room to
// spare. The site lists of which the scene makes an item per entry (goal poses, stations,
// path-status nodes) also cap their entries apart from the values: a limit of values that
// lets through enough entries of a real size lets through several times as many small ones
// ({"id":1} is two values), and the items are what costs. Their value limits are the capped
// entries at 12 values each, beside the document's own members.

#include "srcs/base/valuelimit.h"

namespace DocumentLimits {

// Documents that carry no list: their values are a handful of members (localisation mode 2,
// own robot id 1, command response 4, carrot and corridor 8); the limit only keeps the parse
// small.
constexpr int WithoutLists = 256;

// The values of one entry of a site list at most: the entry itself, the five to six members
// the console reads ({"id","x","y","phi","type"} for a goal pose), a name and a zone, and room
// for as many more that a fleet master may add.
constexpr int SiteEntryValues = 12;
// A site document's own top-level members beside its list, its "DATA" among them: it has one
// or two, and these are room to spare.
constexpr int SiteDocumentMembers = 64;

// The values of a site document whose list holds `entries` entries of `valuesEach` values.
constexpr int siteValues(int entries, int valuesEach = SiteEntryValues)
{
    return entries * valuesEach + SiteDocumentMembers;
}

// Goal poses: four times the 2000 of a large site.
constexpr int MaxGoalPoses = 8192;
// Stations: against the few hundred machines of a large site.
constexpr int MaxStations = 2048;
// Path-status nodes: a few for each goal pose of a large site (5 for each of 2000 is 10 000).
constexpr int MaxPathNodes = 16384;
// A node's status holds 4 values ({"id","sts","rId"}); twice that for each node.
constexpr int PathStatusValues = 8;

// The path-network document (XML): the scene makes an item per node, per segment between two
// nodes and per corner of a navigation area, so the document caps each kind of entry; its
// reader counts them as it reads and refuses the document at the first entry beyond a cap.
// Paths: four times the thousand of a large site's network.
constexpr int MaxNetworkPaths = 4096;
// Path nodes of all paths together: four a path of that many.
constexpr int MaxNetworkNodes = 16384;
// Navigation areas, against a site's few dozen, each of at most this many corners.
constexpr int MaxNavAreas = 256;
constexpr int MaxNavAreaCorners = 64;

// From the fleet master.
// A robot's line holds 7 values ({"id","state","sub-state","fleet-type","timeliness",
// "ipaddress"}); 4095 lines of up to 16 values beside "DATA", against fleets of a few hundred
// robots. The robots made of it are bounded further by the setting "maxRobots" (1000).
inline const ValueLimit RobotTable(lcFleet, "robot table", 65536);
inline const ValueLimit LocalisationMode(lcFleet, "localisation-mode document", WithoutLists);
inline const ValueLimit OwnRobotId(lcFleet, "own-robot-id document", WithoutLists);
inline const ValueLimit CommandResponse(lcFleet, "command response", WithoutLists);
// A map's entry holds 5 values ({"name","isdefault","previewOffset","previewSize"}): 3276
// maps, against a site's tens to a hundred. Of their previews at most
// MapDirectory::MaxPreviews are decoded.
inline const ValueLimit Maps(lcFleet, "map directory", 16384);
// A goal pose holds 6 values ({"id","x","y","phi","type"}), 8 with a name and a zone:
// MaxGoalPoses of SiteEntryValues (98 368 values, 8192 goal poses).
inline const ValueLimit Locations(lcGoalPoses, "locations document", siteValues(MaxGoalPoses),
                                  {"DATA", MaxGoalPoses, "goal poses"});
// A station holds 7 values ({"id","x","y","phi","stationType","approachLocation"}), 9 with a
// name and a zone: MaxStations of SiteEntryValues (24 640 values, 2048 stations).
inline const ValueLimit Stations(lcStations, "stations document", siteValues(MaxStations),
                                 {"DATA", MaxStations, "stations"});
// The HTTP reply of the station-type catalogue, which is cut off beyond 1 MiB as well: 512
// types of 32 values (a type's name and the values that describe it), against a site's tens.
inline const ValueLimit StationTypes(lcStations, "station-type catalogue", 16384);
// A job holds 6 to about 20 values (its "id", "robotid", "type", "state", "error-state" and
// the properties the fleet master adds): 8191 jobs of 32 values beside "DATA", against the
// few thousand of a large site's busiest day; and at least as many jobs of 3 values
// ({"id","robotid"}) as there are ids of the jobs the console pushes (65536).
inline const ValueLimit Jobs(lcJobs, "job list", 262144);
// A status node holds 6 values ({"id","x","y","path","pose"}): MaxPathNodes of
// SiteEntryValues (196 672 values, 16 384 nodes).
inline const ValueLimit PathLayout(lcPathStatus, "path-status layout", siteValues(MaxPathNodes),
                                   {"DATA", MaxPathNodes, "path-status nodes"});
// A status for each of the same MaxPathNodes (131 136 values, 16 384 statuses).
inline const ValueLimit PathStatuses(lcPathStatus, "path-status document", siteValues(MaxPathNodes, PathStatusValues),
                                     {"STATUS", MaxPathNodes, "node statuses"});

// From the fleet master and from each robot. A drawing holds 8 to 12 values (a line 9:
// {"key","x0","y0","x1","y1","width","color","cs"}): 2047 drawings of 12 values beside the
// member holding their list ("lines", "circles", ...). A robot holds at most
// DebugObjects::MaxObjectsPerRobot (2000) drawings across its documents.
inline const ValueLimit Drawings(lcDrawings, "debug-drawing document", 24576);

// From each robot.
inline const ValueLimit Carrot(lcRobots, "carrot and corridor document", WithoutLists);
// A person holds 5 values ({"id","followed","x","y"}): 1638 persons; the scene shows the
// first ten, and a tracker sees a few dozen.
inline const ValueLimit Persons(lcRobots, "person-tracker document", 8192);
// A plan point holds 4 values ({"x","y","c"}): 131071 points beside "DATA", against some
// 50000 for a plan across a large site at 1 cm.
inline const ValueLimit Plan(lcRobots, "navigation plan", 524288);
// The images of one cost map, the cost map and its masks, 5 values each
// ({"dataOffset","dataSize","type","EOF"}), beside the document's own few.
inline const ValueLimit CostMap(lcRobots, "cost-map document", 1024);
// The log list and the answers of a log download. A log holds 21 values with three crashes
// ({"NAME","TYPE","ISCURRENT","SIZE","CRASHES"}, each crash an entry of 4 members): 12482
// such logs beside "RESPONSE" and "LOGS", against the 3000 of a robot that has kept its logs
// for years.
inline const ValueLimit RobotLogs(lcRobots, "log answer", 262144);

} // namespace DocumentLimits
