#include "srcs/base/fleetcomponent.h"

#include <atomic>

namespace {

std::atomic<zel::veldo::api2::Ambrix4 *> registered{nullptr};

} // namespace

zel::veldo::api2::Ambrix4 *fleetComponent()
{
    return registered.load();
}

void setFleetComponent(zel::veldo::api2::Ambrix4 *component)
{
    registered.store(component);
}
