#include "rpc/sharedsegment.h"

#include "rpc/exception.h"
#include "rpc/serialization/serializable.h"

#include <QMutexLocker>

#include <climits>
#include <cstring>

namespace zel {
namespace rpc {

// Holds the segment's system-wide lock for one read or write, and releases it on every
// way out, exceptions from a value's reader included.
class SharedSegment::Lock
{
public:
    explicit Lock(SharedSegment &segment)
        : m_threadLocker(&segment.m_threadLock)
        , m_memory(segment.m_memory)
        , m_locked(m_memory.lock())
    {
    }
    ~Lock()
    {
        if (m_locked)
            m_memory.unlock();
    }
    bool isLocked() const { return m_locked; }

private:
    QMutexLocker m_threadLocker;
    QSharedMemory &m_memory;
    const bool m_locked;
};

SharedSegment::SharedSegment(const QString &key)
    : m_memory(key)
{
}

SharedSegment::~SharedSegment() = default;

int SharedSegment::pageRoundedSize(int requested)
{
    if (requested <= 0)
        return 0;
    const qint64 rounded = (qint64(requested) + kPageBytes - 1) / kPageBytes * kPageBytes;
    return rounded > INT_MAX ? 0 : int(rounded);
}

QString SharedSegment::key() const
{
    return m_memory.key();
}

bool SharedSegment::create(int size)
{
    if (size < kLengthBytes)
        return false;
    if (!m_memory.create(size, QSharedMemory::ReadWrite))
        return false;
    // A fresh segment is zero-filled on the platforms we run on, but the layout must not
    // depend on it: until the first write, readers see "no value".
    const qint32 none = 0;
    Lock lock(*this);
    if (lock.isLocked())
        std::memcpy(m_memory.data(), &none, sizeof none);
    return true;
}

bool SharedSegment::attach()
{
    return m_memory.attach(QSharedMemory::ReadWrite);
}

bool SharedSegment::isAttached() const
{
    return m_memory.isAttached();
}

int SharedSegment::size() const
{
    return m_memory.isAttached() ? m_memory.size() : 0;
}

bool SharedSegment::fits(int valueBytes) const
{
    return valueBytes >= 0 && qint64(kLengthBytes) + valueBytes <= size();
}

QString SharedSegment::errorString() const
{
    return m_memory.errorString();
}

bool SharedSegment::write(const QByteArray &value)
{
    if (!fits(value.size()))
        return false;
    Lock lock(*this);
    if (!lock.isLocked() || !m_memory.data())
        return false;
    char *base = static_cast<char *>(m_memory.data());
    const qint32 length = value.size();
    std::memcpy(base, &length, sizeof length);
    std::memcpy(base + kLengthBytes, value.constData(), size_t(value.size()));
    return true;
}

ErrorCode SharedSegment::checkedLength(int *length) const
{
    const void *base = m_memory.constData();
    if (!base || m_memory.size() < kLengthBytes)
        return NullLocalSharedMemData;
    qint32 stored = 0;
    std::memcpy(&stored, base, sizeof stored);
    if (stored <= 0)
        return NullLocalSharedMemData;
    if (qint64(stored) > qint64(m_memory.size()) - kLengthBytes)
        return WrongDataFormat;
    *length = stored;
    return NoError;
}

ErrorCode SharedSegment::read(QByteArray *value)
{
    Lock lock(*this);
    if (!lock.isLocked())
        return NullLocalSharedMemData;
    int length = 0;
    const ErrorCode code = checkedLength(&length);
    if (code == NoError)
        *value = QByteArray(static_cast<const char *>(m_memory.constData()) + kLengthBytes, length);
    return code;
}

ErrorCode SharedSegment::read(serialization::Serializable &value)
{
    Lock lock(*this);
    if (!lock.isLocked())
        return NullLocalSharedMemData;
    int length = 0;
    const ErrorCode code = checkedLength(&length);
    if (code != NoError)
        return code;
    // The raw view is only read while the lock keeps writers out.
    const QByteArray view = QByteArray::fromRawData(static_cast<const char *>(m_memory.constData()) + kLengthBytes,
                                                    length);
    try {
        serialization::fromByteArray(view, value);
    } catch (const Exception &e) {
        return e.errorCode();
    }
    return NoError;
}

} // namespace rpc
} // namespace zel
