#include "srcs/items/windingfill.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <vector>

namespace {

bool isFinite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

double cross(const QPointF &a, const QPointF &b)
{
    return a.x() * b.y() - a.y() * b.x();
}

double dot(const QPointF &a, const QPointF &b)
{
    return a.x() * b.x() + a.y() * b.y();
}

QPointF unit(const QPointF &v)
{
    return v / std::hypot(v.x(), v.y());
}

// Twice the signed area of a closed contour.
double signedArea(const QVector<QPointF> &points)
{
    double sum = 0;
    for (int i = 0; i < points.size(); ++i)
        sum += cross(points[i], points[(i + 1) % points.size()]);
    return sum;
}

// The polyline's points without repeats and without those where it runs straight on.
QVector<QPointF> corners(const QVector<QPointF> &points)
{
    QVector<QPointF> p;
    for (const QPointF &point : points) {
        if (p.isEmpty() || point != p.last())
            p << point;
    }
    while (p.size() > 1 && p.last() == p.first())
        p.removeLast();
    bool dropped = true;
    while (dropped && p.size() > 2) {
        dropped = false;
        for (int i = 0; i < p.size() && p.size() > 2; ++i) {
            const QPointF &a = p[(i + p.size() - 1) % p.size()], &b = p[i], &c = p[(i + 1) % p.size()];
            if (cross(b - a, c - b) == 0 && dot(b - a, c - b) > 0) {
                p.remove(i);
                dropped = true;
            }
        }
    }
    return p;
}

} // namespace

double WindingFill::Edge::xAt(double y) const
{
    if (y <= y0)
        return x0;
    if (y >= y1)
        return x1;
    // Along the edge's own fraction: a slope would overflow for an edge almost level.
    return x0 + (x1 - x0) * ((y - y0) / (y1 - y0));
}

void WindingFill::clear()
{
    m_edges.clear();
    m_points.clear();
    m_starts.clear();
}

bool WindingFill::addContour(const QVector<QPointF> &points)
{
    if (!std::all_of(points.cbegin(), points.cend(), isFinite))
        return false;
    m_starts << m_points.size();
    m_points << points;
    for (int i = 0; i < points.size(); ++i) {
        const QPointF &a = points[i], &b = points[(i + 1) % points.size()];
        // A level edge winds around no point.
        if (a.y() < b.y())
            m_edges << Edge{a.x(), a.y(), b.x(), b.y(), 1};
        else if (a.y() > b.y())
            m_edges << Edge{b.x(), b.y(), a.x(), a.y(), -1};
    }
    return true;
}

// Every piece turns the same way, so that where pieces overlap their windings add up, never
// cancel.
void WindingFill::addPiece(QVector<QPointF> piece)
{
    const double area = signedArea(piece);
    if (!(area != 0))
        return;
    if (area < 0)
        std::reverse(piece.begin(), piece.end());
    addContour(piece);
}

bool WindingFill::addOutline(const QVector<QPointF> &points, qreal width, qreal miterLimit)
{
    if (!std::all_of(points.cbegin(), points.cend(), isFinite) || !(width > 0))
        return false;
    const QVector<QPointF> p = corners(points);
    const int n = p.size();
    if (n < 2)
        return true;
    const double half = width / 2;
    // The unit normal of each segment, on its left.
    QVector<QPointF> normals(n);
    for (int i = 0; i < n; ++i) {
        const QPointF d = unit(p[(i + 1) % n] - p[i]);
        normals[i] = QPointF(-d.y(), d.x());
        const QPointF offset = normals[i] * half;
        const QPointF &a = p[i], &b = p[(i + 1) % n];
        addPiece({a + offset, b + offset, b - offset, a - offset});
    }
    for (int i = 0; i < n; ++i) {
        const QPointF &in = normals[(i + n - 1) % n], &out = normals[i];
        const double turn = cross(in, out);
        // Straight on was dropped; straight back leaves no gap.
        if (turn == 0)
            continue;
        // The outer side is the one the line turns away from.
        const double side = turn > 0 ? -half : half;
        const QPointF a = p[i] + in * side, b = p[i] + out * side;
        // The tip lies 1 / cos(t / 2) half-widths from the corner, t the angle of the turn:
        // mitred while that is within the limit.
        const double cosine = dot(in, out);
        if ((1 + cosine) / 2 * miterLimit * miterLimit >= 1)
            addPiece({p[i], a, p[i] + (in + out) * (side / (1 + cosine)), b});
        else
            addPiece({p[i], a, b});
    }
    return true;
}

namespace {

// The distance between the segments ab and cd, zero where they cross.
double segmentDistance(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d)
{
    const auto toSegment = [](const QPointF &p, const QPointF &u, const QPointF &v) {
        const QPointF uv = v - u;
        const double length = dot(uv, uv);
        const double t = length > 0 ? std::clamp(dot(p - u, uv) / length, 0.0, 1.0) : 0.0;
        const QPointF q = u + uv * t - p;
        return std::hypot(q.x(), q.y());
    };
    const double abc = cross(b - a, c - a), abd = cross(b - a, d - a);
    const double cda = cross(d - c, a - c), cdb = cross(d - c, b - c);
    if (((abc > 0 && abd < 0) || (abc < 0 && abd > 0)) && ((cda > 0 && cdb < 0) || (cda < 0 && cdb > 0)))
        return 0;
    return std::min({toSegment(a, c, d), toSegment(b, c, d), toSegment(c, a, b), toSegment(d, a, b)});
}

} // namespace

bool WindingFill::tileOutline(const QVector<QPointF> &points, qreal width, qreal miterLimit,
                              QVector<QPointF> &triangles)
{
    if (!std::all_of(points.cbegin(), points.cend(), isFinite) || !(width > 0))
        return false;
    const QVector<QPointF> p = corners(points);
    const int n = p.size();
    if (n < 3)
        return false;
    const double half = width / 2;
    QVector<QPointF> directions(n), normals(n);
    for (int i = 0; i < n; ++i) {
        directions[i] = unit(p[(i + 1) % n] - p[i]);
        normals[i] = QPointF(-directions[i].y(), directions[i].x());
    }
    // Each corner's mitre, on the left and on the right: where the edges of the neighbouring
    // segments' bands meet. How far it lies from the corner bounds how far the pieces reach.
    QVector<QPointF> left(n), right(n);
    QVector<double> reach(n);
    for (int i = 0; i < n; ++i) {
        const QPointF &in = normals[(i + n - 1) % n], &out = normals[i];
        const double cosine = dot(in, out);
        if (!((1 + cosine) / 2 * miterLimit * miterLimit >= 1))
            return false;
        const QPointF miter = (in + out) * (half / (1 + cosine));
        left[i] = p[i] + miter;
        right[i] = p[i] - miter;
        reach[i] = std::hypot(miter.x(), miter.y());
    }
    // A piece is a trapezoid while its mitres come in the segment's order on both sides; then
    // it lies wholly on its side of each line that halves a corner, and neighbours meet only
    // there.
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        if (!(dot(left[j] - left[i], directions[i]) > 0 && dot(right[j] - right[i], directions[i]) > 0))
            return false;
    }
    // A piece lies within its farther mitre's reach of its segment; pieces that are not
    // neighbours must stay apart by more than their reaches, or they would cover a point twice.
    // Segments whose bounding boxes lie farther apart than that are apart: most pairs of a round
    // outline, which are then not measured.
    QVector<double> pieceReach(n);
    QVector<QRectF> box(n);
    for (int i = 0; i < n; ++i) {
        pieceReach[i] = std::max(reach[i], reach[(i + 1) % n]);
        box[i] = QRectF(p[i], p[(i + 1) % n]).normalized();
    }
    for (int i = 0; i < n; ++i) {
        for (int j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;
            const double apart = pieceReach[i] + pieceReach[j];
            const QRectF &a = box[i], &b = box[j];
            if (b.left() - a.right() > apart || a.left() - b.right() > apart || b.top() - a.bottom() > apart
                || a.top() - b.bottom() > apart)
                continue;
            if (!(segmentDistance(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n]) > apart))
                return false;
        }
    }
    triangles.reserve(triangles.size() + 6 * n);
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        triangles << left[i] << left[j] << right[j] << left[i] << right[j] << right[i];
    }
    return true;
}

bool WindingFill::triangulate(QVector<QPointF> &triangles, int budget) const
{
    const int n = m_edges.size();
    if (n == 0)
        return true;
    const int before = triangles.size();
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    std::sort(order.begin(), order.end(), [this](int a, int b) { return m_edges[a].y0 < m_edges[b].y0; });
    std::priority_queue<double, std::vector<double>, std::greater<double>> heights;
    for (const Edge &e : m_edges) {
        heights.push(e.y0);
        heights.push(e.y1);
    }

    // A trapezoid between two edges, from `top` down to `bottom`.
    struct Trapezoid
    {
        int left, right;
        double top, topLeft, topRight, bottom, bottomLeft, bottomRight;
    };
    const auto emit = [&triangles](const Trapezoid &t) {
        const QPointF tl(t.topLeft, t.top), tr(t.topRight, t.top), bl(t.bottomLeft, t.bottom),
            br(t.bottomRight, t.bottom);
        if (t.topRight > t.topLeft)
            triangles << tl << tr << br;
        if (t.bottomRight > t.bottomLeft)
            triangles << tl << br << bl;
    };
    std::vector<Trapezoid> open, next;
    // Where the trapezoid left of each edge lies in `open`, or -1.
    std::vector<int> openAt(static_cast<size_t>(n), -1);
    std::vector<int> active;
    std::vector<double> middle(static_cast<size_t>(n));
    size_t started = 0;
    long long work = 0;

    double top = heights.top();
    while (!heights.empty() && heights.top() <= top)
        heights.pop();
    while (!heights.empty()) {
        const double bottom = heights.top();
        while (started < order.size() && m_edges[order[started]].y0 <= top)
            active.push_back(order[started++]);
        active.erase(std::remove_if(active.begin(), active.end(), [&](int e) { return m_edges[e].y1 <= top; }),
                     active.end());
        work += qint64(active.size()) + 1;
        if (work > budget) {
            triangles.resize(before);
            return false;
        }
        // In their order across the slab's middle; from one slab to the next it changes only
        // where edges cross or come and go, so sorting by insertion is quick.
        const double centre = top + (bottom - top) / 2;
        for (int e : active)
            middle[size_t(e)] = m_edges[e].xAt(centre);
        for (size_t i = 1; i < active.size(); ++i) {
            const int e = active[i];
            size_t j = i;
            for (; j > 0 && middle[size_t(active[j - 1])] > middle[size_t(e)]; --j)
                active[j] = active[j - 1];
            active[j] = e;
        }
        // Edges that cross within the slab: it ends at the first crossing, which comes again as
        // the top of the next. A crossing closer to an end than rounding reaches is none.
        const double margin = 1e-9 * std::max({1.0, std::abs(top), std::abs(bottom)});
        double cut = bottom;
        for (size_t i = 0; i + 1 < active.size(); ++i) {
            const Edge &e = m_edges[active[i]], &f = m_edges[active[i + 1]];
            const double above = f.xAt(top) - e.xAt(top), below = f.xAt(bottom) - e.xAt(bottom);
            if (above >= 0 && below >= 0)
                continue;
            const double at = top + (bottom - top) * (above / (above - below));
            if (at > top + margin && at < cut - margin)
                cut = at;
        }
        if (cut < bottom) {
            heights.push(cut);
            continue;
        }

        // The spans where the winding number is not zero, each going on from the slab above
        // where it lies between the same two edges.
        int winding = 0;
        int left = -1;
        for (int e : active) {
            const int was = winding;
            winding += m_edges[e].winding;
            if (was == 0 && winding != 0) {
                left = e;
            } else if (was != 0 && winding == 0) {
                const Edge &l = m_edges[left], &r = m_edges[e];
                const int at = openAt[size_t(left)];
                if (at >= 0 && open[size_t(at)].right == e) {
                    Trapezoid t = open[size_t(at)];
                    open[size_t(at)].left = -1;
                    t.bottom = bottom;
                    t.bottomLeft = l.xAt(bottom);
                    t.bottomRight = r.xAt(bottom);
                    next.push_back(t);
                } else {
                    next.push_back({left, e, top, l.xAt(top), r.xAt(top), bottom, l.xAt(bottom), r.xAt(bottom)});
                }
            }
        }
        for (const Trapezoid &t : open) {
            if (t.left >= 0) {
                emit(t);
                openAt[size_t(t.left)] = -1;
            }
        }
        open.swap(next);
        next.clear();
        for (size_t i = 0; i < open.size(); ++i)
            openAt[size_t(open[i].left)] = int(i);
        top = bottom;
        while (!heights.empty() && heights.top() <= top)
            heights.pop();
    }
    for (const Trapezoid &t : open)
        emit(t);
    return true;
}

void WindingFill::fans(QVector<QPointF> &triangles) const
{
    for (int c = 0; c < m_starts.size(); ++c) {
        const int from = m_starts[c], to = c + 1 < m_starts.size() ? m_starts[c + 1] : m_points.size();
        for (int i = from + 1; i + 1 < to; ++i)
            triangles << m_points[from] << m_points[i] << m_points[i + 1];
    }
}
