#include "srcs/site/oddevenpolygon.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
// Beyond this, differences of corners may leave the finite numbers.
constexpr double Huge = 1e300;
// The band index grows with the edges times the bands: the document's 64 corners take at most
// 8128 entries (254 KiB). An area drawn by hand may have many more corners; past this it is asked as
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
        const Edge &edge = m_edges.at(e);
        for (int band = firstBand.at(e); band < endBand.at(e); ++band) {
            // A point of the band lies at a height from the band's bottom to before its top,
            // and an edge's crossing in the toolkit's arithmetic only grows, or only shrinks,
            // with the height: it lies between those at the two.
            BandEdge &entry = m_bandEdges[filled[band]++];
            entry.edge = e;
            if (wide) {
                entry.low = -Infinity;
                entry.high = Infinity;
                continue;
            }
            const double bottom = crossing(edge, m_heights.at(band));
            const double top = crossing(edge, m_heights.at(band + 1));
            entry.low = std::min(bottom, top);
            entry.high = std::max(bottom, top);
        }
    }
    // Each band's edges by their highest crossing, each with the lowest crossing of those
    // after it: a point right of an edge's highest counts it without asking, and the edges
    // that remain need asking only while one of them may lie left of it.
    for (int band = 0; band < bands; ++band) {
        const auto first = m_bandEdges.begin() + m_bandStart.at(band);
        const auto last = m_bandEdges.begin() + m_bandStart.at(band + 1);
        std::sort(first, last, [](const BandEdge &a, const BandEdge &b) { return a.high < b.high; });
        double lowest = Infinity;
        for (auto entry = last; entry != first;) {
            --entry;
            lowest = std::min(lowest, entry->low);
            entry->lowestFromHere = lowest;
        }
    }

    // A point left of every crossing counts none, one right of all of them counts all the
    // edges of its band: an even number, unless the toolkit left the polygon open. The
    // crossings lie between the corners but for a few units of the last place, far less than
    // the margin.
    const double margin = 1e-12 * std::max(std::abs(xMin), std::abs(xMax)) + 1e-300;
    const double left = wide ? -Infinity : xMin - margin;
    const double right = wide || odd ? Infinity : xMax + margin;
    m_reach = Reach{left, right, m_heights.first(), m_heights.last()};
    m_wide = wide;
}

void OddEvenPolygon::askEdgeByEdge(const QPolygonF &polygon)
{
    m_edgeByEdge = true;
    m_polygon = polygon;
    m_edges.clear();
    m_heights.clear();
}

double OddEvenPolygon::crossing(const Edge &e, double y)
{
    // The toolkit's own sum, step by step: x1 + ((x2 - x1) / (y2 - y1)) * (y - y1).
    return e.x1 + e.slope * (y - e.y1);
}

bool OddEvenPolygon::contains(const QPointF &point) const
{
    if (m_edgeByEdge)
        return m_polygon.containsPoint(point, Qt::OddEvenFill);
    const double x = point.x();
    const double y = point.y();
    // No crossing lies left of a point at no place.
    if (std::isnan(x))
        return false;
    const auto above = std::upper_bound(m_heights.cbegin(), m_heights.cend(), y);
    if (above == m_heights.cbegin() || above == m_heights.cend())
        return false;
    const int band = int(above - m_heights.cbegin()) - 1;
    const BandEdge *first = m_bandEdges.cbegin() + m_bandStart.at(band);
    const BandEdge *last = m_bandEdges.cbegin() + m_bandStart.at(band + 1);
    if (m_wide) {
        bool inside = false;
        for (const BandEdge *e = first; e != last; ++e) {
            if (crossing(m_edges.at(e->edge), y) <= x)
                inside = !inside;
        }
        return inside;
    }
    const BandEdge *unsure =
        std::upper_bound(first, last, x, [](double v, const BandEdge &e) { return v < e.high; });
    bool inside = (unsure - first) % 2 != 0;
    for (const BandEdge *e = unsure; e != last && e->lowestFromHere <= x; ++e) {
        if (e->low <= x && crossing(m_edges.at(e->edge), y) <= x)
            inside = !inside;
    }
    return inside;
}
