#pragma once

#include "simfleet/clientframe.h"
#include "simfleet/document.h"
#include "simfleet/hostile.h"
#include "simfleet/stationtypesserver.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>

namespace zel {
namespace simfleet {

class SimFleetCore;

// How a robot's log answers go wrong, for hostile runs and tests: a NAME that climbs out of
// the download folder, a NAME other than the one asked for, a FILESIZE of 0 or 2^31, an empty
// part, a part longer than asked.
enum class LogFault { None, TraversalName, OtherName, ZeroSize, HugeSize, EmptyPart, LongPart };

// The master's documents that a new connection can be sent late, each kind after a delay of its
// own: the site (goal poses, stations, path network) and the two maps.
enum class LateKind { GoalPoses, Stations, PathNetwork, LocalisationMap, NavigationMap };

// A simulated fleet: a fleet master and its robots, each a robot server of the project named
// by an address of its own under 127.0.0.0/8 with a port of its own (the servers listen on
// every address, and their clients reach them directly), all running in one thread of their
// own. Every member may be called from any thread; those that change the fleet return when
// the change is done.
//
// Peers are named by an index: SimFleet::Master for the fleet master, 0 .. robotCount() - 1
// for the robots.
class SimFleet
{
public:
    static constexpr int Master = -1;
    static constexpr quint16 DefaultPort = 12080;
    static constexpr quint16 DefaultHttpPort = 8153;

    struct Options
    {
        QString scenarioFile;       // empty: the scenario that ships with the program
        int robots = -1;            // -1: the scenario's robots; N: N robots spread over its loop
        bool hostile = false;       // publish malformed and oversized documents in turn
        QHostAddress masterAddress; // null: a free block 127.X.Y.0, the master at 127.X.Y.1
        quint16 masterPort = 0;     // 0: a free port; DefaultPort is the console's default
        quint16 httpPort = DefaultHttpPort;
        bool stationTypesReachable = true; // false: the HTTP service starts closed
        // How the HTTP service answers from the start (Held: not until setStationTypesReply()
        // says how); hostile fleets go through every kind in turn.
        StationTypesServer::Reply stationTypesReply = StationTypesServer::Reply::Catalogue;
        // The master derives its path-status layout from its paths whenever the paths or the
        // goal poses change; off, the layout is only what is published by hand, so that a
        // site published whole keeps its layout through the console's edits.
        bool layoutFromPaths = true;
        // A late site, as a master with a large site sends it: a new connection gets the goal
        // poses, stations and path network this many ms after it asked for each, as they are
        // then; its other topics come at once. 0: at once.
        int siteDelayMs = 0;
        // A kind's own delay, in place of siteDelayMs for the site's kinds; a map comes at once
        // unless given one. So the stations can come seconds after the goal poses and the path
        // network, and the maps after them.
        QMap<LateKind, int> lateMs;
    };

    explicit SimFleet(const Options &options);
    SimFleet();
    ~SimFleet();
    SimFleet(const SimFleet &) = delete;
    SimFleet &operator=(const SimFleet &) = delete;

    // Loads the scenario and starts every server; blocks until all listen. False, with the
    // reason, when the scenario does not load or no addresses could be had. A running fleet
    // stays as it is.
    bool start(QString *error = nullptr);
    bool isRunning() const;

    // Where the peers answer. The endpoint is "address:port".
    QHostAddress masterAddress() const;
    quint16 masterPort() const;
    quint16 httpPort() const;
    QString masterEndpoint() const;
    int robotCount() const;
    int robotId(int robot) const;
    QString robotEndpoint(int robot) const;

    // What clients sent to a peer, in arrival order; a null topic gives every frame.
    QList<ClientFrame> frames(const QString &topic = QString(), int peer = Master) const;
    // Waits until `count` frames of the topic have arrived at the peer; false after the timeout.
    bool waitForFrames(const QString &topic, int count, int timeoutMs = 10000, int peer = Master) const;
    void clearFrames(int peer = Master);

    // Publishes the given document now; it becomes the peer's current document of its topic.
    bool publish(const Document &document, int peer = Master);
    // Publishes the peer's current document of the topic again; false when it has none.
    bool republish(const QString &topic, int peer = Master);
    Document document(const QString &topic, int peer = Master) const;

    // The hostile documents a peer publishes in turn when the fleet runs hostile.
    static QVector<HostileDocument> hostileDocuments(int peer);

    // The fleet master's station-type catalogue (HTTP body) and how requests are answered.
    void setStationTypes(const QByteArray &body);
    void setStationTypesReply(StationTypesServer::Reply reply);
    // Closes the HTTP service, so that a request is refused, or opens it again on its address
    // and port; false, with the reason, when it cannot listen there.
    bool setStationTypesReachable(bool reachable, QString *error = nullptr);

    // Test controls of the robots. Held robots stay where they are (drive velocities still
    // move them); resuming also ends a pose set by SetRobotPose.
    void holdMotion(bool hold);
    // Kept, every robot drives at its last drive velocity until the next one arrives (as a
    // robot without a drive timeout of its own), so that a stop that never came shows; by
    // default a robot stops 0.5 s after the last.
    void keepDriveCommands(bool keep);
    // Held documents: the peers publish none of their periodic documents (the robots' poses
    // still go out), so that a given document stays the latest of its topic.
    void holdDocuments(bool hold);
    // The late site (Options::siteDelayMs) from now on, also before start: connections that
    // ask for the site's topics afterwards are held that long, those held already are
    // released in their time, and those that have the site are not affected. 0: at once.
    // Sets each of the site's three kinds, also one given a delay of its own before.
    void setSiteDelay(int ms);
    // One kind's delay (Options::lateMs) from now on, as setSiteDelay() sets the site's.
    void setLateDelay(LateKind kind, int ms);
    // Refused, the master answers a request to end the mapping with an error response for
    // the mapping robot and goes on mapping.
    void setMappingEndRefused(bool refused);
    // With stepping on, a robot that sent a compress status of a log download waits until
    // releaseLogStep before it sends the next.
    void setLogStepping(bool stepping);
    bool isWaitingForLogRelease(int robot) const;
    void releaseLogStep(int robot);
    void setLogFault(int robot, LogFault fault);
    // The names a robot lists its logs under; none: three logs a day apart, named by their
    // time as the robots name them.
    void setLogNames(int robot, const QStringList &names);

private:
    std::unique_ptr<SimFleetCore> core;
};

} // namespace simfleet
} // namespace zel

Q_DECLARE_METATYPE(zel::simfleet::LogFault)
Q_DECLARE_METATYPE(zel::simfleet::LateKind)
