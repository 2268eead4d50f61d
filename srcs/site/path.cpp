#include "srcs/site/path.h"

#include "srcs/base/logging.h"
#include "srcs/base/modelvalue.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/pathnetworkdocument.h"
#include "srcs/site/pathnode.h"
#include "srcs/site/goalposelookup.h"


#include <cmath>
#include <limits>

namespace {

constexpr double Epsilon = std::numeric_limits<double>::epsilon();

} // namespace

Path::Path(int id, PathNetwork *network)
    : QObject(network)
    , m_id(id)
    , m_network(network)
{
}

Path::~Path()
{
    qCDebug(lcPathNetwork) << "Path::~Path";
    // Nodes go first, while their path is still whole, so each announces its removal.
    qDeleteAll(std::exchange(m_nodes, {}));
}

void Path::setPathType(PathType pathType)
{
    if (updateProperty(this, m_pathType, pathType, &Path::pathTypeChanged))
        emit drawingChanged();
}

void Path::setCorridorWidth(double corridorWidth)
{
    if (!std::isfinite(corridorWidth) || corridorWidth <= MinimumCorridorWidth)
        return;
    if (std::abs(corridorWidth - m_corridorWidth) <= Epsilon)
        return;
    m_corridorWidth = corridorWidth;
    emit corridorWidthChanged(m_corridorWidth);
    // Told to each node here rather than through a connection a node: a network at the caps
    // holds 16 384 of them.
    for (PathNode *node : qAsConst(m_nodes))
        emit node->corridorWidthChanged(m_corridorWidth);
    emit drawingChanged();
}

void Path::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    emit selectedChanged();
    emit drawingChanged();
}

QList<QObject *> Path::nodes() const
{
    return objectList(m_nodes);
}

PathNode *Path::newNode(int id, const QPointF &position)
{
    auto *node = new PathNode(id, this);
    node->setPosition(position);
    return node;
}

void Path::announceNodes()
{
    emit nodesChanged();
    emit countChanged(m_nodes.size());
    emit pathChanged(QVariant::fromValue(this));
    emit drawingChanged();
}

PathNode *Path::addNode(double x, double y)
{
    PathNode *node = newNode(m_nodes.size() + 1, QPointF(x, y));
    m_nodes.append(node);
    announceNodes();
    return node;
}

void Path::removeNode(PathNode *node)
{
    removeNodes({node});
}

void Path::removeNodes(const QList<PathNode *> &nodes)
{
    bool removedAny = false;
    for (PathNode *node : nodes) {
        if (m_nodes.removeOne(node)) {
            delete node;
            removedAny = true;
        }
    }
    if (!removedAny)
        return;
    if (m_nodes.size() < 2)
        m_network->removePath(this);
    else
        announceNodes();
}

QVector<QPointF> Path::positions() const
{
    QVector<QPointF> result;
    result.reserve(m_nodes.size());
    for (const PathNode *node : m_nodes)
        result << node->position();
    return result;
}

PathNode *Path::insertNode(PathNode *node)
{
    const int index = m_nodes.indexOf(node);
    if (m_nodes.size() < 2 || index < 0)
        return nullptr;
    const int first = index == m_nodes.size() - 1 ? index - 1 : index;
    const QPointF a = m_nodes.at(first)->position();
    const QPointF b = m_nodes.at(first + 1)->position();
    const QPointF m = a + (b - a) * 0.5;
    QVector<QPointF> points = positions();
    points.insert(first + 1, m);
    clearNodes();
    PathNode *inserted = nullptr;
    for (const QPointF &p : qAsConst(points)) {
        PathNode *added = addNode(p.x(), p.y());
        if (std::abs(p.x() - m.x()) < Epsilon && std::abs(p.y() - m.y()) < Epsilon)
            inserted = added;
    }
    return inserted;
}

int Path::indexOf(PathNode *node) const
{
    return m_nodes.indexOf(node);
}

void Path::reverse()
{
    QVector<QPointF> points = positions();
    std::reverse(points.begin(), points.end());
    qDeleteAll(std::exchange(m_nodes, {}));
    for (const QPointF &p : qAsConst(points))
        addNode(p.x(), p.y());
}

bool Path::isSplitAllowedAt(PathNode *node) const
{
    const int index = m_nodes.indexOf(node);
    return index > 0 && index < m_nodes.size() - 1;
}

PathNode *Path::find(int nodeId) const
{
    for (PathNode *node : m_nodes) {
        if (node->id() == nodeId)
            return node;
    }
    return nullptr;
}

void Path::appendNodes(const QVector<QPointF> &points)
{
    for (const QPointF &p : points)
        m_nodes.append(newNode(m_nodes.size() + 1, p));
    announceNodes();
}

void Path::prependNodes(const QVector<QPointF> &points)
{
    for (const QPointF &p : points)
        m_nodes.prepend(newNode(m_nodes.size() + 1, p));
    for (int i = 0; i < m_nodes.size(); ++i)
        m_nodes.at(i)->setId(i + 1);
    announceNodes();
}

void Path::clearNodes()
{
    qDeleteAll(std::exchange(m_nodes, {}));
    emit nodesChanged();
    emit countChanged(0);
    emit drawingChanged();
}

bool Path::isEqual(const QVector<QPointF> &positions) const
{
    if (positions.size() != m_nodes.size())
        return false;
    for (int i = 0; i < positions.size(); ++i) {
        if (m_nodes.at(i)->id() != i + 1 || m_nodes.at(i)->position() != positions.at(i))
            return false;
    }
    return true;
}

void Path::resetNavAreaIds()
{
    for (PathNode *node : qAsConst(m_nodes))
        node->setNavAreaId(-1);
}

void Path::print() const
{
    if (!lcPathNetwork().isDebugEnabled())
        return;
    qCDebug(lcPathNetwork) << "  path - id:" << m_id << " pathType:" << int(m_pathType)
                           << " corridorWidth:" << m_corridorWidth;
    for (const PathNode *node : m_nodes)
        qCDebug(lcPathNetwork) << "    node - id:" << node->id() << " pos:" << node->position();
}

void Path::save(PathNetworkDocument::Writer &xml, int index, const GoalPoseGrid &goalPoses) const
{
    xml.start("path");
    xml.attribute("id", index);
    xml.attribute("direction", int(m_pathType) + 1);
    xml.attribute("width", m_corridorWidth);
    xml.start("nodes");
    for (const PathNode *node : m_nodes) {
        xml.start("node");
        xml.attribute("id", node->id());
        if (node->navAreaId() >= 0)
            xml.attribute("navArea", node->navAreaId());
        if (const auto goalPose = goalPoses.at(node->position()))
            xml.attribute("posid", goalPose->id);
        xml.text("x", node->position().x());
        xml.text("y", node->position().y());
        xml.end();
    }
    xml.end();
    xml.end();
}
