#include "api2/cameracapabilities.h"

#include <cstring>

namespace zel {
namespace veldo {
namespace api2 {

namespace {
const unsigned int FormatsStep = 16;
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
    for (unsigned int i = 0; i < other.numFormats; ++i)
        appendFormat(other.formats[i]);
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

void CameraCapabilities::appendFormat(const CameraFormat &format)
{
    if (numFormats % FormatsStep == 0) {
        auto *grown = new CameraFormat[numFormats + FormatsStep];
        for (unsigned int i = 0; i < numFormats; ++i)
            grown[i] = formats[i];
        delete[] formats;
        formats = grown;
    }
    formats[numFormats] = format;
    ++numFormats;
}

} // namespace api2
} // namespace veldo
} // namespace zel
