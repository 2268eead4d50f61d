#include "srcs/goalposelookup.h"

#include "srcs/goalpose.h"
#include "srcs/goalposecontainer.h"
#include "srcs/pose.h"

namespace {

GoalPoseSpot spotOf(const GoalPose *goalPose)
{
    return {goalPose->id(), QPointF(goalPose->pose()->x(), goalPose->pose()->y())};
}

} // namespace

std::optional<GoalPoseSpot> goalPoseAt(const QPointF &point)
{
    const GoalPoseContainer *goalPoses = GoalPoseContainer::instance();
    if (!goalPoses)
        return std::nullopt;
    if (const auto *goalPose = goalPoses->findGoalPoseAt(point.x(), point.y()).value<GoalPose *>())
        return spotOf(goalPose);
    return std::nullopt;
}

QVector<GoalPoseSpot> goalPoseSpots()
{
    QVector<GoalPoseSpot> spots;
    if (const GoalPoseContainer *goalPoses = GoalPoseContainer::instance()) {
        for (const QVariant &goalPose : goalPoses->goalPoses())
            spots << spotOf(goalPose.value<GoalPose *>());
    }
    return spots;
}
