#include "srcs/items/navareapolygonsitem.h"

#include "srcs/base/logging.h"
#include "srcs/base/modelvalue.h"
#include "srcs/items/follow.h"
#include "srcs/items/windingfill.h"
#include "srcs/site/navarea.h"
#include "srcs/site/navareacontainer.h"

#include <QSGFlatColorMaterial>
#include <QSet>
#include <QSGGeometryNode>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// The work of cutting one area's fill or outline into triangles (WindingFill::triangulate()):
// a real area takes a few thousand, an outline of 64 corners each crossing all others about a
// million. Beyond it an outline is drawn as its pieces, overlapping, and a fill not at all;
// no fill of 64 corners, however they cross, comes near it.
constexpr int FillBudget = 1 << 19;
constexpr int OutlineBudget = 1 << 17;

// How long a build cuts areas on the GUI thread before it leaves the rest to the item's thread:
// a real site's 256 areas take a few milliseconds together, an area that crosses itself
// thousands of times up to about fifteen (the budgets above).
constexpr qint64 CutHereNs = 8'000'000;

// Whole triangles, within what 16-bit indices reach.
constexpr int MaxNodeVertices = 65535 / 3 * 3;

// Corners farther out than this are not drawn: the vertices hold floats, and the outline
// reaches a little beyond its corners.
constexpr double Farthest = 1e30;

qint64 steadyClock()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Read on the GUI thread alone.
qint64 (*buildClock)() = &steadyClock;

RepeatedWarning &unfilled()
{
    static RepeatedWarning warning(lcPathNetwork, "navigation area not filled: its edges cross too often");
    return warning;
}

} // namespace

NavAreaPolygonsItem::NavAreaPolygonsItem(QQuickItem *parent)
    : QQuickItem(parent)
    , m_frames(this, [this] { ask(); })
{
    setFlag(ItemHasContents);
    // One thread: a site's areas are cut one after the other beside the window's own threads.
    m_cutter.setMaxThreadCount(1);
}

NavAreaPolygonsItem::~NavAreaPolygonsItem()
{
    // Waits for the area being cut at most; what the thread sends after it is dropped with the
    // item's events.
    if (m_stop)
        *m_stop = true;
    m_cutter.waitForDone();
}

void NavAreaPolygonsItem::setAreas(NavAreaContainer *areas)
{
    const auto watch = [this](NavAreaContainer *container) {
        connect(container, &NavAreaContainer::areasChanged, this, &NavAreaPolygonsItem::restructure);
        connect(container, &NavAreaContainer::newAreaChanged, this, &NavAreaPolygonsItem::restructure);
    };
    if (!follow(this, m_areas, areas, watch))
        return;
    emit areasChanged();
    restructure();
}

void NavAreaPolygonsItem::setPixelsPerMetre(qreal pixelsPerMetre)
{
    if (!updateProperty(this, m_pixelsPerMetre, pixelsPerMetre, &NavAreaPolygonsItem::pixelsPerMetreChanged))
        return;
    m_built.clear();
    m_cutting.clear();
    schedule();
}

void NavAreaPolygonsItem::schedule()
{
    if (!m_pending) {
        m_pending = true;
        emit pendingChanged();
    }
    m_frames.request();
}

void NavAreaPolygonsItem::ask()
{
    polish();
    // The frame is asked for now, before the window's polish builds the triangles, not by the
    // build: a window asked for a frame while it polishes hands that frame over and begins
    // another at once, whose handing over waits until the render thread has drawn the first
    // (some 90 ms for a site's network and areas with a software renderer).
    update();
}

void NavAreaPolygonsItem::restructure()
{
    m_watch = true;
    schedule();
}

void NavAreaPolygonsItem::areaChanged()
{
    const auto *area = static_cast<const NavArea *>(sender());
    m_built.remove(area);
    m_cutting.remove(area);
    schedule();
}

// From the area's destructor: its triangles go before another area may take its address.
void NavAreaPolygonsItem::areaRemoved()
{
    const auto *area = static_cast<const NavArea *>(sender());
    m_built.remove(area);
    m_cutting.remove(area);
    schedule();
}

QVector<QPointF> NavAreaPolygonsItem::corners(const NavArea *area) const
{
    QVector<QPointF> corners;
    for (const QPointF &p : area->polygon())
        corners << QPointF(p.x() * m_pixelsPerMetre, -p.y() * m_pixelsPerMetre);
    return corners;
}

void NavAreaPolygonsItem::cutElsewhere(const QList<NavArea *> &areas)
{
    // What the thread had not cut yet is in the new work; the area it is cutting, if still
    // wanted, comes from it and is taken.
    if (m_stop)
        *m_stop = true;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_stop = stop;
    struct Piece
    {
        const NavArea *area;
        quint64 request;
        QVector<QPointF> corners;
    };
    QVector<Piece> pieces;
    for (const NavArea *area : areas) {
        if (m_built.contains(area))
            continue;
        auto request = m_cutting.find(area);
        if (request == m_cutting.end())
            request = m_cutting.insert(area, ++m_requests);
        pieces.append({area, *request, corners(area)});
    }
    m_cutter.start([this, stop, pieces = std::move(pieces)] {
        for (const Piece &piece : pieces) {
            if (*stop)
                return;
            // The area is a key here, never looked into: it may be gone by now.
            QMetaObject::invokeMethod(
                this,
                [this, area = piece.area, request = piece.request, cut = triangles(piece.corners)] {
                    takeCut(area, request, cut);
                },
                Qt::QueuedConnection);
        }
    });
}

void NavAreaPolygonsItem::takeCut(const NavArea *area, quint64 request, const QVector<QSGGeometry::Point2D> &triangles)
{
    const auto wanted = m_cutting.constFind(area);
    if (wanted == m_cutting.cend() || *wanted != request)
        return;
    m_cutting.erase(wanted);
    m_built.insert(area, triangles);
    schedule();
}

void NavAreaPolygonsItem::setClock(qint64 (*nanoseconds)())
{
    buildClock = nanoseconds ? nanoseconds : &steadyClock;
}

QVector<QSGGeometry::Point2D> NavAreaPolygonsItem::triangles(const QVector<QPointF> &corners)
{
    QVector<QSGGeometry::Point2D> vertices;
    if (corners.size() < 3)
        return vertices;
    // Written so that a NaN fails too.
    if (!std::all_of(corners.cbegin(), corners.cend(),
                     [](const QPointF &p) { return std::abs(p.x()) <= Farthest && std::abs(p.y()) <= Farthest; }))
        return vertices;
    QVector<QPointF> points;
    WindingFill fill;
    fill.addContour(corners);
    if (!fill.triangulate(points, FillBudget))
        unfilled().warn();
    // Most areas' outlines are tiled a piece a segment; the cut is for those whose pieces would
    // overlap, and costs many times the vertices.
    if (!WindingFill::tileOutline(corners, OutlineWidth, MiterLimit, points)) {
        WindingFill pen;
        pen.addOutline(corners, OutlineWidth, MiterLimit);
        if (!pen.triangulate(points, OutlineBudget))
            pen.fans(points);
    }
    vertices.resize(points.size());
    for (int i = 0; i < points.size(); ++i)
        vertices[i].set(float(points[i].x()), float(points[i].y()));
    return vertices;
}

void NavAreaPolygonsItem::updatePolish()
{
    const QList<NavArea *> areas = m_areas ? m_areas->shownAreas() : QList<NavArea *>();
    if (std::exchange(m_watch, false)) {
        for (NavArea *area : areas) {
            connect(area, &NavArea::pointsChanged, this, &NavAreaPolygonsItem::areaChanged, Qt::UniqueConnection);
            connect(area, &NavArea::removed, this, &NavAreaPolygonsItem::areaRemoved, Qt::UniqueConnection);
        }
    }
    // The areas not built, and not being cut elsewhere, are cut here while the time allows.
    const qint64 start = buildClock();
    bool left = false;
    bool cutHere = false;
    for (const NavArea *area : areas) {
        if (m_built.contains(area) || m_cutting.contains(area))
            continue;
        if (cutHere && buildClock() - start > CutHereNs) {
            left = true;
            break;
        }
        m_built.insert(area, triangles(corners(area)));
        cutHere = true;
    }
    // An area taken out of the site but kept alive elsewhere leaves no triangles behind.
    if (m_built.size() + m_cutting.size() > areas.size()) {
        const QSet<const NavArea *> shown(areas.cbegin(), areas.cend());
        for (auto it = m_built.begin(); it != m_built.end();)
            it = shown.contains(it.key()) ? std::next(it) : m_built.erase(it);
        for (auto it = m_cutting.begin(); it != m_cutting.end();)
            it = shown.contains(it.key()) ? std::next(it) : m_cutting.erase(it);
    }
    if (left)
        cutElsewhere(areas);
    else if (m_cutting.isEmpty() && m_stop)
        *m_stop = true; // nothing it cuts is wanted any more
    m_vertices.clear();
    int drawn = 0;
    for (const NavArea *area : areas) {
        const auto built = m_built.constFind(area);
        if (built == m_built.cend())
            continue;
        m_vertices << *built;
        drawn += !built->isEmpty();
    }
    m_fresh = true;
    m_frames.drop();
    if (drawn != m_areaCount) {
        m_areaCount = drawn;
        emit areaCountChanged();
    }
    // Pending until the areas cut elsewhere have come.
    if (m_pending != !m_cutting.isEmpty()) {
        m_pending = !m_pending;
        emit pendingChanged();
    }
}

QSGNode *NavAreaPolygonsItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QSGNode *root = old;
    if (!root) {
        root = new QSGNode;
        m_fresh = true;
    }
    if (!std::exchange(m_fresh, false))
        return root;
    // The renderer merges geometry nodes of one material into a batch that it draws with 16-bit
    // indices, numbering each node's vertices from its start: a node of more vertices than they
    // reach wraps, and draws triangles between vertices of other areas. The triangles go in
    // nodes of at most that many, in their order.
    const int count = m_vertices.size();
    const int nodes = (count + MaxNodeVertices - 1) / MaxNodeVertices;
    while (root->childCount() > nodes)
        delete root->lastChild();
    while (root->childCount() < nodes) {
        auto *node = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        // Fill and outline alike: black at alpha 0.3.
        auto *material = new QSGFlatColorMaterial;
        material->setColor(QColor::fromRgbF(0, 0, 0, 0.3));
        node->setMaterial(material);
        node->setFlag(QSGNode::OwnsMaterial);
        root->appendChildNode(node);
    }
    int from = 0;
    for (QSGNode *child = root->firstChild(); child; child = child->nextSibling()) {
        auto *node = static_cast<QSGGeometryNode *>(child);
        const int n = std::min(MaxNodeVertices, count - from);
        node->geometry()->allocate(n);
        std::memcpy(node->geometry()->vertexDataAsPoint2D(), m_vertices.constData() + from,
                    size_t(n) * sizeof(QSGGeometry::Point2D));
        node->markDirty(QSGNode::DirtyGeometry);
        from += n;
    }
    return root;
}

void NavAreaPolygonsItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange)
        m_frames.watch(value.window);
    QQuickItem::itemChange(change, value);
}
