#include "api2/smartpersontracker.h"

namespace zel {
namespace veldo {
namespace api2 {

ZEL_API2_SINGLE_LIST_COMPONENT(SmartPersonTracker, SmartPersonTrackerImpl, addSmartPersonTrackerReader, removeSmartPersonTrackerReader)

} // namespace api2
} // namespace veldo
} // namespace zel
