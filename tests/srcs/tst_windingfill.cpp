// The triangles of a region filled by the non-zero winding rule: each point of the region lies
// in exactly one of them and no point outside in any, for contours made to beat the cutting
// (combs, stars, loops wound twice, repeated and collinear corners, huge ones); and the stroke
// of a closed outline: as wide as the pen, mitred within the limit, covering each point once.

#include "srcs/items/windingfill.h"

#include <QPolygonF>
#include <QtMath>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Contours = QVector<QVector<QPointF>>;

QVector<QPointF> regular(int corners, int step, double radius, const QPointF &centre = QPointF())
{
    QVector<QPointF> p;
    for (int i = 0; i < corners; ++i) {
        const double a = 2 * M_PI * i * step / corners;
        p << centre + radius * QPointF(std::cos(a), std::sin(a));
    }
    return p;
}

QVector<QPointF> comb(int teeth)
{
    QVector<QPointF> p{{0, 0}, {2.0 * teeth, 0}, {2.0 * teeth, 1}};
    for (int i = teeth - 1; i >= 0; --i)
        p << QPointF(2 * i + 1.5, 1) << QPointF(2 * i + 1.5, 10) << QPointF(2 * i + 0.5, 10) << QPointF(2 * i + 0.5, 1);
    return p << QPointF(0, 1);
}

// How often the contours wind around the point.
int winding(const Contours &contours, const QPointF &p)
{
    int w = 0;
    for (const QVector<QPointF> &c : contours) {
        for (int i = 0; i < c.size(); ++i) {
            const QPointF &a = c[i], &b = c[(i + 1) % c.size()];
            const double side = (b.x() - a.x()) * (p.y() - a.y()) - (p.x() - a.x()) * (b.y() - a.y());
            if (a.y() <= p.y() && b.y() > p.y() && side > 0)
                ++w;
            else if (a.y() > p.y() && b.y() <= p.y() && side < 0)
                --w;
        }
    }
    return w;
}

bool inTriangle(const QPointF &p, const QPointF &a, const QPointF &b, const QPointF &c)
{
    const auto side = [&p](const QPointF &u, const QPointF &v) {
        return (v.x() - u.x()) * (p.y() - u.y()) - (p.x() - u.x()) * (v.y() - u.y());
    };
    const double s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
    return (s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0);
}

// How many of the triangles hold the point.
int cover(const QVector<QPointF> &t, const QPointF &p)
{
    int n = 0;
    for (int i = 0; i + 2 < t.size(); i += 3)
        n += inTriangle(p, t[i], t[i + 1], t[i + 2]);
    return n;
}

double area(const QVector<QPointF> &t)
{
    double sum = 0;
    for (int i = 0; i + 2 < t.size(); i += 3)
        sum += std::abs((t[i + 1].x() - t[i].x()) * (t[i + 2].y() - t[i].y())
                        - (t[i + 2].x() - t[i].x()) * (t[i + 1].y() - t[i].y()))
               / 2;
    return sum;
}

// Points spread over the box at odd fractions, so that none lies on an edge of the cutting.
QVector<QPointF> samples(const QRectF &box, int across)
{
    QVector<QPointF> points;
    for (int i = 0; i < across; ++i) {
        for (int j = 0; j < across; ++j)
            points << QPointF(box.left() + box.width() * (i + 0.3713) / across,
                              box.top() + box.height() * (j + 0.6187) / across);
    }
    return points;
}

constexpr int Budget = 1 << 22;

} // namespace

class TestWindingFill : public QObject
{
    Q_OBJECT

private slots:
    void fill_data();
    void fill();
    void nothingFromNonFinite();
    void outline_data();
    void outline();
    void outlineCoversOnce_data();
    void outlineCoversOnce();
    void budget();

private:
    // The triangles cover the band half a pen's width either side of the outline's edges, and
    // the mitres at its corners, once each.
    void coversOnce(const QVector<QPointF> &outline, const QVector<QPointF> &triangles, double width, double mitres,
                    double expected);
};

void TestWindingFill::fill_data()
{
    QTest::addColumn<Contours>("contours");
    // The region's area where it is known, else -1.
    QTest::addColumn<double>("expected");
    const QVector<QPointF> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    QVector<QPointF> backwards = square;
    std::reverse(backwards.begin(), backwards.end());
    QTest::newRow("square") << Contours{square} << 16.0;
    QTest::newRow("square the other way") << Contours{backwards} << 16.0;
    QTest::newRow("square wound twice") << Contours{square + square} << 16.0;
    QTest::newRow("a hole wound the other way") << Contours{square, {{1, 1}, {1, 3}, {3, 3}, {3, 1}}} << 12.0;
    QTest::newRow("two squares overlapping") << Contours{square, {{2, 2}, {6, 2}, {6, 6}, {2, 6}}} << 28.0;
    QTest::newRow("concave") << Contours{{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}} << 7.0;
    QTest::newRow("comb of 16 teeth") << Contours{comb(16)} << 32.0 + 16 * 9;
    QTest::newRow("figure eight") << Contours{{{0, 0}, {2, 2}, {2, 0}, {0, 2}}} << 2.0;
    QTest::newRow("pentagram") << Contours{regular(5, 2, 10)} << -1.0;
    QTest::newRow("star of 64 corners, each edge crossing most others") << Contours{regular(64, 31, 10)} << -1.0;
    QTest::newRow("star of 63 corners") << Contours{regular(63, 20, 10)} << -1.0;
    QTest::newRow("collinear and repeated corners")
        << Contours{{{0, 0}, {1, 0}, {1, 0}, {2, 0}, {4, 0}, {4, 2}, {4, 4}, {4, 4}, {0, 4}, {0, 2}, {0, 0}}} << 16.0;
    QTest::newRow("a spike out and back") << Contours{{{0, 0}, {4, 0}, {8, 2}, {4, 0}, {4, 4}, {0, 4}}} << 16.0;
    QTest::newRow("all on one line") << Contours{{{0, 0}, {1, 1}, {3, 3}, {2, 2}}} << 0.0;
    QTest::newRow("all at one point") << Contours{{{1, 1}, {1, 1}, {1, 1}}} << 0.0;
    QTest::newRow("almost level edges") << Contours{{{0, 0}, {1e6, 1e-6}, {1e6, 1}, {0, 1 + 1e-9}}} << -1.0;
    QTest::newRow("huge") << Contours{{{-1e12, -1e12}, {1e12, -1e12}, {1e12, 1e12}, {-1e12, 1e12}}} << 4e24;
    QTest::newRow("huge pentagram") << Contours{regular(5, 2, 1e12)} << -1.0;
}

void TestWindingFill::fill()
{
    QFETCH(Contours, contours);
    QFETCH(double, expected);
    WindingFill region;
    QRectF box;
    for (const QVector<QPointF> &c : contours) {
        QVERIFY(region.addContour(c));
        box = box.united(QPolygonF(c).boundingRect());
    }
    QVector<QPointF> triangles;
    QVERIFY(region.triangulate(triangles, Budget));
    QCOMPARE(triangles.size() % 3, 0);
    if (expected >= 0)
        QVERIFY2(std::abs(area(triangles) - expected) <= 1e-9 * std::max(1.0, expected),
                 qPrintable(QString::number(area(triangles), 'g', 17)));
    for (const QPointF &p : samples(box.adjusted(-1, -1, 1, 1), 60)) {
        const int wound = winding(contours, p);
        QVERIFY2(cover(triangles, p) == (wound != 0 ? 1 : 0),
                 qPrintable(QStringLiteral("(%1, %2) wound %3 times, in %4 triangles")
                                .arg(p.x())
                                .arg(p.y())
                                .arg(wound)
                                .arg(cover(triangles, p))));
    }
}

void TestWindingFill::nothingFromNonFinite()
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const QPointF &bad : {QPointF(nan, 1), QPointF(1, inf), QPointF(-inf, nan)}) {
        WindingFill region;
        QVERIFY(!region.addContour({{0, 0}, {4, 0}, bad, {0, 4}}));
        QVERIFY(!region.addOutline({{0, 0}, {4, 0}, bad, {0, 4}}, 5, 10));
        QVERIFY(region.isEmpty());
        QVector<QPointF> triangles;
        QVERIFY(region.triangulate(triangles, Budget));
        QVERIFY(triangles.isEmpty());
    }
}

void TestWindingFill::outline_data()
{
    // A wedge whose point turns by the angle: the pen's tip goes out to 1 / sin(angle / 2)
    // half-widths, and is cut off straight beyond ten (an angle below 11.48 degrees).
    QTest::addColumn<double>("angle");
    QTest::addColumn<bool>("mitred");
    QTest::newRow("90 degrees") << 90.0 << true;
    QTest::newRow("30 degrees") << 30.0 << true;
    QTest::newRow("11.6 degrees") << 11.6 << true;
    QTest::newRow("11.4 degrees") << 11.4 << false;
    QTest::newRow("2 degrees") << 2.0 << false;
}

void TestWindingFill::outline()
{
    QFETCH(double, angle);
    QFETCH(bool, mitred);
    const double half = 2.5, length = 400;
    const double a = qDegreesToRadians(angle);
    const QVector<QPointF> wedge{{0, 0}, {length, 0}, {length * std::cos(a), length * std::sin(a)}};
    WindingFill pen;
    QVERIFY(pen.addOutline(wedge, 2 * half, 10));
    QVector<QPointF> triangles;
    QVERIFY(pen.triangulate(triangles, Budget));
    // How far the stroke reaches beyond the wedge's point, out along the line that halves it.
    const QPointF out = -QPointF(std::cos(a / 2), std::sin(a / 2));
    double reach = 0;
    for (const QPointF &p : triangles)
        reach = std::max(reach, p.x() * out.x() + p.y() * out.y());
    const double tip = half / std::sin(a / 2);
    if (mitred)
        QVERIFY2(std::abs(reach - tip) < 1e-6, qPrintable(QStringLiteral("reaches %1, the tip %2").arg(reach).arg(tip)));
    else
        QVERIFY2(reach <= half + 1e-6, qPrintable(QStringLiteral("reaches %1").arg(reach)));

    // Tiles only where every corner is mitred, out to the same tip.
    QVector<QPointF> tiles;
    QCOMPARE(WindingFill::tileOutline(wedge, 2 * half, 10, tiles), mitred);
    reach = 0;
    for (const QPointF &p : tiles)
        reach = std::max(reach, p.x() * out.x() + p.y() * out.y());
    if (mitred)
        QVERIFY2(std::abs(reach - tip) < 1e-6, qPrintable(QStringLiteral("tiles reach %1, the tip %2").arg(reach).arg(tip)));
    else
        QVERIFY(tiles.isEmpty());
}

void TestWindingFill::outlineCoversOnce_data()
{
    QTest::addColumn<QVector<QPointF>>("outline");
    // How far the mitres reach from the corners.
    QTest::addColumn<double>("mitres");
    // The area covered where it is known, else -1.
    QTest::addColumn<double>("expected");
    // Whether tileOutline() takes it.
    QTest::addColumn<bool>("tiled");
    // A square's band is (s + w)^2 - (s - w)^2 with its mitred corners.
    QTest::newRow("square with a corner on an edge")
        << QVector<QPointF>{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 50}} << 2.5 * M_SQRT2 << 2000.0 << true;
    QTest::newRow("disc of 64 corners") << regular(64, 1, 60) << 2.5 / std::cos(M_PI / 64) << -1.0 << true;
    QTest::newRow("disc of 64 corners, clockwise") << regular(64, -1, 60) << 2.5 / std::cos(M_PI / 64) << -1.0 << true;
    QTest::newRow("a notch wider than the pen")
        << QVector<QPointF>{{0, 0}, {60, 0}, {60, 70}, {40, 70}, {40, 20}, {20, 20}, {20, 70}, {0, 70}} << 2.5 * M_SQRT2
        << -1.0 << true;
    QTest::newRow("a sharp point, mitred")
        << QVector<QPointF>{{0, 0}, {100, 0}, {0, 25}} << 2.5 / std::sin(std::atan(0.25) / 2) << -1.0 << true;
    QTest::newRow("pentagram") << regular(5, 2, 100) << 2.5 / std::sin(M_PI / 10) << -1.0 << false;
    QTest::newRow("a notch narrower than the pen")
        << QVector<QPointF>{{0, 0}, {60, 0}, {60, 70}, {32, 70}, {32, 20}, {28, 20}, {28, 70}, {0, 70}}
        << 2.5 * M_SQRT2 << -1.0 << false;
    // Teeth and gaps narrower than the pen: the bands of neighbouring edges overlap.
    QVector<QPointF> narrow;
    for (const QPointF &p : comb(8))
        narrow << p * 3;
    QTest::newRow("comb narrower than the pen") << narrow << 2.5 * M_SQRT2 << -1.0 << false;
}

// A closed outline covers the band half a pen's width either side of its edges, and the mitres
// at its corners, once each, where its edges cross and where its bands overlap too.
void TestWindingFill::outlineCoversOnce()
{
    QFETCH(QVector<QPointF>, outline);
    QFETCH(double, mitres);
    QFETCH(double, expected);
    QFETCH(bool, tiled);
    const double width = 5;
    for (const bool tiles : {false, true}) {
        QVector<QPointF> triangles;
        if (tiles) {
            QCOMPARE(WindingFill::tileOutline(outline, width, 10, triangles), tiled);
            if (!tiled) {
                QVERIFY(triangles.isEmpty());
                continue;
            }
        } else {
            WindingFill pen;
            QVERIFY(pen.addOutline(outline, width, 10));
            QVERIFY(pen.triangulate(triangles, Budget));
        }
        coversOnce(outline, triangles, width, mitres, expected);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestWindingFill::coversOnce(const QVector<QPointF> &outline, const QVector<QPointF> &triangles, double width,
                                 double mitres, double expected)
{
    if (expected >= 0)
        QVERIFY2(std::abs(area(triangles) - expected) < 1e-6, qPrintable(QString::number(area(triangles))));
    QPolygonF edges(outline);
    edges << outline.first();
    const auto distance = [](const QPointF &p, const QPointF &q) { return std::hypot(p.x() - q.x(), p.y() - q.y()); };
    for (const QPointF &p : samples(edges.boundingRect().adjusted(-10, -10, 10, 10), 150)) {
        double band = 1e9, corner = 1e9;
        for (int i = 0; i + 1 < edges.size(); ++i) {
            const QPointF d = edges[i + 1] - edges[i];
            const double t = std::clamp(QPointF::dotProduct(p - edges[i], d) / QPointF::dotProduct(d, d), 0.0, 1.0);
            band = std::min(band, distance(p, edges[i] + t * d));
            corner = std::min(corner, distance(p, edges[i]));
        }
        const QByteArray where = QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y()).toUtf8();
        if (band < width / 2 - 1e-3)
            QVERIFY2(cover(triangles, p) == 1, where.constData());
        else if (band > width / 2 + 1e-3 && corner > mitres + 1e-3)
            QVERIFY2(cover(triangles, p) == 0, where.constData());
        else
            QVERIFY2(cover(triangles, p) <= 1, where.constData());
    }
}

// Contours made to cross each other thousands of times give up at the budget, appending
// nothing, and still give their pieces.
void TestWindingFill::budget()
{
    WindingFill pen;
    QVERIFY(pen.addOutline(regular(64, 31, 1000), 5, 10));
    QVector<QPointF> triangles{{1, 2}};
    QVERIFY(!pen.triangulate(triangles, 1 << 14));
    QCOMPARE(triangles.size(), 1);
    pen.fans(triangles);
    QVERIFY(triangles.size() > 64 * 3);
}

QTEST_APPLESS_MAIN(TestWindingFill)
#include "tst_windingfill.moc"
