#pragma once

#include <QMap>
#include <QPointF>
#include <QVector>

#include <optional>

// What the path network needs of the goal poses: where they are. Nodes snap onto them and
// the network's document names the goal pose at a node and those inside an area.
struct GoalPoseSpot
{
    int id = 0;
    QPointF position;
};

// The first goal pose, in the container's order, closer than 0.5 m to the point.
std::optional<GoalPoseSpot> goalPoseAt(const QPointF &point);
// Every goal pose in the container's order.
QVector<GoalPoseSpot> goalPoseSpots();

// The goal poses by place, for many questions at once: the network's document asks for the
// goal pose at each of thousands of nodes. Answers as goalPoseAt() does, looking only at the
// goal poses of the point's neighbourhood.
class GoalPoseGrid
{
public:
    explicit GoalPoseGrid(const QVector<GoalPoseSpot> &spots);

    std::optional<GoalPoseSpot> at(const QPointF &point) const;

private:
    using Cell = QPair<qint64, qint64>;
    static Cell cellOf(const QPointF &point);

    QVector<GoalPoseSpot> m_spots;
    // Indices into m_spots, ascending. Ordered, not hashed: the cells come from the fleet
    // master's coordinates, and integer keys built to collide in a hash would make each
    // question walk them all.
    QMap<Cell, QVector<int>> m_cells;
};
