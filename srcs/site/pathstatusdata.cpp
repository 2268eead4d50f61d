#include "srcs/site/pathstatusdata.h"

#include "srcs/site/pathstatus.h"
#include "srcs/base/modelvalue.h"

PathStatusData::PathStatusData(int id, PathStatus *parent)
    : QObject(parent)
    , m_id(id)
{
}

PathStatusData::~PathStatusData()
{
    if (!m_left)
        emit removed();
}

void PathStatusData::leave()
{
    if (m_left)
        return;
    m_left = true;
    emit removed();
}

void PathStatusData::setX(double x)
{
    updateProperty(this, m_x, x, &PathStatusData::xChanged);
}

void PathStatusData::setY(double y)
{
    updateProperty(this, m_y, y, &PathStatusData::yChanged);
}

void PathStatusData::setGoalPoseId(int id)
{
    updateProperty(this, m_goalPoseId, id, &PathStatusData::goalPoseIdChanged);
}

void PathStatusData::setPathId(int id)
{
    updateProperty(this, m_pathId, id, &PathStatusData::pathIdChanged);
}

void PathStatusData::setStatus(int status)
{
    updateProperty(this, m_status, status, &PathStatusData::statusChanged);
}

void PathStatusData::setRobotId(int id)
{
    updateProperty(this, m_robotId, id, &PathStatusData::robotIdChanged);
}
