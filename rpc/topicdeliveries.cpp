#include "rpc/topicdeliveries.h"

#include <QCoreApplication>
#include <QMutexLocker>

namespace zel {
namespace rpc {

TopicDeliveries::TopicDeliveries(QObject *target, QEvent::Type eventType)
    : m_target(target)
    , m_eventType(eventType)
    , m_queue(kDefaultByteLimit)
{
}

void TopicDeliveries::setByteLimit(qint64 bytes)
{
    QMutexLocker locker(&m_lock);
    m_queue.setByteLimit(bytes);
}

qint64 TopicDeliveries::byteLimit() const
{
    QMutexLocker locker(&m_lock);
    return m_queue.byteLimit();
}

QString TopicDeliveries::push(quint32 channel, Delivery delivery, qint64 bytes, bool enqueued)
{
    bool post = false;
    QString dropped;
    std::vector<Delivery> returned; // freed outside the lock
    {
        QMutexLocker locker(&m_lock);
        takeReturnedLocked(returned);
        dropped = pushLocked(channel, std::move(delivery), bytes, enqueued, &post);
    }
    if (post)
        postEvent();
    freeReturned(returned);
    return dropped;
}

QString TopicDeliveries::push(std::vector<Pending> &batch)
{
    std::vector<Delivery> returned;
    const QString dropped = push(batch, returned);
    freeReturned(returned);
    return dropped;
}

QString TopicDeliveries::push(std::vector<Pending> &batch, std::vector<Delivery> &returned)
{
    QString dropped;
    bool post = false;
    {
        QMutexLocker locker(&m_lock);
        takeReturnedLocked(returned);
        for (Pending &pending : batch) {
            const QString line =
                pushLocked(pending.channel, std::move(pending.delivery), pending.bytes, pending.enqueued, &post);
            if (!line.isEmpty())
                dropped = line;
        }
    }
    if (post)
        postEvent();
    // The values' last references go outside the lock.
    batch.clear();
    return dropped;
}

void TopicDeliveries::keepReturned(std::vector<Delivery> &returned)
{
    freeReturned(returned);
}

QString TopicDeliveries::pushLocked(quint32 channel, Delivery delivery, qint64 bytes, bool enqueued, bool *post)
{
    // A channel already waiting is taken by the delivery under way, or has an event pending
    // since it came. A new one may come while a delivery is under way that only takes the
    // channels that waited when it started: it must not wait for that delivery's end.
    const bool newChannel = !m_queue.contains(channel);
    delivery.bytes = bytes;
    delivery.channel = channel;
    if (m_queue.push(channel, std::move(delivery), bytes, enqueued)) {
        if (newChannel && claimEventLocked())
            *post = true;
        return QString();
    }
    if (m_overflowLogged)
        return QString();
    m_overflowLogged = true;
    return QStringLiteral("Dropping values of enqueued topic %1: the receiving thread is more than %2 bytes behind")
        .arg(channel)
        .arg(m_queue.byteLimit());
}

void TopicDeliveries::deliver()
{
    // The channels waiting now, one at a time, so that values arriving meanwhile still
    // replace older ones; later arrivals get an event of their own, and the event loop a
    // turn in between.
    int channels;
    {
        QMutexLocker locker(&m_lock);
        m_eventPending = false;
        channels = m_queue.channelCount();
    }
    for (int i = 0; i < channels; ++i) {
        std::vector<Delivery> deliveries;
        {
            QMutexLocker locker(&m_lock);
            if (m_queue.isEmpty())
                break;
            deliveries = m_queue.takeFirst();
        }
        for (const Delivery &delivery : deliveries) {
            try {
                delivery.listener->listen(*delivery.data, *delivery.publisher, delivery.error);
            } catch (...) {
            }
        }
        giveBack(deliveries);
    }
    bool post = false;
    {
        QMutexLocker locker(&m_lock);
        if (m_queue.isEmpty())
            m_overflowLogged = false;
        else
            post = claimEventLocked();
    }
    if (post)
        postEvent();
}

void TopicDeliveries::giveBack(std::vector<Delivery> &deliveries)
{
    // A listener may be the owner thread's own object: its references stay here.
    for (Delivery &delivery : deliveries)
        delivery.listener.reset();
    QMutexLocker locker(&m_lock);
    for (Delivery &delivery : deliveries) {
        if (m_returned.size() >= kReturnedValues || m_returnedBytes + delivery.bytes > kReturnedBytes)
            return;
        m_returnedBytes += delivery.bytes;
        m_returned.push_back(std::move(delivery));
    }
    // All given back: the vector goes back to the queue, which fills it again for the next
    // channel that waits instead of growing one in the pushing thread that this thread frees.
    deliveries.clear();
    if (deliveries.capacity() <= kKeptCapacity)
        m_queue.keepEmptied(std::move(deliveries));
}

void TopicDeliveries::takeReturnedLocked(std::vector<Delivery> &to)
{
    to.swap(m_returned);
    m_returned.swap(m_returnedSpare);
    m_returnedBytes = 0;
}

void TopicDeliveries::freeReturned(std::vector<Delivery> &returned)
{
    // An empty vector with room is kept too: dropped, the next give-back would grow a new
    // one value by value in the owner thread.
    if (returned.capacity() == 0)
        return;
    returned.clear();
    // The emptied vector keeps its capacity for the owner thread's next give-back.
    QMutexLocker locker(&m_lock);
    if (returned.capacity() <= kKeptCapacity && returned.capacity() > m_returnedSpare.capacity())
        m_returnedSpare.swap(returned);
}

bool TopicDeliveries::claimEventLocked()
{
    if (m_eventPending)
        return false;
    m_eventPending = true;
    return true;
}

void TopicDeliveries::postEvent()
{
    QCoreApplication::postEvent(m_target, new QEvent(m_eventType));
}

} // namespace rpc
} // namespace zel
