#pragma once

#include "rpc/exception.h"
#include "rpc/rpcfunctionbase.h"

#include <typeinfo>

namespace zel {
namespace rpc {
namespace detail {

// A remote function that is a member of a receiver object: void (Receiver::*)(const P&, R&,
// const ClientInfo&). The receiver must outlive the registration.
template <typename Receiver, typename P, typename R>
class RPCFunction : public RPCFunctionBase
{
public:
    using Method = void (Receiver::*)(const P &, R &, const ClientInfo &);

    RPCFunction(Receiver *receiver, Method method)
        : m_receiver(receiver)
        , m_method(method)
    {
    }

    QSharedPointer<serialization::Serializable> createParam() override { return QSharedPointer<P>::create(); }
    QSharedPointer<serialization::Serializable> createResult() override { return QSharedPointer<R>::create(); }

    // Only exactly P and R are accepted; anything else is WrongDataFormat.
    void invoke(const serialization::Serializable &param, serialization::Serializable &result,
                const ClientInfo &client) override
    {
        if (typeid(param) != typeid(P) || typeid(result) != typeid(R))
            throw Exception(WrongDataFormat);
        (m_receiver->*m_method)(static_cast<const P &>(param), static_cast<R &>(result), client);
    }

private:
    Receiver *m_receiver;
    Method m_method;
};

} // namespace detail
} // namespace rpc
} // namespace zel
