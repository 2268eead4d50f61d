#include "rpc/configuration/item.h"

#include <cstring>

namespace zel {
namespace rpc {
namespace configuration {

Item::Item() = default;

Item::Item(unsigned int id, const QString &name, bool serverOnly, bool permanent, bool enqueued)
    : id(id)
    , name(name)
    , serverOnly(serverOnly)
    , permanent(permanent)
    , enqueued(enqueued)
{
}

void Item::setData(const QByteArray &data, const ClientInfo &source)
{
    if (permanent) {
        dataBytes = data;
        initialized = true;
    }
    dataSource = source;
}

void Item::storeReceived(const char *data, int size, const ClientInfo *source)
{
    if (permanent) {
        // A stream of values replaces the last one again and again: its buffer is written over
        // when no copy handed out by data() shares it and it is not much larger than the value
        // (one large value must not pin its memory under a stream of small ones); otherwise
        // the value gets a buffer of its own.
        const int capacity = dataBytes.capacity();
        if (dataBytes.isDetached() && capacity >= size && (capacity <= 4096 || capacity <= 2 * size)) {
            dataBytes.resize(size);
            if (size > 0)
                memcpy(dataBytes.data(), data, size_t(size));
        } else {
            dataBytes = QByteArray(data, size);
        }
        initialized = true;
    }
    if (source)
        dataSource = *source;
}

QByteArray Item::data(ClientInfo *source) const
{
    *source = dataSource;
    return dataBytes;
}

} // namespace configuration
} // namespace rpc
} // namespace zel
