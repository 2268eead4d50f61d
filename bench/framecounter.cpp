#include "bench/framecounter.h"

#include "rpc/messages.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace zel {
namespace bench {

FrameCounter::FrameCounter(quint8 kind)
    : m_kind(kind)
    , m_scratch(1 << 16, '\0')
{
}

qint64 FrameCounter::consume(QIODevice &device)
{
    m_completed = 0;
    for (;;) {
        const qint64 got = device.read(m_scratch.data(), m_scratch.size());
        if (got <= 0)
            break;
        take(m_scratch.constData(), got);
    }
    return m_completed;
}

void FrameCounter::take(const char *data, qint64 size)
{
    while (size > 0) {
        if (m_headerFill < rpc::messages::kHeaderSize) {
            const int part = int(std::min<qint64>(rpc::messages::kHeaderSize - m_headerFill, size));
            std::memcpy(m_header + m_headerFill, data, size_t(part));
            m_headerFill += part;
            data += part;
            size -= part;
            if (m_headerFill < rpc::messages::kHeaderSize)
                return;
            quint32 length = 0;
            rpc::messages::decodeHeader(m_header, rpc::messages::kHeaderSize, &m_currentKind, &length);
            m_bodyLeft = length;
        }
        const qint64 part = std::min(m_bodyLeft, size);
        m_bodyLeft -= part;
        data += part;
        size -= part;
        if (m_bodyLeft > 0)
            return;
        m_headerFill = 0;
        if (m_currentKind == m_kind) {
            ++m_frames;
            ++m_completed;
        }
    }
}

} // namespace bench
} // namespace zel
