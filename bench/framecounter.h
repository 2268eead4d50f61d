#pragma once

#include <QByteArray>

class QIODevice;

namespace zel {
namespace bench {

// Counts the complete bus frames of one kind that arrive on a device. Only the 5-byte
// headers are kept; bodies are read through a fixed scratch buffer and dropped, so that
// counting stays cheap beside whatever is being measured, also for large frames.
class FrameCounter
{
public:
    explicit FrameCounter(quint8 kind);

    // Reads everything the device holds; returns how many frames of the kind it completed.
    qint64 consume(QIODevice &device);
    qint64 frames() const { return m_frames; }

private:
    void take(const char *data, qint64 size);

    quint8 m_kind;
    qint64 m_frames = 0;
    qint64 m_completed = 0;
    char m_header[5];
    int m_headerFill = 0;
    quint8 m_currentKind = 0;
    qint64 m_bodyLeft = 0;
    QByteArray m_scratch;
};

} // namespace bench
} // namespace zel
