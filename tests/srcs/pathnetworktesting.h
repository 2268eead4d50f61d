#pragma once

// Helpers shared by the path-network tests: paths built from points, and what a path holds
// as comparable lists.

#include "srcs/site/path.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/pathnode.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointF>
#include <QVector>

using Points = QVector<QPointF>;
using Ids = QVector<int>;

inline const Points Square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};

inline Path *makePath(PathNetwork &network, int id, const Points &points)
{
    auto *path = new Path(id, &network);
    path->appendNodes(points);
    network.addPath(path);
    return path;
}

inline Points positionsOf(const Path *path)
{
    Points result;
    for (const PathNode *node : path->nodeList())
        result << node->position();
    return result;
}

inline Ids idsOf(const Path *path)
{
    Ids result;
    for (const PathNode *node : path->nodeList())
        result << node->id();
    return result;
}

inline Ids pathIdsOf(const PathNetwork &network)
{
    Ids result;
    for (const Path *path : network.paths())
        result << path->id();
    return result;
}

// Runs the deferred deletions of removed paths.
inline void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

