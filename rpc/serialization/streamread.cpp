#include "rpc/serialization/streamread.h"

namespace zel {
namespace rpc {
namespace serialization {

bool readElementCount(QDataStream &stream, quint32 *count, qint64 minElementSize)
{
    *count = 0;
    stream >> *count;
    if (stream.status() != QDataStream::Ok)
        return false;
    const QIODevice *device = stream.device();
    const qint64 left = device ? device->bytesAvailable() : 0;
    if (minElementSize < 1)
        minElementSize = 1;
    if (*count > 0x7FFFFFFFu || qint64(*count) > left / minElementSize) {
        stream.setStatus(QDataStream::ReadCorruptData);
        *count = 0;
        return false;
    }
    return true;
}

} // namespace serialization
} // namespace rpc
} // namespace zel
