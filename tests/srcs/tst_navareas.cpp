// Navigation areas: drawing and editing, corner ids, the containment that marks path ends,
// and their lifetime while the scene's engine holds them.

#include "pathnetworktesting.h"

#include "srcs/site/navarea.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/site/navareapoint.h"
#include "srcs/site/oddevenpolygon.h"
#include "srcs/site/pathnetworkdocument.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QRandomGenerator>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

NavArea *addArea(NavAreaContainer &container, const Points &points)
{
    container.createNewArea();
    for (const QPointF &p : points)
        container.newArea()->addPoint(p);
    NavArea *area = container.newArea();
    container.acceptNewArea();
    return area;
}

Ids cornerIds(const NavArea *area)
{
    Ids ids;
    for (const NavAreaPoint *p : area->pointList())
        ids << p->id();
    return ids;
}

Points shifted(Points points, QPointF by)
{
    for (QPointF &p : points)
        p += by;
    return points;
}

// Where the answers turn: every corner and the doubles beside it, the middle of every edge,
// every corner's height and the heights beside it across the polygon, and a grid over its
// bounds and beyond.
Points probesOf(const Points &corners)
{
    const auto beside = [](double v) {
        const double inf = std::numeric_limits<double>::infinity();
        return QVector<double>{std::nextafter(v, -inf), v, std::nextafter(v, inf)};
    };
    double left = corners.first().x(), right = left, bottom = corners.first().y(), top = bottom;
    for (const QPointF &p : corners) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        bottom = std::min(bottom, p.y());
        top = std::max(top, p.y());
    }
    // Steps without a difference, which may not be a finite number; beyond the bounds of the
    // widest polygons they reach the infinities, where a goal pose may lie too.
    const auto across = [](double a, double b, double t) { return a * (1 - t) + b * t; };
    Points probes;
    for (int i = 0; i < corners.size(); ++i) {
        const QPointF a = corners.at(i);
        const QPointF b = corners.at((i + 1) % corners.size());
        for (const double x : beside(a.x())) {
            for (const double y : beside(a.y()))
                probes << QPointF(x, y);
        }
        probes << QPointF(across(a.x(), b.x(), 0.5), across(a.y(), b.y(), 0.5));
        for (int k = -2; k <= 12; ++k) {
            for (const double y : beside(a.y()))
                probes << QPointF(across(left, right, k / 10.0), y);
        }
    }
    for (int i = -2; i <= 22; ++i) {
        for (int j = -2; j <= 22; ++j)
            probes << QPointF(across(left, right, i / 20.0), across(bottom, top, j / 20.0));
    }
    return probes;
}

// The ids of the goal poses an area's element lists.
Ids listedGoalPoses(const QByteArray &xml)
{
    Ids ids;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("pose"))
            ids << reader.attributes().value(QLatin1String("id")).toInt();
    }
    return ids;
}

} // namespace

class TestNavAreas : public QObject
{
    Q_OBJECT

private slots:
    void drawing();
    void cornerIdsStay();
    void containment_data();
    void containment();
    void indexedContainmentAnswersAsTheToolkit_data();
    void indexedContainmentAnswersAsTheToolkit();
    void highestAreaWins();
    void movingACorner();
    void ownedByCpp();
};

void TestNavAreas::drawing()
{
    NavAreaContainer container;
    QSignalSpy newArea(&container, &NavAreaContainer::newAreaChanged);
    QSignalSpy areas(&container, &NavAreaContainer::areasChanged);
    container.acceptNewArea();
    QCOMPARE(newArea.count() + areas.count(), 0);

    container.createNewArea();
    container.newArea()->addPoint({0, 0});
    container.newArea()->addPoint({1, 0});
    QPointer<NavArea> first = container.newArea();
    QPointer<NavAreaPoint> corner = first->pointList().first();
    QSignalSpy areaRemoved(first.data(), &NavArea::removed);
    QSignalSpy cornerRemoved(corner.data(), &NavAreaPoint::removed);
    newArea.clear();
    container.createNewArea();
    QVERIFY(first.isNull() && corner.isNull());
    QCOMPARE(areaRemoved.count(), 1);
    QCOMPARE(cornerRemoved.count(), 1);
    QCOMPARE(newArea.count(), 2);

    container.newArea()->addPoint({0, 0});
    container.newArea()->addPoint({1, 0});
    newArea.clear();
    container.acceptNewArea();
    QCOMPARE(newArea.count(), 1);
    QCOMPARE(areas.count(), 1);
    QCOMPARE(container.areaList().size(), 1);
    QVERIFY(!container.newArea());

    container.rejectNewArea();
    QCOMPARE(newArea.count(), 2);
    QPointer<NavArea> kept = container.areaList().first();
    NavArea stranger;
    container.removeArea(&stranger);
    QCOMPARE(areas.count(), 1);
    container.removeArea(kept);
    QVERIFY(kept.isNull());
    QCOMPARE(areas.count(), 2);
}

void TestNavAreas::cornerIdsStay()
{
    NavAreaContainer container;
    NavArea *area = addArea(container, Square);
    NavArea *other = addArea(container, Square);
    area->removePoint(other->pointList().first());
    QCOMPARE(other->count(), 4);
    QSignalSpy count(area, &NavArea::countChanged);
    area->removePoint(area->pointList().at(1));
    QCOMPARE(count.count(), 1);
    QCOMPARE(cornerIds(area), (Ids{0, 2, 3}));
    area->addPoint({5, 5});
    QCOMPARE(cornerIds(area), (Ids{0, 2, 3, 3}));
}

void TestNavAreas::containment_data()
{
    QTest::addColumn<Points>("corners");
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<int>("expected");
    const Points clockwise{{0, 0}, {0, 2}, {2, 2}, {2, 0}};
    const Points figureEight{{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    QTest::newRow("square, inside") << Square << QPointF(1, 1) << 0;
    QTest::newRow("square, outside") << Square << QPointF(3, 1) << -1;
    QTest::newRow("clockwise square, inside") << clockwise << QPointF(1, 1) << 0;
    QTest::newRow("clockwise square, outside") << clockwise << QPointF(3, 1) << -1;
    QTest::newRow("figure eight, left lobe") << figureEight << QPointF(0.3, 1) << 0;
    QTest::newRow("figure eight, right lobe") << figureEight << QPointF(1.7, 1) << 0;
    QTest::newRow("figure eight, below the crossing") << figureEight << QPointF(1, 0.3) << -1;
    QTest::newRow("figure eight, above the crossing") << figureEight << QPointF(1, 1.7) << -1;
    QTest::newRow("two corners hold nothing") << Points{{0, 0}, {2, 2}} << QPointF(1, 1) << -1;
}

void TestNavAreas::containment()
{
    QFETCH(Points, corners);
    QFETCH(QPointF, end);
    QFETCH(int, expected);
    NavAreaContainer container;
    addArea(container, corners);
    PathNetwork network;
    Path *path = makePath(network, 1, {end, {1.1, 1.1}, {50, 50}});
    const QList<PathNode *> &nodes = path->nodeList();
    network.save();
    QCOMPARE(nodes.at(0)->navAreaId(), expected);
    QCOMPARE(nodes.at(1)->navAreaId(), -1); // inner nodes never carry an area
    QCOMPARE(nodes.at(2)->navAreaId(), -1);
}

// Accept asks each area about every goal pose and path end through an index of its edges by
// height, and the grid of goal poses by the area's reach: the answers, and the goal poses an
// area's element lists, must be the toolkit's odd-even answers over every goal pose.
void TestNavAreas::indexedContainmentAnswersAsTheToolkit_data()
{
    QTest::addColumn<Points>("corners");
    const double far = 1e15; // coordinates in steps of 1/8
    QTest::newRow("square") << Square;
    QTest::newRow("clockwise square") << Points{{0, 0}, {0, 2}, {2, 2}, {2, 0}};
    QTest::newRow("figure eight") << Points{{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    QTest::newRow("pentagram") << Points{{0, 3}, {1.8, -2.4}, {-2.9, 0.9}, {2.9, 0.9}, {-1.8, -2.4}};
    QTest::newRow("repeated corners") << Points{{0, 0}, {0, 0}, {2, 2}, {2, 2}, {0, 2}, {0, 0}};
    QTest::newRow("level edges by the fuzzy rule") << Points{{0, 1}, {10, 1 + 1e-13}, {10, 5}, {0, 5}};
    QTest::newRow("left open, last corner nearly the first")
        << Points{{0, 0}, {4, 4}, {8, 0}, {1e-13, 1e-13}};
    Points comb;
    for (int i = 0; i < 31; ++i)
        comb << QPointF(2 * i, 0) << QPointF(2 * i + 1, 40 - i);
    comb << QPointF(62, -1) << QPointF(-1, -1);
    QTest::newRow("comb of 64 corners") << comb;
    QTest::newRow("far") << shifted(Square, {far, far});
    QTest::newRow("far, negative, self-crossing")
        << shifted(Points{{0, 0}, {8, 8}, {8, 0}, {0, 8}}, {-3 * far, -far});
    QTest::newRow("huge") << Points{{-1e300, -1e300}, {1e300, -1e300}, {0, 1e300}};
    QTest::newRow("huge, differences beyond the doubles")
        << Points{{-1.7e308, -1e308}, {1.7e308, -1e308}, {1.7e308, 1e308}, {-1e308, 1.7e308}};
    QTest::newRow("tiny") << Points{{0, 0}, {3e-300, 0}, {3e-300, 3e-300}, {1e-300, 2e-300}};
    QRandomGenerator random(69);
    Points scattered;
    for (int i = 0; i < 64; ++i)
        scattered << QPointF(random.bounded(-8, 9), random.bounded(-8, 9));
    QTest::newRow("64 corners on whole numbers, crossing") << scattered;
    Points star;
    for (int i = 0; i < 600; ++i) {
        const double angle = i * 2 * M_PI / 600 * 7; // winds round seven times
        star << QPointF((i % 2 ? 100 : 1) * std::cos(angle), (i % 2 ? 100 : 1) * std::sin(angle));
    }
    QTest::newRow("600 corners drawn by hand") << star;
}

void TestNavAreas::indexedContainmentAnswersAsTheToolkit()
{
    QFETCH(Points, corners);
    const QPolygonF polygon(corners);
    const OddEvenPolygon indexed(polygon);
    const OddEvenPolygon::Reach &reach = indexed.reach();
    const Points probes = probesOf(corners);
    QVector<GoalPoseSpot> spots;
    Ids inside;
    for (int i = 0; i < probes.size(); ++i) {
        const QPointF p = probes.at(i);
        const bool expected = polygon.containsPoint(p, Qt::OddEvenFill);
        QVERIFY2(indexed.contains(p) == expected,
                 qPrintable(QStringLiteral("%1 at %2 %3").arg(expected).arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17)));
        if (expected) {
            QVERIFY(p.x() >= reach.left && p.x() <= reach.right && p.y() >= reach.bottom && p.y() <= reach.top);
            inside << i;
        }
        spots << GoalPoseSpot{i, p};
    }

    NavArea area;
    for (const QPointF &p : corners)
        area.addPoint(p);
    PathNetworkDocument::Writer writer;
    area.save(writer, 0, GoalPoseGrid(spots));
    QCOMPARE(listedGoalPoses(writer.finish()), inside);
}

void TestNavAreas::highestAreaWins()
{
    NavAreaContainer container;
    addArea(container, Square);
    addArea(container, {{10, 10}, {11, 10}, {11, 11}});
    addArea(container, {{-1, -1}, {3, -1}, {3, 3}, {-1, 3}});
    PathNetwork network;
    Path *path = makePath(network, 1, {{1, 1}, {20, 20}});
    network.save();
    QCOMPARE(path->nodeList().first()->navAreaId(), 2);
    // Leaving every area resets it on the next write.
    path->nodeList().first()->setPosition({30, 30});
    QSignalSpy changed(path->nodeList().first(), &PathNode::navAreaIdChanged);
    network.save();
    QCOMPARE(path->nodeList().first()->navAreaId(), -1);
    QCOMPARE(changed.count(), 1);
}

void TestNavAreas::movingACorner()
{
    NavAreaContainer container;
    NavArea *area = addArea(container, Square);
    NavAreaPoint *corner = area->pointList().at(2);
    QSignalSpy moved(corner, &NavAreaPoint::positionChanged);
    QSignalSpy polygon(area, &NavArea::pointsChanged);
    QVERIFY(corner->setProperty("position", QPointF(3, 3)));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(polygon.count(), 1);
    corner->setProperty("position", QPointF(3, 3 + 1e-13));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(polygon.count(), 1);
    QCOMPARE(corner->area().value<NavArea *>(), area);
}

void TestNavAreas::ownedByCpp()
{
    NavAreaContainer container;
    addArea(container, Square);
    QPointer<NavArea> area = container.areaList().first();
    QPointer<NavAreaPoint> corner = area->pointList().first();
    QQmlEngine engine;
    engine.globalObject().setProperty(QStringLiteral("areas"), engine.newQObject(&container));
    QQmlEngine::setObjectOwnership(&container, QQmlEngine::CppOwnership);
    QJSValue held = engine.evaluate(QStringLiteral("[areas.areas[0], areas.areas[0].points[0]]"));
    QVERIFY(!held.isError());
    held = QJSValue();
    engine.evaluate(QStringLiteral("gc()"));
    engine.collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!area.isNull());
    QVERIFY(!corner.isNull());
    QCOMPARE(container.areaList().first(), area.data());
}

QTEST_GUILESS_MAIN(TestNavAreas)
#include "tst_navareas.moc"
