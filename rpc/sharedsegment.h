#pragma once

#include "rpc/errorcode.h"

#include <QByteArray>
#include <QMutex>
#include <QSharedMemory>
#include <QString>

namespace zel {
namespace rpc {

namespace serialization {
class Serializable;
}

// A topic's shared-memory segment, the one place that knows its layout: a 4-byte signed
// length in the machine's byte order, then that many bytes of the value's stream form.
// Every read and write holds the segment's system-wide lock, and nothing outside the
// mapping is ever touched, whatever length another process left in the segment. One object
// may be read and written from several threads.
//
// The server creates segments; local clients attach to them. The segment is detached,
// and removed with its last attachment, when the object is destroyed.
class SharedSegment
{
public:
    explicit SharedSegment(const QString &key);
    ~SharedSegment();

    SharedSegment(const SharedSegment &) = delete;
    SharedSegment &operator=(const SharedSegment &) = delete;

    static const int kLengthBytes = 4;
    static const int kPageBytes = 4096;

    // A requested size rounded up to whole pages; 0 for a size of 0 or less (no segment)
    // and for a size that cannot be rounded within an int.
    static int pageRoundedSize(int requested);

    QString key() const;

    // Creates the segment with exactly size bytes, for reading and writing, and writes a
    // zero length so that a reader never takes stale bytes for a value. Fails when the key
    // already exists or the size is below kLengthBytes.
    bool create(int size);
    // Attaches, for reading and writing, to a segment another object or process created.
    bool attach();
    bool isAttached() const;
    // Size of the mapping in bytes; 0 when not attached.
    int size() const;
    // Whether a value of this many bytes fits behind the length field.
    bool fits(int valueBytes) const;
    // Why the last create, attach or lock failed.
    QString errorString() const;

    // Writes the length and the value; false, with the segment unchanged, when the segment
    // is not attached, the value does not fit, or the lock cannot be taken.
    bool write(const QByteArray &value);

    // Reads the value's bytes. NoError with the bytes; NullLocalSharedMemData when the stored
    // length is 0 or less (or the segment is not attached or cannot be locked);
    // WrongDataFormat when the stored length runs past the end of the segment.
    ErrorCode read(QByteArray *value);
    // Reads the value straight from the mapping into value, without an intermediate copy.
    // The codes of read(QByteArray*), and WrongDataFormat when the bytes do not hold a
    // complete value of value's type.
    ErrorCode read(serialization::Serializable &value);

private:
    class Lock;
    // Length stored in the segment, checked against the mapping; the caller holds the lock.
    ErrorCode checkedLength(int *length) const;

    QSharedMemory m_memory;
    // The system-wide lock keeps out other processes only: one QSharedMemory is not to be
    // locked from two threads at once.
    QMutex m_threadLock;
};

} // namespace rpc
} // namespace zel
