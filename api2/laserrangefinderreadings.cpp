#include "api2/laserrangefinderreadings.h"

#include <cstring>

namespace zel {
namespace veldo {
namespace api2 {

namespace {
void setValues(float *&buffer, unsigned int &count, QVector<float> &shared, const float *values, unsigned int size)
{
    // A shared buffer is neither reused nor freed here; it stays alive until the copy is made,
    // should the values come from it.
    QVector<float> previous;
    if (!shared.isEmpty()) {
        previous.swap(shared);
        buffer = nullptr;
        count = 0;
    }
    if (size != count) {
        delete[] buffer;
        count = size;
        buffer = size ? new float[size] : nullptr;
    }
    if (size)
        std::memcpy(buffer, values, size * sizeof(float));
}

void shareValues(float *&buffer, unsigned int &count, QVector<float> &shared, const QVector<float> &values)
{
    if (shared.isEmpty())
        delete[] buffer;
    shared = values;
    count = unsigned(shared.size());
    // Only read through this pointer: the vector's buffer may be shared with the sender's.
    buffer = count ? const_cast<float *>(shared.constData()) : nullptr;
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
    if (m_sharedRanges.isEmpty())
        delete[] ranges;
    if (m_sharedIntensities.isEmpty())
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
    if (!other.m_sharedRanges.isEmpty())
        setRanges(other.m_sharedRanges);
    else
        setRanges(other.ranges, other.rangesSize);
    if (!other.m_sharedIntensities.isEmpty())
        setIntensities(other.m_sharedIntensities);
    else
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
    setValues(ranges, rangesSize, m_sharedRanges, values, size);
}

void LaserRangeFinderReadings::setIntensities(const float *values, unsigned int size)
{
    setValues(intensities, intensitiesSize, m_sharedIntensities, values, size);
}

void LaserRangeFinderReadings::setRanges(const QVector<float> &values)
{
    shareValues(ranges, rangesSize, m_sharedRanges, values);
}

void LaserRangeFinderReadings::setIntensities(const QVector<float> &values)
{
    shareValues(intensities, intensitiesSize, m_sharedIntensities, values);
}

} // namespace api2
} // namespace veldo
} // namespace zel
