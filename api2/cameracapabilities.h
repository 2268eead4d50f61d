#pragma once

#include "api2/cameraformat.h"

namespace zel {
namespace veldo {
namespace api2 {

// What a camera offers: its controls as flags, its name (Latin-1) and its formats.
class CameraCapabilities
{
public:
    CameraCapabilities();
    CameraCapabilities(const CameraCapabilities &other);
    CameraCapabilities &operator=(const CameraCapabilities &other);
    virtual ~CameraCapabilities();

    // Replaces the name by a copy of text; a null pointer gives an empty name.
    void setName(const char *text);
    // Appends a copy of format. The array grows geometrically, so appending is linear.
    void appendFormat(const CameraFormat &format);
    void appendFormat(int width, int height, const char *name);
    // Makes room for count formats in all, so that appending up to count allocates nothing.
    void reserveFormats(unsigned int count);

    bool brightness = false;
    bool contrast = false;
    bool saturation = false;
    bool autoWhiteBalance = false;
    bool gain = false;
    bool whiteBalanceTemperature = false;
    bool backlightCompensation = false;
    bool autoExposure = false;
    bool exposure = false;
    bool autoFocus = false;
    bool focus = false;
    bool sharpness = false;

    char *name;
    CameraFormat *formats = nullptr;
    unsigned int numFormats = 0;

private:
    void copyFrom(const CameraCapabilities &other);

    unsigned int capacity = 0;
};

} // namespace api2
} // namespace veldo
} // namespace zel
