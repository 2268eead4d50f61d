#include "api2/cameraformat.h"

#include <cstring>

namespace zel {
namespace veldo {
namespace api2 {

namespace {
char *copyText(const char *text)
{
    const size_t size = text ? std::strlen(text) : 0;
    char *copy = new char[size + 1];
    if (size)
        std::memcpy(copy, text, size);
    copy[size] = '\0';
    return copy;
}
} // namespace

CameraFormat::CameraFormat()
    : name(copyText(nullptr))
{
}

CameraFormat::CameraFormat(const CameraFormat &other)
    : width(other.width), height(other.height), name(copyText(other.name))
{
}

CameraFormat &CameraFormat::operator=(const CameraFormat &other)
{
    if (this != &other) {
        width = other.width;
        height = other.height;
        setName(other.name);
    }
    return *this;
}

CameraFormat::~CameraFormat()
{
    delete[] name;
}

void CameraFormat::setName(const char *text)
{
    // Copy first: text may point into the name being replaced.
    char *copy = copyText(text);
    delete[] name;
    name = copy;
}

} // namespace api2
} // namespace veldo
} // namespace zel
