#pragma once

#include "rpc/clientinfo.h"
#include "rpc/errorcode.h"
#include "rpc/serialization/serializable.h"

#include <QSharedPointer>

namespace zel {
namespace rpc {

// How the bus hands a received topic value to its user: it asks for an empty payload,
// reads the message into it, and later calls listen() with it in the owner's thread.
class TopicListenerBase
{
public:
    virtual ~TopicListenerBase() = default;
    virtual QSharedPointer<serialization::Serializable> createData() = 0;
    virtual void listen(const serialization::Serializable &data, const ClientInfo &publisher, ErrorCode error) = 0;
    // True when listen() keeps nothing of the value once it has returned, no part of it and
    // no pointer into it: a connection may then read a later value into the same object
    // instead of asking createData() for a new one.
    virtual bool releasesValue() const { return false; }
};

} // namespace rpc
} // namespace zel
