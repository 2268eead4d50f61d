#pragma once

#include "rpc/errorcode.h"
#include "rpc/serialization/serializable.h"

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QString>

namespace zel {
namespace rpc {
namespace serialization {

// Turns values into their stream form off the caller's path. Every operation ends in the
// signal of the same name with its arguments passed through and the value replaced by its
// bytes. Signals are emitted in the thread the serializer lives in.
class Serializer : public QObject
{
    Q_OBJECT

public:
    explicit Serializer(QObject *parent = nullptr);
    ~Serializer() override;

    virtual void serializeRPCRequest(const QString &name, quint32 sequenceNumber,
                                     QSharedPointer<const Serializable> value) = 0;
    // The tag is opaque here; the server names the asking connection with it.
    virtual void serializeRPCResponse(const QString &name, quint32 sequenceNumber, zel::rpc::ErrorCode code,
                                      QSharedPointer<const Serializable> value, quintptr tag) = 0;
    // Values of one channel are emitted in the order they were handed in, in both modes. The
    // name and the tag are opaque here too: they come back with the value's bytes.
    virtual void serializeTopicData(unsigned int channelId, QSharedPointer<const Serializable> value,
                                    const QString &name = QString(), quint64 tag = 0) = 0;

signals:
    void RPCRequestSerialized(const QString &name, quint32 sequenceNumber, const QByteArray &bytes);
    void RPCResponseSerialized(const QString &name, quint32 sequenceNumber, zel::rpc::ErrorCode code,
                               const QByteArray &bytes, quintptr tag);
    void topicDataSerialized(unsigned int channelId, const QByteArray &bytes, const QString &name, quint64 tag);
};

} // namespace serialization
} // namespace rpc
} // namespace zel
