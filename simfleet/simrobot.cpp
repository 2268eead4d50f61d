#include "simfleet/simrobot.h"

#include "simfleet/simserver.h"

#include <QLineF>

#include <cmath>

namespace zel {
namespace simfleet {

namespace {

// The point `distance` metres along a closed loop, and the heading there (radians).
QPointF alongLoop(const QVector<QPointF> &loop, double distance, double *heading)
{
    if (loop.isEmpty())
        return QPointF();
    if (loop.size() == 1)
        return loop.first();
    const double length = loopLength(loop);
    if (length <= 0)
        return loop.first();
    double rest = std::fmod(distance, length);
    if (rest < 0)
        rest += length;
    for (int i = 0; i < loop.size(); ++i) {
        const QLineF leg(loop[i], loop[(i + 1) % loop.size()]);
        const double l = leg.length();
        if (l <= 0)
            continue;
        if (rest <= l) {
            *heading = std::atan2(leg.dy(), leg.dx());
            return leg.pointAt(rest / l);
        }
        rest -= l;
    }
    return loop.first();
}

} // namespace

SimRobot::SimRobot(SimServer *server, const ScenarioRobot &robot, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_robot(robot)
    , m_documents(server)
    , m_travelled(robot.start)
{
    m_position = alongLoop(m_robot.loop, m_travelled, &m_phi);
}

SimRobot::~SimRobot() = default;

void SimRobot::step(double seconds)
{
    if (!m_held && !m_parked) {
        m_travelled += m_robot.speed * seconds;
        m_position = alongLoop(m_robot.loop, m_travelled, &m_phi);
    }
    publishPose();
}

void SimRobot::setHeld(bool held)
{
    m_held = held;
    if (!held)
        m_parked = false;
}

void SimRobot::setPose(double x, double y, double phiDegrees)
{
    m_position = QPointF(x, y);
    m_phi = phiDegrees * M_PI / 180.0;
    m_parked = true;
    publishPose();
}

void SimRobot::publishPose()
{
    m_server->set_pose(m_position.x(), m_position.y(), m_phi, 0.01, 0.01, 0.01, ++m_sequence);
}

} // namespace simfleet
} // namespace zel
