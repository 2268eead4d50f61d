#include "api2/smartdockingvis.h"

namespace zel {
namespace veldo {
namespace api2 {

ZEL_API2_SINGLE_LIST_COMPONENT(SmartDockingVis, SmartDockingVisImpl, addSmartDockingVisReader,
                               removeSmartDockingVisReader)

void SmartDockingVisImpl::apply()
{
    QMutexLocker locker(&mutex);
    owner->smartdockingvisEvent(json.constData(), unsigned(json.size()));
}

void SmartDockingVisImpl::store(const QByteArray &jsonData)
{
    QMutexLocker locker(&mutex);
    json = jsonData;
}

} // namespace api2
} // namespace veldo
} // namespace zel
