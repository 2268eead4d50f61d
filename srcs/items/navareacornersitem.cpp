#include "srcs/items/navareacornersitem.h"

#include <cmath>

#include "srcs/site/navarea.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/site/navareapoint.h"

namespace {

// The areas in the order drawn: the site's, then the one being drawn.
QList<NavArea *> drawnAreas(const NavAreaContainer *container)
{
    QList<NavArea *> areas = container->areaList();
    if (container->newArea())
        areas << container->newArea();
    return areas;
}

} // namespace

NavAreaCornersItem::NavAreaCornersItem(QQuickItem *parent)
    : QuadBatchItem({{QStringLiteral("/areacorner_lightblue")}, {QStringLiteral("/areacorner_darkgreen")}, {Labels}},
                    parent)
{
}

NavAreaCornersItem::~NavAreaCornersItem() = default;

void NavAreaCornersItem::setAreas(NavAreaContainer *areas)
{
    if (m_areas == areas)
        return;
    if (m_areas)
        disconnect(m_areas, nullptr, this, nullptr);
    m_areas = areas;
    if (areas) {
        connect(areas, &NavAreaContainer::areasChanged, this, &NavAreaCornersItem::restructure);
        connect(areas, &NavAreaContainer::newAreaChanged, this, &NavAreaCornersItem::restructure);
    }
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

// Every area and corner tells of its changes; a connection made once stays until either goes.
void NavAreaCornersItem::watch()
{
    if (!m_areas)
        return;
    for (NavArea *area : drawnAreas(m_areas)) {
        connect(area, &NavArea::pointsChanged, this, &NavAreaCornersItem::restructure, Qt::UniqueConnection);
        connect(area, &NavArea::countChanged, this, &NavAreaCornersItem::restructure, Qt::UniqueConnection);
        for (NavAreaPoint *point : area->pointList()) {
            connect(point, &NavAreaPoint::positionChanged, this, &NavAreaCornersItem::schedule, Qt::UniqueConnection);
            connect(point, &NavAreaPoint::idChanged, this, &NavAreaCornersItem::schedule, Qt::UniqueConnection);
        }
    }
}

void NavAreaCornersItem::updatePolish()
{
    if (watchDue())
        watch();
    clearBatches();
    int corners = 0;
    if (m_areas) {
        for (const NavArea *area : drawnAreas(m_areas)) {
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
    const QList<NavArea *> areas = drawnAreas(m_areas);
    for (auto area = areas.crbegin(); area != areas.crend(); ++area) {
        const QList<NavAreaPoint *> &points = (*area)->pointList();
        for (auto point = points.crbegin(); point != points.crend(); ++point) {
            if (under(*point))
                return *point;
        }
    }
    return nullptr;
}

QPolygonF NavAreaCornersItem::outline(QObject *area) const
{
    // The polygon is triangulated in fixed point with 32-bit integers, five bits of them for
    // the fraction: beyond about 6.7e7 pixels its coordinates would overflow. A site's areas
    // lie within kilometres; one of a peer's that reaches farther is not filled.
    constexpr qreal Farthest = 1e7;
    QPolygonF polygon;
    const auto *navArea = qobject_cast<const NavArea *>(area);
    if (!navArea || navArea->pointList().size() < 3)
        return polygon;
    for (const NavAreaPoint *corner : navArea->pointList()) {
        if (!corner)
            return QPolygonF();
        const QPointF p = scenePoint(corner->position());
        // Written so that a NaN fails too.
        if (!(std::abs(p.x()) <= Farthest && std::abs(p.y()) <= Farthest))
            return QPolygonF();
        polygon << p;
    }
    polygon << polygon.first();
    return polygon;
}
