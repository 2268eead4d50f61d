#pragma once

#include <QByteArray>

class QIODevice;

namespace zel {
namespace rpc {

// The bytes a frame reader has taken from its device and not parsed yet. Many small frames
// come with one device read of up to messages::kReadAheadBytes; a body larger than that is
// read from the device straight into its place. A reader takes a frame's bytes only once
// hasArrived() says they are there, so memory follows the bytes received, never a length a
// peer merely announces.
class FrameInput
{
public:
    // The next n bytes have arrived: held here, or waiting in the device.
    bool hasArrived(QIODevice *device, qint64 n) const;
    // Takes the next n bytes, which have arrived, into to (null: skips them). False when the
    // device gives fewer.
    bool take(QIODevice *device, char *to, qint64 n);
    // Forgets what is held, for a new connection.
    void clear();

private:
    QByteArray m_chunk;
    int m_offset = 0;
};

} // namespace rpc
} // namespace zel
