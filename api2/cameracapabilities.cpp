#include "api2/cameracapabilities.h"

#include <cstring>
#include <utility>

namespace zel {
namespace veldo {
namespace api2 {

namespace {
const unsigned int FirstCapacity = 16;
}

CameraCapabilities::CameraCapabilities()
    : name(new char[1]{'\0'})
{
}

CameraCapabilities::CameraCapabilities(const CameraCapabilities &other)
    : name(new char[1]{'\0'})
{
    copyFrom(other);
}

CameraCapabilities &CameraCapabilities::operator=(const CameraCapabilities &other)
{
    // Copying from itself would free the formats it reads from.
    if (this != &other)
        copyFrom(other);
    return *this;
}

CameraCapabilities::~CameraCapabilities()
{
    delete[] name;
    delete[] formats;
}

void CameraCapabilities::copyFrom(const CameraCapabilities &other)
{
    setName(other.name);
    delete[] formats;
    formats = nullptr;
    numFormats = 0;
    capacity = 0;
    reserveFormats(other.numFormats);
    for (unsigned int i = 0; i < other.numFormats; ++i)
        formats[i] = other.formats[i];
    numFormats = other.numFormats;
    brightness = other.brightness;
    contrast = other.contrast;
    saturation = other.saturation;
    autoWhiteBalance = other.autoWhiteBalance;
    gain = other.gain;
    whiteBalanceTemperature = other.whiteBalanceTemperature;
    backlightCompensation = other.backlightCompensation;
    autoExposure = other.autoExposure;
    exposure = other.exposure;
    autoFocus = other.autoFocus;
    focus = other.focus;
    sharpness = other.sharpness;
}

void CameraCapabilities::setName(const char *text)
{
    const size_t size = text ? std::strlen(text) : 0;
    char *copy = new char[size + 1];
    if (size)
        std::memcpy(copy, text, size);
    copy[size] = '\0';
    delete[] name;
    name = copy;
}

void CameraCapabilities::reserveFormats(unsigned int count)
{
    if (count <= capacity)
        return;
    auto *grown = new CameraFormat[count];
    // The formats in use move over; their names change hands instead of being copied.
    for (unsigned int i = 0; i < numFormats; ++i) {
        grown[i].width = formats[i].width;
        grown[i].height = formats[i].height;
        std::swap(grown[i].name, formats[i].name);
    }
    delete[] formats;
    formats = grown;
    capacity = count;
}

void CameraCapabilities::appendFormat(const CameraFormat &format)
{
    appendFormat(format.width, format.height, format.name);
}

void CameraCapabilities::appendFormat(int width, int height, const char *name)
{
    // Growing by a constant step made storing n formats cost n * n / 16 copies.
    if (numFormats == capacity)
        reserveFormats(capacity ? 2 * capacity : FirstCapacity);
    CameraFormat &format = formats[numFormats];
    format.width = width;
    format.height = height;
    format.setName(name);
    ++numFormats;
}

} // namespace api2
} // namespace veldo
} // namespace zel
