#include "srcs/site/navarea.h"

#include "srcs/site/goalposelookup.h"
#include "srcs/base/logging.h"
#include "srcs/base/modelvalue.h"
#include "srcs/site/navareapoint.h"
#include "srcs/site/oddevenpolygon.h"
#include "srcs/site/pathnetworkdocument.h"
#include "srcs/site/pathnode.h"

#include <QQmlEngine>

NavArea::NavArea()
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

NavArea::~NavArea()
{
    qDeleteAll(std::exchange(m_points, {}));
    emit removed();
}

QVariantList NavArea::points() const
{
    return variantList(m_points);
}

void NavArea::setHasUIElement(bool hasUIElement)
{
    updateProperty(this, m_hasUIElement, hasUIElement, &NavArea::hasUIElementChanged);
}

void NavArea::addPoint(QPointF p)
{
    auto *point = new NavAreaPoint(m_points.size(), p, this);
    m_points.append(point);
    emit pointsChanged();
    emit countChanged();
}

void NavArea::removePoint(NavAreaPoint *p)
{
    if (!m_points.removeOne(p))
        return;
    delete p;
    emit pointsChanged();
    emit countChanged();
}

QPolygonF NavArea::polygon() const
{
    QPolygonF polygon;
    if (m_points.size() < 3)
        return polygon;
    polygon.reserve(m_points.size());
    for (const NavAreaPoint *point : m_points)
        polygon << point->position();
    return polygon;
}

bool NavArea::contains(const QPointF &p) const
{
    return polygon().containsPoint(p, Qt::OddEvenFill);
}

void NavArea::markPathNodes(const QList<PathNode *> &nodes, int index) const
{
    // Asked for thousands of path ends: most lie beyond the area's reach, quicker to ask.
    const OddEvenPolygon area(polygon());
    const OddEvenPolygon::Reach &reach = area.reach();
    for (PathNode *node : nodes) {
        const QPointF p = node->position();
        if (p.x() >= reach.left && p.x() <= reach.right && area.contains(p))
            node->setNavAreaId(index);
    }
}

void NavArea::save(PathNetworkDocument::Writer &xml, int index, const GoalPoseGrid &goalPoses) const
{
    xml.start("area");
    xml.attribute("id", index);
    for (const NavAreaPoint *point : m_points) {
        xml.empty("point");
        xml.attribute("x", point->position().x());
        xml.attribute("y", point->position().y());
    }
    // Only the goal poses within the area's reach are asked, so that writing all the areas
    // costs about what it writes, however wide they are.
    const OddEvenPolygon area(polygon());
    const OddEvenPolygon::Reach &reach = area.reach();
    for (const GoalPoseSpot &goalPose : goalPoses.within(reach.left, reach.right, reach.bottom, reach.top)) {
        if (area.contains(goalPose.position)) {
            xml.empty("pose");
            xml.attribute("id", goalPose.id);
        }
    }
    xml.end();
}

void NavArea::print() const
{
    if (!lcPathNetwork().isDebugEnabled())
        return;
    qCDebug(lcPathNetwork) << "Area:";
    for (const NavAreaPoint *point : m_points)
        qCDebug(lcPathNetwork) << "  id:" << point->id() << "  pos:" << point->position();
}
