#include "srcs/site/goalposelookup.h"

#include "srcs/site/goalpose.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/base/fleetobjectmap.h"

#include <cmath>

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

GoalPoseGrid::GoalPoseGrid(const QVector<GoalPoseSpot> &spots)
    : m_spots(spots)
{
    for (int i = 0; i < m_spots.size(); ++i)
        m_cells[cellOf(m_spots.at(i).position)] << i;
}

// Cells as wide as the reach: a goal pose in reach lies in the point's cell or a neighbour.
GoalPoseGrid::Cell GoalPoseGrid::cellOf(const QPointF &point)
{
    // Far beyond any site, cells are shared; the distance still decides.
    const auto index = [](double v) {
        const double cell = std::floor(v / FleetObjectMap::FindRadius);
        return std::isfinite(cell) ? qint64(qBound(-1e15, cell, 1e15)) : qint64(0);
    };
    return {index(point.x()), index(point.y())};
}

std::optional<GoalPoseSpot> GoalPoseGrid::at(const QPointF &point) const
{
    const Cell centre = cellOf(point);
    int first = -1;
    for (qint64 dx = -1; dx <= 1; ++dx) {
        for (qint64 dy = -1; dy <= 1; ++dy) {
            const auto cell = m_cells.constFind({centre.first + dx, centre.second + dy});
            if (cell == m_cells.cend())
                continue;
            // The container's order is the spots' order: the first in reach of each cell.
            for (const int i : *cell) {
                if (first >= 0 && i > first)
                    break;
                const QPointF d = m_spots.at(i).position - point;
                if (std::hypot(d.x(), d.y()) < FleetObjectMap::FindRadius) {
                    first = i;
                    break;
                }
            }
        }
    }
    return first >= 0 ? std::optional<GoalPoseSpot>(m_spots.at(first)) : std::nullopt;
}
