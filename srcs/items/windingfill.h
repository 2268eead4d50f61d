#pragma once

#include <QPointF>
#include <QRectF>
#include <QVector>

// A region of the plane made of closed contours and filled by the non-zero winding rule, as a
// painter fills a path with Qt::WindingFill, cut into triangles that do not overlap: a
// translucent colour drawn with them covers each point of the region once, however often its
// contours wind around it or cross one another.
//
// The region is cut at the height of every corner and every crossing of two edges into
// horizontal slabs; within a slab no edges cross, so the spans where the winding number is not
// zero are trapezoids between two edges, and a trapezoid that goes on through the next slab
// between the same edges grows instead of starting anew. Exact for any contours; the work is
// about the slabs times the edges that reach into them, which real areas keep small and which
// a budget bounds for contours made to cross thousands of times.
class WindingFill
{
public:
    // A closed contour: its points in order, the last joined to the first. False, with nothing
    // added, where a point is not finite.
    bool addContour(const QVector<QPointF> &points);
    // What a pen of this width covers when it strokes the closed polyline through the points, as
    // a painter strokes a closed path with mitred joins: a rectangle along each segment and, at
    // each corner, the gap on its outer side filled up to the mitre's tip, or cut off straight
    // (bevelled) where the tip would lie more than `miterLimit` half-widths from the corner. A
    // closed outline has no ends, so no caps. Repeated points are one; a point where the line
    // runs straight on is none. False, with nothing added, where a point is not finite.
    bool addOutline(const QVector<QPointF> &points, qreal width, qreal miterLimit);
    // The same stroke, where it allows, as one four-cornered piece per segment reaching from the
    // mitre at its start to the one at its end, appended as two triangles each: a few vertices a
    // corner where the cut of addOutline() makes dozens, each of which the renderer draws every
    // frame. It allows where no corner is bevelled and no two pieces but neighbours come nearer
    // than their own reach, so that the pieces meet only along the lines that halve the corners;
    // false, with nothing appended, elsewhere (a self-crossing outline, a narrow notch).
    static bool tileOutline(const QVector<QPointF> &points, qreal width, qreal miterLimit,
                            QVector<QPointF> &triangles);
    bool isEmpty() const { return m_edges.isEmpty(); }
    void clear();

    // Appends the region's triangles, three points each, in no particular order. False, with
    // nothing appended, once the work would pass `budget` (edges looked at, summed over the
    // slabs).
    bool triangulate(QVector<QPointF> &triangles, int budget) const;
    // Appends each contour as a fan of triangles from its first point, overlapping where the
    // contours overlap: the region's cover for convex contours that a budget did not allow to cut.
    void fans(QVector<QPointF> &triangles) const;

private:
    struct Edge
    {
        // From top to bottom: y0 < y1.
        double x0, y0, x1, y1;
        // +1 where the contour runs down, -1 where it runs up.
        int winding;
        double xAt(double y) const;
    };

    void addPiece(QVector<QPointF> piece);

    QVector<Edge> m_edges;
    // Where each contour's points begin in m_points, for fans().
    QVector<QPointF> m_points;
    QVector<int> m_starts;
};
