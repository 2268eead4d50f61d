#include "srcs/site/pathnetwork.h"

#include "api2/ambrix4.h"
#include "srcs/base/fleetsendgate.h"
#include "srcs/base/logging.h"
#include "srcs/base/modelvalue.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/site/goalposelookup.h"
#include "srcs/site/path.h"
#include "srcs/site/pathnetworkdocument.h"
#include "srcs/site/pathnode.h"
#include "srcs/site/siteedit.h"
#include "srcs/base/numberformat.h"

#include <QPointer>
#include <QXmlStreamWriter>

#include <cmath>
#include <optional>

namespace {

QPointer<PathNetwork> current;

double distance(const QPointF &a, const QPointF &b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return std::sqrt(dx * dx + dy * dy);
}

using LoadedPath = PathNetwork::ReadPath;

void printNetwork(const char *title, const QMap<int, LoadedPath> &paths)
{
    if (!lcPathNetwork().isDebugEnabled())
        return;
    qCDebug(lcPathNetwork) << "--" << title << "--";
    for (const LoadedPath &path : paths) {
        qCDebug(lcPathNetwork) << "  path - id:" << path.id << " pathType:" << int(path.type)
                               << " corridorWidth:" << path.width;
        for (int i = 0; i < path.nodes.size(); ++i)
            qCDebug(lcPathNetwork) << "    node - id:" << i + 1 << " pos:" << path.nodes.at(i);
    }
}

// The same id, type, exact width and, node by node, the same ids and positions.
bool isEqual(const Path *path, const LoadedPath &loaded)
{
    return path->id() == loaded.id && path->pathType() == loaded.type && path->corridorWidth() == loaded.width
           && path->isEqual(loaded.nodes);
}

bool isEqual(const QMap<int, Path *> &paths, const QMap<int, LoadedPath> &loaded)
{
    qCDebug(lcPathNetwork) << "PathNetwork::isEqual";
    if (paths.size() != loaded.size())
        return false;
    auto it = loaded.cbegin();
    for (auto p = paths.cbegin(); p != paths.cend(); ++p, ++it) {
        if (p.key() != it.key() || !isEqual(p.value(), *it))
            return false;
    }
    return true;
}

} // namespace

PathNetwork::PathNetwork(QObject *parent)
    : QObject(parent)
    , m_invalidPathId(lcPathNetwork, "Invalid path id")
    , m_invalidDirection(lcPathNetwork, "Invalid direction ")
    , m_refused(lcPathNetwork, "Document refused:")
{
    current = this;
}

PathNetwork::~PathNetwork()
{
    qCDebug(lcPathNetwork) << "PathNetwork::~PathNetwork()";
    // Paths go before the network's QObject part does, so their nodes still find their path
    // when they announce their removal.
    qDeleteAll(std::exchange(m_paths, {}));
}

PathNetwork *PathNetwork::instance()
{
    return current;
}

QVariantList PathNetwork::network() const
{
    return variantList(m_paths);
}

void PathNetwork::rejectChanges()
{
    qCDebug(lcPathNetwork) << "PathNetwork::rejectChanges";
    rejectNewPath();
    // Back to the last document read, as reading it afresh would leave the network; cancelling
    // an editor that changed nothing, on a network of thousands of nodes, costs a comparison.
    // A document that could not be read left no network to return to (m_lastRead is empty).
    if (merge(m_lastRead))
        emit networkChanged();
}

bool PathNetwork::merge(const QMap<int, ReadPath> &read)
{
    // The network ends as reading those paths afresh would leave it, but a path that is the
    // same stays the same object, and the scene's items of it with it.
    bool changed = false;
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        const auto same = read.constFind(it.key());
        if (same != read.cend() && isEqual(it.value(), *same)) {
            ++it;
            continue;
        }
        Path *path = it.value();
        it = m_paths.erase(it);
        path->clearNodes();
        delete path;
        changed = true;
    }
    for (const LoadedPath &r : read) {
        if (!m_paths.contains(r.id)) {
            addPath(makePath(r));
            changed = true;
        }
    }
    return changed;
}

bool PathNetwork::acceptChanges()
{
    qCDebug(lcPathNetwork) << "PathNetwork::acceptChanges";
    if (m_document.isUnread()) {
        qCWarning(lcPathNetwork).noquote()
            << "edited path network not sent: the fleet master's last document was refused:" << m_document.reason();
        return false;
    }
    // Nothing is settled for a send that cannot go: the edit stays as it was, for the caller
    // to discard.
    zel::veldo::api2::Ambrix4 *component = FleetSendGate::admitOrRefuse(QStringLiteral("edited path network"));
    if (!component)
        return false;
    acceptNewPath();
    const QByteArray document = save();
    component->sendPathnetworkEdited(document.constData(), unsigned(document.size()));
    return true;
}

QString PathNetwork::contentKey(const QByteArray &document)
{
    PathNetworkDocument::Reading reading(document);
    QString error;
    const PathNetworkDocument::Content *content = reading.content(&error);
    return content ? contentKey(*content) : QString();
}

QString PathNetwork::contentKey(const PathNetworkDocument::Content &content)
{
    // As the console reads it: a path without a usable id is skipped, a width the setter would
    // not take is the default, an area of fewer than three corners none.
    QStringList parts;
    const auto point = [](const QPointF &p) { return formatReal(p.x()) + QLatin1Char(' ') + formatReal(p.y()); };
    for (const PathNetworkDocument::PathRecord &record : content.paths) {
        if (record.id < 0)
            continue;
        QStringList nodes;
        for (const QPointF &p : record.nodes)
            nodes << point(p);
        const double width = record.width > Path::MinimumCorridorWidth ? record.width : 1.0;
        parts << QStringLiteral("path %1 %2: %3")
                     .arg(record.direction >= 1 && record.direction <= 3 ? record.direction : 1)
                     .arg(formatReal(width), nodes.join(QLatin1Char(',')));
    }
    for (const PathNetworkDocument::AreaRecord &area : content.areas) {
        if (area.points.size() < 3)
            continue;
        QStringList corners;
        for (const QPointF &p : area.points)
            corners << point(p);
        parts << QStringLiteral("area ") + corners.join(QLatin1Char(','));
    }
    return parts.join(QLatin1Char(';'));
}

QString PathNetwork::readKey() const
{
    return contentKey(m_document.lastRead());
}

void PathNetwork::startNewPath()
{
    m_newPathId = uniquePathId();
    addPath(new Path(m_newPathId, this));
    emit newPathChanged();
}

void PathNetwork::addNode(double x, double y)
{
    qCDebug(lcPathNetwork) << "PathNetwork::addNode" << x << y;
    // The path being drawn may have been removed meanwhile (by the operator or a document);
    // the click then starts a new one.
    if (!m_paths.contains(m_newPathId))
        startNewPath();
    PathNode *node = m_paths.value(m_newPathId)->addNode(x, y);
    node->snap();
    emit networkChanged();
}

void PathNetwork::rejectNewPath()
{
    qCDebug(lcPathNetwork) << "PathNetwork::rejectNewPath";
    removePath(m_newPathId);
    m_newPathId = -1;
    emit newPathChanged();
}

void PathNetwork::acceptNewPath()
{
    qCDebug(lcPathNetwork) << "PathNetwork::acceptNewPath";
    const Path *path = m_paths.value(m_newPathId);
    if (path && path->count() >= 2) {
        m_newPathId = -1;
    } else {
        rejectNewPath();
    }
    emit newPathChanged();
}

int PathNetwork::newPathCount() const
{
    const Path *path = m_paths.value(m_newPathId);
    return path ? path->count() : 0;
}

void PathNetwork::removePath(Path *path)
{
    if (path && m_paths.value(path->id()) == path)
        removePath(path->id());
}

void PathNetwork::removePath(int id)
{
    qCDebug(lcPathNetwork) << "PathNetwork::removePath" << id;
    Path *path = m_paths.take(id);
    if (!path)
        return;
    // Out of the network now: whatever it still announces before it goes concerns nobody.
    disconnect(path, &Path::pathChanged, this, &PathNetwork::pathChanged);
    path->deleteLater();
}

void PathNetwork::addPath(Path *path)
{
    qCDebug(lcPathNetwork) << "PathNetwork::addPath" << path->id();
    if (Path *old = m_paths.take(path->id())) {
        qCDebug(lcPathNetwork) << "Path with id " << path->id() << " already exists";
        delete old;
    }
    m_paths.insert(path->id(), path);
    connect(path, &Path::pathChanged, this, &PathNetwork::pathChanged);
}

int PathNetwork::uniquePathId() const
{
    int candidate = 1;
    for (auto it = m_paths.lowerBound(1); it != m_paths.end(); ++it) {
        if (it.key() != candidate)
            break;
        ++candidate;
    }
    return candidate;
}

QList<QObject *> PathNetwork::findPathNodesAt(QPointF p) const
{
    return objectList(nodesAt(p));
}

QList<PathNode *> PathNetwork::nodesAt(const QPointF &p) const
{
    QList<PathNode *> result;
    for (const Path *path : m_paths) {
        for (PathNode *node : path->nodeList()) {
            if (distance(node->position(), p) < Reach)
                result << node;
        }
    }
    return result;
}

QList<PathNode *> PathNetwork::endNodesAt(const QPointF &p) const
{
    QList<PathNode *> result;
    for (const Path *path : m_paths) {
        const QList<PathNode *> &nodes = path->nodeList();
        if (nodes.isEmpty())
            continue;
        if (distance(nodes.first()->position(), p) < EndReach)
            result << nodes.first();
        else if (distance(nodes.last()->position(), p) < EndReach)
            result << nodes.last();
    }
    return result;
}

QList<QObject *> PathNetwork::pathEndNodesAtPosition(QPointF p) const
{
    return objectList(endNodesAt(p));
}

bool PathNetwork::joinPathesAtNode(PathNode *node)
{
    if (!node)
        return false;
    QList<PathNode *> ends = endNodesAt(node->position());
    ends.removeAll(node);
    if (ends.size() != 1)
        return false;
    PathNode *otherEnd = ends.first();
    Path *other = otherEnd->path();
    Path *path = node->path();
    if (other == path) {
        // A path whose ends meet would join with itself and delete itself on the way.
        qCDebug(lcPathNetwork) << "joinPathesAtNode: a path is not joined with itself, path" << path->id();
        return false;
    }
    const int index = path->indexOf(node);
    const bool atFirst = index == 0;
    if (!atFirst && index != path->count() - 1) {
        qCDebug(lcPathNetwork) << "Error joinPathesAtNode addNode";
        return false;
    }
    // The points lead away from the junction, which the node itself keeps.
    const QList<PathNode *> &otherNodes = other->nodeList();
    QVector<QPointF> points;
    if (otherNodes.first() == otherEnd) {
        for (int i = 1; i < otherNodes.size(); ++i)
            points << otherNodes.at(i)->position();
    } else {
        for (int i = otherNodes.size() - 2; i >= 0; --i)
            points << otherNodes.at(i)->position();
    }
    removePath(other);
    if (atFirst)
        path->prependNodes(points);
    else
        path->appendNodes(points);
    return true;
}

bool PathNetwork::splitPathAtNode(PathNode *node)
{
    if (!node || !node->path()->isSplitAllowedAt(node))
        return false;
    Path *path = node->path();
    const int index = path->indexOf(node);
    const QList<PathNode *> before = path->nodeList().mid(0, index);
    QVector<QPointF> points;
    for (const PathNode *n : before)
        points << n->position();
    points << node->position();
    path->removeNodes(before);
    auto *created = new Path(uniquePathId(), this);
    for (const QPointF &p : qAsConst(points))
        created->addNode(p.x(), p.y());
    addPath(created);
    emit networkChanged();
    return true;
}

QByteArray PathNetwork::save()
{
    qCDebug(lcPathNetwork) << "PathNetwork::save";
    QList<PathNode *> ends;
    for (Path *path : qAsConst(m_paths)) {
        path->resetNavAreaIds();
        const QList<PathNode *> &nodes = path->nodeList();
        if (nodes.isEmpty())
            continue;
        ends << nodes.first();
        if (nodes.size() > 1)
            ends << nodes.last();
    }
    NavAreaContainer *areas = NavAreaContainer::instance();
    if (areas)
        areas->assignAreaIds(ends);

    // Asked for each node and area: gathered once.
    const QVector<GoalPoseSpot> goalPoses = goalPoseSpots();
    const GoalPoseGrid grid(goalPoses);
    PathNetworkDocument::Writer writer;
    QXmlStreamWriter &xml = writer.xml();
    xml.writeStartElement(QStringLiteral("root"));
    xml.writeStartElement(QStringLiteral("paths"));
    int index = 0;
    for (const Path *path : qAsConst(m_paths))
        path->save(xml, ++index, grid);
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("areas"));
    if (areas)
        areas->save(xml, goalPoses);
    xml.writeEndElement();
    xml.writeEndElement();
    const QByteArray document = writer.finish();
    qCDebug(lcPathNetwork).noquote() << logExcerpt(document);
    return document;
}

void PathNetwork::setNetwork(const QByteArray &data)
{
    PathNetworkDocument::Reading document(data);
    setNetwork(document);
}

void PathNetwork::setNetwork(PathNetworkDocument::Reading &document)
{
    const QByteArray &data = document.bytes();
    qCDebug(lcPathNetwork).noquote() << "PathNetwork::setNetwork" << logExcerpt(data);
    if (!m_document.arrives(data)) {
        qCDebug(lcPathNetwork) << "PathNetwork::setNetwork: Received identical pathnetwork data";
        return;
    }
    NavAreaContainer *areas = NavAreaContainer::instance();
    QString error;
    PathNetworkDocument::Content *content = document.content(&error);
    if (!content) {
        const SiteEdit *edit = SiteEdit::instance();
        const bool editing = edit && edit->isOpen();
        if (document.fault() == PathNetworkDocument::Fault::BeyondCap) {
            // Refused whole, as the other site documents beyond their caps: the network held
            // stays, and Cancel returns to it, though it is no longer the master's.
            m_refused.warn(error);
        } else {
            qCWarning(lcPathNetwork).noquote() << "PathNetwork::setNetwork invalid XML data:" << error;
            // What is shown is not the master's network any more, and there is none to return
            // to. An edit in progress stays as it is, for the operator to see, until it ends:
            // its Accept sends nothing.
            m_lastRead.clear();
            if (areas)
                areas->forgetLastRead();
            if (!editing) {
                clear();
                if (areas)
                    areas->clear();
            }
        }
        if (m_document.refused(error))
            emit documentUnread(m_document.arrivalNotice());
        return;
    }
    const bool keep = SiteEdit::keepsEdit(MasterDocument::PathNetwork, [content] { return contentKey(*content); }, data);
    m_document.taken(data);
    QMap<int, LoadedPath> loaded = readPaths(*content);
    // Kept for Cancel, whether or not it is shown now: a document that leaves the edit as it is
    // becomes what Cancel returns to.
    if (!keep)
        showPaths(loaded);
    m_lastRead = std::move(loaded);
    if (areas)
        areas->takeAreas(data, content->areas, !keep);
}

QMap<int, PathNetwork::ReadPath> PathNetwork::readPaths(PathNetworkDocument::Content &content)
{
    QMap<int, LoadedPath> loaded;
    for (PathNetworkDocument::PathRecord &record : content.paths) {
        qCDebug(lcPathNetwork) << "Path id:" << record.id << " direction:" << record.direction
                               << " width:" << record.width;
        if (record.id < 0) {
            m_invalidPathId.warn(QString::number(record.id));
            continue;
        }
        LoadedPath path;
        path.id = record.id;
        path.type = Path::PathType_OneWay;
        // The width a new path would take through its setter.
        if (record.width > Path::MinimumCorridorWidth)
            path.width = record.width;
        switch (record.direction) {
        case 1:
            qCDebug(lcPathNetwork) << "One way path";
            break;
        case 2:
            qCDebug(lcPathNetwork) << "Two way path";
            path.type = Path::PathType_TwoWay;
            break;
        case 3:
            qCDebug(lcPathNetwork) << "One way express path";
            path.type = Path::PathType_OneWayExpress;
            break;
        default:
            m_invalidDirection.warn(QString::number(record.direction));
            break;
        }
        path.nodes = std::move(record.nodes);
        loaded.insert(path.id, std::move(path));
    }
    printNetwork("new network", loaded);
    return loaded;
}

void PathNetwork::showPaths(const QMap<int, ReadPath> &loaded)
{
    if (isEqual(m_paths, loaded)) {
        qCDebug(lcPathNetwork) << "PathNetwork::setNetwork new network is identical to old network";
    } else {
        // Paths the document gives as they are stay: the fleet master sends the operator's
        // accepted network back, in which only the edited paths differ.
        merge(loaded);
        qCDebug(lcPathNetwork) << "network changed";
        emit networkChanged();
    }
}

Path *PathNetwork::makePath(const ReadPath &read)
{
    auto *path = new Path(read.id, this);
    path->setPathType(Path::PathType(read.type));
    path->setCorridorWidth(read.width);
    path->appendNodes(read.nodes);
    return path;
}

void PathNetwork::clear()
{
    qCDebug(lcPathNetwork) << "PathNetwork::clear";
    const QMap<int, Path *> paths = std::exchange(m_paths, {});
    for (Path *path : paths) {
        path->clearNodes();
        delete path;
    }
    m_lastRead.clear();
    emit networkChanged();
}
