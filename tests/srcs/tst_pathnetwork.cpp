// Editing the path network: new paths and their ids, snapping, insertion, reversal, removal,
// splitting and joining, checked on the nodes' positions, ids and the signals that matter to
// the scene.

#include "pathnetworktesting.h"

#include "srcs/site/goalposecontainer.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

class TestPathNetwork : public QObject
{
    Q_OBJECT

private slots:
    void newPathId_data();
    void newPathId();
    void snap_data();
    void snap();
    void acceptNewPath_data();
    void acceptNewPath();
    void addNodeAfterDrawnPathWasRemoved();
    void corridorWidth();
    void insertNode_data();
    void insertNode();
    void reverse();
    void removeNodeDownToOne();
    void removedPathSparesItsSuccessor();
    void splitPathAtNode_data();
    void splitPathAtNode();
    void joinPathesAtNode_data();
    void joinPathesAtNode();
    void joinRefused_data();
    void joinRefused();
    void pathEndNodes();
};

void TestPathNetwork::newPathId_data()
{
    QTest::addColumn<Ids>("existing");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty") << Ids{} << 1;
    QTest::newRow("gap at 3") << Ids{1, 2, 4} << 3;
    QTest::newRow("1 free") << Ids{2, 3} << 1;
    QTest::newRow("0 does not count") << Ids{0, 1} << 2;
}

void TestPathNetwork::newPathId()
{
    QFETCH(Ids, existing);
    QFETCH(int, expected);
    PathNetwork network;
    for (int id : existing)
        makePath(network, id, {QPointF(id * 10, 0), QPointF(id * 10, 5)});
    QSignalSpy newPath(&network, &PathNetwork::newPathChanged);
    QSignalSpy changed(&network, &PathNetwork::networkChanged);
    network.addNode(100, 100);
    QCOMPARE(network.newPathId(), expected);
    QCOMPARE(newPath.count(), 1);
    QCOMPARE(changed.count(), 1);
    network.addNode(200, 100);
    QCOMPARE(newPath.count(), 1);
    QCOMPARE(network.newPathCount(), 2);
    QCOMPARE(positionsOf(network.path(expected)), (Points{QPointF(100, 100), QPointF(200, 100)}));
}

void TestPathNetwork::snap_data()
{
    QTest::addColumn<QPointF>("click");
    QTest::addColumn<QPointF>("expected");
    // Path 1 at (0,0)-(10,0), path 2 at (0.3,0)-(10,10), path 3 at (20.1,20)-(30,30); a goal
    // pose at (20,20).
    QTest::newRow("first path's node wins over a nearer one") << QPointF(0.29, 0) << QPointF(0, 0);
    QTest::newRow("exactly 0.5 away stays") << QPointF(10, 0.5) << QPointF(10, 0.5);
    QTest::newRow("just inside 0.5") << QPointF(10, 0.4999) << QPointF(10, 0);
    QTest::newRow("nothing in reach") << QPointF(5, 5) << QPointF(5, 5);
    QTest::newRow("goal pose wins over a nearer node") << QPointF(20.2, 20) << QPointF(20, 20);
    QTest::newRow("goal pose exactly 0.5 away") << QPointF(19.5, 20) << QPointF(19.5, 20);
}

void TestPathNetwork::snap()
{
    QFETCH(QPointF, click);
    QFETCH(QPointF, expected);
    PathNetwork network;
    makePath(network, 1, {QPointF(0, 0), QPointF(10, 0)});
    makePath(network, 2, {QPointF(0.3, 0), QPointF(10, 10)});
    makePath(network, 3, {QPointF(20.1, 20), QPointF(30, 30)});
    GoalPoseContainer goalPoses;
    goalPoses.load(R"({"DATA": [{"id": 4, "x": 20, "y": 20}]})");
    network.addNode(click.x(), click.y());
    QCOMPARE(network.path(network.newPathId())->nodeList().first()->position(), expected);
}

void TestPathNetwork::acceptNewPath_data()
{
    QTest::addColumn<int>("nodes");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<int>("newPathSignals");
    QTest::newRow("one node") << 1 << false << 2;
    QTest::newRow("two nodes") << 2 << true << 1;
}

void TestPathNetwork::acceptNewPath()
{
    QFETCH(int, nodes);
    QFETCH(bool, kept);
    QFETCH(int, newPathSignals);
    PathNetwork network;
    for (int i = 0; i < nodes; ++i)
        network.addNode(i * 3, 0);
    QPointer<Path> path = network.path(1);
    QSignalSpy newPath(&network, &PathNetwork::newPathChanged);
    network.acceptNewPath();
    QCOMPARE(newPath.count(), newPathSignals);
    QCOMPARE(network.newPathId(), -1);
    QCOMPARE(network.paths().contains(1), kept);
    runDeferredDeletes();
    QCOMPARE(!path.isNull(), kept);
}

void TestPathNetwork::addNodeAfterDrawnPathWasRemoved()
{
    PathNetwork network;
    network.addNode(0, 0);
    network.addNode(3, 0);
    network.removePath(network.newPathId());
    runDeferredDeletes();
    QSignalSpy newPath(&network, &PathNetwork::newPathChanged);
    network.addNode(7, 7);
    QCOMPARE(newPath.count(), 1);
    QCOMPARE(network.paths().size(), 1);
    QCOMPARE(positionsOf(network.path(network.newPathId())), Points{QPointF(7, 7)});
}

void TestPathNetwork::corridorWidth()
{
    PathNetwork network;
    Path *path = makePath(network, 1, {QPointF(0, 0), QPointF(1, 0)});
    QSignalSpy path_(path, &Path::corridorWidthChanged);
    QSignalSpy node(path->nodeList().first(), &PathNode::corridorWidthChanged);
    for (double refused : {0.8, 0.5, -1.0, qQNaN(), qInf(), 1.0})
        path->setCorridorWidth(refused);
    QCOMPARE(path_.count(), 0);
    QCOMPARE(path->corridorWidth(), 1.0);
    path->setCorridorWidth(0.81);
    QCOMPARE(path->corridorWidth(), 0.81);
    QCOMPARE(path_.count(), 1);
    QCOMPARE(node.count(), 1);
    QCOMPARE(node.first().first().toDouble(), 0.81);
}

void TestPathNetwork::insertNode_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<Points>("expected");
    QTest::addColumn<QPointF>("inserted");
    QTest::newRow("at the last node") << 2 << Points{{0, 0}, {2, 0}, {3, 1}, {4, 2}} << QPointF(3, 1);
    QTest::newRow("at the first node") << 0 << Points{{0, 0}, {1, 0}, {2, 0}, {4, 2}} << QPointF(1, 0);
    QTest::newRow("at an inner node") << 1 << Points{{0, 0}, {2, 0}, {3, 1}, {4, 2}} << QPointF(3, 1);
}

void TestPathNetwork::insertNode()
{
    QFETCH(int, at);
    QFETCH(Points, expected);
    QFETCH(QPointF, inserted);
    PathNetwork network;
    Path *path = makePath(network, 1, {{0, 0}, {2, 0}, {4, 2}});
    QList<QPointer<PathNode>> old;
    for (PathNode *n : path->nodeList())
        old << n;
    PathNode *node = path->insertNode(path->nodeList().at(at));
    QVERIFY(node);
    QCOMPARE(node->position(), inserted);
    QCOMPARE(positionsOf(path), expected);
    QCOMPARE(idsOf(path), (Ids{1, 2, 3, 4}));
    for (const QPointer<PathNode> &n : old)
        QVERIFY(n.isNull());

    // A node of another path, and a path of one node, give nothing.
    Path *other = makePath(network, 2, {{9, 9}});
    QVERIFY(!path->insertNode(other->nodeList().first()));
    QVERIFY(!other->insertNode(other->nodeList().first()));
    QCOMPARE(positionsOf(path), expected);
}

void TestPathNetwork::reverse()
{
    PathNetwork network;
    Path *path = makePath(network, 1, {{1, 0}, {2, 0}, {3, 0}});
    path->removeNode(path->nodeList().at(1));
    path->addNode(4, 0);
    QCOMPARE(idsOf(path), (Ids{1, 3, 3}));
    path->reverse();
    QCOMPARE(positionsOf(path), (Points{{4, 0}, {3, 0}, {1, 0}}));
    QCOMPARE(idsOf(path), (Ids{1, 2, 3}));
}

void TestPathNetwork::removeNodeDownToOne()
{
    PathNetwork network;
    Path *path = makePath(network, 1, {{1, 0}, {2, 0}, {3, 0}});
    QSignalSpy changed(&network, &PathNetwork::networkChanged);
    QSignalSpy count(path, &Path::countChanged);
    QPointer<PathNode> middle = path->nodeList().at(1);
    QSignalSpy removed(middle.data(), &PathNode::removed);
    path->removeNode(middle);
    QVERIFY(middle.isNull());
    QCOMPARE(removed.count(), 1);
    QCOMPARE(idsOf(path), (Ids{1, 3}));
    QCOMPARE(count.count(), 1);

    QPointer<Path> guard = path;
    path->removeNode(path->nodeList().first());
    QVERIFY(!network.paths().contains(1));
    QVERIFY(!guard.isNull());
    runDeferredDeletes();
    QVERIFY(guard.isNull());
    QCOMPARE(changed.count(), 0);
}

// A path taken out of the network but not yet deleted, whose id a new path has taken in the
// same turn of the event loop: when it loses nodes, the new path stays.
void TestPathNetwork::removedPathSparesItsSuccessor()
{
    PathNetwork network;
    QPointer<Path> old = makePath(network, 1, {{0, 0}, {1, 0}, {2, 0}});
    network.removePath(1);
    QVERIFY(!network.paths().contains(1));
    network.addNode(5, 5);
    network.addNode(6, 5);
    QCOMPARE(network.newPathId(), 1);
    QPointer<Path> successor = network.path(1);
    QVERIFY(successor && successor != old);

    old->removeNode(old->nodeList().first());
    old->removeNode(old->nodeList().first());
    QCOMPARE(network.path(1), successor.data());
    runDeferredDeletes();
    QVERIFY(old.isNull());
    QVERIFY(successor);
    QCOMPARE(network.path(1), successor.data());
    QCOMPARE(positionsOf(successor), (Points{{5, 5}, {6, 5}}));
}

void TestPathNetwork::splitPathAtNode_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<bool>("split");
    QTest::addColumn<Points>("oldPositions");
    QTest::addColumn<Ids>("oldIds");
    QTest::addColumn<Points>("newPositions");
    QTest::newRow("second node") << 1 << true << Points{{2, 0}, {3, 0}, {4, 0}} << Ids{2, 3, 4}
                                 << Points{{1, 0}, {2, 0}};
    QTest::newRow("third node") << 2 << true << Points{{3, 0}, {4, 0}} << Ids{3, 4}
                                << Points{{1, 0}, {2, 0}, {3, 0}};
    QTest::newRow("first node") << 0 << false << Points{{1, 0}, {2, 0}, {3, 0}, {4, 0}} << Ids{1, 2, 3, 4} << Points{};
    QTest::newRow("last node") << 3 << false << Points{{1, 0}, {2, 0}, {3, 0}, {4, 0}} << Ids{1, 2, 3, 4} << Points{};
}

void TestPathNetwork::splitPathAtNode()
{
    QFETCH(int, at);
    QFETCH(bool, split);
    QFETCH(Points, oldPositions);
    QFETCH(Ids, oldIds);
    QFETCH(Points, newPositions);
    PathNetwork network;
    Path *path = makePath(network, 1, {{1, 0}, {2, 0}, {3, 0}, {4, 0}});
    path->setPathType(Path::PathType_TwoWay);
    path->setCorridorWidth(2);
    QSignalSpy changed(&network, &PathNetwork::networkChanged);
    QCOMPARE(network.splitPathAtNode(path->nodeList().at(at)), split);
    QCOMPARE(changed.count(), split ? 1 : 0);
    QCOMPARE(positionsOf(path), oldPositions);
    QCOMPARE(idsOf(path), oldIds);
    QCOMPARE(pathIdsOf(network), split ? (Ids{1, 2}) : (Ids{1}));
    if (split) {
        const Path *created = network.path(2);
        QCOMPARE(positionsOf(created), newPositions);
        QCOMPARE(idsOf(created).size(), newPositions.size());
        QCOMPARE(idsOf(created).first(), 1);
        QCOMPARE(created->pathType(), Path::PathType_OneWay);
        QCOMPARE(created->corridorWidth(), 1.0);
    }
}

void TestPathNetwork::joinPathesAtNode_data()
{
    QTest::addColumn<Points>("own");
    QTest::addColumn<bool>("atFirst");
    QTest::addColumn<Points>("other");
    QTest::addColumn<Points>("expected");
    const QPointF n(5, 5), near(5.05, 5), x(9, 9), y(0, 0), z(1, 1);
    QTest::newRow("first node, other's last end") << Points{n, x} << true << Points{y, z, near} << Points{y, z, n, x};
    QTest::newRow("first node, other's first end") << Points{n, x} << true << Points{near, z, y} << Points{y, z, n, x};
    QTest::newRow("last node, other's first end") << Points{x, n} << false << Points{near, y, z} << Points{x, n, y, z};
    QTest::newRow("last node, other's last end") << Points{x, n} << false << Points{z, y, near} << Points{x, n, y, z};
    QTest::newRow("one-node path joins as its first") << Points{n} << true << Points{y, z, near} << Points{y, z, n};
}

void TestPathNetwork::joinPathesAtNode()
{
    QFETCH(Points, own);
    QFETCH(bool, atFirst);
    QFETCH(Points, other);
    QFETCH(Points, expected);
    PathNetwork network;
    Path *path = makePath(network, 1, own);
    path->setPathType(Path::PathType_OneWayExpress);
    Path *otherPath = makePath(network, 2, other);
    QPointer<Path> otherGuard = otherPath;
    QSignalSpy changed(&network, &PathNetwork::networkChanged);
    QSignalSpy pathChanged(&network, &PathNetwork::pathChanged);
    PathNode *node = atFirst ? path->nodeList().first() : path->nodeList().last();
    QVERIFY(network.joinPathesAtNode(node));
    QCOMPARE(positionsOf(path), expected);
    if (atFirst) {
        Ids renumbered;
        for (int i = 1; i <= expected.size(); ++i)
            renumbered << i;
        QCOMPARE(idsOf(path), renumbered);
    }
    QCOMPARE(path->pathType(), Path::PathType_OneWayExpress);
    QCOMPARE(pathIdsOf(network), Ids{1});
    QCOMPARE(changed.count(), 0);
    QCOMPARE(pathChanged.count(), 1);
    runDeferredDeletes();
    QVERIFY(otherGuard.isNull());
}

void TestPathNetwork::joinRefused_data()
{
    QTest::addColumn<QVector<Points>>("paths");
    QTest::addColumn<int>("nodeIndex");
    const QPointF n(5, 5);
    QTest::newRow("no other end") << QVector<Points>{{n, {9, 9}}, {{0, 0}, {1, 1}}} << 0;
    QTest::newRow("two other ends") << QVector<Points>{{n, {9, 9}}, {{0, 0}, n}, {n, {1, 1}}} << 0;
    QTest::newRow("inner node") << QVector<Points>{{{9, 9}, n, {8, 8}}, {{0, 0}, n}} << 1;
    QTest::newRow("a path with itself") << QVector<Points>{{n, {9, 9}, {5.05, 5}}} << 2;
}

void TestPathNetwork::joinRefused()
{
    QFETCH(QVector<Points>, paths);
    QFETCH(int, nodeIndex);
    PathNetwork network;
    for (int i = 0; i < paths.size(); ++i)
        makePath(network, i + 1, paths.at(i));
    QVERIFY(!network.joinPathesAtNode(network.path(1)->nodeList().at(nodeIndex)));
    runDeferredDeletes();
    QCOMPARE(network.paths().size(), paths.size());
    for (int i = 0; i < paths.size(); ++i)
        QCOMPARE(positionsOf(network.path(i + 1)), paths.at(i));
}

void TestPathNetwork::pathEndNodes()
{
    PathNetwork network;
    Path *loop = makePath(network, 1, {{0, 0}, {5, 5}, {0.05, 0}});
    makePath(network, 2, {{3, 3}, {0, 0.05}});
    makePath(network, 3, {{0, 0.3}, {3, 3}});
    const QList<QObject *> ends = network.pathEndNodesAtPosition(QPointF(0, 0));
    QCOMPARE(ends.size(), 2);
    QCOMPARE(ends.at(0), loop->nodeList().first());
    QCOMPARE(ends.at(1), network.path(2)->nodeList().last());
    QCOMPARE(network.findPathNodesAt(QPointF(0, 0)).size(), 4);
}

QTEST_GUILESS_MAIN(TestPathNetwork)
#include "tst_pathnetwork.moc"
