#pragma once

#include "rpc/errorcode.h"
#include "rpc/serialization/serializable.h"

#include <QString>

namespace zel {
namespace rpc {
namespace serialization {

// Payload of a topic's shared-memory channel: where the value lies.
class LocalTopic : public Serializable
{
public:
    LocalTopic() = default;
    LocalTopic(int marker, int seq, const QString &key, int size);
    ~LocalTopic() override = default;

    // Reads a record received on a shared-memory channel: NoError, or why it is no record
    // (a record without a key names no segment).
    ErrorCode read(const QByteArray &bytes);

    quint32 marker = 0;
    qint32 seq = -1;
    QString key;
    qint32 size = 0;

private:
    void serialize(QDataStream &stream) const override;
    void deserialize(QDataStream &stream) override;
};

} // namespace serialization
} // namespace rpc
} // namespace zel
