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

// Whole triangles, within what 16-bit indices reach.
constexpr int MaxNodeVertices = 65535 / 3 * 3;

// Corners farther out than this are not drawn: the vertices hold floats, and the outline
// reaches a little beyond its corners.
constexpr double Farthest = 1e30;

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
}

NavAreaPolygonsItem::~NavAreaPolygonsItem() = default;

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
    m_built.remove(static_cast<const NavArea *>(sender()));
    schedule();
}

// From the area's destructor: its triangles go before another area may take its address.
void NavAreaPolygonsItem::areaRemoved()
{
    m_built.remove(static_cast<const NavArea *>(sender()));
    schedule();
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
    m_vertices.clear();
    int drawn = 0;
    for (const NavArea *area : areas) {
        auto built = m_built.find(area);
        if (built == m_built.end()) {
            QVector<QPointF> corners;
            for (const QPointF &p : area->polygon())
                corners << QPointF(p.x() * m_pixelsPerMetre, -p.y() * m_pixelsPerMetre);
            built = m_built.insert(area, triangles(corners));
        }
        m_vertices << *built;
        drawn += !built->isEmpty();
    }
    // An area taken out of the site but kept alive elsewhere leaves no triangles behind.
    if (m_built.size() > areas.size()) {
        const QSet<const NavArea *> shown(areas.cbegin(), areas.cend());
        for (auto it = m_built.begin(); it != m_built.end();)
            it = shown.contains(it.key()) ? std::next(it) : m_built.erase(it);
    }
    m_fresh = true;
    m_frames.drop();
    if (drawn != m_areaCount) {
        m_areaCount = drawn;
        emit areaCountChanged();
    }
    if (m_pending) {
        m_pending = false;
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
