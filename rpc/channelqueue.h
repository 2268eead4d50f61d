#pragma once

#include <QHash>
#include <QList>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace zel {
namespace rpc {

// Items waiting per channel, bounded in bytes. A channel that is not enqueued keeps only its
// newest item (a slow taker gets fewer but current values); an enqueued one keeps every item
// in order. Channels are taken in the order in which they got their first waiting item.
//
// Not locked: its owner guards it.
template <typename T>
class ChannelQueue
{
public:
    // A negative limit means none.
    explicit ChannelQueue(qint64 byteLimit = -1) : m_limit(byteLimit) {}
    // It remembers one of its own entries.
    ChannelQueue(const ChannelQueue &) = delete;
    ChannelQueue &operator=(const ChannelQueue &) = delete;

    void setByteLimit(qint64 limit) { m_limit = limit; }
    qint64 byteLimit() const { return m_limit; }

    // Adds an item that costs the given bytes. False, and nothing changed, when the items
    // already waiting would then take more than the limit; a single item is always taken
    // into an otherwise empty queue, so no value is too large to pass on its own.
    bool push(quint32 channel, T item, qint64 bytes, bool enqueued)
    {
        Channel *waiting = find(channel);
        const qint64 freed = (waiting && !enqueued) ? waiting->bytes : 0;
        const qint64 kept = m_bytes - freed;
        if (m_limit >= 0 && kept > 0 && kept + bytes > m_limit)
            return false;
        if (!waiting) {
            m_order.append(channel);
            waiting = &m_channels.insert(channel, Channel()).value();
            waiting->items.swap(m_spare);
            m_lastId = channel;
            m_last = waiting;
        }
        if (!enqueued) {
            waiting->items.clear();
            waiting->bytes = 0;
        }
        waiting->items.push_back(std::move(item));
        waiting->bytes += bytes;
        m_bytes = kept + bytes;
        return true;
    }

    // The newest item waiting on the channel, for an owner whose items gather several values
    // to add to in place; null when nothing waits there.
    T *newest(quint32 channel)
    {
        Channel *waiting = find(channel);
        return !waiting || waiting->items.empty() ? nullptr : &waiting->items.back();
    }

    // Counts bytes added in place to the channel's newest item. False, and nothing counted,
    // when the waiting items would then take more than the limit.
    bool grow(quint32 channel, qint64 bytes)
    {
        Channel *waiting = find(channel);
        if (!waiting || (m_limit >= 0 && m_bytes + bytes > m_limit))
            return false;
        waiting->bytes += bytes;
        m_bytes += bytes;
        return true;
    }

    bool isEmpty() const { return m_order.isEmpty(); }
    bool contains(quint32 channel) { return find(channel) != nullptr; }
    int channelCount() const { return m_order.size(); }
    qint64 bytes() const { return m_bytes; }

    // Takes every item of the channel that has waited longest.
    std::vector<T> takeFirst(quint32 *channel = nullptr)
    {
        if (m_order.isEmpty())
            return std::vector<T>();
        const quint32 id = m_order.takeFirst();
        if (channel)
            *channel = id;
        auto it = m_channels.find(id);
        std::vector<T> items = std::move(it->items);
        m_bytes -= it->bytes;
        m_channels.erase(it);
        if (m_lastId == id)
            m_last = nullptr;
        return items;
    }

    // Takes back an emptied vector that takeFirst() handed out, so that the next channel to
    // get a waiting item fills its capacity rather than growing a new one item by item.
    void keepEmptied(std::vector<T> &&items)
    {
        if (items.empty() && items.capacity() > m_spare.capacity())
            m_spare.swap(items);
    }

    void clear()
    {
        m_last = nullptr;
        m_channels.clear();
        m_order.clear();
        m_bytes = 0;
    }

private:
    // A vector rather than a list: items are large, and a list would allocate each one.
    struct Channel
    {
        std::vector<T> items;
        qint64 bytes = 0;
    };

    // The waiting channel, or null. A stream of values mostly meets the channel it met last:
    // that one is remembered, so that it costs no look-up. A hash keeps its entries in
    // place while others are added; only taking or clearing that channel forgets it.
    Channel *find(quint32 channel)
    {
        if (m_last && m_lastId == channel)
            return m_last;
        auto it = m_channels.find(channel);
        if (it == m_channels.end())
            return nullptr;
        m_lastId = channel;
        m_last = &it.value();
        return m_last;
    }

    QHash<quint32, Channel> m_channels;
    Channel *m_last = nullptr;
    quint32 m_lastId = 0;
    std::vector<T> m_spare;
    QList<quint32> m_order;
    qint64 m_bytes = 0;
    qint64 m_limit;
};

} // namespace rpc
} // namespace zel
