#pragma once

namespace zel {
namespace veldo {
namespace api2 {

// One image size a camera offers, with the name of its pixel format (Latin-1).
class CameraFormat
{
public:
    CameraFormat();
    CameraFormat(const CameraFormat &other);
    CameraFormat &operator=(const CameraFormat &other);
    virtual ~CameraFormat();

    // Replaces the name by a copy of text; a null pointer gives an empty name.
    void setName(const char *text);

    int width = 0;
    int height = 0;
    char *name;
};

} // namespace api2
} // namespace veldo
} // namespace zel
