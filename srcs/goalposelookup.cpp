#include "srcs/goalposelookup.h"

std::optional<GoalPoseSpot> goalPoseAt(const QPointF &point)
{
    Q_UNUSED(point);
    return std::nullopt;
}

QVector<GoalPoseSpot> goalPoseSpots()
{
    return {};
}
