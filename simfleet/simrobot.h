#pragma once

#include "simfleet/document.h"
#include "simfleet/framelog.h"
#include "simfleet/scenario.h"
#include "simfleet/simfleet.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QStringList>

namespace zel {
namespace simfleet {

class RobotAssets;
class SimServer;

// One simulated robot: it drives round its loop and publishes what a robot publishes on its
// own server (which may be the fleet master's): pose, battery, lamps, docking view, carrot
// and corridor, persons, plan, cost map, drawings, laser scan and camera frames. It records
// drive velocities, power-off requests and log requests, and answers the log requests.
// Lives in the simulation's thread.
class SimRobot : public QObject
{
    Q_OBJECT

public:
    SimRobot(SimServer *server, const ScenarioRobot &robot, const RobotAssets *assets, QObject *parent = nullptr);
    ~SimRobot() override;

    int id() const { return m_robot.id; }
    // What a client sent: recorded, then carried out.
    void handle(const ClientFrame &frame);
    SimServer *server() const { return m_server; }
    FrameLog *frameLog() { return &m_log; }
    DocumentStore &documents() { return m_documents; }
    QPointF position() const { return m_position; }

    // One step of the simulation, `seconds` after the last; `tick` counts the steps at 20 Hz,
    // -1 for a step that publishes only the pose.
    void step(double seconds, int tick);
    void setHeld(bool held);
    // A robot that keeps its last drive velocity until the next one arrives, as a robot
    // without a drive timeout of its own does; by default it stops 0.5 s after the last.
    void setDriveKept(bool kept) { m_driveKept = kept; }
    // Places the robot; it stays there until motion resumes.
    void setPose(double x, double y, double phiDegrees);
    void setState(const QString &state) { m_state = state; }

    // The log protocol: with stepping on, the robot waits after each compress status until
    // the next release.
    void setLogStepping(bool stepping);
    bool isWaitingForLogRelease() const { return m_waiting; }
    void releaseLogStep();
    void setLogFault(LogFault fault) { m_fault = fault; }
    void setLogNames(const QStringList &names) { m_logNames = names; }
    // Hostile runs: each download gets the next fault.
    void setRotatingLogFaults(bool rotating) { m_rotateFaults = rotating; }

private:
    void publishPose();
    void publishSlow(int tick);
    void onLogRequest(const QByteArray &json);
    void sendNextStatus();
    void answerLog(QJsonObject response, const QByteArray &payload);
    QString answeredName(const QString &asked) const;

    SimServer *m_server;
    ScenarioRobot m_robot;
    const RobotAssets *m_assets;
    FrameLog m_log;
    DocumentStore m_documents;
    double m_travelled = 0;
    QPointF m_position;
    double m_phi = 0; // radians
    bool m_held = false;
    bool m_parked = false;
    uint m_sequence = 0;
    double m_battery = 26.4;
    QString m_state;
    // The drive velocity last received, applied while the robot does not drive its loop.
    double m_vx = 0, m_vy = 0, m_omega = 0;
    qint64 m_driveUntil = 0;
    bool m_driveKept = false;
    qint64 m_now = 0;

    bool m_stepping = false;
    bool m_waiting = false;
    QList<QPair<QJsonObject, QByteArray>> m_pendingStatuses;
    QString m_logName;
    LogFault m_fault = LogFault::None;
    QStringList m_logNames;
    bool m_rotateFaults = false;
};

} // namespace simfleet
} // namespace zel
