#include "simfleet/framelog.h"

#include <QDeadlineTimer>

namespace zel {
namespace simfleet {

namespace {
// A test that forgets to clear must not let a long run grow without bound.
const int kMaxFrames = 100000;
} // namespace

void FrameLog::append(const ClientFrame &frame)
{
    QMutexLocker locker(&mutex);
    if (log.size() >= kMaxFrames)
        log.removeFirst();
    log.append(frame);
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
}

} // namespace simfleet
} // namespace zel
