#pragma once

#include "rpc/serialization/complex.h"
#include "rpc/serialization/primitive.h"
#include "rpc/serialization/string.h"
#include "veldo_rpc/valuetypes.h"

#include <QSharedPointer>

namespace zel {
namespace veldo {
namespace rpc {

// The base of the generated message records. It adds no state and no virtual
// operation to Complex; it only lets a record declare each field in one line:
//     const QSharedPointer<Primitive<float>> battery_voltage = field<Primitive<float>>();
// Member initialisers run in declaration order, so the child list is the wire order. The
// fields are const: the base keeps each by pointer, so a re-pointed field would leave it a
// dangling child.
class Record : public zel::rpc::serialization::Complex
{
public:
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;

protected:
    explicit Record(const QString &nameAndVersion) : Complex(nameAndVersion) {}
    ~Record() override = default;

    template <typename V>
    QSharedPointer<V> field()
    {
        auto value = QSharedPointer<V>::create();
        addChild(value.data());
        return value;
    }
};

} // namespace rpc
} // namespace veldo
} // namespace zel

namespace zel {
namespace rpc {
namespace serialization {

// A new record with every field at its default. Only the 43 records that travel on topics
// have it (records.h specialises it); the remote functions' records are built directly.
template <typename T> QSharedPointer<T> createMessage() = delete;

// A new Primitive holding a copy of the value (implicitly shared).
template <typename T>
QSharedPointer<Primitive<T>> createPrimitive(const T &value)
{
    return QSharedPointer<Primitive<T>>::create(value);
}

} // namespace serialization
} // namespace rpc
} // namespace zel
