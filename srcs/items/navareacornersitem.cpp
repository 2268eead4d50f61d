#include "srcs/items/navareacornersitem.h"

#include <cmath>

#include "srcs/items/follow.h"
#include "srcs/site/navarea.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/site/navareapoint.h"

NavAreaCornersItem::NavAreaCornersItem(QQuickItem *parent)
    : QuadBatchItem({{QStringLiteral("/areacorner_lightblue")}, {QStringLiteral("/areacorner_darkgreen")}, {Labels}},
                    parent)
{
}

NavAreaCornersItem::~NavAreaCornersItem() = default;

void NavAreaCornersItem::setAreas(NavAreaContainer *areas)
{
    const auto watch = [this](NavAreaContainer *container) {
        connect(container, &NavAreaContainer::areasChanged, this, &NavAreaCornersItem::restructure);
        connect(container, &NavAreaContainer::newAreaChanged, this, &NavAreaCornersItem::restructure);
    };
    if (!follow(this, m_areas, areas, watch))
        return;
    emit areasChanged();
    restructure();
}

void NavAreaCornersItem::setCurrentCorner(QObject *corner)
{
    if (m_currentCorner == corner)
        return;
    m_currentCorner = corner;
    emit currentCornerChanged();
    schedule();
}

// An area tells of its corners' moves as well: one connection an area, made once, staying until
// either goes.
void NavAreaCornersItem::watch()
{
    if (!m_areas)
        return;
    for (NavArea *area : m_areas->shownAreas()) {
        connect(area, &NavArea::pointsChanged, this, &NavAreaCornersItem::restructure, Qt::UniqueConnection);
        connect(area, &NavArea::countChanged, this, &NavAreaCornersItem::restructure, Qt::UniqueConnection);
    }
}

void NavAreaCornersItem::updatePolish()
{
    if (watchDue())
        watch();
    clearBatches();
    int corners = 0;
    if (m_areas) {
        const QList<NavArea *> areas = m_areas->shownAreas();
        int all = 0;
        for (const NavArea *area : areas)
            all += area->count();
        reserve(Corners, all);
        // A corner's id is its place in its area, of one or two digits.
        reserve(Ids, 2 * all);
        for (const NavArea *area : areas) {
            for (const NavAreaPoint *point : area->pointList()) {
                const QPointF c = scenePoint(point->position());
                quad(vertices(point == m_currentCorner ? CurrentCorner : Corners),
                     c - QPointF(CornerSize / 2, CornerSize / 2), QPointF(CornerSize, 0), QPointF(0, CornerSize), 0, 0,
                     1, 1);
                reach(c, CornerSize);
                label(Ids, c, point->id());
            }
            corners += area->pointList().size();
        }
    }
    const bool counted = corners != m_cornerCount;
    m_cornerCount = corners;
    built();
    if (counted)
        emit cornerCountChanged();
}

QObject *NavAreaCornersItem::cornerAt(qreal x, qreal y) const
{
    if (!m_areas)
        return nullptr;
    const QPointF p(x, y);
    const auto under = [&](const NavAreaPoint *point) {
        const QPointF d = scenePoint(point->position()) - p;
        return std::abs(d.x()) <= CornerSize / 2 && std::abs(d.y()) <= CornerSize / 2;
    };
    // Topmost first: the last drawn.
    const QList<NavArea *> areas = m_areas->shownAreas();
    for (auto area = areas.crbegin(); area != areas.crend(); ++area) {
        const QList<NavAreaPoint *> &points = (*area)->pointList();
        for (auto point = points.crbegin(); point != points.crend(); ++point) {
            if (under(*point))
                return *point;
        }
    }
    return nullptr;
}
