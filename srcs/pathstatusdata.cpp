#include "srcs/pathstatusdata.h"

#include "srcs/pathstatus.h"
#include "srcs/valuenoise.h"

PathStatusData::PathStatusData(int id, PathStatus *parent)
    : QObject(parent)
    , m_id(id)
{
}

PathStatusData::~PathStatusData()
{
    emit removed();
}

void PathStatusData::setX(double x)
{
    if (!differsBeyondNoise(m_x, x))
        return;
    m_x = x;
    emit xChanged(m_x);
}

void PathStatusData::setY(double y)
{
    if (!differsBeyondNoise(m_y, y))
        return;
    m_y = y;
    emit yChanged(m_y);
}

void PathStatusData::assign(int &stored, int value, void (PathStatusData::*changed)(int))
{
    if (stored == value)
        return;
    stored = value;
    emit(this->*changed)(value);
}

void PathStatusData::setGoalPoseId(int id)
{
    assign(m_goalPoseId, id, &PathStatusData::goalPoseIdChanged);
}

void PathStatusData::setPathId(int id)
{
    assign(m_pathId, id, &PathStatusData::pathIdChanged);
}

void PathStatusData::setStatus(int status)
{
    assign(m_status, status, &PathStatusData::statusChanged);
}

void PathStatusData::setRobotId(int id)
{
    assign(m_robotId, id, &PathStatusData::robotIdChanged);
}
