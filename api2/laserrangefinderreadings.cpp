#include "api2/laserrangefinderreadings.h"

#include <cstring>

namespace zel {
namespace veldo {
namespace api2 {

namespace {
void setValues(float *&buffer, unsigned int &count, const float *values, unsigned int size)
{
    if (size != count) {
        delete[] buffer;
        count = size;
        buffer = size ? new float[size] : nullptr;
    }
    if (size)
        std::memcpy(buffer, values, size * sizeof(float));
}
} // namespace

LaserRangeFinderReadings::LaserRangeFinderReadings()
    : frame_id(new char[1]{'\0'})
{
}

LaserRangeFinderReadings::LaserRangeFinderReadings(const LaserRangeFinderReadings &other)
    : frame_id(new char[1]{'\0'})
{
    copyFrom(other);
}

LaserRangeFinderReadings &LaserRangeFinderReadings::operator=(const LaserRangeFinderReadings &other)
{
    // Copying from itself would read buffers the setters have just freed.
    if (this != &other)
        copyFrom(other);
    return *this;
}

LaserRangeFinderReadings::~LaserRangeFinderReadings()
{
    delete[] frame_id;
    delete[] ranges;
    delete[] intensities;
}

void LaserRangeFinderReadings::copyFrom(const LaserRangeFinderReadings &other)
{
    seq = other.seq;
    stamp = other.stamp;
    angle_min = other.angle_min;
    angle_max = other.angle_max;
    angle_increment = other.angle_increment;
    time_increment = other.time_increment;
    scan_time = other.scan_time;
    range_min = other.range_min;
    range_max = other.range_max;
    setFrameId(other.frame_id);
    setRanges(other.ranges, other.rangesSize);
    setIntensities(other.intensities, other.intensitiesSize);
}

void LaserRangeFinderReadings::setFrameId(const char *text)
{
    const size_t size = text ? std::strlen(text) : 0;
    char *copy = new char[size + 1];
    if (size)
        std::memcpy(copy, text, size);
    copy[size] = '\0';
    delete[] frame_id;
    frame_id = copy;
}

void LaserRangeFinderReadings::setRanges(const float *values, unsigned int size)
{
    setValues(ranges, rangesSize, values, size);
}

void LaserRangeFinderReadings::setIntensities(const float *values, unsigned int size)
{
    setValues(intensities, intensitiesSize, values, size);
}

} // namespace api2
} // namespace veldo
} // namespace zel
