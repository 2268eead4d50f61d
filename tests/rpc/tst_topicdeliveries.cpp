// The receive queue between the thread that reads values and the thread of their listeners:
// a value queued before another event is posted to the same object is delivered before that
// event is handled, also while a delivery is under way; values pushed together keep the
// rules of values pushed one by one.

#include "rpc/serialization/primitive.h"
#include "rpc/topicdeliveries.h"
#include "tests/common/testtiming.h"

#include <QCoreApplication>
#include <QtTest>

#include <functional>

using namespace zel::rpc;
using serialization::Primitive;

namespace {

const QEvent::Type kDeliverEvent = QEvent::Type(QEvent::User + 1);
const QEvent::Type kMarkerEvent = QEvent::Type(QEvent::User + 2);

// Hands delivery events to its queue and notes where a marker event came.
class Target : public QObject
{
public:
    TopicDeliveries deliveries{this, kDeliverEvent};
    QStringList seen;
    int deliveryEvents = 0;

protected:
    void customEvent(QEvent *event) override
    {
        if (event->type() == kDeliverEvent) {
            ++deliveryEvents;
            deliveries.deliver();
        } else if (event->type() == kMarkerEvent) {
            seen << QStringLiteral("marker");
        }
    }
};

// Notes its name, then runs an optional action.
class NamedListener : public TopicListenerBase
{
public:
    NamedListener(const QString &name, QStringList *seen, std::function<void()> action = {})
        : m_name(name), m_seen(seen), m_action(std::move(action))
    {
    }
    QSharedPointer<serialization::Serializable> createData() override { return QSharedPointer<Primitive<int>>::create(); }
    void listen(const serialization::Serializable &, const ClientInfo &, ErrorCode) override
    {
        *m_seen << m_name;
        if (m_action)
            m_action();
    }

private:
    QString m_name;
    QStringList *m_seen;
    std::function<void()> m_action;
};

// Notes its channel and each value it hears.
class ValueListener : public TopicListenerBase
{
public:
    ValueListener(quint32 channel, QStringList *seen) : m_channel(channel), m_seen(seen) {}
    QSharedPointer<serialization::Serializable> createData() override { return QSharedPointer<Primitive<int>>::create(); }
    void listen(const serialization::Serializable &data, const ClientInfo &, ErrorCode) override
    {
        *m_seen << QStringLiteral("%1:%2").arg(m_channel).arg(static_cast<const Primitive<int> &>(data).value());
    }

private:
    quint32 m_channel;
    QStringList *m_seen;
};

// Notes the thread it is destroyed in.
class TracedValue : public Primitive<int>
{
public:
    explicit TracedValue(QList<QThread *> *freedIn) : m_freedIn(freedIn) {}
    ~TracedValue() override { *m_freedIn << QThread::currentThread(); }

private:
    QList<QThread *> *m_freedIn;
};

class TracedListener : public NamedListener
{
public:
    TracedListener(QStringList *seen, QThread **freedIn) : NamedListener(QStringLiteral("traced"), seen), m_freedIn(freedIn) {}
    ~TracedListener() override { *m_freedIn = QThread::currentThread(); }

private:
    QThread **m_freedIn;
};

// channel, value, enqueued; every value costs 4 bytes.
struct Pushed
{
    quint32 channel;
    int value;
    bool enqueued;
};

} // namespace

Q_DECLARE_METATYPE(QList<Pushed>)

class TestTopicDeliveries : public QObject
{
    Q_OBJECT

private slots:
    // Channels a and b wait; while a's listener runs, c gets a value and then a marker is
    // posted. c was queued first, so it is heard before the marker, although the delivery
    // under way took only a and b.
    void valueQueuedDuringDeliveryPrecedesLaterEvent()
    {
        Target target;
        const auto publisher = QSharedPointer<const ClientInfo>::create();
        const auto value = QSharedPointer<const Primitive<int>>::create(1);
        auto push = [&](quint32 channel, QSharedPointer<TopicListenerBase> listener) {
            QVERIFY(target.deliveries.push(channel, TopicDeliveries::Delivery{listener, value, publisher, NoError}, 4, false)
                        .isEmpty());
        };
        auto c = QSharedPointer<NamedListener>::create(QStringLiteral("c"), &target.seen);
        auto a = QSharedPointer<NamedListener>::create(QStringLiteral("a"), &target.seen, [&] {
            push(3, c);
            QCoreApplication::postEvent(&target, new QEvent(kMarkerEvent));
        });
        push(1, a);
        push(2, QSharedPointer<NamedListener>::create(QStringLiteral("b"), &target.seen));
        QTRY_COMPARE_WITH_TIMEOUT(target.seen.size(), 4, zel::test::patience(10000));
        QCOMPARE(target.seen, (QStringList{"a", "b", "c", "marker"}));
    }

    // Delivered values go back to the thread that pushes, which frees them at its next push;
    // the listener's references stay in the owner thread. Beyond the bound, in bytes as the
    // values cost on the wire, values are freed in the owner thread.
    void deliveredValuesGoBackToThePusher()
    {
        // Outlive the target, which frees the values still held.
        QList<QThread *> freedIn;
        QThread *listenerFreedIn = nullptr;
        Target target;
        const auto publisher = QSharedPointer<const ClientInfo>::create();
        auto pushFromThread = [&](const QList<qint64> &sizes, QSharedPointer<TopicListenerBase> listener) {
            QThread *pusher = QThread::create([&, sizes, listener] {
                for (qint64 bytes : sizes) {
                    target.deliveries.push(1, TopicDeliveries::Delivery{listener, QSharedPointer<TracedValue>::create(&freedIn), publisher, NoError},
                                           bytes, true);
                }
            });
            pusher->start();
            pusher->wait();
            return pusher;
        };
        // 600 KiB each on the wire: the first two fit the bound, the third does not.
        QThread *first = pushFromThread({4, 600 * 1024, 600 * 1024}, QSharedPointer<TracedListener>::create(&target.seen, &listenerFreedIn));
        QTRY_COMPARE_WITH_TIMEOUT(target.seen.size(), 3, zel::test::patience(10000));
        QCOMPARE(freedIn, QList<QThread *>{QThread::currentThread()});
        QCOMPARE(listenerFreedIn, QThread::currentThread());

        QThread *second = pushFromThread({4}, QSharedPointer<TracedListener>::create(&target.seen, &listenerFreedIn));
        QCOMPARE(freedIn, (QList<QThread *>{QThread::currentThread(), second, second}));
        QTRY_COMPARE_WITH_TIMEOUT(target.seen.size(), 4, zel::test::patience(10000));
        delete first;
        delete second;
    }

    // Values pushed together keep the rules of values pushed one by one, and announce
    // themselves with one event. A second round, pushed once the first was delivered,
    // fills what the first left behind: it brings its own values and no earlier one.
    void batch_data()
    {
        QTest::addColumn<QList<Pushed>>("pushed");
        QTest::addColumn<qint64>("byteLimit");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("dropLogged");

        QTest::newRow("plain channel keeps its newest")
            << QList<Pushed>{{1, 1, false}, {1, 2, false}, {1, 3, false}} << qint64(-1) << QStringList{"1:3"} << false;
        QTest::newRow("enqueued channel keeps all in order")
            << QList<Pushed>{{2, 1, true}, {2, 2, true}, {2, 3, true}} << qint64(-1)
            << QStringList{"2:1", "2:2", "2:3"} << false;
        QTest::newRow("channels in the order of their first value")
            << QList<Pushed>{{1, 1, false}, {2, 1, true}, {1, 2, false}, {2, 2, true}} << qint64(-1)
            << QStringList{"1:2", "2:1", "2:2"} << false;
        QTest::newRow("values beyond the limit are dropped, and logged")
            << QList<Pushed>{{2, 1, true}, {2, 2, true}, {2, 3, true}, {2, 4, true}} << qint64(8)
            << QStringList{"2:1", "2:2"} << true;
    }

    void batch()
    {
        QFETCH(QList<Pushed>, pushed);
        QFETCH(qint64, byteLimit);
        QFETCH(QStringList, expected);
        QFETCH(bool, dropLogged);

        Target target;
        target.deliveries.setByteLimit(byteLimit);
        const auto publisher = QSharedPointer<const ClientInfo>::create();
        QHash<quint32, QSharedPointer<TopicListenerBase>> listeners;
        QStringList expectedSoFar;
        for (int round = 1; round <= 2; ++round) {
            std::vector<TopicDeliveries::Pending> batch;
            for (const Pushed &value : pushed) {
                auto &listener = listeners[value.channel];
                if (!listener)
                    listener = QSharedPointer<ValueListener>::create(value.channel, &target.seen);
                batch.push_back(TopicDeliveries::Pending{
                    value.channel,
                    TopicDeliveries::Delivery{listener, QSharedPointer<const Primitive<int>>::create(value.value),
                                              publisher, NoError},
                    4, value.enqueued});
            }
            const QString dropped = target.deliveries.push(batch);
            QVERIFY(batch.empty());
            QCOMPARE(!dropped.isEmpty(), dropLogged);
            expectedSoFar += expected;
            QTRY_COMPARE_WITH_TIMEOUT(target.seen.size(), expectedSoFar.size(), zel::test::patience(10000));
            QCoreApplication::processEvents();
            QCOMPARE(target.seen, expectedSoFar);
            QCOMPARE(target.deliveryEvents, round);
        }
    }
};

QTEST_GUILESS_MAIN(TestTopicDeliveries)
#include "tst_topicdeliveries.moc"
