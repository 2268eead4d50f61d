#include "rpc/client/serializer.h"

#include "rpc/serialization/multithreadedserializer.h"
#include "rpc/serialization/singlethreadedserializer.h"

#include <QCoreApplication>
#include <QMutexLocker>

namespace zel {
namespace rpc {
namespace client {

Serializer::SetupEvent::SetupEvent(bool multiThreaded)
    : QEvent(EventType)
    , multiThreaded(multiThreaded)
{
}

Serializer::Serializer(bool multiThreaded, QObject *parent)
    : QObject(parent)
{
    setup(multiThreaded);
}

Serializer::~Serializer()
{
    QMutexLocker locker(&m_lock);
    delete m_serializer;
    m_serializer = nullptr;
}

void Serializer::setup(bool multiThreaded)
{
    QMutexLocker locker(&m_lock);
    delete m_serializer;
    if (multiThreaded)
        m_serializer = new serialization::MultiThreadedSerializer;
    else
        m_serializer = new serialization::SingleThreadedSerializer;
    m_multiThreaded = multiThreaded;
    // The inner serializer is made in this object's thread, so its results arrive here.
    connect(m_serializer, &serialization::Serializer::topicDataSerialized, this, &Serializer::onTopicDataSerialized,
            Qt::DirectConnection);
}

bool Serializer::isMultiThreaded() const
{
    QMutexLocker locker(&m_lock);
    return m_multiThreaded;
}

void Serializer::postSetupEvent(QObject *serializer, bool multiThreaded)
{
    QCoreApplication::postEvent(serializer, new SetupEvent(multiThreaded));
}

namespace {

// The generation and whether the channel is enqueued travel with the value as one number.
quint64 topicTag(quint64 generation, bool enqueued)
{
    return generation << 1 | (enqueued ? 1 : 0);
}

} // namespace

void Serializer::serializeTopicData(unsigned int channelId, QSharedPointer<const serialization::Serializable> value,
                                    const QString &topic, quint64 generation, bool enqueued)
{
    QMutexLocker locker(&m_lock);
    m_serializer->serializeTopicData(channelId, std::move(value), topic, topicTag(generation, enqueued));
}

void Serializer::onTopicDataSerialized(unsigned int channelId, const QByteArray &bytes, const QString &topic,
                                       quint64 tag)
{
    emit topicDataSerialized(channelId, bytes, topic, tag >> 1, (tag & 1) != 0);
}

void Serializer::customEvent(QEvent *event)
{
    if (event->type() != SetupEvent::EventType)
        return;
    // The engine asks at every connect; replacing a serializer of the same kind would only
    // drop the work it still holds.
    const bool multiThreaded = static_cast<SetupEvent *>(event)->multiThreaded;
    if (multiThreaded != isMultiThreaded())
        setup(multiThreaded);
}

} // namespace client
} // namespace rpc
} // namespace zel
