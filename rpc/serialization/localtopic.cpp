#include "rpc/serialization/localtopic.h"

#include "rpc/exception.h"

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

ErrorCode LocalTopic::read(const QByteArray &bytes)
{
    try {
        fromByteArray(bytes, *this);
    } catch (const Exception &e) {
        return e.errorCode();
    }
    return key.isEmpty() ? WrongDataFormat : NoError;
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
