#pragma once

#include "rpc/serialization/serializer.h"

#include <QEvent>

namespace zel {
namespace rpc {
namespace serialization {

// Serializes later, in its own thread's event loop, in exactly the order work was handed in.
class SingleThreadedSerializer : public Serializer
{
public:
    enum EventType {
        SerializeRPCRequestEventType = QEvent::User,          // 1000
        SerializeRPCResponseEventType = QEvent::User + 1,     // 1001
        SerializeTopicDataEventType = QEvent::User + 2        // 1002
    };

    class SerializeRPCRequestEvent : public QEvent
    {
    public:
        SerializeRPCRequestEvent(const QString &name, quint32 sequenceNumber,
                                 QSharedPointer<const Serializable> value);
        QString name;
        quint32 sequenceNumber;
        QSharedPointer<const Serializable> value;
    };

    class SerializeRPCResponseEvent : public QEvent
    {
    public:
        SerializeRPCResponseEvent(const QString &name, quint32 sequenceNumber, ErrorCode code,
                                  QSharedPointer<const Serializable> value, quintptr tag);
        QString name;
        quint32 sequenceNumber;
        ErrorCode code;
        QSharedPointer<const Serializable> value;
        quintptr tag;
    };

    class SerializeTopicDataEvent : public QEvent
    {
    public:
        SerializeTopicDataEvent(unsigned int channelId, QSharedPointer<const Serializable> value);
        unsigned int channelId;
        QSharedPointer<const Serializable> value;
    };

    explicit SingleThreadedSerializer(QObject *parent = nullptr);
    ~SingleThreadedSerializer() override;

    void serializeRPCRequest(const QString &name, quint32 sequenceNumber,
                             QSharedPointer<const Serializable> value) override;
    void serializeRPCResponse(const QString &name, quint32 sequenceNumber, ErrorCode code,
                              QSharedPointer<const Serializable> value, quintptr tag) override;
    void serializeTopicData(unsigned int channelId, QSharedPointer<const Serializable> value) override;

protected:
    void customEvent(QEvent *event) override;
};

} // namespace serialization
} // namespace rpc
} // namespace zel
