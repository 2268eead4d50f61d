#pragma once

#include <QByteArray>
#include <QPointF>
#include <QVector>

// The documents of a site at the caps a fleet console takes (8192 goal poses, 2048 stations, a
// status layout of 16 384 points, a path network of 4096 paths and 256 navigation areas of 64
// corners), as a fleet master sends them. Every number is reproducible: the same arguments
// give the same bytes. Two sites, 0 and 1, differ in every id and place, so that one replaces
// the other whole.
namespace livesite {

constexpr int MaxGoalPoses = 8192;
constexpr int MaxStations = 2048;
constexpr int MaxLayoutPoints = 16384;
constexpr int MaxPaths = 4096;
constexpr int NodesPerPath = 4;
constexpr int MaxAreas = 256;
constexpr int MaxAreaCorners = 64;

// The navigation areas' shape: discs of 3 m radius, squares of 20 m a side, or stars of 3 m
// radius whose every edge joins a corner to the one 31 further on, so that each crosses most
// of the others ({64/31} for 64 corners: 1920 crossings an area).
enum class AreaShape { Discs, Squares, Stars };

// The first id of each kind in a site; `replaced` gives the ids of a document that replaces
// every entry of the first.
int firstPoseId(int site, bool replaced = false);
int firstStationId(int site, bool replaced = false);

// Goal poses over a site of 300 by 200 m (y negative, as the site lies below the map's origin):
// plain poses, parking and charging places, ids from `firstId`.
QByteArray locations(int site, int count, int firstId);
// Stations of the types "Conveyor" and "Lathe", each approached from one of the goal poses
// whose ids run from `firstPoseId` for `poses`.
QByteArray stations(int site, int count, int firstId, int firstPoseId, int poses);
// Status points along paths of 20 points; with `replaceOne` the last point has a new id.
QByteArray layout(int site, int count, bool replaceOne = false);
// The first statuses of layout(site, count): each path's points alike, by turns free,
// blocked, reserved and waiting.
QByteArray statuses(int site, int count);
// A grid of `paths` paths of four nodes (64 a row, 5 m apart, the rows 2 m apart, the nodes
// 1.2 m apart, their direction by turns) from (1, -1), and below it `areas` areas of
// `corners` corners in rows of 16.
QByteArray pathNetwork(int site, int paths, int areas, int corners, AreaShape shape, double turn = 0);
// The corners of area `i` of pathNetwork(); a star's turned by `turn` radians.
QVector<QPointF> areaCorners(int site, int i, int corners, AreaShape shape, double turn = 0);
// Where node `k` of path `i` lies.
QPointF nodePosition(int site, int i, int k);

} // namespace livesite
