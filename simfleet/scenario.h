#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QPointF>
#include <QString>
#include <QVector>

namespace zel {
namespace simfleet {

// A site map: an image of free space with walls along its edge and a black square marker at
// each given position, so that a test can find known metres in the decoded image.
struct SiteMap
{
    // The longest side, in pixels, of a map the master serves or takes from a console: the
    // console's edits of a large site's navigation map, thousands of pixels a side, fit; a
    // typo does not allocate gigabytes.
    static constexpr int MaxSide = 8192;

    QString name;
    double widthMetres = 20;
    double heightMetres = 15;
    double resolution = 0.05; // metres per pixel
    double offsetx = 0;       // map-frame position of the lower-left corner
    double offsety = 0;
    QVector<QPointF> markers;

    // At most MaxSide.
    int widthPixels() const;
    int heightPixels() const;
    // The map as PNG; previews are scaled to at most `maxSide` pixels (0: full size).
    QByteArray png(int maxSide = 0) const;
};

// The length of a closed loop of points, metres.
double loopLength(const QVector<QPointF> &loop);

struct ScenarioRobot
{
    int id = 0;
    QVector<QPointF> loop; // driven round and round, metres
    double start = 0;      // distance along the loop at the start, metres
    double speed = 0.5;    // metres per second
    QString state = QStringLiteral("busy");
    QString subState = QStringLiteral("path-nav");
    bool onMaster = false; // served by the fleet master's own server
};

struct Location
{
    int id = 0;
    double x = 0, y = 0, phi = 0;
    QString type = QStringLiteral("pose");
};

struct Station
{
    int id = 0;
    double x = 0, y = 0, phi = 0;
    QString type;
    int approachLocation = -1;
};

struct PathSpec
{
    int direction = 1;
    double width = 1.0;
    QVector<QPointF> nodes;
};

struct Job
{
    int id = 0;
    int robotId = 0;
    QString type;
    QString state;
};

// A simulated site, read from a JSON document:
//   "maps": [{"name", "width", "height", "resolution", "offset": [x, y], "markers": [[x, y]...]}]
//   "defaultMap": name; "robots": [{"id", "loop": [[x, y]...], "start", "speed", "state",
//   "sub-state", "onMaster"}]; "locations": [{"id", "x", "y", "phi", "type"}];
//   "stations": [{"id", "x", "y", "phi", "stationType", "approachLocation"}];
//   "stationTypes": [objects with "type-name"]; "paths": [{"direction", "width", "nodes"}];
//   "areas": [[[x, y]...]]; "jobs": [{"id", "robotid", "type", "state"}]; "myRobotId".
class Scenario
{
public:
    QVector<SiteMap> maps;
    QString defaultMap;
    QVector<ScenarioRobot> robots;
    QVector<Location> locations;
    QVector<Station> stations;
    QJsonArray stationTypes;
    QVector<PathSpec> paths;
    QVector<QVector<QPointF>> areas;
    QVector<Job> jobs;
    int myRobotId = 0;

    // Null error text on success.
    static Scenario fromJson(const QByteArray &json, QString *error);
    static Scenario fromFile(const QString &fileName, QString *error);
    // The scenario that ships with the program.
    static Scenario builtIn();

    // N robots spread evenly over the first robot's loop, their ids counting up from the
    // first robot's; only the first may sit on the master's server.
    void spreadRobots(int count);
    const SiteMap *map(const QString &name) const;
};

} // namespace simfleet
} // namespace zel
