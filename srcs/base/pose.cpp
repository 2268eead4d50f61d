#include "srcs/base/pose.h"

#include "srcs/base/modelvalue.h"

Pose::Pose(QObject *parent)
    : QObject(parent)
{
}

Pose::Pose(double x, double y, double phi, QObject *parent)
    : QObject(parent)
    , m_x(x)
    , m_y(y)
    , m_phi(phi)
{
}

Pose::Pose(const Pose &other)
    : QObject(nullptr)
    , m_x(other.m_x)
    , m_y(other.m_y)
    , m_phi(other.m_phi)
{
}

void Pose::setX(double x)
{
    updateProperty(this, m_x, x, &Pose::xChanged);
}

void Pose::setY(double y)
{
    updateProperty(this, m_y, y, &Pose::yChanged);
}

void Pose::setPhi(double phi)
{
    updateProperty(this, m_phi, phi, &Pose::phiChanged);
}

void Pose::setPose(double x, double y, double phi)
{
    bool changed = updateProperty(this, m_x, x, &Pose::xChanged);
    changed |= updateProperty(this, m_y, y, &Pose::yChanged);
    changed |= updateProperty(this, m_phi, phi, &Pose::phiChanged);
    if (changed)
        emit poseChanged();
}

void Pose::startMove()
{
    emit moveStarted();
}

void Pose::endMove()
{
    emit moveFinished();
}
