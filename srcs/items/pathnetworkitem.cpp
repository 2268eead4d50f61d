#include "srcs/items/pathnetworkitem.h"


#include <cmath>

#include "srcs/base/modelvalue.h"
#include "srcs/items/follow.h"
#include "srcs/site/path.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/pathnode.h"

namespace {

// The band's picture: half-disc ends of 32 px either side of one pixel to stretch.
constexpr qreal BandPicture = 65;
constexpr qreal BandEnd = 32;
// The arrows' pictures are tiles 20 px long, stretched across the segment; they keep 20 px
// clear of either end.
constexpr qreal ArrowTile = 20;
constexpr qreal ArrowMargin = 20;
constexpr qreal ArrowHeight = 20;
constexpr qreal CorridorArrowHeight = 80;
constexpr qreal Translucent = 0.5;

// In the order of PathNetworkItem::Batch.
QVector<QuadBatchItem::Batch> batches()
{
    const QString arrows[] = {QStringLiteral("/oneway"), QStringLiteral("/twoway"), QStringLiteral("/onewayexpress")};
    QVector<QuadBatchItem::Batch> b{{QStringLiteral("/pathband_lightblue"), Translucent},
                                    {QStringLiteral("/pathband_aqua"), Translucent}};
    for (int selected = 0; selected < 2; ++selected) {
        for (const QString &picture : arrows)
            b << QuadBatchItem::Batch{picture, Translucent, true};
    }
    b << QuadBatchItem::Batch{QStringLiteral("/adjustwidth"), Translucent}
      << QuadBatchItem::Batch{QStringLiteral("/adjustwidth"), Translucent}
      << QuadBatchItem::Batch{QStringLiteral("/pathnode_orange")} << QuadBatchItem::Batch{QStringLiteral("/pathnode_orange")}
      << QuadBatchItem::Batch{QStringLiteral("/pathnode_green")} << QuadBatchItem::Batch{QuadBatchItem::Labels};
    return b;
}

// A segment's direction in the scene, and its normal (the band's "down").
struct Frame
{
    QPointF e, n;
    qreal length = 0;
};

Frame frameOf(const QPointF &p0, const QPointF &p1)
{
    Frame f;
    const QPointF d = p1 - p0;
    f.length = std::hypot(d.x(), d.y());
    f.e = f.length > 0 ? d / f.length : QPointF(1, 0);
    f.n = QPointF(-f.e.y(), f.e.x());
    return f;
}

} // namespace


PathNetworkItem::PathNetworkItem(QQuickItem *parent)
    : QuadBatchItem(batches(), parent)
{
    Q_ASSERT(batches().size() == BatchCount);
}

PathNetworkItem::~PathNetworkItem() = default;

void PathNetworkItem::setNetwork(PathNetwork *network)
{
    const auto watch = [this](PathNetwork *held) {
        connect(held, &PathNetwork::networkChanged, this, &PathNetworkItem::restructure);
        connect(held, &PathNetwork::pathChanged, this, &PathNetworkItem::restructure);
    };
    if (!follow(this, m_network, network, watch))
        return;
    emit networkChanged();
    restructure();
}

void PathNetworkItem::setCorridorShown(bool shown)
{
    if (updateProperty(this, m_corridorShown, shown, &PathNetworkItem::corridorShownChanged))
        schedule();
}

void PathNetworkItem::setNodesShown(bool shown)
{
    if (updateProperty(this, m_nodesShown, shown, &PathNetworkItem::nodesShownChanged))
        schedule();
}

void PathNetworkItem::setIdsShown(bool shown)
{
    if (updateProperty(this, m_idsShown, shown, &PathNetworkItem::idsShownChanged) && m_nodesShown)
        schedule();
}

void PathNetworkItem::setHandlesShown(bool shown)
{
    if (updateProperty(this, m_handlesShown, shown, &PathNetworkItem::handlesShownChanged))
        schedule();
}

void PathNetworkItem::setCurrentNode(QObject *node)
{
    if (m_currentNode == node)
        return;
    m_currentNode = node;
    emit currentNodeChanged();
    if (m_nodesShown)
        schedule();
}

// A path tells of every change to what it shows, its nodes' included: one connection a path.
void PathNetworkItem::watch()
{
    if (!m_network)
        return;
    for (Path *path : m_network->paths())
        connect(path, &Path::drawingChanged, this, &PathNetworkItem::schedule, Qt::UniqueConnection);
}

qreal PathNetworkItem::thickness(const Path *path) const
{
    return m_corridorShown ? path->corridorWidth() * pixelsPerMetre() : BandThickness;
}

void PathNetworkItem::segment(const Path *path, const PathNode *n0, const PathNode *n1)
{
    const bool selected = path->isSelected();
    const int type = path->pathType();
    const qreal t = thickness(path);
    const QPointF p0 = scenePoint(n0->position());
    const QPointF p1 = scenePoint(n1->position());
    const Frame f = frameOf(p0, p1);

    // The band: its ends half discs as wide as it is thick, reaching past the nodes.
    Vertices &bands = vertices(selected ? SelectedBands : Bands);
    const QPointF across = f.n * t;
    const QPointF start = p0 - f.e * (t / 2) - f.n * (t / 2);
    quad(bands, start, f.e * (t / 2), across, 0, 0, BandEnd / BandPicture, 1);
    quad(bands, start + f.e * (t / 2), f.e * f.length, across, BandEnd / BandPicture, 0, (BandEnd + 1) / BandPicture, 1);
    quad(bands, start + f.e * (t / 2 + f.length), f.e * (t / 2), across, (BandEnd + 1) / BandPicture, 0, 1, 1);

    // The arrows, tiled out from the middle, mirrored where a one-way path runs against its
    // nodes' ids.
    const QPointF middle = (p0 + p1) / 2;
    const qreal w = std::max<qreal>(0, f.length - 2 * ArrowMargin);
    if (w > 0) {
        const int batch = (selected ? SelectedOneWayArrows : OneWayArrows)
                          + (type == Path::PathType_TwoWay ? 1 : type == Path::PathType_OneWayExpress ? 2 : 0);
        const qreal h = m_corridorShown ? CorridorArrowHeight : ArrowHeight;
        const bool mirrored = type != Path::PathType_TwoWay && n0->id() > n1->id();
        const qreal left = (ArrowTile / 2 - w / 2) / ArrowTile, right = (ArrowTile / 2 + w / 2) / ArrowTile;
        quad(vertices(batch), middle - f.e * (w / 2) - f.n * (h / 2), f.e * w, f.n * h, mirrored ? 1 - left : left, 0,
             mirrored ? 1 - right : right, 1);
    }

    // The corridor handle, on the middle of the band's upper edge; turned, it reaches as far as
    // its corners.
    if (m_nodesShown && m_handlesShown) {
        const QPointF centre = middle - f.n * (t / 2);
        quad(vertices(selected ? SelectedHandles : Handles), centre - f.e * (HandleSize / 2) - f.n * (HandleSize / 2),
             f.e * HandleSize, f.n * HandleSize, 0, 0, 1, 1);
        reach(centre, HandleSize * M_SQRT2);
    }
}

void PathNetworkItem::updatePolish()
{
    if (watchDue())
        watch();
    clearBatches();
    int segments = 0;
    int discs = 0;
    const PathNode *current = qobject_cast<PathNode *>(m_currentNode.data());
    if (m_network) {
        int segmentsOfType[3] = {};
        int nodes = 0;
        for (const Path *path : m_network->paths()) {
            segmentsOfType[std::clamp(int(path->pathType()), 0, 2)] += std::max(0, path->count() - 1);
            nodes += path->count();
        }
        const int all = segmentsOfType[0] + segmentsOfType[1] + segmentsOfType[2];
        reserve(Bands, 3 * all);
        for (int type = 0; type < 3; ++type)
            reserve(OneWayArrows + type, segmentsOfType[type]);
        if (m_nodesShown)
            reserve(Discs, nodes);
        for (const Path *path : m_network->paths()) {
            const QList<PathNode *> &nodes = path->nodeList();
            for (int i = 1; i < nodes.size(); ++i)
                segment(path, nodes[i - 1], nodes[i]);
            segments += std::max(0, nodes.size() - 1);
            if (!m_nodesShown)
                continue;
            for (const PathNode *node : nodes) {
                const QPointF c = scenePoint(node->position());
                const Batch batch = node == current ? CurrentDisc : path->isSelected() ? SelectedDiscs : Discs;
                quad(vertices(batch), c - QPointF(NodeSize / 2, NodeSize / 2), QPointF(NodeSize, 0),
                     QPointF(0, NodeSize), 0, 0, 1, 1);
                reach(c, NodeSize);
                if (m_idsShown)
                    label(Ids, c, node->id());
            }
            discs += nodes.size();
        }
    }
    const bool counts = segments != m_segmentCount || discs != m_nodeCount;
    m_segmentCount = segments;
    m_nodeCount = discs;
    built();
    if (counts)
        emit countsChanged();
}

QObject *PathNetworkItem::nodeAt(qreal x, qreal y) const
{
    if (!m_nodesShown || !m_network)
        return nullptr;
    const QPointF p(x, y);
    const auto under = [&](const PathNode *node) {
        const QPointF d = scenePoint(node->position()) - p;
        return std::abs(d.x()) <= NodeSize / 2 && std::abs(d.y()) <= NodeSize / 2;
    };
    // As drawn, topmost first: the selected node, its path's nodes, then the others.
    if (auto *current = qobject_cast<PathNode *>(m_currentNode.data()); current && under(current))
        return current;
    const QList<Path *> paths = m_network->paths().values();
    for (int pass = 0; pass < 2; ++pass) {
        for (auto path = paths.crbegin(); path != paths.crend(); ++path) {
            if ((*path)->isSelected() != (pass == 0))
                continue;
            const QList<PathNode *> &nodes = (*path)->nodeList();
            for (auto node = nodes.crbegin(); node != nodes.crend(); ++node) {
                if (under(*node))
                    return *node;
            }
        }
    }
    return nullptr;
}

QVariantMap PathNetworkItem::handleAt(qreal x, qreal y) const
{
    if (!m_nodesShown || !m_handlesShown || !m_network)
        return {};
    const QPointF p(x, y);
    const QList<Path *> paths = m_network->paths().values();
    for (int pass = 0; pass < 2; ++pass) {
        for (auto it = paths.crbegin(); it != paths.crend(); ++it) {
            Path *path = *it;
            if (path->isSelected() != (pass == 0))
                continue;
            const QList<PathNode *> &nodes = path->nodeList();
            const qreal t = thickness(path);
            for (int i = nodes.size() - 1; i > 0; --i) {
                const QPointF p0 = scenePoint(nodes[i - 1]->position());
                const QPointF p1 = scenePoint(nodes[i]->position());
                const Frame f = frameOf(p0, p1);
                const QPointF d = p - ((p0 + p1) / 2 - f.n * (t / 2));
                const qreal along = d.x() * f.e.x() + d.y() * f.e.y();
                const qreal across = d.x() * f.n.x() + d.y() * f.n.y();
                if (std::abs(along) <= HandleSize / 2 && std::abs(across) <= HandleSize / 2)
                    return {{QStringLiteral("path"), QVariant::fromValue<QObject *>(path)},
                            {QStringLiteral("thickness"), t},
                            {QStringLiteral("angle"), std::atan2(f.e.y(), f.e.x())}};
            }
        }
    }
    return {};
}
