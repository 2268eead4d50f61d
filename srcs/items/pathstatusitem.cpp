#include "srcs/items/pathstatusitem.h"

#include "srcs/items/follow.h"
#include "srcs/site/pathstatus.h"
#include "srcs/site/pathstatusdata.h"

PathStatusItem::PathStatusItem(QQuickItem *parent)
    : QuadBatchItem({{QStringLiteral("/statusnode_lightgrey"), 0.5},
                     {QStringLiteral("/statusnode_red"), 0.5},
                     {QStringLiteral("/statusnode_green"), 0.5},
                     {QStringLiteral("/statusnode_yellow"), 0.5},
                     {QStringLiteral("/statusnode_black"), 0.5},
                     {Labels, 0.5}},
                    parent)
{
}

PathStatusItem::~PathStatusItem() = default;

QString PathStatusItem::colourName(Batch colour)
{
    static const char *const names[] = {"lightgrey", "red", "green", "yellow", "black"};
    return colour >= Free && colour <= Unknown ? QLatin1String(names[colour]) : QString();
}

void PathStatusItem::setStatus(PathStatus *status)
{
    const auto watch = [this](PathStatus *held) {
        connect(held, &PathStatus::layoutChanged, this, &PathStatusItem::newLayout);
        // A status document changes thousands of statuses in one turn: one build shows them all.
        connect(held, &PathStatus::statusesChanged, this, &PathStatusItem::schedule);
    };
    if (!follow(this, m_status, status, watch))
        return;
    emit statusChanged();
    newLayout();
}

void PathStatusItem::setIdsShown(bool shown)
{
    if (m_idsShown == shown)
        return;
    m_idsShown = shown;
    emit idsShownChanged();
    schedule();
}

// The points of another layout: none of them has shown a colour yet.
void PathStatusItem::newLayout()
{
    m_colours.clear();
    schedule();
}

void PathStatusItem::updatePolish()
{
    clearBatches();
    const int before = m_shown.size();
    m_shown.clear();
    if (m_status) {
        const QMap<int, PathStatusData *> &nodes = m_status->nodes();
        // A layout's points change only with the layout, which forgets their colours.
        if (m_colours.size() != nodes.size())
            m_colours = QVector<Batch>(nodes.size(), Unknown);
        m_shown.reserve(nodes.size());
        if (m_idsShown && !nodes.isEmpty())
            reserveLabels(Ids, nodes.size(), nodes.lastKey());
        int i = 0;
        for (const PathStatusData *node : nodes) {
            Batch &colour = m_colours[i++];
            // A status outside the four keeps the colour the point had, black before any.
            const int status = node->status();
            if (status >= Free && status <= Waiting)
                colour = Batch(status);
            const QPointF c = scenePoint(QPointF(node->x(), node->y()));
            quad(vertices(colour), c - QPointF(PointSize / 2, PointSize / 2), QPointF(PointSize, 0),
                 QPointF(0, PointSize), 0, 0, 1, 1);
            if (m_idsShown)
                label(Ids, c + QPointF(IdShift, IdShift), node->id());
            m_shown.append({node->id(), c, colour});
        }
    }
    built();
    if (m_shown.size() != before)
        emit pointCountChanged();
}
