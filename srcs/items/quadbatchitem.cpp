#include "srcs/items/quadbatchitem.h"

#include "srcs/base/modelvalue.h"
#include "srcs/items/mipmappedpicture.h"
#include "srcs/items/quadbatchlayer.h"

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

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

const QString QuadBatchItem::Labels = QStringLiteral("#labels");

namespace {

const QString Digits = QStringLiteral("-0123456789");

// A quad is its four corners, drawn as two triangles by six 16-bit indices: a third fewer bytes
// than six vertices of its own to build, copy in the sync and upload to the driver.
constexpr int QuadVertices = QuadBatchItem::QuadVertices;
constexpr int QuadIndices = 6;
// Whole quads, within what 16-bit indices reach.
constexpr int MaxNodeVertices = 65535 / QuadVertices * QuadVertices;

// The root of the item's nodes: it owns the pictures, which live in the render thread. Each
// batch's geometry nodes lie under a holder of its own, in the batches' order.
class Root : public QSGNode
{
public:
    std::vector<std::unique_ptr<QSGTexture>> pictures;
    std::vector<QSGNode *> holders;
};

} // namespace

struct QuadBatchItem::Glyphs
{
    QImage picture;
    // Where each of Digits lies in the picture, in its order.
    std::array<QRectF, 11> places;
    qreal height = 0;

    // A character of a number's text: '-' or a digit.
    const QRectF &place(char c) const { return places[size_t(c == '-' ? 0 : c - '0' + 1)]; }
};

QuadBatchItem::QuadBatchItem(const QVector<Batch> &batches, QQuickItem *parent)
    : QQuickItem(parent)
    , m_batches(batches)
    , m_vertices(batches.size())
    , m_last(batches.size())
    , m_changed(batches.size(), true)
    , m_frames(this, [this] { ask(); }, [this] { frameShown(); })
{
    setFlag(ItemHasContents);
}

QuadBatchItem::~QuadBatchItem()
{
    if (m_layer) {
        m_layer->m_source = nullptr;
        m_layer->m_renew = true;
        m_layer->update();
    }
    delete m_glyphs;
}

void QuadBatchItem::quad(Vertices &v, const QPointF &o, const QPointF &ex, const QPointF &ey, qreal u0, qreal v0,
                         qreal u1, qreal v1)
{
    const QPointF b = o + ex, c = o + ex + ey, d = o + ey;
    // The vertices hold floats: a shape beyond their range (a peer's node far beyond any site)
    // is not drawn.
    constexpr double Largest = std::numeric_limits<float>::max();
    for (const QPointF &p : {o, b, c, d}) {
        // Written so that a NaN fails too.
        if (!(std::abs(p.x()) <= Largest && std::abs(p.y()) <= Largest))
            return;
    }
    const auto at = [](const QPointF &p, qreal u, qreal w) {
        QSGGeometry::TexturedPoint2D t;
        t.set(float(p.x()), float(p.y()), float(u), float(w));
        return t;
    };
    v << at(o, u0, v0) << at(b, u1, v0) << at(c, u1, v1) << at(d, u0, v1);
}

void QuadBatchItem::setPixelsPerMetre(qreal pixelsPerMetre)
{
    if (updateProperty(this, m_pixelsPerMetre, pixelsPerMetre, &QuadBatchItem::pixelsPerMetreChanged))
        schedule();
}

void QuadBatchItem::setIdRotation(qreal degrees)
{
    if (updateProperty(this, m_idRotation, degrees, &QuadBatchItem::idRotationChanged) && labelsShown())
        schedule();
}

QuadBatchLayer *QuadBatchItem::layer() const
{
    return m_layer;
}

void QuadBatchItem::setLayer(QuadBatchLayer *layer)
{
    if (layer == m_layer)
        return;
    if (m_layer) {
        disconnect(m_layer, &QObject::destroyed, this, nullptr);
        m_layer->m_source = nullptr;
        m_layer->m_renew = true;
        m_layer->update();
    }
    if (layer) {
        if (QuadBatchItem *other = layer->m_source)
            other->setLayer(nullptr);
        layer->m_source = this;
        layer->m_renew = true;
        // Gone, its batches are drawn here again.
        connect(layer, &QObject::destroyed, this, [this] { liftedMoved(); });
    }
    m_layer = layer;
    liftedMoved();
    emit layerChanged();
}

void QuadBatchItem::liftedMoved()
{
    for (int b = 0; b < m_batches.size(); ++b)
        m_changed[b] = m_changed[b] || m_batches[b].lifted;
    m_fresh = true;
    m_layerFresh = true;
    update();
    if (m_layer)
        m_layer->update();
}

void QuadBatchItem::schedule()
{
    if (!m_pending) {
        m_pending = true;
        emit pendingChanged();
    }
    m_buildDue = true;
    m_frames.request();
}

void QuadBatchItem::ask()
{
    polish();
    // The frame is asked for here, before the window's polish builds it, and not by the build:
    // a window asked for a frame while it polishes hands over that frame and then begins
    // another, whose handing over waits until the render thread has drawn the first. A site's
    // thousands of shapes take it tens of milliseconds to draw with a software renderer, all of
    // which the GUI thread would wait.
    update();
    if (m_layer)
        m_layer->update();
    m_frameAsked = true;
}

void QuadBatchItem::restructure()
{
    m_watch = true;
    schedule();
}

QPointF QuadBatchItem::scenePoint(const QPointF &metres) const
{
    return QPointF(metres.x() * m_pixelsPerMetre, -metres.y() * m_pixelsPerMetre);
}

void QuadBatchItem::clearBatches()
{
    for (int b = 0; b < m_vertices.size(); ++b) {
        m_last[b].swap(m_vertices[b]);
        m_vertices[b].clear();
    }
    m_bounds = QRectF();
}

void QuadBatchItem::reach(const QPointF &centre, qreal side)
{
    const QRectF r(centre - QPointF(side / 2, side / 2), QSizeF(side, side));
    if (std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) && std::isfinite(r.bottom()))
        m_bounds = m_bounds.isNull() ? r : m_bounds.united(r);
}

const QuadBatchItem::Glyphs &QuadBatchItem::glyphs()
{
    if (m_glyphs)
        return *m_glyphs;
    // As the scene's texts: the application's font, black.
    const QFont font = QGuiApplication::font();
    const QFontMetricsF metrics(font);
    auto *g = new Glyphs;
    g->height = std::ceil(metrics.height());
    qreal x = 0;
    for (int i = 0; i < Digits.size(); ++i) {
        const qreal advance = std::ceil(metrics.horizontalAdvance(Digits.at(i)));
        g->places[size_t(i)] = QRectF(x, 0, advance, g->height);
        // Apart, so that the smoothing of one digit does not reach into the next.
        x += advance + 2;
    }
    g->picture = QImage(int(std::ceil(x)), int(g->height), QImage::Format_ARGB32_Premultiplied);
    g->picture.fill(Qt::transparent);
    QPainter painter(&g->picture);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < Digits.size(); ++i)
        painter.drawText(g->places[size_t(i)], Qt::AlignCenter, QString(Digits.at(i)));
    painter.end();
    m_glyphs = g;
    return *g;
}

void QuadBatchItem::label(int batch, const QPointF &centre, int number)
{
    const Glyphs &g = glyphs();
    // Thousands a build: the digits without a string of their own.
    char digits[16];
    const int length = int(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
    const qreal turn = qDegreesToRadians(m_idRotation);
    const QPointF ux(std::cos(turn), std::sin(turn)), uy(-std::sin(turn), std::cos(turn));
    qreal width = 0;
    for (int i = 0; i < length; ++i)
        width += g.place(digits[i]).width();
    QPointF at = centre - ux * (width / 2) - uy * (g.height / 2);
    const qreal pw = g.picture.width(), ph = g.picture.height();
    for (int i = 0; i < length; ++i) {
        const QRectF &place = g.place(digits[i]);
        quad(m_vertices[batch], at, ux * place.width(), uy * place.height(), place.left() / pw, place.top() / ph,
             place.right() / pw, place.bottom() / ph);
        at += ux * place.width();
    }
}

QImage QuadBatchItem::batchPicture(int batch)
{
    const QString &picture = m_batches[batch].picture;
    return picture == Labels ? glyphs().picture : QImage(QLatin1Char(':') + picture);
}

void QuadBatchItem::built()
{
    for (int b = 0; b < m_vertices.size(); ++b) {
        const Vertices &now = m_vertices[b], &was = m_last[b];
        if (now.size() != was.size()
            || (!now.isEmpty()
                && std::memcmp(now.constData(), was.constData(), size_t(now.size()) * sizeof(QSGGeometry::TexturedPoint2D))
                       != 0))
            m_changed[b] = true;
    }
    m_fresh = true;
    m_layerFresh = true;
    m_buildDue = false;
    m_frames.drop();
    if (!std::exchange(m_frameAsked, false)) {
        update();
        if (m_layer)
            m_layer->update();
    }
    m_boundsDue = m_bounds != m_pointerBounds;
    // Where no frame will show them (no window, a window or an item not shown), at once.
    if (m_boundsDue && !(window() && window()->isExposed() && isVisible()))
        publishBounds(m_bounds);
    settle();
}

void QuadBatchItem::publishBounds(const QRectF &bounds)
{
    if (bounds == m_bounds)
        m_boundsDue = false;
    if (bounds != m_pointerBounds) {
        m_pointerBounds = bounds;
        emit pointerBoundsChanged();
    }
}

void QuadBatchItem::settle()
{
    if (m_pending && !m_buildDue && !m_boundsDue) {
        m_pending = false;
        emit pendingChanged();
    }
}

void QuadBatchItem::frameShown()
{
    // Published bounds move a mouse area, which asks for a frame as a build does: told only
    // while no frame is drawn (FrameWatch).
    if (!m_boundsTaken || m_frames.framesDrawn() < m_shownAfter)
        return;
    m_boundsTaken = false;
    publishBounds(m_takenBounds);
    settle();
}

void QuadBatchItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange) {
        // Taken by the window left, they will not be shown there.
        if (std::exchange(m_boundsTaken, false))
            publishBounds(m_takenBounds);
        if (m_boundsDue)
            publishBounds(m_bounds);
        m_frames.watch(value.window);
        settle();
    }
    QQuickItem::itemChange(change, value);
}

QSGNode *QuadBatchItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *root = static_cast<Root *>(old);
    if (!root) {
        root = static_cast<Root *>(newRoot());
        // A new tree (the first, or the scene graph's again): everything built goes in.
        m_fresh = true;
        m_layerFresh = true;
        m_changed.fill(true);
    }
    // The render thread's sync, the GUI thread waiting: the bounds of the last build are on
    // screen once this frame, the next the window draws, is. It is drawn even if no shape
    // changed.
    if (m_boundsDue) {
        m_boundsTaken = true;
        m_takenBounds = m_bounds;
        m_shownAfter = m_frames.framesDrawn() + 1;
        root->markDirty(QSGNode::DirtyForceUpdate);
    }
    if (!m_fresh)
        return root;
    m_fresh = false;
    for (int b = 0; b < m_batches.size(); ++b) {
        // A batch the layer draws is left to it; what this tree drew of it before goes.
        const bool here = !(m_batches[b].lifted && m_layer);
        if (here ? std::exchange(m_changed[b], false) : root->holders[size_t(b)]->childCount() > 0)
            fill(root, b, window(), here);
    }
    return root;
}

QSGNode *QuadBatchItem::layerNode(QSGNode *old, QQuickWindow *window)
{
    auto *root = static_cast<Root *>(old);
    if (!root || root->holders.size() != size_t(m_batches.size())) {
        delete root;
        root = static_cast<Root *>(newRoot());
        m_layerFresh = true;
        for (int b = 0; b < m_batches.size(); ++b)
            m_changed[b] = m_changed[b] || m_batches[b].lifted;
    }
    if (!std::exchange(m_layerFresh, false))
        return root;
    for (int b = 0; b < m_batches.size(); ++b) {
        if (m_batches[b].lifted && std::exchange(m_changed[b], false))
            fill(root, b, window, true);
    }
    return root;
}

QSGNode *QuadBatchItem::newRoot() const
{
    auto *root = new Root;
    root->pictures.resize(size_t(m_batches.size()));
    for (const Batch &spec : m_batches) {
        QSGNode *holder = new QSGNode;
        if (spec.opacity < 1) {
            auto *translucent = new QSGOpacityNode;
            translucent->setOpacity(spec.opacity);
            holder = translucent;
        }
        root->holders.push_back(holder);
        root->appendChildNode(holder);
    }
    return root;
}

void QuadBatchItem::fill(QSGNode *tree, int b, QQuickWindow *window, bool drawn)
{
    auto *root = static_cast<Root *>(tree);
    static const Vertices None;
    const Vertices &v = drawn ? m_vertices[b] : None;
    QSGNode *holder = root->holders[size_t(b)];
    std::unique_ptr<QSGTexture> &picture = root->pictures[size_t(b)];
    if (!v.isEmpty() && !picture) {
        const Batch &spec = m_batches[b];
        QImage image = batchPicture(b);
        if (image.isNull())
            image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        // Mipmapped: a zoomed-out map draws the pictures, the digits above all, at a fraction
        // of their size, where sampling the full picture would drop strokes. But not the
        // repeating pictures, the arrows: they are drawn at a tenth of their height and their
        // full width, and a mipmap level is chosen by the axis shrunk most, so it would be a
        // tenth as wide too and smear the arrows into an even grey. Their strokes run along
        // the shrunk axis, so sampling the picture itself still meets them. The levels are
        // made here rather than by the driver (MipmappedPicture).
        picture.reset(spec.repeats ? window->createTextureFromImage(image) : MipmappedPicture::create(window, image));
        picture->setHorizontalWrapMode(spec.repeats ? QSGTexture::Repeat : QSGTexture::ClampToEdge);
    }
    // Nothing is drawn before its picture is there. The renderer indexes the vertices it
    // merges with 16 bits: a batch goes in nodes of at most that many.
    const int count = picture ? v.size() : 0;
    const int nodes = (count + MaxNodeVertices - 1) / MaxNodeVertices;
    while (holder->childCount() > nodes)
        delete holder->lastChild();
    while (holder->childCount() < nodes) {
        auto *node = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0, 0,
                                         QSGGeometry::UnsignedShortType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        auto *material = new QSGTextureMaterial;
        material->setFiltering(QSGTexture::Linear);
        material->setMipmapFiltering(m_batches[b].repeats ? QSGTexture::None : QSGTexture::Linear);
        material->setHorizontalWrapMode(picture->horizontalWrapMode());
        material->setTexture(picture.get());
        node->setMaterial(material);
        node->setFlag(QSGNode::OwnsMaterial);
        holder->appendChildNode(node);
    }
    int from = 0;
    for (QSGNode *child = holder->firstChild(); child; child = child->nextSibling()) {
        auto *node = static_cast<QSGGeometryNode *>(child);
        const int n = std::min(MaxNodeVertices, count - from);
        QSGGeometry *geometry = node->geometry();
        geometry->allocate(n, n / QuadVertices * QuadIndices);
        std::memcpy(geometry->vertexDataAsTexturedPoint2D(), v.constData() + from, size_t(n) * sizeof(v.front()));
        // Corners o, b, c, d of each quad (quad()): the triangles o b d and b c d.
        quint16 *index = geometry->indexDataAsUShort();
        for (int q = 0; q < n; q += QuadVertices) {
            const quint16 o = quint16(q);
            *index++ = o;
            *index++ = quint16(o + 1);
            *index++ = quint16(o + 3);
            *index++ = quint16(o + 1);
            *index++ = quint16(o + 2);
            *index++ = quint16(o + 3);
        }
        node->markDirty(QSGNode::DirtyGeometry);
        from += n;
    }
}
