#include "srcs/site/pathnetwork.h"

#include "api2/ambrix4.h"
#include "srcs/base/logging.h"
#include "srcs/base/modelvalue.h"
#include "srcs/site/goalposelookup.h"
#include "srcs/site/navarea.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/site/navareapoint.h"
#include "srcs/site/path.h"
#include "srcs/site/pathnetworkdocument.h"
#include "srcs/site/pathnode.h"
#include "srcs/site/siteaccept.h"
#include "srcs/base/numberformat.h"

#include <QPointer>

#include <algorithm>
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
    , m_document(MasterDocument::PathNetwork, &PathNetwork::keyOf)
    , m_invalidPathId(lcPathNetwork, "Invalid path id")
    , m_invalidDirection(lcPathNetwork, "Invalid direction ")
    , m_refused(lcPathNetwork, "Document refused:")
{
    current = this;
    connect(&m_document, &MasterDocument::unread, this, &PathNetwork::documentUnread);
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
    // A document that could not be read left no network to return to.
    if (merge(m_document.content().paths))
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
        // Deleted on later turns: a whole other site's network replaces thousands of paths and
        // their nodes, whose deletion would hold the window some 10 ms more in this turn.
        Path *path = it.value();
        it = m_paths.erase(it);
        disconnect(path, &Path::pathChanged, this, &PathNetwork::pathChanged);
        m_gone.add(path);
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

void PathNetwork::acceptChanges(SiteAccept &accept)
{
    qCDebug(lcPathNetwork) << "PathNetwork::acceptChanges";
    if (m_document.isUnread()) {
        qCWarning(lcPathNetwork).noquote()
            << "edited path network not sent: the fleet master's last document was refused:" << m_document.reason();
        accept.refuse(m_document.unsentNotice());
        return;
    }
    // Settled only when every part may go: an edit that stays open keeps its path being drawn.
    accept.add(tr("path network"), zel::veldo::api2::Ambrix4::PathnetworkEdited, m_document,
               [this](zel::veldo::api2::Ambrix4 *fleet) {
                   acceptNewPath();
                   const QByteArray document = save();
                   fleet->sendPathnetworkEdited(document.constData(), unsigned(document.size()));
                   return contentKey();
               });
}

bool PathNetwork::acceptChanges()
{
    return SiteAccept::sendAlone(QStringLiteral("edited path network"), [this](SiteAccept &accept) { acceptChanges(accept); });
}

QString PathNetwork::keyOf(const Read &read)
{
    // Numbers as the document writes them, built as bytes: a network at the caps holds some
    // 50 000 of them, and the key is worked out on each Accept and each arrival.
    const auto points = [](QByteArray &text, const QVector<QPointF> &list) {
        for (int i = 0; i < list.size(); ++i) {
            if (i > 0)
                text += ',';
            appendCReal(text, list.at(i).x());
            text += ' ';
            appendCReal(text, list.at(i).y());
        }
    };
    // The document numbers the paths anew by their place and the master may number them its own
    // way: a path is its type, width and nodes. The areas keep their order, which the path ends
    // name them by.
    QVector<QByteArray> paths;
    paths.reserve(read.paths.size());
    for (const ReadPath &path : read.paths) {
        QByteArray text = "path " + QByteArray::number(path.type) + ' ';
        appendCReal(text, path.width);
        text += ": ";
        points(text, path.nodes);
        paths << text;
    }
    std::sort(paths.begin(), paths.end());
    QByteArray key;
    qint64 size = 0;
    for (const QByteArray &path : qAsConst(paths))
        size += path.size() + 1;
    for (const QVector<QPointF> &area : read.areas)
        size += 6 + 24 * qint64(area.size());
    key.reserve(int(std::min<qint64>(size, 256 * 1024 * 1024)));
    for (const QByteArray &path : qAsConst(paths)) {
        if (!key.isEmpty())
            key += ';';
        key += path;
    }
    for (const QVector<QPointF> &area : read.areas) {
        if (!key.isEmpty())
            key += ';';
        key += "area ";
        points(key, area);
    }
    return QString::fromLatin1(key);
}

QString PathNetwork::contentKey() const
{
    Read held;
    for (const Path *path : m_paths) {
        ReadPath &read = held.paths[path->id()];
        read.id = path->id();
        read.type = path->pathType();
        read.width = path->corridorWidth();
        read.nodes.reserve(path->count());
        for (const PathNode *node : path->nodeList())
            read.nodes << node->position();
    }
    // An area of fewer than three corners goes out, but comes back as none.
    if (const NavAreaContainer *areas = NavAreaContainer::instance()) {
        for (const NavArea *area : areas->areaList()) {
            if (area->count() < 3)
                continue;
            QVector<QPointF> corners;
            corners.reserve(area->count());
            for (const NavAreaPoint *corner : area->pointList())
                corners << corner->position();
            held.areas << corners;
        }
    }
    return keyOf(held);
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
    int nodeCount = 0;
    for (Path *path : qAsConst(m_paths)) {
        path->resetNavAreaIds();
        const QList<PathNode *> &nodes = path->nodeList();
        nodeCount += nodes.size();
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
    const GoalPoseGrid grid(goalPoseSpots());
    PathNetworkDocument::Writer xml;
    // About what a node and an area's corner take, with their indentation; the goal poses an
    // area names come on top.
    qint64 estimate = 96 * qint64(nodeCount) + 64 * qint64(m_paths.size()) + 4096;
    if (areas) {
        for (const NavArea *area : areas->areaList())
            estimate += 64 * qint64(area->count()) + 32;
    }
    xml.reserve(int(std::min<qint64>(estimate, 64 * 1024 * 1024)));
    xml.start("root");
    xml.start("paths");
    int index = 0;
    for (const Path *path : qAsConst(m_paths))
        path->save(xml, ++index, grid);
    xml.end();
    xml.start("areas");
    if (areas)
        areas->save(xml, grid);
    xml.end();
    xml.end();
    const QByteArray document = xml.finish();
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
        if (document.fault() == PathNetworkDocument::Fault::BeyondCap) {
            // Refused whole, as the other site documents beyond their caps: the network held
            // stays, and Cancel returns to it, though it is no longer the master's.
            m_refused.warn(error);
        } else {
            qCWarning(lcPathNetwork).noquote() << "PathNetwork::setNetwork invalid XML data:" << error;
            // What is shown is not the master's network any more, and there is none to return
            // to. An edit in progress stays as it is, for the operator to see, until it ends:
            // its Accept sends nothing.
            m_document.forget();
            if (!m_document.isEditing()) {
                clear();
                if (areas)
                    areas->clear();
            }
        }
        m_document.refused(error);
        return;
    }
    // Kept for Cancel, whether or not it is shown now: a document that leaves the edit as it is
    // becomes what Cancel returns to.
    if (!MasterDocument::shows(m_document.take(data, readOf(*content))))
        return;
    showPaths(m_document.content().paths);
    if (areas)
        areas->show(m_document.content().areas);
}

PathNetwork::Read PathNetwork::readOf(PathNetworkDocument::Content &content)
{
    Read read;
    read.paths = readPaths(content);
    for (PathNetworkDocument::AreaRecord &area : content.areas) {
        // Fewer than three corners make no area.
        if (area.points.size() >= 3)
            read.areas << std::move(area.points);
    }
    return read;
}

std::optional<QString> PathNetwork::keyOfDocument(PathNetworkDocument::Reading &document)
{
    QString error;
    PathNetworkDocument::Content *content = document.content(&error);
    if (!content)
        return std::nullopt;
    return keyOf(readOf(*content));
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
    emit networkChanged();
}
