#include "api2/smartcdl.h"

namespace zel {
namespace veldo {
namespace api2 {

ZEL_API2_SINGLE_LIST_COMPONENT(SmartCdl, SmartCdlImpl, addSmartCdlReader, removeSmartCdlReader)

} // namespace api2
} // namespace veldo
} // namespace zel
