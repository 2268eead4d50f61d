// Objects that left a model wait for their deletion on later turns, oldest first and at most a
// bound of them: beyond it, the oldest go at once.

#include "srcs/base/slicedeletion.h"
#include "tests/common/testtiming.h"

#include <QObject>
#include <QtTest>

#include <memory>

class TestSlicedDeletion : public QObject
{
    Q_OBJECT

private slots:
    void oldestFirstWithinTheBound_data();
    void oldestFirstWithinTheBound();
    void whatWaitsGoesWithTheDeletion();
};

void TestSlicedDeletion::oldestFirstWithinTheBound_data()
{
    QTest::addColumn<int>("bound");
    QTest::addColumn<int>("added");
    QTest::addColumn<QList<int>>("atOnce");
    QTest::newRow("within the bound") << 4 << 3 << QList<int>();
    QTest::newRow("at the bound") << 4 << 4 << QList<int>();
    QTest::newRow("beyond the bound") << 4 << 7 << QList<int>{0, 1, 2};
    QTest::newRow("a bound of one") << 1 << 3 << QList<int>{0, 1};
    // A document's worth of children of one owner, twice over.
    QTest::newRow("thousands") << 2000 << 4000 << [] {
        QList<int> first;
        for (int i = 0; i < 2000; ++i)
            first << i;
        return first;
    }();
}

void TestSlicedDeletion::oldestFirstWithinTheBound()
{
    QFETCH(int, bound);
    QFETCH(int, added);
    QFETCH(QList<int>, atOnce);
    QObject owner;
    SlicedDeletion gone(&owner, bound);
    QList<int> deleted;
    for (int i = 0; i < added; ++i) {
        // Children of the owner, as a model's objects are.
        auto *object = new QObject(&owner);
        connect(object, &QObject::destroyed, this, [&deleted, i] { deleted << i; });
        gone.add(object);
    }
    QCOMPARE(deleted, atOnce);
    QCOMPARE(gone.waiting(), added - atOnce.size());
    QTRY_COMPARE(deleted.size(), added);
    for (int i = 0; i < added; ++i)
        QCOMPARE(deleted.at(i), i);
    QCOMPARE(gone.waiting(), 0);
    QCOMPARE(owner.children().size(), 0);
}

void TestSlicedDeletion::whatWaitsGoesWithTheDeletion()
{
    QObject owner;
    auto gone = std::make_unique<SlicedDeletion>(&owner, 10);
    QList<int> deleted;
    for (int i = 0; i < 3; ++i) {
        auto *object = new QObject;
        connect(object, &QObject::destroyed, this, [&deleted, i] { deleted << i; });
        gone->add(object);
    }
    QCOMPARE(deleted, QList<int>());
    gone.reset();
    QCOMPARE(deleted, (QList<int>{0, 1, 2}));
}

QTEST_GUILESS_MAIN(TestSlicedDeletion)
#include "tst_slicedeletion.moc"
