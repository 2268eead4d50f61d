#pragma once

#include "simfleet/clientframe.h"

#include <QList>
#include <QMutex>
#include <QWaitCondition>

namespace zel {
namespace simfleet {

// What clients sent to one simulated peer, in arrival order; the oldest frames go past
// 100,000 frames or 256 MiB. Written in the simulation's thread, read from any thread.
class FrameLog
{
public:
    void append(const ClientFrame &frame);
    // Every frame of the topic, or every frame for a null topic.
    QList<ClientFrame> frames(const QString &topic = QString()) const;
    // Waits until at least `count` frames of the topic have arrived; false after the timeout.
    bool waitFor(const QString &topic, int count, int timeoutMs) const;
    void clear();

private:
    int countLocked(const QString &topic) const;

    mutable QMutex mutex;
    mutable QWaitCondition arrived;
    QList<ClientFrame> log;
    qint64 bytes = 0;
};

} // namespace simfleet
} // namespace zel
