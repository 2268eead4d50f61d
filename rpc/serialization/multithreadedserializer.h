#pragma once

#include "rpc/serialization/serializer.h"

#include <QEvent>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QRunnable>

#include <memory>
#include <vector>

namespace zel {
namespace rpc {
namespace serialization {

// Work items of MultiThreadedSerializer: each runs once on a pool thread and is deleted by
// the pool afterwards, which drops its reference to the value.
class SerializeRPCRequestRunnable : public QObject, public QRunnable
{
    Q_OBJECT

public:
    SerializeRPCRequestRunnable(const QString &name, quint32 sequenceNumber,
                                QSharedPointer<const Serializable> value);
    void run() override;

signals:
    void finished(const QString &name, quint32 sequenceNumber, const QByteArray &bytes);

private:
    QString m_name;
    quint32 m_sequenceNumber;
    QSharedPointer<const Serializable> m_value;
};

class SerializeRPCResponseRunnable : public QObject, public QRunnable
{
    Q_OBJECT

public:
    SerializeRPCResponseRunnable(const QString &name, quint32 sequenceNumber, zel::rpc::ErrorCode code,
                                 QSharedPointer<const Serializable> value, quintptr tag);
    void run() override;

signals:
    void finished(const QString &name, quint32 sequenceNumber, zel::rpc::ErrorCode code, const QByteArray &bytes,
                  quintptr tag);

private:
    QString m_name;
    quint32 m_sequenceNumber;
    ErrorCode m_code;
    QSharedPointer<const Serializable> m_value;
    quintptr m_tag;
};

// Serializes on Qt's global thread pool. Requests and responses are emitted in the order
// their serializations finish. Topic values wait in a hand-off queue with a lane per calling
// thread that pool tasks drain a batch at a time: a caller only appends, without a lock, and
// starts a task when none runs; the results of a
// batch go back to the serializer's thread with one event. Values that take long to
// serialize are taken one at a time, and then more tasks are started, up to the pool's
// size, so that large values are serialized side by side. Topic values are emitted per
// channel in the order each thread handed them in: a result that finishes before an older one of
// its channel waits for it, so an older value can never be emitted after, and then
// replace, a newer one.
class MultiThreadedSerializer : public Serializer
{
public:
    // Posted while topic results wait and none is posted yet.
    static const QEvent::Type TopicResultsEventType = QEvent::Type(QEvent::User + 4); // 1004

    explicit MultiThreadedSerializer(QObject *parent = nullptr);
    ~MultiThreadedSerializer() override;

    void serializeRPCRequest(const QString &name, quint32 sequenceNumber,
                             QSharedPointer<const Serializable> value) override;
    void serializeRPCResponse(const QString &name, quint32 sequenceNumber, ErrorCode code,
                              QSharedPointer<const Serializable> value, quintptr tag) override;
    void serializeTopicData(unsigned int channelId, QSharedPointer<const Serializable> value,
                            const QString &name = QString(), quint64 tag = 0) override;

protected:
    void customEvent(QEvent *event) override;

private:
    struct TopicQueue;
    struct TopicResult;
    // Runs in a pool thread until the queue is empty.
    static void drainTopics(const std::shared_ptr<TopicQueue> &queue);
    // Moves a task's results to the serializer's thread (waking it once) or, once the
    // serializer is gone, drops them; results is left empty.
    static void handBackTopics(TopicQueue &queue, std::vector<TopicResult> &results);

    // Runs in the serializer's thread.
    struct Finished
    {
        QByteArray bytes;
        QString name;
        quint64 tag = 0;
    };
    void onTopicDataFinished(unsigned int channelId, quint64 stamp, Finished finished);

    // Shared with the pool tasks, which may outlive this object: they drop their work then.
    std::shared_ptr<TopicQueue> m_topics;

    // Serializer thread only: the next stamp to emit per channel and results that finished early.
    QHash<unsigned int, quint64> m_nextToEmit;
    QHash<unsigned int, QMap<quint64, Finished>> m_finishedEarly;
};

} // namespace serialization
} // namespace rpc
} // namespace zel
