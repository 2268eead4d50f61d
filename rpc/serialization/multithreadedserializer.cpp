#include "rpc/serialization/multithreadedserializer.h"

#include "rpc/handoffqueue.h"
#include "rpc/padded.h"
#include "rpc/serialization/forwarding.h"
#include "rpc/serialization/writer.h"
#include "rpc/spinninglocker.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QThreadPool>

#include <atomic>
#include <iterator>
#include <vector>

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

namespace {

// A result that cannot be passed on is a fault of this library, which may then recur for
// every value: said the first time and then at the 10th, 100th, ... time.
void warnNotForwarded(const QMetaMethod &finished, const QMetaMethod &serialized)
{
    static std::atomic<quint64> failures{0};
    const quint64 n = ++failures;
    quint64 rest = n;
    while (rest % 10 == 0)
        rest /= 10;
    if (rest == 1) {
        qWarning("zel::rpc: a serialization's %s could not be passed on as %s; its value is dropped (%llu so far)",
                 finished.methodSignature().constData(), serialized.methodSignature().constData(), n);
    }
}

// Starts a runnable whose `finished` is passed on as the serializer's signal. A runnable whose
// result could not be passed on is not started: its caller would wait for bytes that never
// come.
template <typename Runnable, typename Finished, typename Serialized>
void startForwarding(Runnable *runnable, Finished finished, Serializer *serializer, Serialized serialized)
{
    if (forwardQueued(runnable, finished, serializer, serialized)) {
        QThreadPool::globalInstance()->start(runnable, 0);
        return;
    }
    warnNotForwarded(QMetaMethod::fromSignal(finished), QMetaMethod::fromSignal(serialized));
    delete runnable;
}

} // namespace

// A value whose bytes reach this size marks the queue as slow: from then on a task takes one
// value at a time and more tasks are started, so that large values are serialized side by
// side. Small values stay with one task, which takes them in batches. The size, not a clock,
// decides: on a busy machine a task that is preempted would look slow for any value.
constexpr int kSlowValueBytes = 64 * 1024;
// Results of a batch handed back at a time.
constexpr std::size_t kResultsPerHandBack = 256;

struct MultiThreadedSerializer::TopicResult
{
    unsigned int channelId;
    quint64 stamp;
    QByteArray bytes;
    QString name;
    quint64 tag;
};

struct MultiThreadedSerializer::TopicQueue
{
    struct Work
    {
        unsigned int channelId;
        quint64 stamp;
        QSharedPointer<const Serializable> value;
        QString name;
        quint64 tag;
    };
    using Result = TopicResult;

    // Callers push without a lock; the tasks take in turns, under takeLock.
    HandOffQueue<Work> work;
    Padded<QMutex> takeLock;
    // Under takeLock: stamps are given as values are taken, in each caller's order.
    QHash<unsigned int, quint64> nextStamp;
    std::atomic<int> tasks{0}; // running or started
    // Written by the tasks, read by callers; a hint, so relaxed.
    std::atomic<bool> slow{false};
    int maxTasks = 1;

    // What the tasks hand back, and the serializer's thread takes once a batch.
    Padded<QMutex> resultLock;
    std::vector<Result> results;
    QObject *receiver = nullptr; // null once the serializer is gone
    bool posted = false;
};

MultiThreadedSerializer::MultiThreadedSerializer(QObject *parent)
    : Serializer(parent)
    , m_topics(std::make_shared<TopicQueue>())
{
    m_topics->receiver = this;
    m_topics->maxTasks = qMax(1, QThreadPool::globalInstance()->maxThreadCount());
}

MultiThreadedSerializer::~MultiThreadedSerializer()
{
    {
        // No caller pushes now (the owner's lock keeps them out); what waits is dropped.
        SpinningLocker locker(&m_topics->takeLock);
        m_topics->work.take(std::size_t(-1), [](TopicQueue::Work &&) {});
    }
    // Tasks still running find no receiver and drop what they made.
    SpinningLocker locker(&m_topics->resultLock);
    m_topics->receiver = nullptr;
}

void MultiThreadedSerializer::serializeRPCRequest(const QString &name, quint32 sequenceNumber,
                                                  QSharedPointer<const Serializable> value)
{
    startForwarding(new SerializeRPCRequestRunnable(name, sequenceNumber, std::move(value)),
                    &SerializeRPCRequestRunnable::finished, this, &Serializer::RPCRequestSerialized);
}

void MultiThreadedSerializer::serializeRPCResponse(const QString &name, quint32 sequenceNumber, ErrorCode code,
                                                   QSharedPointer<const Serializable> value, quintptr tag)
{
    startForwarding(new SerializeRPCResponseRunnable(name, sequenceNumber, code, std::move(value), tag),
                    &SerializeRPCResponseRunnable::finished, this, &Serializer::RPCResponseSerialized);
}

void MultiThreadedSerializer::serializeTopicData(unsigned int channelId, QSharedPointer<const Serializable> value,
                                                 const QString &name, quint64 tag)
{
    TopicQueue &queue = *m_topics;
    // The caller that finds no task running starts one; while values are slow to serialize,
    // more are started, up to the pool's size, and those that find nothing end at once.
    bool start = queue.work.push(TopicQueue::Work{channelId, 0, std::move(value), name, tag});
    if (!start && queue.slow.load(std::memory_order_relaxed) && queue.tasks.load(std::memory_order_relaxed) < queue.maxTasks)
        start = true;
    if (start) {
        queue.tasks.fetch_add(1, std::memory_order_relaxed);
        std::shared_ptr<TopicQueue> shared = m_topics;
        QThreadPool::globalInstance()->start(QRunnable::create([shared] { drainTopics(shared); }), 0);
    }
}

void MultiThreadedSerializer::drainTopics(const std::shared_ptr<TopicQueue> &shared)
{
    TopicQueue &queue = *shared;
    std::vector<TopicQueue::Work> batch;
    std::vector<TopicQueue::Result> results;
    // Kept across the task's batches: no stream and device to set up for every value.
    Writer writer;
    for (;;) {
        {
            SpinningLocker locker(&queue.takeLock);
            const auto take = [&queue, &batch](TopicQueue::Work &&work) {
                work.stamp = queue.nextStamp[work.channelId]++;
                batch.push_back(std::move(work));
            };
            const bool slowValues = queue.slow.load(std::memory_order_relaxed);
            if (queue.work.take(slowValues ? 1 : std::size_t(-1), take) == 0) {
                if (!queue.work.idle())
                    continue;
                queue.tasks.fetch_sub(1, std::memory_order_relaxed);
                return;
            }
        }
        bool slow = false;
        for (TopicQueue::Work &work : batch) {
            QByteArray bytes = work.value ? writer.write(*work.value) : QByteArray();
            slow = slow || bytes.size() >= kSlowValueBytes;
            // Dropped here: the caller's value need not wait for the whole batch.
            work.value.reset();
            results.push_back(TopicQueue::Result{work.channelId, work.stamp, std::move(bytes), std::move(work.name), work.tag});
            // A long batch goes back in parts, so that the first values are sent meanwhile.
            if (results.size() >= kResultsPerHandBack)
                handBackTopics(queue, results);
        }
        batch.clear();
        if (slow != queue.slow.load(std::memory_order_relaxed))
            queue.slow.store(slow, std::memory_order_relaxed);
        handBackTopics(queue, results);
    }
}

void MultiThreadedSerializer::handBackTopics(TopicQueue &queue, std::vector<TopicResult> &results)
{
    if (results.empty())
        return;
    SpinningLocker locker(&queue.resultLock);
    if (!queue.receiver) {
        results.clear();
        return;
    }
    if (queue.results.empty())
        queue.results.swap(results);
    else
        std::move(results.begin(), results.end(), std::back_inserter(queue.results));
    results.clear();
    if (!queue.posted) {
        queue.posted = true;
        QCoreApplication::postEvent(queue.receiver, new QEvent(TopicResultsEventType));
    }
}

void MultiThreadedSerializer::customEvent(QEvent *event)
{
    if (event->type() != TopicResultsEventType)
        return;
    std::vector<TopicQueue::Result> results;
    {
        SpinningLocker locker(&m_topics->resultLock);
        results.swap(m_topics->results);
        m_topics->posted = false;
    }
    for (TopicQueue::Result &result : results)
        onTopicDataFinished(result.channelId, result.stamp, Finished{std::move(result.bytes), std::move(result.name), result.tag});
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
