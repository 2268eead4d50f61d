#pragma once

#include "api2/comobject.h"

namespace zel {
namespace veldo {
namespace api2 {

// Asks the robot to shut down. It holds no state and switches no topic.
class Shutdown : public ComObject
{
public:
    explicit Shutdown(const ComId &id);

    // One request per call. Throws VeldoException "Invalid comID" when the bound connection is
    // gone; nothing is sent then.
    void shutdown();
};

} // namespace api2
} // namespace veldo
} // namespace zel
