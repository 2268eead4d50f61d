#include "simfleet/framelog.h"

#include <QDeadlineTimer>

namespace zel {
namespace simfleet {

namespace {
// A long run, or a client that sends much, must not grow the log without bound: past either
// limit the oldest frames go.
const int kMaxFrames = 100000;
const qint64 kMaxBytes = 256 * 1024 * 1024;

qint64 sizeOf(const ClientFrame &f)
{
    return f.wire.size() + f.json.size() + f.data.size() + 2 * f.text.size();
}
} // namespace

void FrameLog::append(const ClientFrame &frame)
{
    QMutexLocker locker(&mutex);
    log.append(frame);
    bytes += sizeOf(frame);
    while (log.size() > 1 && (log.size() > kMaxFrames || bytes > kMaxBytes))
        bytes -= sizeOf(log.takeFirst());
    arrived.wakeAll();
}

QList<ClientFrame> FrameLog::frames(const QString &topic) const
{
    QMutexLocker locker(&mutex);
    if (topic.isNull())
        return log;
    QList<ClientFrame> selected;
    for (const ClientFrame &f : log) {
        if (f.topic == topic)
            selected << f;
    }
    return selected;
}

int FrameLog::countLocked(const QString &topic) const
{
    if (topic.isNull())
        return log.size();
    int n = 0;
    for (const ClientFrame &f : log)
        n += f.topic == topic;
    return n;
}

bool FrameLog::waitFor(const QString &topic, int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&mutex);
    while (countLocked(topic) < count) {
        if (!arrived.wait(&mutex, deadline))
            return countLocked(topic) >= count;
    }
    return true;
}

void FrameLog::clear()
{
    QMutexLocker locker(&mutex);
    log.clear();
    bytes = 0;
}

} // namespace simfleet
} // namespace zel
