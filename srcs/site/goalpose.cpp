#include "srcs/site/goalpose.h"

#include "srcs/base/modelvalue.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/pathnode.h"
#include "srcs/base/pose.h"

GoalPose::GoalPose(int id, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_pose(new Pose(this))
{
    connect(m_pose, &Pose::poseChanged, this, &GoalPose::on_poseChanged);
    connect(m_pose, &Pose::moveStarted, this, &GoalPose::on_moveStarted);
    connect(m_pose, &Pose::moveFinished, this, &GoalPose::on_moveFinished);
}

GoalPose::~GoalPose()
{
    if (!m_gone)
        emit removed();
}

void GoalPose::leave()
{
    if (m_gone)
        return;
    m_gone = true;
    emit removed();
}

void GoalPose::setType(GoalPoseType type)
{
    updateProperty(this, m_type, type, &GoalPose::typeChanged);
}

QString GoalPose::typeWord(GoalPoseType type)
{
    switch (type) {
    case GoalPoseType_Parking:
        return QStringLiteral("parking");
    case GoalPoseType_Charging:
        return QStringLiteral("charging");
    default:
        return QStringLiteral("pose");
    }
}

GoalPose::GoalPoseType GoalPose::typeFromWord(const QString &word)
{
    if (word == QLatin1String("parking"))
        return GoalPoseType_Parking;
    if (word == QLatin1String("charging"))
        return GoalPoseType_Charging;
    return GoalPoseType_Normal;
}

void GoalPose::setPose(double x, double y, double phi)
{
    m_pose->setPose(x, y, phi);
}

void GoalPose::setClicked()
{
    emit clicked(m_id);
}

QPointF GoalPose::position() const
{
    return QPointF(m_pose->x(), m_pose->y());
}

double GoalPose::x() const
{
    return m_pose->x();
}

double GoalPose::y() const
{
    return m_pose->y();
}

double GoalPose::phi() const
{
    return m_pose->phi();
}

void GoalPose::on_poseChanged()
{
    for (const QPointer<PathNode> &node : qAsConst(m_collectedNodes)) {
        if (node)
            node->setPosition(position());
    }
    emit poseChanged();
}

void GoalPose::on_moveStarted()
{
    m_collectedNodes.clear();
    if (const PathNetwork *network = PathNetwork::instance()) {
        for (PathNode *node : network->nodesAt(position()))
            m_collectedNodes << node;
    }
}

void GoalPose::on_moveFinished()
{
    m_collectedNodes.clear();
    // Nodes near the final place settle exactly on it.
    if (const PathNetwork *network = PathNetwork::instance()) {
        for (PathNode *node : network->nodesAt(position()))
            node->setPosition(position());
    }
}
