#pragma once

#include "srcs/items/framewatch.h"

#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QSGGeometry>
#include <QThreadPool>
#include <QVector>

#include <atomic>
#include <memory>

class NavArea;
class NavAreaContainer;

// The polygons of the navigation areas, of the site's and of the one being drawn, drawn as one
// item: each a translucent black fill with a translucent black outline 5 px wide over its edges,
// so that the outline's inner half, over the fill, shows darker. All areas are triangles of one
// colour, in the areas' order, each area's fill and then its outline, so that an area drawn
// over another darkens it as a translucent item over another would, in one draw for all of them
// (in nodes of at most 65 535 vertices, which the renderer's 16-bit indices reach).
//
// An area costs by its corners, whatever its size: an image of its size (a canvas, a layer)
// took gigabytes for a site's areas of twenty metres. Its fill follows the non-zero winding
// rule, as a painter fills a path, so a concave or self-crossing area fills as it always did;
// the document's own rule for what lies inside an area (NavArea, odd-even) is not the drawing's.
// Fill and outline each cover a point once, also where an area crosses itself (WindingFill).
//
// Most areas cost microseconds to cut into triangles, but one whose edges cross each other
// thousands of times costs milliseconds, and a site of such areas seconds: a build cuts areas
// on the GUI thread only while a few milliseconds last (at least one, so that a corner dragged
// follows the pointer frame by frame), and leaves the others to a thread of the item's own.
// Those are drawn once their triangles come.
class NavAreaPolygonsItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(NavAreaContainer *areas READ areas WRITE setAreas NOTIFY areasChanged)
    Q_PROPERTY(qreal pixelsPerMetre READ pixelsPerMetre WRITE setPixelsPerMetre NOTIFY pixelsPerMetreChanged)
    // A change not yet built into the next frame.
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
    // The areas the next frame draws: those of three corners or more.
    Q_PROPERTY(int areaCount READ areaCount NOTIFY areaCountChanged)

public:
    static constexpr qreal OutlineWidth = 5;
    // As a canvas joins its lines: mitred unless the tip would lie farther than ten half-widths
    // from the corner, then bevelled.
    static constexpr qreal MiterLimit = 10;

    explicit NavAreaPolygonsItem(QQuickItem *parent = nullptr);
    ~NavAreaPolygonsItem() override;

    NavAreaContainer *areas() const { return m_areas; }
    void setAreas(NavAreaContainer *areas);
    qreal pixelsPerMetre() const { return m_pixelsPerMetre; }
    void setPixelsPerMetre(qreal pixelsPerMetre);
    bool pending() const { return m_pending; }
    int areaCount() const { return m_areaCount; }

    // The triangles a polygon is drawn with (its corners in scene pixels): its fill, then its
    // outline, three points each. None for fewer than three corners, or where a corner is not a
    // finite float.
    static QVector<QSGGeometry::Point2D> triangles(const QVector<QPointF> &corners);

    // For tests: the clock a build times the areas it cuts itself by (nanoseconds from any start,
    // never going back), in place of the steady clock; nullptr for that again. On a clock of the
    // test's own, what a build leaves to the item's thread does not hang on the machine's speed.
    static void setClock(qint64 (*nanoseconds)());
    // For tests: waits at most `msecs` until the item's thread has cut all it was given, and
    // tells whether it has. What it cut comes to the item with the events that follow.
    bool waitForThread(int msecs) { return m_cutter.waitForDone(msecs); }

signals:
    void areasChanged();
    void pixelsPerMetreChanged();
    void pendingChanged();
    void areaCountChanged();

protected:
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private slots:
    void restructure();
    void areaChanged();
    void areaRemoved();

private:
    // Builds the triangles again for the next frame, or for the one after the frame the render
    // thread is drawing (FrameWatch).
    void schedule();
    void ask();
    // Hands the shown areas not built to the item's thread, in place of what it was cutting.
    void cutElsewhere(const QList<NavArea *> &areas);
    // An area's triangles from the item's thread, for the request of that number.
    void takeCut(const NavArea *area, quint64 request, const QVector<QSGGeometry::Point2D> &triangles);
    QVector<QPointF> corners(const NavArea *area) const;

    QPointer<NavAreaContainer> m_areas;
    qreal m_pixelsPerMetre = 100;
    // Each area's triangles as last built, until its corners change: a corner dragged builds
    // its area's alone.
    QHash<const NavArea *, QVector<QSGGeometry::Point2D>> m_built;
    // The areas being cut on the item's thread, each with the number of its request: triangles
    // that come for a request no longer here (the area changed, went, or was cut anew) are
    // dropped.
    QHash<const NavArea *, quint64> m_cutting;
    quint64 m_requests = 0;
    // Set to stop the thread's work in hand.
    std::shared_ptr<std::atomic<bool>> m_stop;
    // All areas' triangles, in their order, for the next frame.
    QVector<QSGGeometry::Point2D> m_vertices;
    bool m_fresh = false;
    bool m_pending = false;
    bool m_watch = true;
    int m_areaCount = 0;
    FrameWatch m_frames;
    QThreadPool m_cutter;
};
