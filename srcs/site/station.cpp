#include "srcs/site/station.h"

#include "srcs/base/logging.h"
#include "srcs/base/modelvalue.h"
#include "srcs/base/pose.h"

Station::Station(int id, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_pose(new Pose(this))
{
    connect(m_pose, &Pose::poseChanged, this, &Station::poseChanged);
}

Station::~Station()
{
    emit removed();
}

void Station::setPoseObject(Pose *pose)
{
    if (pose)
        m_pose->setPose(pose->x(), pose->y(), pose->phi());
}

void Station::renumber(int id)
{
    if (id == m_id)
        return;
    qCDebug(lcStations).noquote().nospace() << "Station " << m_id << " renumbered " << id;
    m_id = id;
    emit idChanged();
}

void Station::setStationType(const QString &stationType)
{
    updateProperty(this, m_stationType, stationType, &Station::stationTypeChanged);
}

void Station::setDockingPoseId(int dockingPoseId)
{
    qCDebug(lcStations).noquote().nospace() << "Station " << m_id << " setDockingPoseId " << dockingPoseId;
    updateProperty(this, m_dockingPoseId, dockingPoseId, &Station::dockingPoseIdChanged);
}

void Station::takeDocumentValues(const QString &stationType, int dockingPoseId)
{
    m_stationType = stationType;
    m_dockingPoseId = dockingPoseId;
}

double Station::x() const
{
    return m_pose->x();
}

double Station::y() const
{
    return m_pose->y();
}

double Station::phi() const
{
    return m_pose->phi();
}

void Station::setPose(double x, double y, double phi)
{
    m_pose->setPose(x, y, phi);
}
