#pragma once

#include "rpc/serialization/serializer.h"

#include <QEvent>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>

#include <deque>

namespace zel {
namespace rpc {
namespace client {

// The client engine's serializer: holds the real one and replaces it when the
// multi-threaded setting changes. A client sends no responses, so it has no response signal.
class Serializer : public QObject
{
    Q_OBJECT

public:
    class SetupEvent : public QEvent
    {
    public:
        static const QEvent::Type EventType = QEvent::Type(QEvent::User); // 1000
        explicit SetupEvent(bool multiThreaded);
        bool multiThreaded;
    };

    explicit Serializer(bool multiThreaded, QObject *parent = nullptr);
    ~Serializer() override;

    // Replaces the inner serializer; work it still held is dropped with it.
    void setup(bool multiThreaded);
    bool isMultiThreaded() const;
    // Makes the serializer run setup() in its own thread.
    static void postSetupEvent(QObject *serializer, bool multiThreaded);

    // Any thread.
    // The topic's name and the generation of the configuration its channel id came from
    // travel with the value, so that a value that outlives its connection can be sent under
    // the id of the next one, or dropped; so does whether the channel is enqueued in that
    // configuration.
    void serializeTopicData(unsigned int channelId, QSharedPointer<const serialization::Serializable> value,
                            const QString &topic = QString(), quint64 generation = 0, bool enqueued = false);

signals:
    void topicDataSerialized(unsigned int channelId, const QByteArray &bytes, const QString &topic,
                             quint64 generation, bool enqueued);

protected:
    void customEvent(QEvent *event) override;

private:
    void onTopicDataSerialized(unsigned int channelId, const QByteArray &bytes);

    // Keeps callers' operations and setup() apart: an operation never reaches an inner
    // serializer that setup() is deleting.
    mutable QMutex m_lock;
    serialization::Serializer *m_serializer = nullptr;
    bool m_multiThreaded = false;
    // Per channel, the name and generation of each value handed in and not yet emitted; the
    // inner serializer emits a channel's values in the order they were handed in.
    struct TopicTag
    {
        QString topic;
        quint64 generation = 0;
        bool enqueued = false;
    };
    // A channel's entry stays once made: channels are few, and values come in streams.
    // Under a lock of its own (taken after m_lock), which the caller lets go before the inner
    // serializer wakes the thread that takes the tags.
    QMutex m_tagLock;
    QHash<unsigned int, std::deque<TopicTag>> m_topicTags;
    // Tags moved out of m_topicTags a channel's worth at a time, so that the callers and the
    // emitting side do not meet on m_tagLock for every value; older than those still there.
    // Only the emitting side takes m_takenLock (before m_tagLock).
    QMutex m_takenLock;
    QHash<unsigned int, std::deque<TopicTag>> m_takenTags;
};

} // namespace client
} // namespace rpc
} // namespace zel
