#pragma once

// The process's fleet component: the one way every model reaches the fleet master. The fleet
// controller registers its component when it is made and takes it away when it goes.

namespace zel {
namespace veldo {
namespace api2 {
class Ambrix4;
}
} // namespace veldo
} // namespace zel

// nullptr until a component is registered.
zel::veldo::api2::Ambrix4 *fleetComponent();
void setFleetComponent(zel::veldo::api2::Ambrix4 *component);
