// The lock-free hand-off between publishing threads and the serializer: every item arrives
// once, each thread's items in the order it pushed them, across chunk boundaries; the
// consumer is woken only by the push that found it idle and never misses one; items left
// behind are freed with the queue, and a thread that ends leaves nothing behind.

#include "rpc/handoffqueue.h"
#include "tests/common/testtiming.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

using namespace zel::rpc;

namespace {

struct Item
{
    int producer;
    int index;
};

// Counts the items alive, so that a test sees what the queue frees.
struct Counted
{
    explicit Counted(std::atomic<int> *alive) : alive(alive) { ++*alive; }
    ~Counted() { --*alive; }
    std::atomic<int> *alive;
};

} // namespace

class TestHandOffQueue : public QObject
{
    Q_OBJECT

private slots:
    void everyItemOnceInEachThreadsOrder_data();
    void everyItemOnceInEachThreadsOrder();
    void takeStopsAtTheLimitAndResumes();
    void itemsLeftBehindAreFreedWithTheQueue();
    void anEndedThreadsItemsAreStillTaken();
};

void TestHandOffQueue::everyItemOnceInEachThreadsOrder_data()
{
    QTest::addColumn<int>("producers");
    QTest::addColumn<int>("perProducer");
    const int chunk = HandOffQueue<Item>::kChunkSlots;
    QTest::newRow("one item") << 1 << 1;
    QTest::newRow("one chunk less one") << 1 << chunk - 1;
    QTest::newRow("exactly one chunk") << 1 << chunk;
    QTest::newRow("one past a chunk") << 1 << chunk + 1;
    QTest::newRow("one thread, many chunks") << 1 << 50000;
    QTest::newRow("four threads, many chunks") << 4 << 20000;
}

void TestHandOffQueue::everyItemOnceInEachThreadsOrder()
{
    QFETCH(int, producers);
    QFETCH(int, perProducer);

    HandOffQueue<Item> queue;
    QSemaphore wakes;
    std::atomic<int> wakeCount{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back(QThread::create([&queue, &wakes, &wakeCount, p, perProducer] {
            for (int i = 0; i < perProducer; ++i) {
                if (queue.push(Item{p, i})) {
                    ++wakeCount;
                    wakes.release();
                }
            }
        }));
    }
    for (auto &thread : threads)
        thread->start();

    // The consumer: sleeps until woken, takes everything, and goes idle only when nothing
    // came meanwhile; a missed wake-up leaves items behind and the wait below fails.
    std::vector<int> next(producers, 0);
    int total = 0;
    bool inOrder = true;
    while (total < producers * perProducer) {
        QVERIFY2(wakes.tryAcquire(1, zel::test::patience(20000)), "the consumer was not woken for waiting items");
        for (;;) {
            const std::size_t taken = queue.take(std::size_t(-1), [&](Item &&item) {
                inOrder = inOrder && item.index == next[item.producer];
                next[item.producer] = item.index + 1;
            });
            total += int(taken);
            if (taken == 0 && queue.idle())
                break;
        }
    }
    for (auto &thread : threads)
        QVERIFY(thread->wait(zel::test::patience(20000)));
    QVERIFY(inOrder);
    QCOMPARE(total, producers * perProducer);
    for (int p = 0; p < producers; ++p)
        QCOMPARE(next[p], perProducer);
    // Nothing is left, and no wake-up is owed: the consumer is idle and the next push wakes it.
    QCOMPARE(queue.take(std::size_t(-1), [](Item &&) {}), std::size_t(0));
    QVERIFY(!wakes.tryAcquire(1, 0));
    QVERIFY(queue.push(Item{0, 0}));
    // At most one wake-up per item, and each of them was used. A wake-up may find nothing: a
    // producer that saw the consumer idle takes the idle mark a moment later, when the consumer
    // may already have taken its item and marked itself idle again; it wakes the consumer all
    // the same, as it must for what comes next.
    QVERIFY(wakeCount.load() <= producers * perProducer);
}

void TestHandOffQueue::takeStopsAtTheLimitAndResumes()
{
    HandOffQueue<int> queue;
    const int count = 3 * HandOffQueue<int>::kChunkSlots + 7;
    for (int i = 0; i < count; ++i)
        queue.push(i);
    std::vector<int> seen;
    const auto take = [&seen](int &&value) { seen.push_back(value); };
    QCOMPARE(queue.take(10, take), std::size_t(10));
    QCOMPARE(queue.take(std::size_t(HandOffQueue<int>::kChunkSlots), take), std::size_t(HandOffQueue<int>::kChunkSlots));
    QCOMPARE(queue.take(std::size_t(-1), take), std::size_t(count - 10 - HandOffQueue<int>::kChunkSlots));
    QCOMPARE(int(seen.size()), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(seen[std::size_t(i)], i);
    // Items that come after the consumer has found nothing are not lost: idle() says so.
    queue.push(count);
    QVERIFY(!queue.idle());
    QCOMPARE(queue.take(std::size_t(-1), take), std::size_t(1));
    QVERIFY(queue.idle());
}

void TestHandOffQueue::itemsLeftBehindAreFreedWithTheQueue()
{
    std::atomic<int> alive{0};
    {
        HandOffQueue<std::shared_ptr<Counted>> queue;
        QThread *other = QThread::create([&queue, &alive] {
            for (int i = 0; i < 1000; ++i)
                queue.push(std::make_shared<Counted>(&alive));
        });
        other->start();
        QVERIFY(other->wait(zel::test::patience(20000)));
        delete other;
        for (int i = 0; i < 1000; ++i)
            queue.push(std::make_shared<Counted>(&alive));
        queue.take(300, [](std::shared_ptr<Counted> &&) {});
        QCOMPARE(alive.load(), 1700);
    }
    QCOMPARE(alive.load(), 0);
}

void TestHandOffQueue::anEndedThreadsItemsAreStillTaken()
{
    std::atomic<int> alive{0};
    HandOffQueue<std::shared_ptr<Counted>> queue;
    for (int round = 0; round < 20; ++round) {
        QThread *producer = QThread::create([&queue, &alive] {
            for (int i = 0; i < 100; ++i)
                queue.push(std::make_shared<Counted>(&alive));
        });
        producer->start();
        QVERIFY(producer->wait(zel::test::patience(20000)));
        delete producer;
        // The thread is gone before its items are taken: every one of them still arrives.
        QCOMPARE(queue.take(std::size_t(-1), [](std::shared_ptr<Counted> &&) {}), std::size_t(100));
        QCOMPARE(alive.load(), 0);
    }
    QVERIFY(queue.idle());
}

QTEST_GUILESS_MAIN(TestHandOffQueue)
#include "tst_handoffqueue.moc"
