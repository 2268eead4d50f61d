#include "rpc/serialization/serializable.h"

#include "rpc/exception.h"

#include <new>

namespace zel {
namespace rpc {
namespace serialization {

const QSharedPointer<Serializable> Serializable::empty = QSharedPointer<Serializable>::create();

Serializable::~Serializable() = default;

void Serializable::serialize(QDataStream &) const {}

void Serializable::deserialize(QDataStream &) {}

QByteArray toByteArray(const Serializable &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(kStreamVersion);
    value.serialize(stream);
    return bytes;
}

void fromByteArray(const QByteArray &bytes, Serializable &value)
{
    QDataStream stream(bytes);
    stream.setVersion(kStreamVersion);
    try {
        value.deserialize(stream);
    } catch (const std::bad_alloc &) {
        // A count that slipped past the readers' checks must not end the process.
        throw Exception(WrongDataFormat);
    }
    if (stream.status() != QDataStream::Ok)
        throw Exception(WrongDataFormat);
}

} // namespace serialization
} // namespace rpc
} // namespace zel
