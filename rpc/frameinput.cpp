#include "rpc/frameinput.h"

#include "rpc/messages.h"

#include <QIODevice>

#include <cstring>

namespace zel {
namespace rpc {

namespace {

// The room a buffer starts with: a connection that carries small values never needs more.
constexpr int kFirstRoom = 4096;

} // namespace

bool FrameInput::hasArrived(QIODevice *device, qint64 n)
{
    if (held() >= n)
        return true;
    if (n < messages::kReadAheadBytes) {
        fill(device);
        return held() >= n;
    }
    return held() + device->bytesAvailable() >= n;
}

void FrameInput::fill(QIODevice *device)
{
    const int held = int(this->held());
    if (m_offset > 0) {
        if (held > 0)
            memmove(m_chunk.data(), m_chunk.constData() + m_offset, size_t(held));
        m_offset = 0;
    }
    // The room grows only while reads fill it, so it follows the bytes that come in one pass.
    // Reserved, the buffer keeps its capacity from fill to fill.
    int room = qBound(kFirstRoom, m_chunk.capacity(), messages::kReadAheadBytes);
    int size = held;
    for (;;) {
        if (m_chunk.capacity() < room)
            m_chunk.reserve(room);
        m_chunk.resize(room);
        const qint64 got = device->read(m_chunk.data() + size, room - size);
        if (got > 0)
            size += int(got);
        if (got <= 0 || size < room || room >= messages::kReadAheadBytes)
            break;
        room = qMin(room * 2, messages::kReadAheadBytes);
    }
    m_chunk.resize(size);
}

bool FrameInput::take(QIODevice *device, char *to, qint64 n)
{
    if (held() < n && n < messages::kReadAheadBytes) {
        fill(device);
        if (held() < n)
            return false;
    }
    const qint64 buffered = qMin(n, held());
    if (to)
        memcpy(to, m_chunk.constData() + m_offset, size_t(buffered));
    m_offset += int(buffered);
    n -= buffered;
    if (n == 0)
        return true;
    // A large body: the rest straight from the device into its place.
    if (to)
        to += buffered;
    return to ? device->read(to, n) == n : device->skip(n) == n;
}

void FrameInput::clear()
{
    m_chunk.resize(0);
    m_offset = 0;
}

} // namespace rpc
} // namespace zel
