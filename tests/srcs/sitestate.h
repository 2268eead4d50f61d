#pragma once

// The fleet's site as the model holds it, in one line that a comparison shows whole: the goal
// poses, stations, paths and navigation areas of the process's containers, each in its order.

#include "srcs/base/numberformat.h"
#include "srcs/base/pose.h"
#include "srcs/site/goalpose.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/site/navarea.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/site/navareapoint.h"
#include "srcs/site/path.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/pathnode.h"
#include "srcs/site/station.h"
#include "srcs/site/stationscontainer.h"

#include <QPointF>
#include <QString>
#include <QStringList>

// "poses <id x y phi type>; ... | stations <id x y phi type approach>; ... | paths <id>: <x y>,
// ...; ... | areas <x y>, ...; ..."
inline QString siteState()
{
    const auto real = [](double value) { return formatReal(value); };
    const auto point = [&](const QPointF &p) { return real(p.x()) + QLatin1Char(' ') + real(p.y()); };
    QStringList poses;
    for (const QVariant &value : GoalPoseContainer::instance()->goalPoses()) {
        const GoalPose *g = value.value<GoalPose *>();
        poses << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(g->id())
                     .arg(real(g->pose()->x()), real(g->pose()->y()), real(g->pose()->phi()),
                          GoalPose::typeWord(g->type()));
    }
    QStringList stations;
    for (const QVariant &value : StationsContainer::instance()->stations()) {
        const Station *s = value.value<Station *>();
        stations << QStringLiteral("%1 %2 %3 %4 %5 %6")
                        .arg(s->id())
                        .arg(real(s->pose()->x()), real(s->pose()->y()), real(s->pose()->phi()), s->stationType())
                        .arg(s->dockingPoseId());
    }
    QStringList paths;
    for (const Path *path : PathNetwork::instance()->paths()) {
        QStringList nodes;
        for (const PathNode *node : path->nodeList())
            nodes << point(node->position());
        paths << QString::number(path->id()) + QStringLiteral(": ") + nodes.join(QStringLiteral(", "));
    }
    QStringList areas;
    for (const NavArea *area : NavAreaContainer::instance()->areaList()) {
        QStringList corners;
        for (const NavAreaPoint *corner : area->pointList())
            corners << point(corner->position());
        areas << corners.join(QStringLiteral(", "));
    }
    const QString separator = QStringLiteral("; ");
    return QStringLiteral("poses %1 | stations %2 | paths %3 | areas %4")
        .arg(poses.join(separator), stations.join(separator), paths.join(separator), areas.join(separator));
}
