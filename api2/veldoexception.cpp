#include "api2/veldoexception.h"

namespace zel {
namespace veldo {
namespace api2 {

VeldoException::VeldoException(const char *message)
    : message(message ? message : "")
{
}

const char *VeldoException::what() const noexcept
{
    return message.c_str();
}

} // namespace api2
} // namespace veldo
} // namespace zel
