#include "rpc/serialization/multithreadedserializer.h"

#include <QMutexLocker>
#include <QThreadPool>

namespace zel {
namespace rpc {
namespace serialization {

SerializeRPCRequestRunnable::SerializeRPCRequestRunnable(const QString &name, quint32 sequenceNumber,
                                                         QSharedPointer<const Serializable> value)
    : m_name(name)
    , m_sequenceNumber(sequenceNumber)
    , m_value(std::move(value))
{
    setAutoDelete(true);
}

void SerializeRPCRequestRunnable::run()
{
    emit finished(m_name, m_sequenceNumber, m_value ? toByteArray(*m_value) : QByteArray());
}

SerializeRPCResponseRunnable::SerializeRPCResponseRunnable(const QString &name, quint32 sequenceNumber,
                                                           ErrorCode code, QSharedPointer<const Serializable> value,
                                                           quintptr tag)
    : m_name(name)
    , m_sequenceNumber(sequenceNumber)
    , m_code(code)
    , m_value(std::move(value))
    , m_tag(tag)
{
    setAutoDelete(true);
}

void SerializeRPCResponseRunnable::run()
{
    emit finished(m_name, m_sequenceNumber, m_code, m_value ? toByteArray(*m_value) : QByteArray(), m_tag);
}

SerializeTopicDataRunnable::SerializeTopicDataRunnable(unsigned int channelId, quint64 stamp,
                                                       QSharedPointer<const Serializable> value, const QString &name,
                                                       quint64 tag)
    : m_channelId(channelId)
    , m_stamp(stamp)
    , m_value(std::move(value))
    , m_name(name)
    , m_tag(tag)
{
    setAutoDelete(true);
}

void SerializeTopicDataRunnable::run()
{
    emit finished(m_channelId, m_value ? toByteArray(*m_value) : QByteArray(), m_stamp, m_name, m_tag);
}

MultiThreadedSerializer::MultiThreadedSerializer(QObject *parent)
    : Serializer(parent)
{
}

MultiThreadedSerializer::~MultiThreadedSerializer() = default;

void MultiThreadedSerializer::serializeRPCRequest(const QString &name, quint32 sequenceNumber,
                                                  QSharedPointer<const Serializable> value)
{
    auto *runnable = new SerializeRPCRequestRunnable(name, sequenceNumber, std::move(value));
    connect(runnable, &SerializeRPCRequestRunnable::finished, this, &Serializer::RPCRequestSerialized,
            Qt::QueuedConnection);
    QThreadPool::globalInstance()->start(runnable, 0);
}

void MultiThreadedSerializer::serializeRPCResponse(const QString &name, quint32 sequenceNumber, ErrorCode code,
                                                   QSharedPointer<const Serializable> value, quintptr tag)
{
    auto *runnable = new SerializeRPCResponseRunnable(name, sequenceNumber, code, std::move(value), tag);
    connect(runnable, &SerializeRPCResponseRunnable::finished, this, &Serializer::RPCResponseSerialized,
            Qt::QueuedConnection);
    QThreadPool::globalInstance()->start(runnable, 0);
}

void MultiThreadedSerializer::serializeTopicData(unsigned int channelId, QSharedPointer<const Serializable> value,
                                                 const QString &name, quint64 tag)
{
    quint64 stamp;
    {
        QMutexLocker locker(&m_stampLock);
        stamp = m_nextStamp[channelId]++;
    }
    auto *runnable = new SerializeTopicDataRunnable(channelId, stamp, std::move(value), name, tag);
    connect(runnable, &SerializeTopicDataRunnable::finished, this,
            [this](unsigned int channel, const QByteArray &bytes, quint64 finishedStamp, const QString &finishedName,
                   quint64 finishedTag) {
                onTopicDataFinished(channel, finishedStamp, Finished{bytes, finishedName, finishedTag});
            },
            Qt::QueuedConnection);
    QThreadPool::globalInstance()->start(runnable, 0);
}

void MultiThreadedSerializer::onTopicDataFinished(unsigned int channelId, quint64 stamp, Finished finished)
{
    if (stamp != m_nextToEmit.value(channelId, 0)) {
        m_finishedEarly[channelId].insert(stamp, std::move(finished));
        return;
    }
    Finished current = std::move(finished);
    for (;;) {
        // Advance before emitting: a receiver may run a nested event loop that delivers more results.
        const quint64 emitted = m_nextToEmit.value(channelId, 0);
        m_nextToEmit[channelId] = emitted + 1;
        emit topicDataSerialized(channelId, current.bytes, current.name, current.tag);
        auto held = m_finishedEarly.find(channelId);
        if (held == m_finishedEarly.end())
            return;
        auto first = held->begin();
        if (first == held->end() || first.key() != m_nextToEmit.value(channelId, 0)) {
            if (held->isEmpty())
                m_finishedEarly.erase(held);
            return;
        }
        current = std::move(first.value());
        held->erase(first);
    }
}

} // namespace serialization
} // namespace rpc
} // namespace zel
