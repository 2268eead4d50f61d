#include "srcs/site/pathnetworkitem.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGOpacityNode>
#include <QSGTexture>
#include <QSGTextureMaterial>
#include <QtMath>

#include <cmath>
#include <cstring>
#include <memory>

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
constexpr qreal Translucency = 0.5;
const QString Digits = QStringLiteral("-0123456789");

enum Picture { BandPictureLight, BandPictureSelected, OneWay, TwoWay, Express, Handle, Disc, CurrentDisc, IdGlyphs, PictureCount };

Picture pictureOf(int batch)
{
    switch (batch) {
    case PathNetworkItem::Bands: return BandPictureLight;
    case PathNetworkItem::SelectedBands: return BandPictureSelected;
    case PathNetworkItem::OneWayArrows:
    case PathNetworkItem::SelectedOneWayArrows: return OneWay;
    case PathNetworkItem::TwoWayArrows:
    case PathNetworkItem::SelectedTwoWayArrows: return TwoWay;
    case PathNetworkItem::ExpressArrows:
    case PathNetworkItem::SelectedExpressArrows: return Express;
    case PathNetworkItem::Handles:
    case PathNetworkItem::SelectedHandles: return Handle;
    case PathNetworkItem::Discs:
    case PathNetworkItem::SelectedDiscs: return Disc;
    case PathNetworkItem::CurrentDisc: return CurrentDisc;
    default: return IdGlyphs;
    }
}

const char *resourceOf(Picture picture)
{
    static const char *const names[] = {":/pathband_lightblue", ":/pathband_aqua", ":/oneway", ":/twoway", ":/onewayexpress",
                                        ":/adjustwidth", ":/pathnode_orange", ":/pathnode_green"};
    return picture < IdGlyphs ? names[picture] : nullptr;
}

// A quad from its corner `o` along `ex` and `ey`, its picture from (u0, v0) to (u1, v1).
void quad(PathNetworkItem::Vertices &v, const QPointF &o, const QPointF &ex, const QPointF &ey, qreal u0, qreal v0,
          qreal u1, qreal v1)
{
    const QPointF b = o + ex, c = o + ex + ey, d = o + ey;
    if (!std::isfinite(c.x()) || !std::isfinite(c.y()) || !std::isfinite(o.x()) || !std::isfinite(o.y()))
        return;
    const auto at = [](const QPointF &p, qreal u, qreal w) {
        QSGGeometry::TexturedPoint2D t;
        t.set(float(p.x()), float(p.y()), float(u), float(w));
        return t;
    };
    v << at(o, u0, v0) << at(b, u1, v0) << at(d, u0, v1) << at(b, u1, v0) << at(c, u1, v1) << at(d, u0, v1);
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

// The root of the item's nodes: it owns the pictures, which live in the render thread.
class Root : public QSGNode
{
public:
    std::array<std::unique_ptr<QSGTexture>, PictureCount> pictures;
    QSGOpacityNode *translucent = nullptr;
    std::array<QSGGeometryNode *, PathNetworkItem::BatchCount> batches{};
};

} // namespace

struct PathNetworkItem::Glyphs
{
    QImage picture;
    QHash<QChar, QRectF> places;
    qreal height = 0;
};

PathNetworkItem::PathNetworkItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

PathNetworkItem::~PathNetworkItem()
{
    delete m_glyphs;
}

void PathNetworkItem::setNetwork(PathNetwork *network)
{
    if (m_network == network)
        return;
    if (m_network)
        disconnect(m_network, nullptr, this, nullptr);
    m_network = network;
    if (network) {
        connect(network, &PathNetwork::networkChanged, this, &PathNetworkItem::restructure);
        connect(network, &PathNetwork::pathChanged, this, &PathNetworkItem::restructure);
    }
    emit networkChanged();
    restructure();
}

template <typename T>
static bool change(T &member, const T &value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

void PathNetworkItem::setPixelsPerMetre(qreal pixelsPerMetre)
{
    if (change(m_pixelsPerMetre, pixelsPerMetre)) {
        emit pixelsPerMetreChanged();
        schedule();
    }
}

void PathNetworkItem::setCorridorShown(bool shown)
{
    if (change(m_corridorShown, shown)) {
        emit corridorShownChanged();
        schedule();
    }
}

void PathNetworkItem::setNodesShown(bool shown)
{
    if (change(m_nodesShown, shown)) {
        emit nodesShownChanged();
        schedule();
    }
}

void PathNetworkItem::setIdsShown(bool shown)
{
    if (change(m_idsShown, shown)) {
        emit idsShownChanged();
        schedule();
    }
}

void PathNetworkItem::setHandlesShown(bool shown)
{
    if (change(m_handlesShown, shown)) {
        emit handlesShownChanged();
        schedule();
    }
}

void PathNetworkItem::setCurrentNode(QObject *node)
{
    if (m_currentNode == node)
        return;
    m_currentNode = node;
    emit currentNodeChanged();
    schedule();
}

void PathNetworkItem::setIdRotation(qreal degrees)
{
    if (change(m_idRotation, degrees)) {
        emit idRotationChanged();
        if (m_idsShown)
            schedule();
    }
}

void PathNetworkItem::rebuild()
{
    restructure();
}

void PathNetworkItem::schedule()
{
    if (!m_pending) {
        m_pending = true;
        emit pendingChanged();
    }
    polish();
}

void PathNetworkItem::restructure()
{
    m_rewatch = true;
    schedule();
}

// Every path and node tells of its changes; a connection made once stays until either goes.
void PathNetworkItem::watch()
{
    m_rewatch = false;
    if (!m_network)
        return;
    for (Path *path : m_network->paths()) {
        connect(path, &Path::nodesChanged, this, &PathNetworkItem::restructure, Qt::UniqueConnection);
        connect(path, &Path::pathTypeChanged, this, &PathNetworkItem::schedule, Qt::UniqueConnection);
        connect(path, &Path::corridorWidthChanged, this, &PathNetworkItem::schedule, Qt::UniqueConnection);
        connect(path, &Path::selectedChanged, this, &PathNetworkItem::schedule, Qt::UniqueConnection);
        for (PathNode *node : path->nodeList()) {
            connect(node, &PathNode::positionChanged, this, &PathNetworkItem::schedule, Qt::UniqueConnection);
            connect(node, &PathNode::idChanged, this, &PathNetworkItem::schedule, Qt::UniqueConnection);
        }
    }
}

QPointF PathNetworkItem::scenePoint(const QPointF &metres) const
{
    return QPointF(metres.x() * m_pixelsPerMetre, -metres.y() * m_pixelsPerMetre);
}

qreal PathNetworkItem::thickness(const Path *path) const
{
    return m_corridorShown ? path->corridorWidth() * m_pixelsPerMetre : BandThickness;
}

PathNetworkItem::Glyphs *PathNetworkItem::glyphs() const
{
    if (m_glyphs)
        return m_glyphs;
    // The scene's texts are in the application's font, black.
    const QFont font = QGuiApplication::font();
    const QFontMetricsF metrics(font);
    auto *g = new Glyphs;
    g->height = std::ceil(metrics.height());
    qreal x = 0;
    for (const QChar c : Digits) {
        const qreal advance = std::ceil(metrics.horizontalAdvance(c));
        g->places.insert(c, QRectF(x, 0, advance, g->height));
        x += advance + 2;
    }
    g->picture = QImage(int(std::ceil(x)), int(g->height), QImage::Format_ARGB32_Premultiplied);
    g->picture.fill(Qt::transparent);
    QPainter painter(&g->picture);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const QChar c : Digits)
        painter.drawText(g->places.value(c), Qt::AlignCenter, QString(c));
    painter.end();
    m_glyphs = g;
    return g;
}

void PathNetworkItem::updatePolish()
{
    if (m_rewatch)
        watch();
    for (Vertices &v : m_vertices)
        v.clear();
    int segments = 0;
    int discs = 0;
    QRectF bounds;
    const auto reach = [&bounds](const QPointF &centre, qreal size) {
        const QRectF r(centre - QPointF(size / 2, size / 2), QSizeF(size, size));
        if (std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) && std::isfinite(r.bottom()))
            bounds = bounds.isNull() ? r : bounds.united(r);
    };
    const PathNode *current = qobject_cast<PathNode *>(m_currentNode.data());
    const Glyphs *g = m_nodesShown && m_idsShown ? glyphs() : nullptr;
    const qreal turn = qDegreesToRadians(m_idRotation);
    const QPointF ux(std::cos(turn), std::sin(turn)), uy(-std::sin(turn), std::cos(turn));

    if (m_network) {
        for (const Path *path : m_network->paths()) {
            const bool selected = path->isSelected();
            const QList<PathNode *> &nodes = path->nodeList();
            const qreal t = thickness(path);
            const int type = path->pathType();
            const int arrowBatch = (selected ? SelectedOneWayArrows : OneWayArrows)
                                   + (type == Path::PathType_TwoWay ? 1 : type == Path::PathType_OneWayExpress ? 2 : 0);
            Vertices &bands = m_vertices[selected ? SelectedBands : Bands];
            Vertices &arrows = m_vertices[arrowBatch];
            Vertices &handles = m_vertices[selected ? SelectedHandles : Handles];
            const qreal arrowHeight = m_corridorShown ? CorridorArrowHeight : ArrowHeight;
            for (int i = 1; i < nodes.size(); ++i) {
                const QPointF p0 = scenePoint(nodes[i - 1]->position());
                const QPointF p1 = scenePoint(nodes[i]->position());
                const Frame f = frameOf(p0, p1);
                ++segments;
                // The band: its ends half discs as wide as it is thick, reaching past the nodes.
                const QPointF across = f.n * t;
                const QPointF start = p0 - f.e * (t / 2) - f.n * (t / 2);
                quad(bands, start, f.e * (t / 2), across, 0, 0, BandEnd / BandPicture, 1);
                quad(bands, start + f.e * (t / 2), f.e * f.length, across, BandEnd / BandPicture, 0,
                     (BandEnd + 1) / BandPicture, 1);
                quad(bands, start + f.e * (t / 2 + f.length), f.e * (t / 2), across, (BandEnd + 1) / BandPicture, 0,
                     1, 1);
                // The arrows, tiled out from the middle, mirrored where a one-way path runs
                // against its nodes' ids.
                const QPointF middle = (p0 + p1) / 2;
                const qreal w = std::max<qreal>(0, f.length - 2 * ArrowMargin);
                if (w > 0) {
                    const bool mirrored = type != Path::PathType_TwoWay && nodes[i - 1]->id() > nodes[i]->id();
                    const qreal left = (ArrowTile / 2 - w / 2) / ArrowTile, right = (ArrowTile / 2 + w / 2) / ArrowTile;
                    quad(arrows, middle - f.e * (w / 2) - f.n * (arrowHeight / 2), f.e * w, f.n * arrowHeight,
                         mirrored ? 1 - left : left, 0, mirrored ? 1 - right : right, 1);
                }
                // The corridor handle, on the middle of the band's upper edge.
                if (m_nodesShown && m_handlesShown) {
                    const QPointF centre = middle - f.n * (t / 2);
                    quad(handles, centre - f.e * (HandleSize / 2) - f.n * (HandleSize / 2), f.e * HandleSize,
                         f.n * HandleSize, 0, 0, 1, 1);
                    // Turned, a handle reaches as far as its corners.
                    reach(centre, HandleSize * M_SQRT2);
                }
            }
            if (!m_nodesShown)
                continue;
            for (const PathNode *node : nodes) {
                const QPointF c = scenePoint(node->position());
                const Batch batch = node == current ? CurrentDisc : selected ? SelectedDiscs : Discs;
                quad(m_vertices[batch], c - QPointF(NodeSize / 2, NodeSize / 2), QPointF(NodeSize, 0),
                     QPointF(0, NodeSize), 0, 0, 1, 1);
                ++discs;
                reach(c, NodeSize);
                if (!g)
                    continue;
                const QString id = QString::number(node->id());
                qreal width = 0;
                for (const QChar ch : id)
                    width += g->places.value(ch).width();
                QPointF at = c - ux * (width / 2) - uy * (g->height / 2);
                const qreal pw = g->picture.width(), ph = g->picture.height();
                for (const QChar ch : id) {
                    const QRectF place = g->places.value(ch);
                    quad(m_vertices[Ids], at, ux * place.width(), uy * place.height(), place.left() / pw,
                         place.top() / ph, place.right() / pw, place.bottom() / ph);
                    at += ux * place.width();
                }
            }
        }
    }
    m_verticesFresh = true;
    const bool counts = segments != m_segmentCount || discs != m_nodeCount;
    m_segmentCount = segments;
    m_nodeCount = discs;
    m_pending = false;
    update();
    if (bounds != m_pointerBounds) {
        m_pointerBounds = bounds;
        emit pointerBoundsChanged();
    }
    if (counts)
        emit countsChanged();
    emit pendingChanged();
}

QSGNode *PathNetworkItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *root = static_cast<Root *>(old);
    if (!root) {
        root = new Root;
        root->translucent = new QSGOpacityNode;
        root->translucent->setOpacity(Translucency);
        root->appendChildNode(root->translucent);
        for (int b = 0; b < BatchCount; ++b) {
            auto *node = new QSGGeometryNode;
            auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0);
            geometry->setDrawingMode(QSGGeometry::DrawTriangles);
            node->setGeometry(geometry);
            node->setFlag(QSGNode::OwnsGeometry);
            auto *material = new QSGTextureMaterial;
            material->setFiltering(QSGTexture::Linear);
            node->setMaterial(material);
            node->setFlag(QSGNode::OwnsMaterial);
            root->batches[b] = node;
            (b < TranslucentBatches ? static_cast<QSGNode *>(root->translucent) : root)->appendChildNode(node);
        }
        // A new tree (the first, or the scene graph's again): everything built goes in.
        m_verticesFresh = true;
    }
    if (!m_verticesFresh)
        return root;
    m_verticesFresh = false;
    for (int b = 0; b < BatchCount; ++b) {
        QSGGeometryNode *node = root->batches[b];
        const Vertices &v = m_vertices[b];
        const Picture picture = pictureOf(b);
        auto *material = static_cast<QSGTextureMaterial *>(node->material());
        if (!v.isEmpty() && !root->pictures[picture]) {
            QImage image = picture == IdGlyphs ? glyphs()->picture : QImage(QLatin1String(resourceOf(picture)));
            if (image.isNull())
                image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
            root->pictures[picture].reset(window()->createTextureFromImage(image));
            if (picture == OneWay || picture == TwoWay || picture == Express)
                root->pictures[picture]->setHorizontalWrapMode(QSGTexture::Repeat);
        }
        if (material->texture() != root->pictures[picture].get() && root->pictures[picture]) {
            material->setTexture(root->pictures[picture].get());
            material->setHorizontalWrapMode(root->pictures[picture]->horizontalWrapMode());
            node->markDirty(QSGNode::DirtyMaterial);
        }
        QSGGeometry *geometry = node->geometry();
        // No picture yet means nothing to draw with it.
        const int count = material->texture() ? v.size() : 0;
        if (geometry->vertexCount() == 0 && count == 0)
            continue;
        geometry->allocate(count);
        if (count > 0)
            std::memcpy(geometry->vertexDataAsTexturedPoint2D(), v.constData(), size_t(count) * sizeof(v.front()));
        node->markDirty(QSGNode::DirtyGeometry);
    }
    return root;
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
