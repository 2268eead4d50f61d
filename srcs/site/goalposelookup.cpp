#include "srcs/site/goalposelookup.h"

#include "srcs/site/goalpose.h"
#include "srcs/site/goalposecontainer.h"

namespace {

GoalPoseSpot spotOf(const GoalPose *goalPose)
{
    return GoalPoseSpot{goalPose->id(), goalPose->position()};
}

} // namespace

std::optional<GoalPoseSpot> goalPoseAt(const QPointF &point)
{
    const GoalPoseContainer *container = GoalPoseContainer::instance();
    if (!container)
        return std::nullopt;
    if (const auto *goalPose = container->findGoalPoseAt(point.x(), point.y()).value<GoalPose *>())
        return spotOf(goalPose);
    return std::nullopt;
}

QVector<GoalPoseSpot> goalPoseSpots()
{
    QVector<GoalPoseSpot> spots;
    if (const GoalPoseContainer *container = GoalPoseContainer::instance()) {
        for (const QVariant &goalPose : container->goalPoses())
            spots << spotOf(goalPose.value<GoalPose *>());
    }
    return spots;
}
