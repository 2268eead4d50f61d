#include "rpc/handoffqueue.h"

namespace zel {
namespace rpc {
namespace detail {

namespace {

// The lanes this thread writes to, by queue. When the thread ends its lanes are marked, so
// that their queues let them go once drained.
struct ThreadLanes
{
    struct Entry
    {
        quint64 serial;
        std::shared_ptr<HandOffLaneBase> lane;
    };

    ~ThreadLanes()
    {
        for (Entry &entry : entries)
            entry.lane->abandoned.store(true, std::memory_order_release);
    }

    std::vector<Entry> entries;
};

ThreadLanes &threadLanes()
{
    thread_local ThreadLanes lanes;
    return lanes;
}

std::atomic<quint64> g_lastSerial{0};

} // namespace

HandOffLaneBase *threadLane(quint64 queueSerial)
{
    std::vector<ThreadLanes::Entry> &entries = threadLanes().entries;
    // Most threads write to one queue, so the first entry is the usual hit.
    for (const ThreadLanes::Entry &entry : entries) {
        if (entry.serial == queueSerial)
            return entry.lane.get();
    }
    // A miss is rare (a thread's first item for a queue): forget the lanes of queues that are gone.
    for (std::size_t i = 0; i < entries.size();) {
        if (entries[i].lane->orphaned.load(std::memory_order_acquire)) {
            entries[i] = std::move(entries.back());
            entries.pop_back();
        } else {
            ++i;
        }
    }
    return nullptr;
}

void keepThreadLane(quint64 queueSerial, std::shared_ptr<HandOffLaneBase> lane)
{
    threadLanes().entries.push_back(ThreadLanes::Entry{queueSerial, std::move(lane)});
}

quint64 nextHandOffQueueSerial()
{
    return g_lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace detail
} // namespace rpc
} // namespace zel
