#include "rpc/configuration/item.h"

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

QByteArray Item::data(ClientInfo *source) const
{
    *source = dataSource;
    return dataBytes;
}

} // namespace configuration
} // namespace rpc
} // namespace zel
