#pragma once

#include "rpc/errorcode.h"
#include "rpc/serialization/serializable.h"

namespace zel {
namespace rpc {

// Receives the outcome of non-blocking remote calls of one function name, in the thread
// that owns the client.
class NotifierBase
{
public:
    virtual ~NotifierBase() = default;
    virtual void notify(const serialization::Serializable &result, ErrorCode error) = 0;
};

} // namespace rpc
} // namespace zel
