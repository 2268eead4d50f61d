#include "srcs/site/navareacontainer.h"

#include "srcs/base/logging.h"
#include "srcs/base/modelvalue.h"
#include "srcs/site/navarea.h"
#include "srcs/site/navareapoint.h"
#include "srcs/site/pathnetwork.h"

#include <QPointer>

namespace {

QPointer<NavAreaContainer> current;

// The same corner count and, corner by corner, the same id and position.
bool isEqual(const NavArea *area, const QVector<QPointF> &positions)
{
    const QList<NavAreaPoint *> &points = area->pointList();
    if (points.size() != positions.size())
        return false;
    for (int k = 0; k < points.size(); ++k) {
        if (points.at(k)->id() != k || points.at(k)->position() != positions.at(k))
            return false;
    }
    return true;
}

NavArea *makeArea(const QVector<QPointF> &points)
{
    auto *area = new NavArea;
    for (const QPointF &p : points)
        area->addPoint(p);
    return area;
}

} // namespace

NavAreaContainer::NavAreaContainer(QObject *parent)
    : QObject(parent)
{
    current = this;
}

NavAreaContainer::~NavAreaContainer()
{
    delete m_newArea;
    qDeleteAll(std::exchange(m_areas, {}));
}

NavAreaContainer *NavAreaContainer::instance()
{
    return current;
}

NavAreaContainer *NavAreaContainer::createInstance()
{
    return new NavAreaContainer;
}

QVariantList NavAreaContainer::areas() const
{
    return variantList(m_areas);
}

void NavAreaContainer::deleteNewArea()
{
    delete std::exchange(m_newArea, nullptr);
    emit newAreaChanged();
}

QList<NavArea *> NavAreaContainer::shownAreas() const
{
    QList<NavArea *> areas = m_areas;
    if (m_newArea)
        areas << m_newArea;
    return areas;
}

void NavAreaContainer::createNewArea()
{
    deleteNewArea();
    m_newArea = new NavArea;
    emit newAreaChanged();
}

void NavAreaContainer::acceptNewArea()
{
    if (!m_newArea)
        return;
    m_areas.append(std::exchange(m_newArea, nullptr));
    emit newAreaChanged();
    emit areasChanged();
}

void NavAreaContainer::rejectNewArea()
{
    deleteNewArea();
}

void NavAreaContainer::removeArea(NavArea *area)
{
    if (!m_areas.removeOne(area))
        return;
    delete area;
    emit areasChanged();
}

void NavAreaContainer::rejectChanges()
{
    deleteNewArea();
    // Back to the path network's last document read (one taken during an edit is kept for
    // this, not shown until then). A document that could not be read at all left none to
    // return to.
    const PathNetwork *network = PathNetwork::instance();
    show(network ? network->document().content().areas : QVector<QVector<QPointF>>());
}

void NavAreaContainer::acceptChanges()
{
}

void NavAreaContainer::show(const QVector<QVector<QPointF>> &areas)
{
    // As reading the areas afresh would leave them, but an area left as it was at its place
    // stays the same object, and its items with it.
    bool changed = false;
    for (int i = 0; i < areas.size(); ++i) {
        if (i < m_areas.size() && isEqual(m_areas.at(i), areas.at(i)))
            continue;
        NavArea *area = makeArea(areas.at(i));
        area->print();
        if (i < m_areas.size())
            delete std::exchange(m_areas[i], area);
        else
            m_areas << area;
        changed = true;
    }
    while (m_areas.size() > areas.size()) {
        delete m_areas.takeLast();
        changed = true;
    }
    if (changed)
        emit areasChanged();
    else
        qCDebug(lcPathNetwork) << "NavAreaContainer: the areas are those held";
}

void NavAreaContainer::clear()
{
    qCDebug(lcPathNetwork) << "NavAreaContainer::clear";
    deleteNewArea();
    qDeleteAll(std::exchange(m_areas, {}));
    emit areasChanged();
}

void NavAreaContainer::assignAreaIds(const QList<PathNode *> &nodes) const
{
    for (int i = 0; i < m_areas.size(); ++i)
        m_areas.at(i)->markPathNodes(nodes, i);
}

void NavAreaContainer::save(PathNetworkDocument::Writer &xml, const GoalPoseGrid &goalPoses) const
{
    for (int i = 0; i < m_areas.size(); ++i)
        m_areas.at(i)->save(xml, i, goalPoses);
}
