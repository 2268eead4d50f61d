// Path status: layouts replace every node and are announced in id order; status documents
// update the nodes they name; what does not parse, or lacks its key, changes nothing.

#include "srcs/site/pathstatus.h"
#include "srcs/site/pathstatusdata.h"

#include <QQmlEngine>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

QList<int> idsOf(const QVariantList &layout)
{
    QList<int> ids;
    for (const QVariant &node : layout)
        ids << node.value<PathStatusData *>()->id();
    return ids;
}

// "id:x,y,path,pose,status,robot" for each node.
QStringList describe(const PathStatus &status)
{
    QStringList out;
    for (const QVariant &entry : status.layout()) {
        const auto *n = entry.value<PathStatusData *>();
        out << QStringLiteral("%1:%2,%3,%4,%5,%6,%7")
                   .arg(n->id())
                   .arg(n->x())
                   .arg(n->y())
                   .arg(n->pathId())
                   .arg(n->goalPoseId())
                   .arg(n->status())
                   .arg(n->robotId());
    }
    return out;
}

const QByteArray ThreeNodes = R"({"DATA":[{"id":7,"x":1.5,"y":-2,"path":3,"pose":12},
                                          {"id":3,"x":0,"y":4,"path":3,"pose":0},
                                          {"id":5,"x":2,"y":2,"path":4}]})";

} // namespace

class TestPathStatus : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void replacingLayout();
    void sameLayoutAgain_data();
    void sameLayoutAgain();
    void status_data();
    void status();
    void nodesSurviveTheScriptCollector();
};

void TestPathStatus::layout_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("nodes");
    QTest::addColumn<int>("announcements");

    QTest::newRow("ids 7, 3, 5 in id order") << ThreeNodes
                                              << QStringList{"3:0,4,3,0,0,0", "5:2,2,4,0,0,0", "7:1.5,-2,3,12,0,0"} << 2;
    QTest::newRow("DATA not an array") << QByteArray(R"({"DATA":{"id":1}})") << QStringList() << 2;
    QTest::newRow("DATA empty") << QByteArray(R"({"DATA":[]})") << QStringList() << 2;
    QTest::newRow("x within noise stays 0") << QByteArray(R"({"DATA":[{"id":1,"x":1e-8,"y":2e-7}]})")
                                            << QStringList{"1:0,2e-07,0,0,0,0"} << 2;
    QTest::newRow("wrong kinds read as 0") << QByteArray(R"({"DATA":[{"id":"4","x":"1","path":true,"pose":null}, 5]})")
                                           << QStringList{"0:0,0,0,0,0,0"} << 2;
    QTest::newRow("repeated id: the later node") << QByteArray(R"({"DATA":[{"id":2,"x":1},{"id":2,"x":9}]})")
                                                 << QStringList{"2:9,0,0,0,0,0"} << 2;
    QTest::newRow("no DATA") << QByteArray(R"({"STATUS":[]})") << QStringList{"1:1,1,0,0,0,0"} << 0;
    QTest::newRow("not JSON") << QByteArray("{\"DATA\":[") << QStringList{"1:1,1,0,0,0,0"} << 0;
    QTest::newRow("a JSON array") << QByteArray("[{\"DATA\":[]}]") << QStringList{"1:1,1,0,0,0,0"} << 0;
}

void TestPathStatus::layout()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, nodes);
    QFETCH(int, announcements);
    PathStatus status;
    status.setLayout(R"({"DATA":[{"id":1,"x":1,"y":1}]})");
    // The layout held at each announcement.
    QList<QVariantList> announced;
    connect(&status, &PathStatus::layoutChanged, this, [&] { announced << status.layout(); });
    if (announcements == 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^PathStatus::setLayout: Invalid JSON data received\\."));
    status.setLayout(document);
    QCOMPARE(describe(status), nodes);
    QCOMPARE(announced.count(), announcements);
    if (announcements) {
        QCOMPARE(announced.first(), QVariantList());
        QCOMPARE(idsOf(announced.last()), idsOf(status.layout()));
    }
}

void TestPathStatus::replacingLayout()
{
    PathStatus status;
    status.setLayout(ThreeNodes);
    QList<QPointer<PathStatusData>> old;
    QStringList removed;
    for (const QVariant &entry : status.layout()) {
        auto *node = entry.value<PathStatusData *>();
        old << node;
        connect(node, &PathStatusData::removed, this, [&removed, id = node->id()] { removed << QString::number(id); });
    }
    QStringList order;
    connect(&status, &PathStatus::layoutChanged, this,
            [&] { order << QStringLiteral("layout %1").arg(status.layout().size()); });
    connect(&status, &PathStatus::layoutChanged, this, [&] { order << removed.join(QLatin1Char(',')); });
    status.setLayout(R"({"DATA":[{"id":3},{"id":8}]})");
    // Every old node goes first, each saying so, then the empty and the new layout; the old
    // nodes are deleted on the turns after, without saying so again.
    QCOMPARE(order, (QStringList{"layout 0", "3,5,7", "layout 2", "3,5,7"}));
    for (const QVariant &entry : status.layout())
        QVERIFY(!old.contains(entry.value<PathStatusData *>()));
    QTRY_VERIFY(std::all_of(old.cbegin(), old.cend(), [](const QPointer<PathStatusData> &node) { return node.isNull(); }));
    QCOMPARE(removed, (QStringList{"3", "5", "7"}));
}

void TestPathStatus::sameLayoutAgain_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("clearedBetween");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("the same bytes") << ThreeNodes << false << false;
    QTest::newRow("the same points in other bytes") << QByteArray(ThreeNodes).replace(" ", "") << false << true;
    QTest::newRow("the same bytes after a clear") << ThreeNodes << true << true;
}

// The bytes of the layout held change nothing: the points stay, with their statuses, and no
// layout is announced. Any other bytes, or the same after a clear, replace every point.
void TestPathStatus::sameLayoutAgain()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, clearedBetween);
    QFETCH(bool, replaced);
    PathStatus status;
    status.setLayout(ThreeNodes);
    status.setStatus(R"({"STATUS":[{"id":5,"sts":2,"rId":4}]})");
    if (clearedBetween)
        status.clear();
    const QVariantList before = status.layout();
    QSignalSpy announced(&status, &PathStatus::layoutChanged);
    status.setLayout(document);
    QCOMPARE(announced.count(), replaced ? 2 : 0);
    QCOMPARE(status.layout() == before, !replaced);
    QCOMPARE(describe(status), replaced ? (QStringList{"3:0,4,3,0,0,0", "5:2,2,4,0,0,0", "7:1.5,-2,3,12,0,0"})
                                        : (QStringList{"3:0,4,3,0,0,0", "5:2,2,4,0,2,4", "7:1.5,-2,3,12,0,0"}));
}

void TestPathStatus::status_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("nodes");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("warning");

    const QStringList unchanged{"3:0,4,3,0,1,2", "5:2,2,4,0,0,0", "7:1.5,-2,3,12,0,0"};
    QTest::newRow("status and robot") << QByteArray(R"({"STATUS":[{"id":5,"sts":2,"rId":4}]})")
                                      << QStringList{"3:0,4,3,0,1,2", "5:2,2,4,0,2,4", "7:1.5,-2,3,12,0,0"}
                                      << QStringList{"5 status 2", "5 robot 4"} << "";
    QTest::newRow("same values emit nothing") << QByteArray(R"({"STATUS":[{"id":3,"sts":1,"rId":2}]})")
                                              << unchanged << QStringList() << "";
    QTest::newRow("robot leaves") << QByteArray(R"({"STATUS":[{"id":3,"sts":1}]})")
                                  << QStringList{"3:0,4,3,0,1,0", "5:2,2,4,0,0,0", "7:1.5,-2,3,12,0,0"}
                                  << QStringList{"3 robot 0"} << "";
    QTest::newRow("unknown id skipped, others applied")
        << QByteArray(R"({"STATUS":[{"id":42,"sts":3},{"id":7,"sts":3,"rId":1}]})")
        << QStringList{"3:0,4,3,0,1,2", "5:2,2,4,0,0,0", "7:1.5,-2,3,12,3,1"} << QStringList{"7 status 3", "7 robot 1"}
        << "PathStatus::setStatus: unable to find node with id: 42";
    QTest::newRow("no STATUS") << QByteArray(R"({"DATA":[]})") << unchanged << QStringList()
                               << "PathStatus::setStatus: Invalid JSON data received. {\"DATA\":[]}";
    QTest::newRow("not JSON") << QByteArray("\x01\x02") << unchanged << QStringList()
                              << "PathStatus::setStatus: Invalid JSON data received. \x01\x02";
}

void TestPathStatus::status()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, nodes);
    QFETCH(QStringList, changes);
    QFETCH(QString, warning);
    PathStatus status;
    status.setLayout(ThreeNodes);
    status.setStatus(R"({"STATUS":[{"id":3,"sts":1,"rId":2}]})");
    QStringList seen;
    for (const QVariant &entry : status.layout()) {
        auto *node = entry.value<PathStatusData *>();
        const QString id = QString::number(node->id());
        connect(node, &PathStatusData::statusChanged, this, [&seen, id](int v) { seen << id + " status " + QString::number(v); });
        connect(node, &PathStatusData::robotIdChanged, this, [&seen, id](int v) { seen << id + " robot " + QString::number(v); });
    }
    QSignalSpy announced(&status, &PathStatus::layoutChanged);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    status.setStatus(document);
    QCOMPARE(describe(status), nodes);
    QCOMPARE(seen, changes);
    QCOMPARE(announced.count(), 0);
}

void TestPathStatus::nodesSurviveTheScriptCollector()
{
    PathStatus status;
    status.setLayout(ThreeNodes);
    QPointer<PathStatusData> first(status.layout().first().value<PathStatusData *>());
    QQmlEngine engine;
    QQmlEngine::setObjectOwnership(&status, QQmlEngine::CppOwnership);
    engine.globalObject().setProperty(QStringLiteral("pathStatus"), engine.newQObject(&status));
    QCOMPARE(engine.evaluate(QStringLiteral("pathStatus.layout()[0].id")).toInt(), 3);
    engine.collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first);
}

QTEST_GUILESS_MAIN(TestPathStatus)
#include "tst_pathstatus.moc"
