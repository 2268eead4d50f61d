#include "rpc/frameinput.h"

#include "rpc/messages.h"

#include <QIODevice>

#include <cstring>

namespace zel {
namespace rpc {

bool FrameInput::hasArrived(QIODevice *device, qint64 n) const
{
    const qint64 buffered = m_chunk.size() - m_offset;
    return buffered >= n || buffered + device->bytesAvailable() >= n;
}

bool FrameInput::take(QIODevice *device, char *to, qint64 n)
{
    const qint64 buffered = qMin(n, qint64(m_chunk.size() - m_offset));
    if (to)
        memcpy(to, m_chunk.constData() + m_offset, size_t(buffered));
    m_offset += int(buffered);
    n -= buffered;
    if (n == 0)
        return true;
    if (to)
        to += buffered;
    if (n >= messages::kReadAheadBytes)
        return to ? device->read(to, n) == n : device->skip(n) == n;
    // What is held is used up: fill the buffer with what has arrived, up to its size.
    const int fill = int(qMin<qint64>(device->bytesAvailable(), messages::kReadAheadBytes));
    // Reserved, the buffer keeps its capacity from fill to fill.
    if (m_chunk.capacity() < fill)
        m_chunk.reserve(fill);
    m_chunk.resize(fill);
    m_offset = 0;
    if (fill < n || device->read(m_chunk.data(), fill) != fill) {
        m_chunk.resize(0);
        return false;
    }
    return take(device, to, n);
}

void FrameInput::clear()
{
    m_chunk.resize(0);
    m_offset = 0;
}

} // namespace rpc
} // namespace zel
