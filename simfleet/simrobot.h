#pragma once

#include "simfleet/document.h"
#include "simfleet/framelog.h"
#include "simfleet/scenario.h"

#include <QMap>
#include <QObject>
#include <QPointF>

namespace zel {
namespace simfleet {

class SimServer;

// One simulated robot: it drives round its loop and publishes what a robot publishes on its
// own server (which may be the fleet master's). Lives in the simulation's thread.
class SimRobot : public QObject
{
    Q_OBJECT

public:
    SimRobot(SimServer *server, const ScenarioRobot &robot, QObject *parent = nullptr);
    ~SimRobot() override;

    int id() const { return m_robot.id; }
    SimServer *server() const { return m_server; }
    FrameLog *frameLog() { return &m_log; }
    QPointF position() const { return m_position; }
    double heading() const { return m_phi; }

    // One step of the simulation, `seconds` after the last.
    void step(double seconds);
    void setHeld(bool held);
    // Places the robot; it stays there until motion resumes.
    void setPose(double x, double y, double phiDegrees);

    DocumentStore &documents() { return m_documents; }

private:
    void publishPose();

    SimServer *m_server;
    ScenarioRobot m_robot;
    FrameLog m_log;
    DocumentStore m_documents;
    double m_travelled = 0;
    QPointF m_position;
    double m_phi = 0; // radians
    bool m_held = false;
    bool m_parked = false;
    uint m_sequence = 0;
};

} // namespace simfleet
} // namespace zel
