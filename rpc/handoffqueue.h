#pragma once

#include "rpc/padded.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace zel {
namespace rpc {

namespace detail {

// What a producing thread and a queue share of one lane, apart from its items.
struct HandOffLaneBase
{
    virtual ~HandOffLaneBase() = default;
    // The queue is gone: the thread forgets the lane at its next look-up of another queue.
    std::atomic<bool> orphaned{false};
    // The thread is gone: once drained, the queue lets the lane go.
    std::atomic<bool> abandoned{false};
};

// The calling thread's lane of the queue with this serial, or null. Each thread keeps the
// lanes it writes to; a look-up that misses also forgets lanes whose queue is gone.
HandOffLaneBase *threadLane(quint64 queueSerial);
void keepThreadLane(quint64 queueSerial, std::shared_ptr<HandOffLaneBase> lane);
// A number no other queue of the process has had, so that a queue made where a destroyed
// one lived is never taken for it.
quint64 nextHandOffQueueSerial();

} // namespace detail

// Hands items from any number of threads to one consumer at a time without a lock on the
// producers' path. Each producing thread writes to a lane of its own, a chain of chunks of
// kChunkSlots slots: the item is moved into the next slot and published with one atomic
// store, and a chunk is allocated only once per kChunkSlots items (an emptied one is
// reused). The consumer takes everything published at once. Items of one thread are taken
// in the order that thread pushed them; items of different threads have no order between
// them.
//
// The consumer is woken once for everything that arrives while it is awake: push() says
// true only to the producer that finds the consumer idle, which then wakes it (posts an
// event, starts a task); the consumer says it is idle with idle() when it has found nothing
// to take.
//
// The owner must not destroy the queue while a push() runs. One consumer at a time: a
// consumer that runs in turns on several threads takes a lock of its own around take() and
// idle().
template <typename T>
class HandOffQueue
{
public:
    static constexpr int kChunkSlots = 256;

    HandOffQueue() : m_serial(detail::nextHandOffQueueSerial()) {}
    ~HandOffQueue()
    {
        // No producer runs now; items still waiting are dropped here, not whenever the
        // producing threads let their lanes go.
        QMutexLocker locker(&m_lanesLock);
        for (const std::shared_ptr<Lane> &lane : m_lanes) {
            lane->take(std::size_t(-1), [](T &&) {});
            lane->orphaned.store(true, std::memory_order_release);
        }
    }

    HandOffQueue(const HandOffQueue &) = delete;
    HandOffQueue &operator=(const HandOffQueue &) = delete;

    // Any thread. True when the consumer was idle: the caller wakes it.
    bool push(T item)
    {
        laneOfThisThread()->push(std::move(item));
        // The publication above is sequentially consistent, like the consumer's idle mark:
        // either this load sees the mark, or the consumer's check after the mark sees the item.
        return m_idle.load(std::memory_order_seq_cst) && m_idle.exchange(false, std::memory_order_acq_rel);
    }

    // Consumer. Takes up to max items published now, lane by lane, handing each to take(T&&);
    // the number taken.
    template <typename Take>
    std::size_t take(std::size_t max, Take &&takeItem)
    {
        refreshLanes();
        std::size_t taken = 0;
        bool dropDrained = false;
        for (const std::shared_ptr<Lane> &lane : m_readLanes) {
            if (taken >= max)
                break;
            taken += lane->take(max - taken, takeItem);
            dropDrained = dropDrained || lane->abandoned.load(std::memory_order_acquire);
        }
        if (dropDrained)
            dropAbandonedLanes();
        return taken;
    }

    // Consumer, having found nothing more to take. True when it may stop: the next push()
    // wakes it. False when items came meanwhile: it goes on taking them itself.
    bool idle()
    {
        m_idle.store(true, std::memory_order_seq_cst);
        if (!anyPublished())
            return true;
        // A producer that took the mark back first wakes the consumer itself.
        return !m_idle.exchange(false, std::memory_order_acq_rel);
    }

private:
    struct Chunk
    {
        alignas(T) unsigned char storage[kChunkSlots * sizeof(T)];
        Chunk *next = nullptr;
        T *slot(int index) { return reinterpret_cast<T *>(storage) + index; }
    };

    struct Lane : detail::HandOffLaneBase
    {
        Lane() : writeChunk(new Chunk), readChunk(writeChunk) {}
        ~Lane() override
        {
            take(std::size_t(-1), [](T &&) {});
            delete readChunk; // the chain ends with the chunk the writer writes to
            delete spare.load(std::memory_order_acquire);
        }

        // The producing thread.
        void push(T &&item)
        {
            new (writeChunk->slot(writePos)) T(std::move(item));
            if (++writePos == kChunkSlots) {
                Chunk *next = spare.exchange(nullptr, std::memory_order_acquire);
                if (!next)
                    next = new Chunk;
                next->next = nullptr;
                // Seen by the consumer through the publication below.
                writeChunk->next = next;
                writeChunk = next;
                writePos = 0;
            }
            published.store(++written, std::memory_order_seq_cst);
        }

        // The consumer.
        template <typename Take>
        std::size_t take(std::size_t max, Take &&takeItem)
        {
            const quint64 available = published.load(std::memory_order_acquire);
            std::size_t count = 0;
            while (taken < available && count < max) {
                T *item = readChunk->slot(readPos);
                takeItem(std::move(*item));
                item->~T();
                ++taken;
                ++count;
                if (++readPos == kChunkSlots) {
                    Chunk *done = readChunk;
                    readChunk = done->next;
                    readPos = 0;
                    delete spare.exchange(done, std::memory_order_release);
                }
            }
            return count;
        }
        bool hasPublished() const { return published.load(std::memory_order_seq_cst) != taken; }
        bool drained() const { return published.load(std::memory_order_acquire) == taken; }

        // The producer's side, then what both touch, then the consumer's: each on lines of
        // its own, so that neither side's steps take lines from the other.
        alignas(kCacheLineBytes) Chunk *writeChunk;
        int writePos = 0;
        quint64 written = 0;
        alignas(kCacheLineBytes) std::atomic<quint64> published{0};
        // An emptied chunk, handed back for the producer's next one.
        std::atomic<Chunk *> spare{nullptr};
        alignas(kCacheLineBytes) Chunk *readChunk;
        int readPos = 0;
        quint64 taken = 0;
    };

    Lane *laneOfThisThread()
    {
        if (detail::HandOffLaneBase *lane = detail::threadLane(m_serial))
            return static_cast<Lane *>(lane);
        auto lane = std::make_shared<Lane>();
        {
            QMutexLocker locker(&m_lanesLock);
            m_lanes.push_back(lane);
            m_lanesChanged.store(true, std::memory_order_seq_cst);
        }
        detail::keepThreadLane(m_serial, lane);
        return lane.get();
    }

    void refreshLanes()
    {
        if (!m_lanesChanged.load(std::memory_order_acquire))
            return;
        QMutexLocker locker(&m_lanesLock);
        m_lanesChanged.store(false, std::memory_order_relaxed);
        m_readLanes = m_lanes;
    }

    bool anyPublished()
    {
        if (m_lanesChanged.load(std::memory_order_seq_cst))
            return true;
        for (const std::shared_ptr<Lane> &lane : m_readLanes) {
            if (lane->hasPublished())
                return true;
        }
        return false;
    }

    // A lane whose thread has ended and whose items are all taken will get no more.
    void dropAbandonedLanes()
    {
        QMutexLocker locker(&m_lanesLock);
        const auto gone = [](const std::shared_ptr<Lane> &lane) {
            return lane->abandoned.load(std::memory_order_acquire) && lane->drained();
        };
        for (std::size_t i = 0; i < m_lanes.size();) {
            if (gone(m_lanes[i])) {
                m_lanes[i] = std::move(m_lanes.back());
                m_lanes.pop_back();
            } else {
                ++i;
            }
        }
        m_readLanes = m_lanes;
        m_lanesChanged.store(false, std::memory_order_relaxed);
    }

    const quint64 m_serial;
    // The consumer is idle: the next push wakes it. Read by producers for every item, written
    // once per batch.
    alignas(kCacheLineBytes) std::atomic<bool> m_idle{true};
    std::atomic<bool> m_lanesChanged{false};
    // Every lane, under m_lanesLock; the consumer reads its own copy.
    alignas(kCacheLineBytes) QMutex m_lanesLock;
    std::vector<std::shared_ptr<Lane>> m_lanes;
    std::vector<std::shared_ptr<Lane>> m_readLanes;
};

} // namespace rpc
} // namespace zel
