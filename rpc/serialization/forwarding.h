#pragma once

#include <QMetaMethod>
#include <QObject>

namespace zel {
namespace rpc {
namespace serialization {

// Passes every emission of the sender's signal `from` on as the receiver's signal `to`, queued
// to the receiver's thread; false, and nothing connected, when the two do not fit. Connected
// by meta-methods, not by member pointers: the receiver may be deleted in its thread while
// another thread queues an emission to it, and Qt 5.15 then never gives back the reference
// that the queueing took on a member-pointer connection's slot object, which leaks. A
// meta-method connection has no slot object. The meta-methods are looked up for each call:
// they belong to the signals passed, not to their types.
template <typename Sender, typename From, typename Receiver, typename To>
bool forwardQueued(const Sender *sender, From from, const Receiver *receiver, To to)
{
    return bool(QObject::connect(sender, QMetaMethod::fromSignal(from), receiver, QMetaMethod::fromSignal(to),
                                 Qt::QueuedConnection));
}

} // namespace serialization
} // namespace rpc
} // namespace zel
