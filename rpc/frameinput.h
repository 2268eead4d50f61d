#pragma once

#include <QByteArray>

class QIODevice;

namespace zel {
namespace rpc {

// The bytes a frame reader has taken from its device and not parsed yet. Whatever the device
// holds, up to messages::kReadAheadBytes, comes over with one device read when the held bytes
// run short, and the frames are parsed from here: a pass over many small frames asks the
// device once, not for every frame. A body larger than that is read from the device straight
// into its place. A reader takes a frame's bytes only once hasArrived() says they are there, so
// memory follows the bytes received, never a length a peer merely announces.
class FrameInput
{
public:
    // The next n bytes have arrived: held here, or waiting in the device. Fills the buffer
    // from the device when it holds fewer than n and n fits it.
    bool hasArrived(QIODevice *device, qint64 n);
    // Takes the next n bytes, which have arrived, into to (null: skips them). False when the
    // device gives fewer.
    bool take(QIODevice *device, char *to, qint64 n);
    // Forgets what is held, for a new connection.
    void clear();

private:
    // Moves the unparsed bytes to the front and reads what the device holds behind them, up
    // to the buffer's bound.
    void fill(QIODevice *device);
    qint64 held() const { return m_chunk.size() - m_offset; }

    QByteArray m_chunk;
    int m_offset = 0;
};

} // namespace rpc
} // namespace zel
