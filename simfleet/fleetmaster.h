#pragma once

#include "simfleet/document.h"
#include "simfleet/scenario.h"

#include <QJsonArray>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QVector>

namespace zel {
namespace simfleet {

class FrameLog;
class SimServer;

// One line of the fleet's robot table.
struct RobotEntry
{
    int id = 0;
    QString state;
    QString subState;
    QString fleetType = QStringLiteral("slave");
    QString timeliness = QStringLiteral("intime");
    QString address;
    QPointF position;
};

// The fleet master's part of a simulated fleet: it keeps the site's documents, publishes
// them on its server, records what clients send and carries out the commands it knows.
// Lives in the simulation's thread.
class FleetMaster : public QObject
{
    Q_OBJECT

public:
    FleetMaster(SimServer *server, const Scenario &scenario, FrameLog *log, QObject *parent = nullptr);

    SimServer *server() const { return m_server; }
    // What a client sent: recorded, then carried out.
    void handle(const ClientFrame &frame);
    void setRobots(const QVector<RobotEntry> &robots);
    void setRobotPosition(int id, const QPointF &position);

    // Every document once, as a new client would want them.
    void publishAll();
    DocumentStore &documents() { return m_documents; }
    // The station-type catalogue served over HTTP.
    QByteArray stationTypes() const;
    void setStationTypes(const QByteArray &body);
    // The path status, from where the robots are now.
    void publishStatus();
    // Whether an edit of the paths or goal poses publishes a layout made from the paths.
    void setLayoutFromPaths(bool derived) { m_layoutFromPaths = derived; }
    // Refused, a request to end the mapping (StopMapping, AbortMapping) is answered with an
    // error response for the mapping robot, and the mapping goes on.
    void setMappingEndRefused(bool refused) { m_mappingEndRefused = refused; }

signals:
    void robotPoseSet(int id, double x, double y, double phi);
    void robotStateSet(int id, const QString &state);

private:
    void onCommand(const QString &text);
    void onMapDirRequest(const QByteArray &json);
    void onPathNetworkEdited(const QByteArray &xml);
    void onPlannerEdited(const QByteArray &image);

    void respond(int robotId, const QString &state);
    void setLocalization(const QString &mode, int robotId);
    bool replacePositions(const QStringList &words);
    bool replaceStations(const QStringList &words);
    void removeJob(int jobId);
    void setRobotState(int id, const QString &state, const QString &subState);

    void update(const QString &topic); // rebuild from the state and publish
    QByteArray build(const QString &topic) const;
    Document mapDirectory() const;
    QByteArray robotTable() const;
    QByteArray layout() const;
    QByteArray drawings() const;

    SimServer *m_server;
    FrameLog *m_log;
    DocumentStore m_documents;

    QVector<SiteMap> m_maps;
    QString m_defaultMap;
    QVector<RobotEntry> m_robots;
    QVector<Location> m_locations;
    QVector<Station> m_stations;
    QVector<PathSpec> m_paths;
    QVector<QVector<QPointF>> m_areas;
    QVector<Job> m_jobs;
    QByteArray m_stationTypes;
    int m_myRobotId = 0;
    QString m_localization = QStringLiteral("amcl");
    int m_slamRobot = 0;
    QString m_mappingName;
    bool m_layoutFromPaths = true;
    bool m_mappingEndRefused = false;
};

// The path-network document of paths and areas, indented by one blank per level.
QByteArray pathNetworkXml(const QVector<PathSpec> &paths, const QVector<QVector<QPointF>> &areas);
// The paths of a path-network document; false (and nothing read) for text that is not
// well-formed XML or that declares a document type (entities).
bool readPathNetwork(const QByteArray &xml, QVector<PathSpec> *paths, QString *error);

} // namespace simfleet
} // namespace zel
