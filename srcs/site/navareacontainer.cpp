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

// Per area the same corner count and, corner by corner, the same id and position.
bool isEqual(const QList<NavArea *> &areas, const QVector<QVector<QPointF>> &loaded)
{
    if (areas.size() != loaded.size())
        return false;
    for (int i = 0; i < areas.size(); ++i) {
        const QList<NavAreaPoint *> &points = areas.at(i)->pointList();
        const QVector<QPointF> &positions = loaded.at(i);
        if (points.size() != positions.size())
            return false;
        for (int k = 0; k < points.size(); ++k) {
            if (points.at(k)->id() != k || points.at(k)->position() != positions.at(k))
                return false;
        }
    }
    return true;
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
    // Back to the path network's last document read: one taken during an edit is not read
    // into the areas until then.
    const PathNetwork *network = PathNetwork::instance();
    const QByteArray stored = network ? network->document().lastRead() : m_storedRefused ? QByteArray() : m_stored;
    clear();
    // A document that could not be read left no areas; it is not read again.
    if (stored.isEmpty() || (network && network->document().isUnread()))
        return;
    setAreas(stored);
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
        clear();
        qCWarning(lcPathNetwork).noquote() << "NavAreaContainer::setAreas invalid XML data:" << error;
        // The same bytes again change nothing.
        m_stored = data;
        m_storedRefused = true;
        return;
    }
    takeAreas(data, content->areas);
}

void NavAreaContainer::takeAreas(const QByteArray &data, QVector<PathNetworkDocument::AreaRecord> &records)
{
    QVector<QVector<QPointF>> loaded;
    for (PathNetworkDocument::AreaRecord &area : records) {
        // Fewer than three corners make no area.
        if (area.points.size() >= 3)
            loaded << std::move(area.points);
    }
    if (isEqual(m_areas, loaded)) {
        qCDebug(lcPathNetwork) << "NavAreaContainer::setAreas new areas is identical to old areas";
    } else {
        clear();
        qCDebug(lcPathNetwork) << "new areas";
        for (const QVector<QPointF> &points : qAsConst(loaded)) {
            auto *area = new NavArea;
            for (const QPointF &p : points)
                area->addPoint(p);
            area->print();
            m_areas << area;
        }
        emit areasChanged();
    }
    m_stored = data;
    m_storedRefused = false;
}

void NavAreaContainer::clear()
{
    qCDebug(lcPathNetwork) << "NavAreaContainer::clear";
    deleteNewArea();
    qDeleteAll(std::exchange(m_areas, {}));
    m_stored.clear();
    m_storedRefused = false;
    emit areasChanged();
}

void NavAreaContainer::assignAreaIds(const QList<PathNode *> &nodes) const
{
    for (int i = 0; i < m_areas.size(); ++i)
        m_areas.at(i)->markPathNodes(nodes, i);
}

void NavAreaContainer::save(QXmlStreamWriter &xml) const
{
    for (int i = 0; i < m_areas.size(); ++i)
        m_areas.at(i)->save(xml, i);
}
