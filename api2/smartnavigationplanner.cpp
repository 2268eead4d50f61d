#include "api2/smartnavigationplanner.h"

namespace zel {
namespace veldo {
namespace api2 {

ZEL_API2_SINGLE_LIST_COMPONENT(SmartNavigationPlanner, SmartNavigationPlannerImpl, addSmartNavigationPlannerReader,
                               removeSmartNavigationPlannerReader)

void SmartNavigationPlannerImpl::applyPlan()
{
    QMutexLocker locker(&mutex);
    plan.apply(owner, &SmartNavigationPlanner::smartNavigationPlannerEvent);
}

void SmartNavigationPlannerImpl::storePlan(const QByteArray &jsonData, const QByteArray &data)
{
    QMutexLocker locker(&mutex);
    plan.store(jsonData, data);
}

void SmartNavigationPlannerImpl::applyResponse()
{
    QMutexLocker locker(&mutex);
    response.apply(owner, &SmartNavigationPlanner::smartNavigationPlannerResponseEvent);
}

void SmartNavigationPlannerImpl::storeResponse(const QByteArray &jsonData, const QByteArray &data)
{
    QMutexLocker locker(&mutex);
    response.store(jsonData, data);
}

void SmartNavigationPlannerImpl::applyCostMap()
{
    QMutexLocker locker(&mutex);
    costMap.apply(owner, &SmartNavigationPlanner::smartNavigationCostMapEvent);
}

void SmartNavigationPlannerImpl::storeCostMap(const QByteArray &jsonData, const QByteArray &data)
{
    QMutexLocker locker(&mutex);
    costMap.store(jsonData, data);
}

} // namespace api2
} // namespace veldo
} // namespace zel
