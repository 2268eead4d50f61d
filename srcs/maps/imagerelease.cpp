#include "srcs/maps/imagerelease.h"

#include <QThreadPool>

namespace {

// One thread is enough: releases are rare, and they must not take the threads of the global
// pool that the bus and the cost maps use. Joined when the process ends.
struct ReleasePool : QThreadPool
{
    ReleasePool() { setMaxThreadCount(1); }
};

Q_GLOBAL_STATIC(ReleasePool, releasePool)

} // namespace

void releaseElsewhere(QImage image)
{
    if (image.isNull())
        return;
    releasePool()->start([image = std::move(image)]() mutable { image = QImage(); });
}
