#pragma once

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
