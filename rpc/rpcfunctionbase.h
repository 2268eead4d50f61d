#pragma once

#include "rpc/clientinfo.h"
#include "rpc/serialization/serializable.h"

#include <QSharedPointer>

namespace zel {
namespace rpc {

// A remote function of the server. The engine asks it for an empty parameter and result,
// reads the request into the parameter, and calls invoke() in the server's owner thread.
class RPCFunctionBase
{
public:
    // Virtual: a function held through a base pointer must be
    // destroyed as what it is.
    virtual ~RPCFunctionBase() = default;
    virtual QSharedPointer<serialization::Serializable> createParam() = 0;
    virtual QSharedPointer<serialization::Serializable> createResult() = 0;
    virtual void invoke(const serialization::Serializable &param, serialization::Serializable &result,
                        const ClientInfo &client) = 0;
};

} // namespace rpc
} // namespace zel
