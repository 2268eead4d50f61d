#pragma once

#include <QByteArray>
#include <QMutex>

#include <array>

namespace zel {
namespace rpc {

// Buffers for large frame bodies, kept for reuse by every connection of the process. A fresh
// buffer of a megabyte costs a page fault for each of its pages when it is first filled,
// which on some machines costs more than the copy into it; a stream of large values would
// pay that for every value. A kept buffer is handed out again only once nobody else holds
// it. The pool holds at most kBuffers buffers of at most kLargestBytes each, whatever the
// number of connections.
class BodyPool
{
public:
    // Bodies smaller than this are not pooled: the allocator reuses them well.
    static constexpr qint64 kSmallestBytes = 64 * 1024;
    static constexpr qint64 kLargestBytes = 8 * 1024 * 1024;
    static constexpr int kBuffers = 4;

    static BodyPool &instance();

    // A buffer of n bytes, contents undefined: a kept one that nobody holds and that is not
    // more than twice as large, or a new one.
    QByteArray take(qint64 n);
    // Keeps a reference to a body that has been filled, for a later take().
    void keep(const QByteArray &body);

private:
    QMutex m_lock;
    std::array<QByteArray, kBuffers> m_buffers;
    int m_next = 0;
};

} // namespace rpc
} // namespace zel
