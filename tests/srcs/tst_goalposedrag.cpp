// Dragging a goal pose moves the path nodes that lay on it when the drag began, and settles
// nodes near its final place exactly on it. Nodes deleted during the drag (a new document,
// a removed path or node) are skipped; under AddressSanitizer a write to a freed node fails.

#include "pathnetworktesting.h"

#include "srcs/site/goalpose.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/base/pose.h"

#include <QPointer>
#include <QtTest>

namespace {

QByteArray networkDocument(const QByteArray &secondPath)
{
    return "<root><paths>"
           "<path id=\"1\"><nodes><node><x>1</x><y>1</y></node><node><x>5</x><y>5</y></node>"
           "<node><x>9</x><y>9</y></node></nodes></path>"
           "<path id=\"2\"><nodes><node><x>1.3</x><y>1</y></node>" + secondPath + "</nodes></path>"
           "</paths><areas/></root>";
}

} // namespace

class TestGoalPoseDrag : public QObject
{
    Q_OBJECT

private slots:
    void drag_data();
    void drag();
    void directCoordinateWriteMovesNoNode();
};

void TestGoalPoseDrag::drag_data()
{
    QTest::addColumn<QString>("midDrag");
    QTest::addColumn<QPointF>("firstOfPath1");
    QTest::addColumn<QPointF>("firstOfPath2");
    QTest::newRow("nothing") << QString() << QPointF(3, 3) << QPointF(3, 3);
    QTest::newRow("network reloaded") << "reload" << QPointF(1, 1) << QPointF(1.3, 1);
    QTest::newRow("path removed") << "removePath" << QPointF(3, 3) << QPointF();
    QTest::newRow("node removed") << "removeNode" << QPointF(3, 3) << QPointF(3, 3);
}

void TestGoalPoseDrag::drag()
{
    QFETCH(QString, midDrag);
    QFETCH(QPointF, firstOfPath1);
    QFETCH(QPointF, firstOfPath2);
    PathNetwork network;
    network.setNetwork(networkDocument("<node><x>0</x><y>5</y></node>"));
    GoalPoseContainer goalPoses;
    goalPoses.load(R"({"DATA": [{"id": 1, "x": 1, "y": 1, "phi": 0}]})");
    GoalPose *goalPose = goalPoses.findGoalPose(1);
    // Lies 0.45 from the final place, not on the goal pose when the drag begins.
    PathNode *bystander = network.path(1)->nodeList().at(1);
    bystander->setPosition(QPointF(3.45, 3));

    goalPose->pose()->startMove();
    goalPose->setPose(2, 2, 0);
    if (midDrag == QLatin1String("reload")) {
        network.setNetwork(networkDocument("<node><x>0</x><y>6</y></node>"));
    } else if (midDrag == QLatin1String("removePath")) {
        network.removePath(2);
        runDeferredDeletes();
    } else if (midDrag == QLatin1String("removeNode")) {
        network.path(1)->removeNode(network.path(1)->nodeList().first());
    }
    goalPose->setPose(3, 3, 90);
    goalPose->pose()->endMove();

    QCOMPARE(network.path(1)->nodeList().first()->position(), firstOfPath1);
    if (network.path(2))
        QCOMPARE(network.path(2)->nodeList().first()->position(), firstOfPath2);
    else
        QVERIFY(firstOfPath2.isNull());
    if (midDrag != QLatin1String("reload")) {
        QCOMPARE(bystander->position(), QPointF(3, 3));
        QCOMPARE(network.path(1)->nodeList().last()->position(), QPointF(9, 9));
    }
    // A later pose change without a drag moves no node.
    goalPose->setPose(7, 7, 0);
    QCOMPARE(network.path(1)->nodeList().first()->position(), firstOfPath1);
}

void TestGoalPoseDrag::directCoordinateWriteMovesNoNode()
{
    PathNetwork network;
    network.setNetwork(networkDocument("<node><x>0</x><y>5</y></node>"));
    GoalPoseContainer goalPoses;
    goalPoses.load(R"({"DATA": [{"id": 1, "x": 1, "y": 1, "phi": 0}]})");
    Pose *pose = goalPoses.findGoalPose(1)->pose();
    pose->startMove();
    pose->setX(2);
    QCOMPARE(network.path(1)->nodeList().first()->position(), QPointF(1, 1));
    pose->setPose(2, 2, 0);
    QCOMPARE(network.path(1)->nodeList().first()->position(), QPointF(2, 2));
    pose->endMove();
}

QTEST_GUILESS_MAIN(TestGoalPoseDrag)
#include "tst_goalposedrag.moc"
