#include "srcs/site/goalposelookup.h"

#include "srcs/site/goalpose.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/base/fleetobjectmap.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace {

GoalPoseSpot spotOf(const GoalPose *goalPose)
{
    return GoalPoseSpot{goalPose->id(), goalPose->position()};
}

// A cell is as wide as the reach, two to a metre, which makes the cell within a metre exact.
static_assert(FleetObjectMap::FindRadius == 0.5, "the grid's cells are half a metre wide");

// Beyond 2^51 m neighbouring doubles are half a metre or more apart: a goal pose in reach of
// a coordinate there lies on it exactly, in its own cell.
constexpr double OwnCellBeyond = 0x1p51;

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
        spots.reserve(container->poseMap().size());
        for (const GoalPose *goalPose : container->poseMap())
            spots << spotOf(goalPose);
    }
    return spots;
}

GoalPoseGrid::GoalPoseGrid(const QVector<GoalPoseSpot> &spots)
    : m_spots(spots)
{
    // A goal pose at no place is in reach of no point and inside no bounds; one at an infinite
    // place is in reach of no point either, but inside infinite bounds.
    m_cells.reserve(size_t(m_spots.size()));
    for (int i = 0; i < m_spots.size(); ++i) {
        const QPointF &p = m_spots.at(i).position;
        if (std::isfinite(p.x()) && std::isfinite(p.y()))
            m_cells.emplace_back(Cell{spanOf(p.x()), spanOf(p.y())}, i);
        if (!std::isnan(p.x()) && !std::isnan(p.y()))
            m_byX << i;
    }
    std::sort(m_cells.begin(), m_cells.end());
    std::stable_sort(m_byX.begin(), m_byX.end(),
                     [this](int a, int b) { return m_spots.at(a).position.x() < m_spots.at(b).position.x(); });
}

// Cells as wide as the reach: a goal pose in reach lies in the point's cell or a neighbour.
// The coordinate less its floor is exact wherever it is below half a metre, and rounds to no
// less than half a metre elsewhere, so the cell within the metre is exact.
GoalPoseGrid::Span GoalPoseGrid::spanOf(double coordinate)
{
    const double metre = std::floor(coordinate);
    return {metre, coordinate - metre < FleetObjectMap::FindRadius ? 0 : 1};
}

std::optional<GoalPoseSpot> GoalPoseGrid::at(const QPointF &point) const
{
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return std::nullopt;
    // The coordinate's cell and, where a goal pose in reach can lie in another, its neighbours
    // (within 2^51 m the floor in metres and one more or less are exact).
    const auto spansNear = [](double coordinate) {
        const Span own = spanOf(coordinate);
        QVarLengthArray<Span, 3> spans{own};
        if (std::abs(coordinate) <= OwnCellBeyond) {
            spans << (own.second ? Span{own.first, 0} : Span{own.first - 1, 1})
                  << (own.second ? Span{own.first + 1, 0} : Span{own.first, 1});
        }
        return spans;
    };
    int first = -1;
    for (const Span &x : spansNear(point.x())) {
        for (const Span &y : spansNear(point.y())) {
            const Cell cell{x, y};
            auto entry = std::lower_bound(m_cells.cbegin(), m_cells.cend(), cell,
                                          [](const std::pair<Cell, int> &e, const Cell &c) { return e.first < c; });
            // The container's order is the spots' order: the first in reach of each cell.
            for (; entry != m_cells.cend() && entry->first == cell; ++entry) {
                const int i = entry->second;
                if (first >= 0 && i > first)
                    break;
                ++m_visited;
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

QVector<GoalPoseSpot> GoalPoseGrid::within(double left, double right, double bottom, double top) const
{
    QVector<GoalPoseSpot> found;
    if (!(left <= right && bottom <= top))
        return found;
    const auto x = [this](int i) { return m_spots.at(i).position.x(); };
    const auto first =
        std::lower_bound(m_byX.cbegin(), m_byX.cend(), left, [&](int i, double v) { return x(i) < v; });
    const auto last = std::upper_bound(first, m_byX.cend(), right, [&](double v, int i) { return v < x(i); });
    const auto inBounds = [&](const QPointF &p) {
        return p.x() >= left && p.x() <= right && p.y() >= bottom && p.y() <= top;
    };
    // Where the bounds take a good part of them, all in the container's order cost less than
    // those in the bounds sorted back into it.
    if (8 * (last - first) >= m_spots.size()) {
        for (const GoalPoseSpot &spot : m_spots) {
            if (inBounds(spot.position))
                found << spot;
        }
        return found;
    }
    QVector<int> indices;
    for (auto i = first; i != last; ++i) {
        if (inBounds(m_spots.at(*i).position))
            indices << *i;
    }
    std::sort(indices.begin(), indices.end());
    found.reserve(indices.size());
    for (const int i : qAsConst(indices))
        found << m_spots.at(i);
    return found;
}
