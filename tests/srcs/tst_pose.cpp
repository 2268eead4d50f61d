// Pose: which signals a write emits and in what order, the noise tolerance, and copies made
// by the meta-type system.

#include "srcs/base/pose.h"

#include <QPointer>
#include <QtTest>

#include <functional>

namespace {

// The names of the pose's signals, in the order the action emits them.
QStringList record(Pose &pose, const std::function<void()> &action)
{
    QStringList names;
    QList<QMetaObject::Connection> connections;
    connections << QObject::connect(&pose, &Pose::poseChanged, [&] { names << QStringLiteral("pose"); });
    connections << QObject::connect(&pose, &Pose::xChanged, [&] { names << QStringLiteral("x"); });
    connections << QObject::connect(&pose, &Pose::yChanged, [&] { names << QStringLiteral("y"); });
    connections << QObject::connect(&pose, &Pose::phiChanged, [&] { names << QStringLiteral("phi"); });
    connections << QObject::connect(&pose, &Pose::moveStarted, [&] { names << QStringLiteral("moveStarted"); });
    connections << QObject::connect(&pose, &Pose::moveFinished, [&] { names << QStringLiteral("moveFinished"); });
    action();
    for (const QMetaObject::Connection &c : qAsConst(connections))
        QObject::disconnect(c);
    return names;
}

using Action = std::function<void(Pose &)>;

// 2^-23, the largest move that still counts as noise.
const double Noise = 1.1920928955078125e-7;

} // namespace

Q_DECLARE_METATYPE(Action)

class TestPose : public QObject
{
    Q_OBJECT

private slots:
    void signalOrder_data();
    void signalOrder();
    void copies();
};

void TestPose::signalOrder_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QStringList>("signalNames");
    QTest::addColumn<QList<double>>("after");

    // Every pose starts at (1, 2, 30).
    QTest::newRow("setPose x only") << Action([](Pose &p) { p.setPose(1.5, 2, 30); })
                                    << QStringList{"x", "pose"} << QList<double>{1.5, 2, 30};
    QTest::newRow("setPose all") << Action([](Pose &p) { p.setPose(-1, -2, 90); })
                                 << QStringList{"x", "y", "phi", "pose"} << QList<double>{-1, -2, 90};
    QTest::newRow("setPose y and phi") << Action([](Pose &p) { p.setPose(1, 3, 31); })
                                       << QStringList{"y", "phi", "pose"} << QList<double>{1, 3, 31};
    QTest::newRow("setPose within noise") << Action([](Pose &p) { p.setPose(1 + Noise / 2, 2 - Noise, 30 + Noise); })
                                          << QStringList{} << QList<double>{1, 2, 30};
    QTest::newRow("setPose just beyond noise") << Action([](Pose &p) { p.setPose(1 + 2 * Noise, 2, 30); })
                                               << QStringList{"x", "pose"} << QList<double>{1 + 2 * Noise, 2, 30};
    QTest::newRow("setPose same") << Action([](Pose &p) { p.setPose(1, 2, 30); }) << QStringList{}
                                  << QList<double>{1, 2, 30};
    QTest::newRow("setPose NaN ignored") << Action([](Pose &p) { p.setPose(qQNaN(), 2, 30); }) << QStringList{}
                                         << QList<double>{1, 2, 30};
    QTest::newRow("property x") << Action([](Pose &p) { QVERIFY(p.setProperty("x", 4.0)); }) << QStringList{"x"}
                                << QList<double>{4, 2, 30};
    QTest::newRow("setter phi") << Action([](Pose &p) { p.setPhi(-30); }) << QStringList{"phi"}
                                << QList<double>{1, 2, -30};
    QTest::newRow("setter within noise") << Action([](Pose &p) { p.setY(2 + Noise); }) << QStringList{}
                                         << QList<double>{1, 2, 30};
    QTest::newRow("drag") << Action([](Pose &p) {
        p.startMove();
        p.setPose(5, 2, 30);
        p.endMove();
    }) << QStringList{"moveStarted", "x", "pose", "moveFinished"} << QList<double>{5, 2, 30};
}

void TestPose::signalOrder()
{
    QFETCH(Action, action);
    QFETCH(QStringList, signalNames);
    QFETCH(QList<double>, after);
    Pose pose(1, 2, 30);
    QCOMPARE(record(pose, [&] { action(pose); }), signalNames);
    QCOMPARE(pose.x(), after.at(0));
    QCOMPARE(pose.y(), after.at(1));
    QCOMPARE(pose.phi(), after.at(2));
}

void TestPose::copies()
{
    auto *owner = new QObject;
    auto *pose = new Pose(1.5, -2, 45, owner);
    QVariant value = QVariant::fromValue(*pose);
    const Pose copy = value.value<Pose>();
    QCOMPARE(copy.x(), 1.5);
    QCOMPARE(copy.y(), -2.0);
    QCOMPARE(copy.phi(), 45.0);
    QCOMPARE(copy.parent(), nullptr);
    // The value outlives the pose's owner: the owner must not delete the value's copy.
    QPointer<Pose> original(pose);
    delete owner;
    QVERIFY(original.isNull());
    QCOMPARE(value.value<Pose>().phi(), 45.0);
    value = QVariant();
}

QTEST_GUILESS_MAIN(TestPose)
#include "tst_pose.moc"
