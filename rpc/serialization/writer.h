#pragma once

#include "rpc/serialization/serializable.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

namespace zel {
namespace rpc {
namespace serialization {

// Writes values as toByteArray does, into one buffer kept from value to value: for a thread
// that serializes a stream of values and hands each one's bytes on before the next. A copy
// of the bytes that someone keeps stays as it is; the next value then gets a new buffer, for
// a large value one of the process's kept large buffers (rpc/bodypool.h) that is free again.
// Used by one thread at a time.
class Writer
{
public:
    Writer();
    // The value's bytes, valid until the next write.
    const QByteArray &write(const Serializable &value);

private:
    QByteArray m_bytes;
    // The size of the last value's bytes.
    qint64 m_lastBytes = 0;
    QBuffer m_buffer;
    QDataStream m_stream;
};

} // namespace serialization
} // namespace rpc
} // namespace zel
