#pragma once

#include <exception>
#include <string>

namespace zel {
namespace veldo {
namespace api2 {

// The one exception of the robot API: an unknown connection identity or a refused blocking
// connect. The text is copied, so the thrower's buffer may go away.
class VeldoException : public std::exception
{
public:
    explicit VeldoException(const char *message);
    const char *what() const noexcept override;

private:
    std::string message;
};

} // namespace api2
} // namespace veldo
} // namespace zel
