#include "api2/omnidrive.h"

namespace zel {
namespace veldo {
namespace api2 {

ZEL_API2_SINGLE_LIST_COMPONENT(OmniDrive, OmniDriveImpl, addParameterReader, removeParameterReader)

void OmniDrive::setVelocity(float vx, float vy, float omega)
{
    WorkerThread::instance(detail::boundId(comId, d->mutex))->set_omnidrive(vx, vy, omega);
}

bool OmniDrive::canSend() const
{
    try {
        return WorkerThread::instance(detail::boundId(comId, d->mutex))->canPublish();
    } catch (const VeldoException &) {
        return false; // bound to no running connection
    }
}

void OmniDriveImpl::apply()
{
    QMutexLocker locker(&mutex);
    owner->driveLayoutChangedEvent(rb, rw, fctrl, gear, mer);
}

void OmniDriveImpl::store(const QVariantMap &parameters)
{
    // Absent or non-numeric values read as 0: the layout is not validated.
    const auto value = [&](const char *key) { return parameters.value(QLatin1String(key)).toDouble(); };
    QMutexLocker locker(&mutex);
    rb = value("pilotcore/DriveLayout/rb");
    rw = value("pilotcore/DriveLayout/rw");
    fctrl = value("pilotcore/DriveLayout/fctrl");
    gear = value("pilotcore/DriveLayout/gear");
    mer = value("pilotcore/DriveLayout/mer");
}

} // namespace api2
} // namespace veldo
} // namespace zel
