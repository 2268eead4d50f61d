#pragma once

#include "rpc/serialization/serializer.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QRunnable>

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

// The stamp numbers the values of one channel in the order they were handed in.
class SerializeTopicDataRunnable : public QObject, public QRunnable
{
    Q_OBJECT

public:
    SerializeTopicDataRunnable(unsigned int channelId, quint64 stamp, QSharedPointer<const Serializable> value,
                               const QString &name, quint64 tag);
    void run() override;

signals:
    void finished(unsigned int channelId, const QByteArray &bytes, quint64 stamp, const QString &name, quint64 tag);

private:
    unsigned int m_channelId;
    quint64 m_stamp;
    QSharedPointer<const Serializable> m_value;
    QString m_name;
    quint64 m_tag;
};

// Serializes on Qt's global thread pool. Requests and responses are emitted in the order
// their serializations finish. Topic values are emitted per channel in the order they were
// handed in: a result that finishes before an older one of its channel waits for it, so an
// older value can never be emitted after, and then replace, a newer one.
class MultiThreadedSerializer : public Serializer
{
public:
    explicit MultiThreadedSerializer(QObject *parent = nullptr);
    ~MultiThreadedSerializer() override;

    void serializeRPCRequest(const QString &name, quint32 sequenceNumber,
                             QSharedPointer<const Serializable> value) override;
    void serializeRPCResponse(const QString &name, quint32 sequenceNumber, ErrorCode code,
                              QSharedPointer<const Serializable> value, quintptr tag) override;
    void serializeTopicData(unsigned int channelId, QSharedPointer<const Serializable> value,
                            const QString &name = QString(), quint64 tag = 0) override;

private:
    // Runs in the serializer's thread.
    struct Finished
    {
        QByteArray bytes;
        QString name;
        quint64 tag = 0;
    };
    void onTopicDataFinished(unsigned int channelId, quint64 stamp, Finished finished);

    // Next stamp to hand out per channel; callers reach it from their own threads.
    QMutex m_stampLock;
    QHash<unsigned int, quint64> m_nextStamp;

    // Serializer thread only: the next stamp to emit per channel and results that finished early.
    QHash<unsigned int, quint64> m_nextToEmit;
    QHash<unsigned int, QMap<quint64, Finished>> m_finishedEarly;
};

} // namespace serialization
} // namespace rpc
} // namespace zel
