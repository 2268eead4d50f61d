#include "rpc/serialization/singlethreadedserializer.h"

#include <QCoreApplication>

namespace zel {
namespace rpc {
namespace serialization {

SingleThreadedSerializer::SingleThreadedSerializer(QObject *parent)
    : Serializer(parent)
{
}

SingleThreadedSerializer::~SingleThreadedSerializer() = default;

void SingleThreadedSerializer::serializeRPCRequest(const QString &name, quint32 sequenceNumber,
                                                   QSharedPointer<const Serializable> value)
{
    Work work(Work::Request, std::move(value));
    work.name = name;
    work.sequenceNumber = sequenceNumber;
    add(std::move(work));
}

void SingleThreadedSerializer::serializeRPCResponse(const QString &name, quint32 sequenceNumber, ErrorCode code,
                                                    QSharedPointer<const Serializable> value, quintptr tag)
{
    Work work(Work::Response, std::move(value));
    work.name = name;
    work.sequenceNumber = sequenceNumber;
    work.code = code;
    work.tag = tag;
    add(std::move(work));
}

void SingleThreadedSerializer::serializeTopicData(unsigned int channelId, QSharedPointer<const Serializable> value,
                                                  const QString &name, quint64 tag)
{
    Work work(Work::TopicData, std::move(value));
    work.channelId = channelId;
    work.name = name;
    work.tag = tag;
    add(std::move(work));
}

void SingleThreadedSerializer::add(Work work)
{
    // Only the caller that finds the thread idle wakes it. The owner keeps this object alive
    // across the call.
    if (m_work.push(std::move(work)))
        QCoreApplication::postEvent(this, new QEvent(WorkEventType));
}

void SingleThreadedSerializer::customEvent(QEvent *event)
{
    if (event->type() != WorkEventType)
        return;
    std::vector<Work> batch;
    batch.swap(m_spare);
    // Until idle() below, work that comes meanwhile wakes nobody: a receiver's nested event
    // loop never starts another batch.
    m_work.take(std::size_t(-1), [&batch](Work &&work) { batch.push_back(std::move(work)); });
    for (const Work &work : batch) {
        const QByteArray &bytes = work.value ? m_writer.write(*work.value) : QByteArray();
        switch (work.kind) {
        case Work::Request:
            emit RPCRequestSerialized(work.name, work.sequenceNumber, bytes);
            break;
        case Work::Response:
            emit RPCResponseSerialized(work.name, work.sequenceNumber, work.code, bytes, quintptr(work.tag));
            break;
        case Work::TopicData:
            emit topicDataSerialized(work.channelId, bytes, work.name, work.tag);
            break;
        }
    }
    batch.clear();
    m_spare.swap(batch); // keeps the grown buffer for a later batch
    // One batch per event, so that the thread's other events (the socket's writes) take
    // turns with a steady stream of work.
    if (!m_work.idle())
        QCoreApplication::postEvent(this, new QEvent(WorkEventType));
}

} // namespace serialization
} // namespace rpc
} // namespace zel
