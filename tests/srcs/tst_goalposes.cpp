// Goal poses: locations documents loaded and merged into the objects held, edits accepted as
// one replacement command that arrives byte for byte at the simulated fleet master, and
// rejected back to the last document, types included.

#include "srcs/site/goalpose.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/base/numberformat.h"
#include "srcs/base/pose.h"
#include "srcs/base/documentlimits.h"
#include "tests/common/testmain.h"
#include "tests/srcs/fleetlink.h"

#include <QPointer>
#include <QQmlEngine>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <functional>

using zel::simfleet::SimFleet;

using Edit = std::function<void(GoalPoseContainer &)>;
Q_DECLARE_METATYPE(Edit)

namespace {

const QByteArray Base = R"({"DATA": [{"id": 1, "x": 3, "y": 3, "phi": 0, "type": "pose"},
    {"id": 2, "x": 17, "y": 3, "phi": 90, "type": "parking"},
    {"id": 3, "x": 3, "y": 12, "phi": 180, "type": "charging"}]})";
const QString BaseState = QStringLiteral("1 3 3 0 pose; 2 17 3 90 parking; 3 3 12 180 charging");

// "id x y phi type" of every goal pose, in id order.
QString state(const GoalPoseContainer &container)
{
    QStringList parts;
    for (const QVariant &value : container.goalPoses()) {
        const GoalPose *g = value.value<GoalPose *>();
        parts << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(g->id())
                     .arg(formatReal(g->pose()->x()), formatReal(g->pose()->y()), formatReal(g->pose()->phi()),
                          GoalPose::typeWord(g->type()));
    }
    return parts.join(QStringLiteral("; "));
}

// The container's and its goal poses' signals while the action runs, in order.
QStringList signalsOf(GoalPoseContainer &container, const std::function<void()> &action)
{
    QStringList names;
    QList<QMetaObject::Connection> connections;
    connections << QObject::connect(&container, &GoalPoseContainer::countChanged,
                                    [&](int count) { names << QStringLiteral("count %1").arg(count); });
    connections << QObject::connect(&container, &GoalPoseContainer::poseRemoved,
                                    [&](int id) { names << QStringLiteral("poseRemoved %1").arg(id); });
    for (const QVariant &value : container.goalPoses()) {
        GoalPose *g = value.value<GoalPose *>();
        const int id = g->id();
        connections << QObject::connect(g, &GoalPose::poseChanged, [&names, id] { names << QStringLiteral("pose %1").arg(id); });
        connections << QObject::connect(g, &GoalPose::typeChanged, [&names, id] { names << QStringLiteral("type %1").arg(id); });
        connections << QObject::connect(g, &GoalPose::removed, [&names, id] { names << QStringLiteral("removed %1").arg(id); });
    }
    action();
    for (const QMetaObject::Connection &c : qAsConst(connections))
        QObject::disconnect(c);
    return names;
}

} // namespace

class TestGoalPoses : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void load_data();
    void load();
    void merge_data();
    void merge();
    void accept_data();
    void accept();
    void reject_data();
    void reject();
    void ids();
    void findAt();
    void ownedByCpp();
    void leavingFasterThanDeleted();

private:
    // The goal poses of the fleet master's current locations document.
    QString masterState() const;

    FleetLink m_link;
    SimFleet *m_fleet = nullptr;
};

void TestGoalPoses::initTestCase()
{
    QString error;
    QVERIFY2(m_link.start(true, &error), qPrintable(error));
    m_fleet = &m_link.fleet();
}

void TestGoalPoses::cleanupTestCase()
{
    m_link.stop();
}

QString TestGoalPoses::masterState() const
{
    GoalPoseContainer container;
    container.load(m_fleet->document(QStringLiteral("smartlocations")).json);
    return state(container);
}

void TestGoalPoses::load_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("refused");
    QTest::newRow("every type word") << Base << BaseState << false;
    QTest::newRow("unknown word and missing keys")
        << QByteArray(R"({"DATA": [{"id": 4, "type": "Parking"}, {"x": 1.5, "type": 7}]})")
        << QStringLiteral("0 1.5 0 0 pose; 4 0 0 0 pose") << false;
    QTest::newRow("a repeated id: the later entry")
        << QByteArray(R"({"DATA": [{"id": 2, "x": 1, "type": "parking"}, {"id": 2, "x": 5, "type": "charging"}]})")
        << QStringLiteral("2 5 0 0 charging") << false;
    QTest::newRow("missing DATA") << QByteArray(R"({"data": []})") << QString() << false;
    QTest::newRow("fractions and exponents")
        << QByteArray(R"({"DATA": [{"id": 7.9, "x": -0.125, "y": 2.5e3, "phi": -179.5}]})")
        << QStringLiteral("7 -0.125 2500 -179.5 pose") << false;
    // A document that does not parse leaves what is held.
    QTest::newRow("not JSON") << QByteArray("{\"DATA\": [") << BaseState << true;
    QTest::newRow("an array") << QByteArray("[1, 2]") << BaseState << true;
    QTest::newRow("a key twice") << QByteArray(R"({"DATA": [], "DATA": []})") << BaseState << true;
}

void TestGoalPoses::load()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, expected);
    QFETCH(bool, refused);
    GoalPoseContainer container;
    if (refused) {
        container.load(Base);
        // By the container, or by the reader for what the toolkit would read otherwise.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("locations document refused|refused: the locations document"));
    }
    container.load(document);
    QCOMPARE(state(container), expected);
    QCOMPARE(container.count(), container.goalPoses().size());
}

void TestGoalPoses::merge_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("signalNames");
    QTest::newRow("same bytes") << Base << BaseState << QStringList();
    QTest::newRow("same goal poses, other spacing")
        << QByteArray(Base).replace(" ", "") << BaseState << QStringList();
    QTest::newRow("within 2^-23")
        << QByteArray(Base).replace("\"x\": 17", "\"x\": 17.0000001") << BaseState << QStringList();
    QTest::newRow("a type changed by the fleet master")
        << QByteArray(Base).replace("parking", "charging")
        << QStringLiteral("1 3 3 0 pose; 2 17 3 90 charging; 3 3 12 180 charging") << QStringList{"type 2"};
    QTest::newRow("moved, one gone, one new")
        << QByteArray(R"({"DATA": [{"id": 1, "x": 4, "y": 3, "phi": 0, "type": "pose"},
            {"id": 3, "x": 3, "y": 12, "phi": 180, "type": "charging"}, {"id": 9, "x": 1, "y": 1, "phi": 0}]})")
        << QStringLiteral("1 4 3 0 pose; 3 3 12 180 charging; 9 1 1 0 pose")
        << QStringList{"pose 1", "removed 2", "poseRemoved 2", "count 3"};
    QTest::newRow("all gone") << QByteArray(R"({"DATA": []})") << QString()
                              << QStringList{"removed 1", "poseRemoved 1", "removed 2", "poseRemoved 2",
                                             "removed 3", "poseRemoved 3", "count 0"};
    QTest::newRow("every id replaced")
        << QByteArray(R"({"DATA": [{"id": 4, "x": 1, "y": 1, "phi": 0}, {"id": 5, "x": 2, "y": 2, "phi": 0}]})")
        << QStringLiteral("4 1 1 0 pose; 5 2 2 0 pose")
        << QStringList{"removed 1", "poseRemoved 1", "removed 2", "poseRemoved 2", "removed 3", "poseRemoved 3",
                       "count 2"};
    QTest::newRow("one new") << QByteArray(Base).replace(R"("DATA": [)", R"("DATA": [{"id": 9, "x": 1, "y": 1, "phi": 0},)")
                             << BaseState + QStringLiteral("; 9 1 1 0 pose") << QStringList{"count 4"};
}

void TestGoalPoses::merge()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, expected);
    QFETCH(QStringList, signalNames);
    GoalPoseContainer container;
    container.load(Base);
    QList<QPointer<GoalPose>> before;
    // Each goal pose tells its going once, not once more at its deletion. (Counted while
    // `counting` lives, which goes before the container and its goal poses.)
    int removals = 0;
    QObject counting;
    for (const QVariant &value : container.goalPoses()) {
        before << value.value<GoalPose *>();
        QObject::connect(before.last(), &GoalPose::removed, &counting, [&removals] { ++removals; });
    }
    QCOMPARE(signalsOf(container, [&] { container.load(document); }), signalNames);
    QCOMPARE(state(container), expected);
    // Goal poses the document still lists keep their objects, and so their scene items; those
    // it left out are gone at once (removed() above) and deleted on a later turn.
    QList<QPointer<GoalPose>> gone;
    for (const QPointer<GoalPose> &g : qAsConst(before)) {
        QVERIFY(g);
        const bool listed = signalNames.indexOf(QStringLiteral("removed %1").arg(g->id())) < 0;
        QCOMPARE(g->isGone(), !listed);
        if (listed)
            QCOMPARE(container.findGoalPose(g->id()), g.data());
        else
            gone << g;
    }
    QTRY_VERIFY(std::none_of(gone.cbegin(), gone.cend(), [](const QPointer<GoalPose> &g) { return g; }));
    QCOMPARE(removals, gone.size());
    for (const QPointer<GoalPose> &g : qAsConst(before)) {
        if (g)
            QCOMPARE(container.findGoalPose(g->id()), g.data());
    }
}

void TestGoalPoses::accept_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("command");
    QTest::newRow("as loaded") << Edit([](GoalPoseContainer &) {})
                               << QStringLiteral("ReplacePositions Position 1 3 3 0 pose Position 2 17 3 90 parking "
                                                 "Position 3 3 12 180 charging");
    QTest::newRow("none") << Edit([](GoalPoseContainer &c) {
        for (int id : {1, 2, 3})
            c.removeGoalPose(id);
    }) << QStringLiteral("ReplacePositions");
    QTest::newRow("moved, retyped, added, removed")
        << Edit([](GoalPoseContainer &c) {
               c.findGoalPose(1)->setPose(1.25, -0.5, 45.123456);
               c.findGoalPose(3)->setType(GoalPose::GoalPoseType_Parking);
               c.removeGoalPose(2);
               c.addNewGoalPose(1e-5, 2.5e6);
           })
        << QStringLiteral("ReplacePositions Position 1 1.25 -0.5 45.1235 pose Position 2 1e-05 2.5e+06 0 pose "
                          "Position 3 3 12 180 parking");
}

void TestGoalPoses::accept()
{
    QFETCH(Edit, edit);
    QFETCH(QString, command);
    GoalPoseContainer container;
    container.load(Base);
    edit(container);
    const QString local = state(container);
    m_fleet->clearFrames();
    container.acceptChanges();
    QCOMPARE(m_link.commands(1), QStringList{command});
    // Nothing changes until the fleet master's next document, which then holds the edit.
    QCOMPARE(state(container), local);
    QTRY_COMPARE_WITH_TIMEOUT(masterState(), local, FleetLink::Wait);
}

void TestGoalPoses::reject_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::newRow("nothing changed") << Edit([](GoalPoseContainer &) {});
    QTest::newRow("moved") << Edit([](GoalPoseContainer &c) { c.findGoalPose(2)->setPose(0, 0, 1); });
    QTest::newRow("retyped") << Edit([](GoalPoseContainer &c) {
        c.findGoalPose(1)->setType(GoalPose::GoalPoseType_Charging);
    });
    QTest::newRow("added and removed") << Edit([](GoalPoseContainer &c) {
        c.addNewGoalPose(5, 5);
        c.removeGoalPose(3);
    });
}

void TestGoalPoses::reject()
{
    QFETCH(Edit, edit);
    GoalPoseContainer container;
    container.load(Base);
    edit(container);
    container.rejectChanges();
    QCOMPARE(state(container), BaseState);
    // The last document is kept, so the same bytes from the fleet master change nothing.
    QCOMPARE(signalsOf(container, [&] { container.load(Base); }), QStringList());
}

void TestGoalPoses::ids()
{
    GoalPoseContainer container;
    container.load(R"({"DATA": [{"id": 1}, {"id": 2}, {"id": 4}]})");
    QCOMPARE(container.nextFreeId(), 3);
    container.addNewGoalPose(1, 2);
    container.addNewGoalPose(3, 4);
    QCOMPARE(state(container), QStringLiteral("1 0 0 0 pose; 2 0 0 0 pose; 3 1 2 0 pose; 4 0 0 0 pose; 5 3 4 0 pose"));
    // Removing an id that is not there still tells the stations.
    QCOMPARE(signalsOf(container, [&] { container.removeGoalPose(8); }), (QStringList{"poseRemoved 8", "count 5"}));
    QCOMPARE(container.findGoalPose(8), nullptr);
}

void TestGoalPoses::findAt()
{
    GoalPoseContainer container;
    container.load(R"({"DATA": [{"id": 2, "x": 1, "y": 1}, {"id": 5, "x": 1.25, "y": 1}]})");
    // The first in id order, closer than 0.5 m.
    QCOMPARE(container.findGoalPoseAt(1.3, 1).value<GoalPose *>()->id(), 2);
    QCOMPARE(container.findGoalPoseAt(1.625, 1).value<GoalPose *>()->id(), 5);
    QVERIFY(!container.findGoalPoseAt(1.75, 1).isValid());
    QVERIFY(!container.findGoalPoseAt(1, 0.5).isValid());
}

void TestGoalPoses::ownedByCpp()
{
    auto container = std::make_unique<GoalPoseContainer>();
    container->load(Base);
    container->addNewGoalPose(5, 5);
    QList<QPointer<GoalPose>> held;
    for (const QVariant &value : container->goalPoses())
        held << value.value<GoalPose *>();
    {
        QQmlEngine engine;
        QQmlEngine::setObjectOwnership(container.get(), QQmlEngine::CppOwnership);
        engine.globalObject().setProperty(QStringLiteral("goalPoses"), engine.newQObject(container.get()));
        QJSValue seen = engine.evaluate(QStringLiteral("[goalPoses.goalPoses(), goalPoses.findGoalPose(4)]"));
        QVERIFY(!seen.isError());
        seen = QJSValue();
        engine.evaluate(QStringLiteral("gc()"));
        engine.collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(std::all_of(held.cbegin(), held.cend(), [](const QPointer<GoalPose> &g) { return g; }));
    }
    // The container deletes what it holds and what waits for deletion alike.
    container->load(R"({"DATA": [{"id": 1, "x": 3, "y": 3}]})");
    QVERIFY(held.first());
    container.reset();
    QVERIFY(std::none_of(held.cbegin(), held.cend(), [](const QPointer<GoalPose> &g) { return g; }));
}

void TestGoalPoses::leavingFasterThanDeleted()
{
    // Documents of a site's most goal poses, each replacing every goal pose of the one before,
    // read with no turn of the event loop between them: what waits for deletion stays within
    // one document's worth, the oldest deleted first.
    const auto site = [](int firstId) {
        QByteArray json = "{\"DATA\": [";
        for (int i = 0; i < DocumentLimits::MaxGoalPoses; ++i)
            json += (i ? ",{\"id\":" : "{\"id\":") + QByteArray::number(firstId + i) + ",\"x\":1}";
        return json + "]}";
    };
    GoalPoseContainer container;
    QList<QList<QPointer<GoalPose>>> documents;
    for (int document = 0; document < 3; ++document) {
        container.load(site(1 + document * DocumentLimits::MaxGoalPoses));
        QCOMPARE(container.count(), DocumentLimits::MaxGoalPoses);
        documents << QList<QPointer<GoalPose>>();
        for (const QVariant &value : container.goalPoses())
            documents.last() << value.value<GoalPose *>();
    }
    container.load(R"({"DATA": []})");
    const auto alive = [](const QList<QPointer<GoalPose>> &goalPoses) {
        return int(std::count_if(goalPoses.cbegin(), goalPoses.cend(), [](const QPointer<GoalPose> &g) { return g; }));
    };
    QCOMPARE(alive(documents.at(0)), 0);
    QCOMPARE(alive(documents.at(1)), 0);
    QCOMPARE(alive(documents.at(2)), DocumentLimits::MaxGoalPoses);
    QVERIFY(std::all_of(documents.at(2).cbegin(), documents.at(2).cend(), [](const QPointer<GoalPose> &g) {
        return g->isGone();
    }));
    QTRY_COMPARE(alive(documents.at(2)), 0);
}

ZEL_TEST_GUILESS_MAIN(TestGoalPoses)
#include "tst_goalposes.moc"
