#pragma once

#include "api2/comid.h"

namespace zel {
namespace veldo {
namespace api2 {

// Base of every component: it names its connection by identity, not by pointer, so a
// component outlives its connection safely and finds it through the registry.
class ComObject
{
public:
    ComObject() : comId(1) {}
    virtual ~ComObject() = default;

    ComObject(const ComObject &) = delete;
    ComObject &operator=(const ComObject &) = delete;

protected:
    // Read and written under the component's own mutex (see api2/component.h).
    ComId comId;
};

} // namespace api2
} // namespace veldo
} // namespace zel
