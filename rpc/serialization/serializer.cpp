#include "rpc/serialization/serializer.h"

namespace zel {
namespace rpc {
namespace serialization {

Serializer::Serializer(QObject *parent)
    : QObject(parent)
{
    registerMetaTypes();
    // The tag crosses queued connections (and signal spies) by its type name.
    qRegisterMetaType<quintptr>("quintptr");
}

Serializer::~Serializer() = default;

} // namespace serialization
} // namespace rpc
} // namespace zel
