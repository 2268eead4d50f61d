// Navigation areas: drawing and editing, corner ids, the containment that marks path ends,
// and their lifetime while the scene's engine holds them.

#include "pathnetworktesting.h"

#include "srcs/site/navarea.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/site/navareapoint.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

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

} // namespace

class TestNavAreas : public QObject
{
    Q_OBJECT

private slots:
    void drawing();
    void cornerIdsStay();
    void containment_data();
    void containment();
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
