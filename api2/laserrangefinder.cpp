#include "api2/laserrangefinder.h"

namespace zel {
namespace veldo {
namespace api2 {

LaserRangeFinder::LaserRangeFinder(const ComId &id)
    : d(new LaserRangeFinderImpl(this))
{
    detail::bindQuietly([&] { setComId(id); });
}

LaserRangeFinder::~LaserRangeFinder()
{
    detail::unbind(comId, d->mutex, [this](WorkerThread *w) { w->removeLaserRangeFinderReader(d); });
    delete d;
    d = nullptr;
}

void LaserRangeFinder::setComId(const ComId &id)
{
    detail::rebind(
        comId, d->mutex, id, [this](WorkerThread *w) { w->removeLaserRangeFinderReader(d); },
        [this](WorkerThread *w) { w->addLaserRangeFinderReader(d, unsigned(d->number)); });
}

void LaserRangeFinderImpl::copyTo(LaserRangeFinderReader *other)
{
    auto *target = dynamic_cast<LaserRangeFinderImpl *>(other);
    if (!target || target == this)
        return;
    QMutexLocker locker(&mutex);
    QMutexLocker targetLocker(&target->mutex);
    target->readings = readings;
}

void LaserRangeFinderImpl::apply()
{
    QMutexLocker locker(&mutex);
    owner->scanEvent(readings);
}

void LaserRangeFinderImpl::store(const QVector<float> &ranges, const QVector<float> &intensities,
                                 const QVariantMap &parameters)
{
    QMutexLocker locker(&mutex);
    // Absent or unconvertible parameters read as 0.
    readings.seq = parameters.value(QStringLiteral("seq")).toUInt();
    readings.stamp = parameters.value(QStringLiteral("stamp")).toUInt();
    const QString frameId = parameters.value(QStringLiteral("frame_id")).toString();
    if (!frameId.isEmpty())
        readings.setFrameId(frameId.toLatin1().constData());
    readings.angle_min = parameters.value(QStringLiteral("angle_min")).toFloat();
    readings.angle_max = parameters.value(QStringLiteral("angle_max")).toFloat();
    readings.angle_increment = parameters.value(QStringLiteral("angle_increment")).toFloat();
    readings.time_increment = parameters.value(QStringLiteral("time_increment")).toFloat();
    readings.scan_time = parameters.value(QStringLiteral("scan_time")).toFloat();
    readings.range_min = parameters.value(QStringLiteral("range_min")).toFloat();
    readings.range_max = parameters.value(QStringLiteral("range_max")).toFloat();
    // Shared, not copied: this runs under the connection's data lock.
    readings.setRanges(ranges);
    readings.setIntensities(intensities);
}

} // namespace api2
} // namespace veldo
} // namespace zel
