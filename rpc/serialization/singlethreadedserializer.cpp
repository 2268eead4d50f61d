#include "rpc/serialization/singlethreadedserializer.h"

#include <QCoreApplication>

namespace zel {
namespace rpc {
namespace serialization {

SingleThreadedSerializer::SerializeRPCRequestEvent::SerializeRPCRequestEvent(
    const QString &name, quint32 sequenceNumber, QSharedPointer<const Serializable> value)
    : QEvent(QEvent::Type(SerializeRPCRequestEventType))
    , name(name)
    , sequenceNumber(sequenceNumber)
    , value(std::move(value))
{
}

SingleThreadedSerializer::SerializeRPCResponseEvent::SerializeRPCResponseEvent(
    const QString &name, quint32 sequenceNumber, ErrorCode code, QSharedPointer<const Serializable> value,
    quintptr tag)
    : QEvent(QEvent::Type(SerializeRPCResponseEventType))
    , name(name)
    , sequenceNumber(sequenceNumber)
    , code(code)
    , value(std::move(value))
    , tag(tag)
{
}

SingleThreadedSerializer::SerializeTopicDataEvent::SerializeTopicDataEvent(
    unsigned int channelId, QSharedPointer<const Serializable> value)
    : QEvent(QEvent::Type(SerializeTopicDataEventType))
    , channelId(channelId)
    , value(std::move(value))
{
}

SingleThreadedSerializer::SingleThreadedSerializer(QObject *parent)
    : Serializer(parent)
{
}

SingleThreadedSerializer::~SingleThreadedSerializer() = default;

void SingleThreadedSerializer::serializeRPCRequest(const QString &name, quint32 sequenceNumber,
                                                   QSharedPointer<const Serializable> value)
{
    QCoreApplication::postEvent(this, new SerializeRPCRequestEvent(name, sequenceNumber, std::move(value)));
}

void SingleThreadedSerializer::serializeRPCResponse(const QString &name, quint32 sequenceNumber, ErrorCode code,
                                                    QSharedPointer<const Serializable> value, quintptr tag)
{
    QCoreApplication::postEvent(this,
                                new SerializeRPCResponseEvent(name, sequenceNumber, code, std::move(value), tag));
}

void SingleThreadedSerializer::serializeTopicData(unsigned int channelId, QSharedPointer<const Serializable> value)
{
    QCoreApplication::postEvent(this, new SerializeTopicDataEvent(channelId, std::move(value)));
}

void SingleThreadedSerializer::customEvent(QEvent *event)
{
    switch (int(event->type())) {
    case SerializeRPCRequestEventType: {
        auto *e = static_cast<SerializeRPCRequestEvent *>(event);
        emit RPCRequestSerialized(e->name, e->sequenceNumber, e->value ? toByteArray(*e->value) : QByteArray());
        break;
    }
    case SerializeRPCResponseEventType: {
        auto *e = static_cast<SerializeRPCResponseEvent *>(event);
        emit RPCResponseSerialized(e->name, e->sequenceNumber, e->code,
                                   e->value ? toByteArray(*e->value) : QByteArray(), e->tag);
        break;
    }
    case SerializeTopicDataEventType: {
        auto *e = static_cast<SerializeTopicDataEvent *>(event);
        emit topicDataSerialized(e->channelId, e->value ? toByteArray(*e->value) : QByteArray());
        break;
    }
    default:
        break;
    }
}

} // namespace serialization
} // namespace rpc
} // namespace zel
