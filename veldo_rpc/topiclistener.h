#pragma once

#include "rpc/topiclistenerbase.h"
#include "veldo_rpc/record.h"

#include <type_traits>
#include <typeinfo>

namespace zel {
namespace rpc {
namespace detail {

// Hands a received topic value to a typed member of its receiver, after
// checking that the value is exactly a T. The catalogue client and server both use it.
template <typename Receiver, typename T>
class TopicListener : public TopicListenerBase
{
public:
    using Handler = void (Receiver::*)(const T &, const ClientInfo &, ErrorCode);

    // releasesValue: the handler copies what it needs out of the value (see
    // TopicListenerBase::releasesValue()).
    TopicListener(Receiver *receiver, Handler handler, bool releasesValue = false)
        : m_receiver(receiver), m_handler(handler), m_releasesValue(releasesValue)
    {
    }

    QSharedPointer<serialization::Serializable> createData() override
    {
        if constexpr (std::is_same<T, serialization::Serializable>::value)
            return serialization::Serializable::empty; // no allocation per message
        else if constexpr (std::is_base_of<serialization::Complex, T>::value)
            return serialization::createMessage<T>();
        else
            return QSharedPointer<T>::create();
    }

    void listen(const serialization::Serializable &data, const ClientInfo &publisher, ErrorCode error) override
    {
        if (typeid(data) == typeid(T)) {
            (m_receiver->*m_handler)(static_cast<const T &>(data), publisher, error);
            return;
        }
        // Not a T (a derived class does not count either): a fresh default and error 7.
        const T fresh{};
        (m_receiver->*m_handler)(fresh, publisher, WrongDataFormat);
    }

    bool releasesValue() const override { return m_releasesValue; }

private:
    Receiver *const m_receiver;
    const Handler m_handler;
    const bool m_releasesValue;
};

} // namespace detail
} // namespace rpc
} // namespace zel
