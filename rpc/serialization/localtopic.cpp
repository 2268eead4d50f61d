#include "rpc/serialization/localtopic.h"

namespace zel {
namespace rpc {
namespace serialization {

LocalTopic::LocalTopic(int marker, int seq, const QString &key, int size)
    : marker(quint32(marker))
    , seq(seq)
    , key(key)
    , size(size)
{
}

void LocalTopic::serialize(QDataStream &stream) const
{
    stream << marker << seq << key << size;
}

void LocalTopic::deserialize(QDataStream &stream)
{
    stream >> marker;
    if (stream.status() != QDataStream::Ok)
        return;
    stream >> seq;
    if (stream.status() != QDataStream::Ok)
        return;
    stream >> key;
    if (stream.status() != QDataStream::Ok)
        return;
    stream >> size;
}

} // namespace serialization
} // namespace rpc
} // namespace zel
