#include "srcs/site/navareacontainer.h"

#include "srcs/base/logging.h"
#include "srcs/base/modelvalue.h"
#include "srcs/site/navarea.h"
#include "srcs/site/navareapoint.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/pathnetworkdocument.h"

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

bool isEqual(const QList<NavArea *> &areas, const QVector<QVector<QPointF>> &loaded)
{
    if (areas.size() != loaded.size())
        return false;
    for (int i = 0; i < areas.size(); ++i) {
        if (!isEqual(areas.at(i), loaded.at(i)))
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
    // this, not shown until then), as reading it afresh would leave the areas, but an area left
    // as it was at its place stays the same object, and its items with it. A document that could
    // not be read at all left none to return to.
    bool changed = false;
    for (int i = 0; i < m_lastRead.size(); ++i) {
        if (i < m_areas.size() && isEqual(m_areas.at(i), m_lastRead.at(i)))
            continue;
        NavArea *area = makeArea(m_lastRead.at(i));
        if (i < m_areas.size())
            delete std::exchange(m_areas[i], area);
        else
            m_areas << area;
        changed = true;
    }
    while (m_areas.size() > m_lastRead.size()) {
        delete m_areas.takeLast();
        changed = true;
    }
    if (changed)
        emit areasChanged();
}

void NavAreaContainer::acceptChanges()
{
}

void NavAreaContainer::setAreas(const QByteArray &data)
{
    PathNetworkDocument::Reading document(data);
    setAreas(document);
}

void NavAreaContainer::setAreas(PathNetworkDocument::Reading &document)
{
    const QByteArray &data = document.bytes();
    if (data == m_stored) {
        qCDebug(lcPathNetwork) << "Received identical NavAreaData";
        return;
    }
    QString error;
    PathNetworkDocument::Content *content = document.content(&error);
    if (!content) {
        // A document refused beyond its caps leaves the areas held, as it leaves the paths
        // (whose reader logs the refusal).
        if (document.fault() != PathNetworkDocument::Fault::BeyondCap) {
            clear();
            qCWarning(lcPathNetwork).noquote() << "NavAreaContainer::setAreas invalid XML data:" << error;
        }
        m_stored = data;
        return;
    }
    takeAreas(data, content->areas);
}

void NavAreaContainer::takeAreas(const QByteArray &data, QVector<PathNetworkDocument::AreaRecord> &records, bool show)
{
    QVector<QVector<QPointF>> loaded;
    for (PathNetworkDocument::AreaRecord &area : records) {
        // Fewer than three corners make no area.
        if (area.points.size() >= 3)
            loaded << std::move(area.points);
    }
    if (show && isEqual(m_areas, loaded)) {
        qCDebug(lcPathNetwork) << "NavAreaContainer::setAreas new areas is identical to old areas";
    } else if (show) {
        clear();
        qCDebug(lcPathNetwork) << "new areas";
        for (const QVector<QPointF> &points : qAsConst(loaded)) {
            NavArea *area = makeArea(points);
            area->print();
            m_areas << area;
        }
        emit areasChanged();
    }
    m_stored = data;
    m_lastRead = std::move(loaded);
}

void NavAreaContainer::forgetLastRead()
{
    m_lastRead.clear();
}

void NavAreaContainer::clear()
{
    qCDebug(lcPathNetwork) << "NavAreaContainer::clear";
    deleteNewArea();
    qDeleteAll(std::exchange(m_areas, {}));
    m_stored.clear();
    m_lastRead.clear();
    emit areasChanged();
}

void NavAreaContainer::assignAreaIds(const QList<PathNode *> &nodes) const
{
    for (int i = 0; i < m_areas.size(); ++i)
        m_areas.at(i)->markPathNodes(nodes, i);
}

void NavAreaContainer::save(QXmlStreamWriter &xml, const QVector<GoalPoseSpot> &goalPoses) const
{
    for (int i = 0; i < m_areas.size(); ++i)
        m_areas.at(i)->save(xml, i, goalPoses);
}
