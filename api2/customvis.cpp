#include "api2/customvis.h"

namespace zel {
namespace veldo {
namespace api2 {

ZEL_API2_SINGLE_LIST_COMPONENT(CustomVis, CustomVisImpl, addCustomVisReader, removeCustomVisReader)

} // namespace api2
} // namespace veldo
} // namespace zel
