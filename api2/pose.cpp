#include "api2/pose.h"

namespace zel {
namespace veldo {
namespace api2 {

ZEL_API2_SINGLE_LIST_COMPONENT(Pose, PoseImpl, addPoseReader, removePoseReader)

void PoseImpl::apply()
{
    QMutexLocker locker(&mutex);
    owner->poseEvent(x, y, phi, errx, erry, errphi, sequence);
}

void PoseImpl::store(double x, double y, double phi, double errx, double erry, double errphi, unsigned int sequence)
{
    QMutexLocker locker(&mutex);
    this->x = x;
    this->y = y;
    this->phi = phi;
    this->errx = errx;
    this->erry = erry;
    this->errphi = errphi;
    this->sequence = sequence;
}

} // namespace api2
} // namespace veldo
} // namespace zel
