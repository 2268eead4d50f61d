#pragma once

#include "rpc/channelqueue.h"
#include "rpc/clientinfo.h"
#include "rpc/errorcode.h"
#include "rpc/serialization/serializable.h"
#include "rpc/topiclistenerbase.h"

#include <QEvent>
#include <QMutex>
#include <QSharedPointer>

#include <vector>

class QObject;

namespace zel {
namespace rpc {

// Received topic values on their way to the owner thread, where their listeners run. While
// that thread is busy, a plain channel keeps only its newest value and an enqueued one every
// value up to a byte limit (beyond it, values are dropped), so memory stays flat however long
// the owner thread is held up. One delivery event is pending while values wait that no
// delivery has yet taken in hand, so a value pushed before some other event is posted to the
// same target reaches its listener before that event is handled.
class TopicDeliveries
{
public:
    struct Delivery
    {
        QSharedPointer<TopicListenerBase> listener;
        QSharedPointer<const serialization::Serializable> data;
        // Shared: a ClientInfo is a QObject, too dear to make for every value, and the
        // values of a stream come from few publishers.
        QSharedPointer<const ClientInfo> publisher;
        ErrorCode error = NoError;
        // What the value cost on the wire; push() sets it.
        qint64 bytes = 0;
        // The channel; push() sets it, so that a value handed back can find its channel.
        quint32 channel = 0;
        // The pusher's own mark, kept as it is: a client uses it to tell whether the value
        // was read under its current channel table.
        quint64 pusherMark = 0;
    };

    // A value on its way in: the arguments of push().
    struct Pending
    {
        quint32 channel = 0;
        Delivery delivery;
        qint64 bytes = 0;
        bool enqueued = false;
    };

    static constexpr qint64 kDefaultByteLimit = 64 * 1024 * 1024;

    // Values are announced to target with events of the given type; its owner calls
    // deliver() for each.
    TopicDeliveries(QObject *target, QEvent::Type eventType);

    void setByteLimit(qint64 bytes);
    qint64 byteLimit() const;

    // Any thread. bytes is what the value cost on the wire. Returns a log line to emit
    // when the value was dropped and the drop starts a new overflow; empty otherwise.
    QString push(quint32 channel, Delivery delivery, qint64 bytes, bool enqueued);
    // Pushes the values in order, as push() does each, under one hold of the lock and with
    // at most one event; the batch is left empty.
    QString push(std::vector<Pending> &batch);
    // As push(batch); the values the owner thread has handed back since the last push are
    // moved into returned (empty on entry) instead of being freed, for the caller to read the
    // next values into. The caller frees what it does not keep outside any lock and then
    // hands the vector back with keepReturned().
    QString push(std::vector<Pending> &batch, std::vector<Delivery> &returned);
    // Frees what is left in returned and keeps the emptied vector for the next hand-back.
    void keepReturned(std::vector<Delivery> &returned);

    // Owner thread, on the event: calls the listeners of the channels waiting now; a
    // listener's exception is its own.
    void deliver();

private:
    // Caller holds m_lock. Returns the overflow log line as push() does; sets *post when
    // the caller is to post the event (postEvent()) once it has let go of the lock.
    QString pushLocked(quint32 channel, Delivery delivery, qint64 bytes, bool enqueued, bool *post);
    // Caller holds m_lock: true when no event is pending, which the caller then posts.
    bool claimEventLocked();
    // Posted outside the lock: the owner thread, woken by it, takes the lock first thing.
    void postEvent();
    // Owner thread, once the listeners have run: drops the listeners' references and hands
    // the values and their publishers back, within the bounds below.
    void giveBack(std::vector<Delivery> &deliveries);
    // Caller holds m_lock and is the pusher: moves the values handed back into to, for the
    // caller to free once it has let go of the lock.
    void takeReturnedLocked(std::vector<Delivery> &to);
    // The pusher, once it has let go of the lock: frees the values taken back and keeps the
    // emptied vector for the next give-back.
    void freeReturned(std::vector<Delivery> &returned);

    QObject *m_target;
    QEvent::Type m_eventType;
    mutable QMutex m_lock;
    ChannelQueue<Delivery> m_queue;
    bool m_overflowLogged = false;
    // An event is posted and its delivery has not started yet.
    bool m_eventPending = false;
    // Delivered values and their publishers, freed by the next push: in the thread that
    // pushes, which made them. Freed in the owner thread, the memory of every value would
    // move between two threads' caches twice, which costs more than reading the value. What
    // does not fit the bounds is freed in the owner thread as before.
    static constexpr qint64 kReturnedBytes = 1024 * 1024;
    static constexpr std::size_t kReturnedValues = 16384;
    std::vector<Delivery> m_returned;
    // Emptied vectors are kept for the next give-back and, in the queue, for the next channel
    // that waits, so that a stream grows none item by item; up to this many items' room each.
    static constexpr std::size_t kKeptCapacity = 4096;
    std::vector<Delivery> m_returnedSpare;
    qint64 m_returnedBytes = 0;
};

} // namespace rpc
} // namespace zel
