#pragma once

#include "api2/comobject.h"
#include "api2/jsonpair.h"

namespace zel {
namespace veldo {
namespace api2 {

class SmartNavigationPlannerImpl;

// The robot's navigation plan (JSON channel 32), planner responses (0) and cost map (36).
class SmartNavigationPlanner : public ComObject
{
public:
    explicit SmartNavigationPlanner(const ComId &id);
    ~SmartNavigationPlanner() override;

    void setComId(const ComId &id);

    virtual void smartNavigationPlannerEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                                             const unsigned int dataSize)
    {
    }
    virtual void smartNavigationPlannerResponseEvent(const char *jsonData, const unsigned int jsonDataSize,
                                                     const char *data, const unsigned int dataSize)
    {
    }
    virtual void smartNavigationCostMapEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                                             const unsigned int dataSize)
    {
    }

private:
    SmartNavigationPlannerImpl *d;
};

class SmartNavigationPlannerReader
{
public:
    virtual ~SmartNavigationPlannerReader() = default;
    virtual void applyPlan() = 0;
    virtual void storePlan(const QByteArray &jsonData, const QByteArray &data) = 0;
    virtual void applyResponse() = 0;
    virtual void storeResponse(const QByteArray &jsonData, const QByteArray &data) = 0;
    virtual void applyCostMap() = 0;
    virtual void storeCostMap(const QByteArray &jsonData, const QByteArray &data) = 0;
};

class SmartNavigationPlannerImpl : public detail::ComponentImpl<SmartNavigationPlanner, SmartNavigationPlannerReader>
{
public:
    using ComponentImpl::ComponentImpl;
    void applyPlan() override;
    void storePlan(const QByteArray &jsonData, const QByteArray &data) override;
    void applyResponse() override;
    void storeResponse(const QByteArray &jsonData, const QByteArray &data) override;
    void applyCostMap() override;
    void storeCostMap(const QByteArray &jsonData, const QByteArray &data) override;

private:
    detail::JsonPair plan, response, costMap;
};

} // namespace api2
} // namespace veldo
} // namespace zel
