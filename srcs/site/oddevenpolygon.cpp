#include "srcs/site/oddevenpolygon.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
// Beyond this, differences of corners may leave the finite numbers.
constexpr double Huge = 1e300;
// The band index grows with the edges times the bands: the document's 64 corners take at most
// 8128 entries. An area drawn by hand may have many more corners; past this it is asked as
// the toolkit asks it, edge by edge.
constexpr int MaxBandEdges = 65536;

} // namespace

OddEvenPolygon::OddEvenPolygon(const QPolygonF &polygon)
{
    if (polygon.isEmpty())
        return;
    double most = 0;
    bool finite = true;
    for (const QPointF &p : polygon) {
        finite = finite && std::isfinite(p.x()) && std::isfinite(p.y());
        most = std::max({most, std::abs(p.x()), std::abs(p.y())});
    }
    if (!finite) {
        askEdgeByEdge(polygon);
        m_reach = Reach{-Infinity, Infinity, -Infinity, Infinity};
        return;
    }

    // The edges the toolkit walks: corner to corner, and back to the first unless the last is
    // the same point by its fuzzy comparison. It leaves out the edges it takes as level, and
    // turns each so that it runs upwards.
    bool wide = most > Huge;
    double xMin = polygon.first().x();
    double xMax = xMin;
    const auto addEdge = [&](QPointF a, QPointF b) {
        xMin = std::min({xMin, a.x(), b.x()});
        xMax = std::max({xMax, a.x(), b.x()});
        if (qFuzzyCompare(a.y(), b.y()))
            return;
        if (b.y() < a.y())
            std::swap(a, b);
        const Edge edge{a.x(), a.y(), b.y(), (b.x() - a.x()) / (b.y() - a.y())};
        wide = wide || !std::isfinite(edge.slope);
        m_edges << edge;
        m_heights << a.y() << b.y();
    };
    for (int i = 1; i < polygon.size(); ++i)
        addEdge(polygon.at(i - 1), polygon.at(i));
    if (polygon.last() != polygon.first())
        addEdge(polygon.last(), polygon.first());
    if (m_edges.isEmpty())
        return;

    std::sort(m_heights.begin(), m_heights.end());
    m_heights.erase(std::unique(m_heights.begin(), m_heights.end()), m_heights.end());
    // An edge spans the bands from its lower end's height up to its upper end's: a point at a
    // height of a band asks exactly the edges the toolkit counts, those with y1 <= y < y2.
    const int bands = m_heights.size() - 1;
    const auto heightIndex = [this](double y) {
        return int(std::lower_bound(m_heights.cbegin(), m_heights.cend(), y) - m_heights.cbegin());
    };
    QVector<int> firstBand(m_edges.size());
    QVector<int> endBand(m_edges.size());
    qint64 entries = 0;
    for (int e = 0; e < m_edges.size(); ++e) {
        firstBand[e] = heightIndex(m_edges.at(e).y1);
        endBand[e] = heightIndex(m_edges.at(e).y2);
        entries += endBand.at(e) - firstBand.at(e);
    }
    if (entries > MaxBandEdges) {
        m_reach = Reach{-Infinity, Infinity, m_heights.first(), m_heights.last()};
        askEdgeByEdge(polygon);
        return;
    }
    m_bandStart.fill(0, bands + 1);
    for (int e = 0; e < m_edges.size(); ++e) {
        for (int band = firstBand.at(e); band < endBand.at(e); ++band)
            ++m_bandStart[band + 1];
    }
    bool odd = false;
    for (int band = 0; band < bands; ++band) {
        odd = odd || (m_bandStart.at(band + 1) % 2) != 0;
        m_bandStart[band + 1] += m_bandStart.at(band);
    }
    m_bandEdges.resize(m_bandStart.last());
    QVector<int> filled = m_bandStart;
    for (int e = 0; e < m_edges.size(); ++e) {
        for (int band = firstBand.at(e); band < endBand.at(e); ++band)
            m_bandEdges[filled[band]++] = quint16(e);
    }

    // A point left of every crossing counts none, one right of all of them counts all the
    // edges of its band: an even number, unless the toolkit left the polygon open. The
    // crossings lie between the corners but for a few units of the last place, far less than
    // the margin.
    const double margin = 1e-12 * std::max(std::abs(xMin), std::abs(xMax)) + 1e-300;
    const double left = wide ? -Infinity : xMin - margin;
    const double right = wide || odd ? Infinity : xMax + margin;
    m_reach = Reach{left, right, m_heights.first(), m_heights.last()};
}

void OddEvenPolygon::askEdgeByEdge(const QPolygonF &polygon)
{
    m_edgeByEdge = true;
    m_polygon = polygon;
    m_edges.clear();
    m_heights.clear();
}

bool OddEvenPolygon::contains(const QPointF &point) const
{
    if (m_edgeByEdge)
        return m_polygon.containsPoint(point, Qt::OddEvenFill);
    const double y = point.y();
    const auto above = std::upper_bound(m_heights.cbegin(), m_heights.cend(), y);
    if (above == m_heights.cbegin() || above == m_heights.cend())
        return false;
    const int band = int(above - m_heights.cbegin()) - 1;
    bool inside = false;
    for (int i = m_bandStart.at(band); i < m_bandStart.at(band + 1); ++i) {
        const Edge &e = m_edges.at(m_bandEdges.at(i));
        // The toolkit's own sum, step by step: x1 + ((x2 - x1) / (y2 - y1)) * (y - y1).
        const double crossing = e.x1 + e.slope * (y - e.y1);
        if (crossing <= point.x())
            inside = !inside;
    }
    return inside;
}
