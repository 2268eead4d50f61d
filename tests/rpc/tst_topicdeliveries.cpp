// The receive queue between the thread that reads values and the thread of their listeners:
// a value queued before another event is posted to the same object is delivered before that
// event is handled, also while a delivery is under way.

#include "rpc/serialization/primitive.h"
#include "rpc/topicdeliveries.h"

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

protected:
    void customEvent(QEvent *event) override
    {
        if (event->type() == kDeliverEvent)
            deliveries.deliver();
        else if (event->type() == kMarkerEvent)
            seen << QStringLiteral("marker");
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

} // namespace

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
        QTRY_COMPARE_WITH_TIMEOUT(target.seen.size(), 4, 10000);
        QCOMPARE(target.seen, (QStringList{"a", "b", "c", "marker"}));
    }
};

QTEST_GUILESS_MAIN(TestTopicDeliveries)
#include "tst_topicdeliveries.moc"
