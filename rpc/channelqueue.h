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

    void setByteLimit(qint64 limit) { m_limit = limit; }
    qint64 byteLimit() const { return m_limit; }

    // Adds an item that costs the given bytes. False, and nothing changed, when the items
    // already waiting would then take more than the limit; a single item is always taken
    // into an otherwise empty queue, so no value is too large to pass on its own.
    bool push(quint32 channel, T item, qint64 bytes, bool enqueued)
    {
        auto it = m_channels.find(channel);
        const qint64 freed = (it != m_channels.end() && !enqueued) ? it->bytes : 0;
        const qint64 kept = m_bytes - freed;
        if (m_limit >= 0 && kept > 0 && kept + bytes > m_limit)
            return false;
        if (it == m_channels.end()) {
            m_order.append(channel);
            it = m_channels.insert(channel, Channel());
            it->items.swap(m_spare);
        }
        if (!enqueued) {
            it->items.clear();
            it->bytes = 0;
        }
        it->items.push_back(std::move(item));
        it->bytes += bytes;
        m_bytes = kept + bytes;
        return true;
    }

    // The newest item waiting on the channel, for an owner whose items gather several values
    // to add to in place; null when nothing waits there.
    T *newest(quint32 channel)
    {
        auto it = m_channels.find(channel);
        return it == m_channels.end() || it->items.empty() ? nullptr : &it->items.back();
    }

    // Counts bytes added in place to the channel's newest item. False, and nothing counted,
    // when the waiting items would then take more than the limit.
    bool grow(quint32 channel, qint64 bytes)
    {
        auto it = m_channels.find(channel);
        if (it == m_channels.end() || (m_limit >= 0 && m_bytes + bytes > m_limit))
            return false;
        it->bytes += bytes;
        m_bytes += bytes;
        return true;
    }

    bool isEmpty() const { return m_order.isEmpty(); }
    bool contains(quint32 channel) const { return m_channels.contains(channel); }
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

    QHash<quint32, Channel> m_channels;
    std::vector<T> m_spare;
    QList<quint32> m_order;
    qint64 m_bytes = 0;
    qint64 m_limit;
};

} // namespace rpc
} // namespace zel
