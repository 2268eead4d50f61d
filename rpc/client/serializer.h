#pragma once

#include "rpc/padded.h"
#include "rpc/serialization/serializer.h"

#include <QEvent>
#include <QMutex>
#include <QObject>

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
    void onTopicDataSerialized(unsigned int channelId, const QByteArray &bytes, const QString &topic, quint64 tag);

    // Keeps callers' operations and setup() apart: an operation never reaches an inner
    // serializer that setup() is deleting.
    mutable Padded<QMutex> m_lock;
    serialization::Serializer *m_serializer = nullptr;
    bool m_multiThreaded = false;
};

} // namespace client
} // namespace rpc
} // namespace zel
