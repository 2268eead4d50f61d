#include "rpc/serialization/writer.h"

#include "rpc/bodypool.h"

namespace zel {
namespace rpc {
namespace serialization {

namespace {
// A buffer grown beyond this by a large value is not kept for the next one.
const int kKeptBytes = 64 * 1024;
} // namespace

Writer::Writer()
    : m_buffer(&m_bytes)
    , m_stream(&m_buffer)
{
    m_buffer.open(QIODevice::WriteOnly);
}

const QByteArray &Writer::write(const Serializable &value)
{
    if (!m_bytes.isDetached() || m_bytes.capacity() > kKeptBytes) {
        // Let go of first, so that the pool can hand it back when nobody else holds it. A
        // large value tends to be followed by one of its size: a kept buffer of that size,
        // filled before, costs no page faults.
        m_bytes = QByteArray();
        if (m_lastBytes >= BodyPool::kSmallestBytes)
            m_bytes = BodyPool::instance().take(m_lastBytes);
    }
    if (!m_bytes.isNull()) {
        // Marked as reserved, the capacity survives the resize.
        m_bytes.reserve(m_bytes.capacity());
        m_bytes.resize(0);
    }
    m_buffer.seek(0);
    // A value may have changed them for itself; every value starts from a fresh stream's.
    m_stream.resetStatus();
    m_stream.setVersion(kStreamVersion);
    m_stream.setByteOrder(QDataStream::BigEndian);
    m_stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    value.serialize(m_stream);
    m_lastBytes = m_bytes.size();
    BodyPool::instance().keep(m_bytes);
    return m_bytes;
}

} // namespace serialization
} // namespace rpc
} // namespace zel
