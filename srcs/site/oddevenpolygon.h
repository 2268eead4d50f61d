#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QVector>

#include <limits>

// A polygon's inside by the odd-even rule, answered exactly as QPolygonF::containsPoint() with
// Qt::OddEvenFill answers it (the document's own rule, which also settles the points on an
// edge), for the many points an Accept asks about: the goal poses and path ends of a site, for
// each of up to 256 areas. The toolkit walks every edge for every point; here the edges are
// indexed by height, and a point looks only at the edges that span its own height, in the
// same arithmetic.
class OddEvenPolygon
{
public:
    // An empty polygon holds no point.
    explicit OddEvenPolygon(const QPolygonF &polygon);

    bool contains(const QPointF &point) const;

    // Where a point inside may lie, bounds included: no point beyond is inside. Exact in y; in
    // x widened beyond the corners by more than the arithmetic can stray, or open where a point
    // beyond the corners may count as inside (an edge whose arithmetic overflows, a polygon the
    // toolkit leaves open because its last corner is nearly its first). Bounds that may be
    // infinite, which QRectF cannot hold.
    struct Reach
    {
        double left = std::numeric_limits<double>::infinity();
        double right = -std::numeric_limits<double>::infinity();
        double bottom = std::numeric_limits<double>::infinity();
        double top = -std::numeric_limits<double>::infinity();
    };
    const Reach &reach() const { return m_reach; }

private:
    // An edge as the toolkit takes it: y1 < y2, slope its (x2 - x1) / (y2 - y1).
    struct Edge
    {
        double x1;
        double y1;
        double y2;
        double slope;
    };

    // Corners that are not finite numbers, which no reader gives, and areas of very many
    // corners are asked as the toolkit asks them.
    void askEdgeByEdge(const QPolygonF &polygon);
    bool m_edgeByEdge = false;
    bool m_wide = false;
    QPolygonF m_polygon;
    QVector<Edge> m_edges;
    // The heights of the edges' ends, ascending, each once; a band runs from one to the next.
    QVector<double> m_heights;
    // An edge in a band: its lowest and highest crossing at the band's heights, and the lowest
    // of it and those after it. Where the arithmetic may overflow, every edge is asked.
    struct BandEdge
    {
        double low;
        double high;
        double lowestFromHere;
        int edge;
    };
    static double crossing(const Edge &e, double y);
    // Band i holds the edges m_bandEdges[m_bandStart[i]] to before m_bandStart[i + 1], by their
    // highest crossing.
    QVector<int> m_bandStart;
    QVector<BandEdge> m_bandEdges;
    Reach m_reach;
};
