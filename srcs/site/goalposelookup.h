#pragma once

#include <QPointF>
#include <QVector>

#include <optional>
#include <utility>
#include <vector>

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
// goal pose at each of thousands of nodes and for those inside each of up to 256 areas.
// Answers as goalPoseAt() does, looking only at the goal poses of the point's neighbourhood,
// wherever the master puts them, up to the largest double.
class GoalPoseGrid
{
public:
    explicit GoalPoseGrid(const QVector<GoalPoseSpot> &spots);

    std::optional<GoalPoseSpot> at(const QPointF &point) const;
    // The goal poses with left <= x <= right and bottom <= y <= top, in the container's order.
    // The bounds may be infinite.
    QVector<GoalPoseSpot> within(double left, double right, double bottom, double top) const;

    // How many goal poses at() has measured against a point since the grid was made: what its
    // questions cost, counted where a clock would only time them.
    quint64 candidatesVisited() const { return m_visited; }

private:
    // A cell along one axis: the floor of the coordinate in cells (half metres), held as the
    // floor in metres and the cell within that metre (0 or 1). It is finite and exact for every
    // finite coordinate, where the floor in cells as one double is infinite beyond half the
    // largest double (8.99e307 m), and two coordinates share it only when they lie in the same
    // half metre: points far beyond any site share a cell only with points as near as they are.
    using Span = std::pair<double, int>;
    using Cell = std::pair<Span, Span>;
    static Span spanOf(double coordinate);

    QVector<GoalPoseSpot> m_spots;
    // Each placed spot's cell with its index into m_spots, sorted by both: a cell's spots are
    // one run, in ascending index, found by a binary search. Sorted, not hashed: the cells come
    // from the fleet master's coordinates, and keys built to collide in a hash would make each
    // question walk them all; and one array answers the thousands of a document's questions
    // faster than a tree of cells.
    std::vector<std::pair<Cell, int>> m_cells;
    // Indices into m_spots by x, for the questions by bounds: an area's bounds may hold every
    // goal pose, and a walk through the cells costs more than one through an array.
    QVector<int> m_byX;
    mutable quint64 m_visited = 0;
};
