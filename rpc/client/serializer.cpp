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
    {
        QMutexLocker takenLocker(&m_takenLock);
        QMutexLocker tagLocker(&m_tagLock);
        m_takenTags.clear();
        m_topicTags.clear();
    }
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

void Serializer::serializeTopicData(unsigned int channelId, QSharedPointer<const serialization::Serializable> value,
                                    const QString &topic, quint64 generation, bool enqueued)
{
    QMutexLocker locker(&m_lock);
    {
        QMutexLocker tagLocker(&m_tagLock);
        m_topicTags[channelId].push_back(TopicTag{topic, generation, enqueued});
    }
    m_serializer->serializeTopicData(channelId, std::move(value));
}

void Serializer::onTopicDataSerialized(unsigned int channelId, const QByteArray &bytes)
{
    TopicTag tag;
    {
        QMutexLocker takenLocker(&m_takenLock);
        std::deque<TopicTag> &taken = m_takenTags[channelId];
        if (taken.empty()) {
            QMutexLocker locker(&m_tagLock);
            auto it = m_topicTags.find(channelId);
            if (it != m_topicTags.end())
                taken.swap(*it);
        }
        if (!taken.empty()) {
            tag = std::move(taken.front());
            taken.pop_front();
        }
    }
    emit topicDataSerialized(channelId, bytes, tag.topic, tag.generation, tag.enqueued);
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
