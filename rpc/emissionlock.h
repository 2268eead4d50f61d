#pragma once

#include <QMutexLocker>
#include <QObject>
#include <QRecursiveMutex>

#include <type_traits>

namespace zel {
namespace rpc {

// Qt copies the arguments of a queued signal while the signal is emitted and hands them to
// the receiving thread through its own event queue, which orders the copy before every use
// and the destruction there. The thread checker cannot see into the uninstrumented Qt and
// takes the copy and its later use as unordered. Emitting under this lock and taking it in
// the receiving thread before the arguments are used shows the order to it; the lock is
// never held for longer than an emission that only posts.
class EmissionLock
{
public:
    template <typename Emit>
    void emitUnder(Emit emitSignal) const
    {
        QMutexLocker locker(&m_mutex);
        emitSignal();
    }
    // In the receiving thread, before the arguments are touched.
    void received() const { QMutexLocker locker(&m_mutex); }

private:
    mutable QRecursiveMutex m_mutex;
};

// Forwards a signal that the sender emits under the lock to a signal of the receiver, queued
// to the receiver's thread.
template <typename Sender, typename Receiver, typename... Args>
QMetaObject::Connection forwardEmittedUnder(const Sender *sender, void (Sender::*signal)(Args...),
                                            const EmissionLock &emissionLock, Receiver *receiver,
                                            void (Receiver::*target)(Args...))
{
    return QObject::connect(
        sender, signal, receiver,
        // By reference: nothing of the arguments is read before the lock is taken.
        [&emissionLock, receiver, target](const std::decay_t<Args> &...args) {
            emissionLock.received();
            (receiver->*target)(args...);
        },
        Qt::QueuedConnection);
}

} // namespace rpc
} // namespace zel
