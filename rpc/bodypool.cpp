#include "rpc/bodypool.h"

#include <QMutexLocker>

namespace zel {
namespace rpc {

namespace {

// Whether the pool's reference is the only one. Read with acquire ordering: a user that let
// go of the buffer in another thread (whose release is ordered) is then done with its bytes
// before they are written again here; QByteArray's own check reads the count relaxed.
bool onlyPoolHolds(QByteArray &kept)
{
    return !kept.isNull() && kept.data_ptr()->ref.atomic.loadAcquire() == 1;
}

} // namespace

BodyPool &BodyPool::instance()
{
    static BodyPool pool;
    return pool;
}

QByteArray BodyPool::take(qint64 n)
{
    if (n >= kSmallestBytes && n <= kLargestBytes) {
        QMutexLocker locker(&m_lock);
        for (QByteArray &kept : m_buffers) {
            // Only the pool hands kept buffers out, under this lock: one that nobody else
            // holds now stays so until it is handed out.
            if (onlyPoolHolds(kept) && kept.capacity() >= n && kept.capacity() <= 2 * n) {
                QByteArray buffer = std::move(kept); // leaves the place empty
                locker.unlock();
                buffer.resize(int(n));
                return buffer;
            }
        }
    }
    return QByteArray(int(n), Qt::Uninitialized);
}

void BodyPool::keep(const QByteArray &body)
{
    if (body.size() < kSmallestBytes || body.capacity() > kLargestBytes)
        return;
    QByteArray replaced;
    QMutexLocker locker(&m_lock);
    QByteArray *place = nullptr;
    for (QByteArray &kept : m_buffers) {
        if (kept.isNull()) {
            place = &kept;
            break;
        }
    }
    if (!place) {
        // Full: the oldest place is taken over; a buffer still in use there is freed by its user.
        place = &m_buffers[size_t(m_next)];
        m_next = (m_next + 1) % kBuffers;
    }
    // Let go of by swapping, so that the reference is dropped here, as every other is.
    replaced.swap(*place);
    *place = body;
}

} // namespace rpc
} // namespace zel
