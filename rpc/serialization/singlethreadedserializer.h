#pragma once

#include "rpc/handoffqueue.h"
#include "rpc/padded.h"
#include "rpc/serialization/serializer.h"
#include "rpc/serialization/writer.h"

#include <QEvent>
#include <QMutex>

#include <vector>

namespace zel {
namespace rpc {
namespace serialization {

// Serializes later, in its own thread's event loop, in the order each calling thread handed
// its work in. Work waits in a hand-off queue with a lane per calling thread, so a caller
// takes no lock; the thread is woken once for everything that arrives while it is busy, not
// once per value.
class SingleThreadedSerializer : public Serializer
{
public:
    // Posted while work waits and none is posted yet.
    static const QEvent::Type WorkEventType = QEvent::Type(QEvent::User + 3); // 1003

    explicit SingleThreadedSerializer(QObject *parent = nullptr);
    ~SingleThreadedSerializer() override;

    void serializeRPCRequest(const QString &name, quint32 sequenceNumber,
                             QSharedPointer<const Serializable> value) override;
    void serializeRPCResponse(const QString &name, quint32 sequenceNumber, ErrorCode code,
                              QSharedPointer<const Serializable> value, quintptr tag) override;
    void serializeTopicData(unsigned int channelId, QSharedPointer<const Serializable> value,
                            const QString &name = QString(), quint64 tag = 0) override;

protected:
    void customEvent(QEvent *event) override;

private:
    struct Work
    {
        enum Kind { Request, Response, TopicData };
        Work(Kind kind, QSharedPointer<const Serializable> value)
            : kind(kind)
            , value(std::move(value))
        {
        }
        Kind kind;
        QSharedPointer<const Serializable> value;
        QString name;
        quint32 sequenceNumber = 0;
        ErrorCode code = NoError;
        quint64 tag = 0;
        unsigned int channelId = 0;
    };

    void add(Work work);

    HandOffQueue<Work> m_work;
    // The serializer's thread only: the last batch's list, emptied, kept with its capacity.
    std::vector<Work> m_spare;
    // The serializer's thread only.
    Writer m_writer;
};

} // namespace serialization
} // namespace rpc
} // namespace zel
