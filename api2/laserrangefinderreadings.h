#pragma once

#include <QVector>

namespace zel {
namespace veldo {
namespace api2 {

// One laser scan with its parameters. Owns its frame identifier (Latin-1) and value buffers.
class LaserRangeFinderReadings
{
public:
    LaserRangeFinderReadings();
    LaserRangeFinderReadings(const LaserRangeFinderReadings &other);
    LaserRangeFinderReadings &operator=(const LaserRangeFinderReadings &other);
    ~LaserRangeFinderReadings();

    // Replaces frame_id by a copy of text; a null pointer gives an empty text.
    void setFrameId(const char *text);
    // Copy size values in; the buffer is reallocated only when the count changes.
    void setRanges(const float *values, unsigned int size);
    void setIntensities(const float *values, unsigned int size);
    // Take the values without copying them: the readings share the vector's buffer, read-only.
    // A scan of a few million ranges is stored while the connection's data lock is held, and
    // the application's thread waits for that lock.
    void setRanges(const QVector<float> &values);
    void setIntensities(const QVector<float> &values);

    unsigned int seq = 0;
    unsigned int stamp = 0;
    float angle_min = 0;
    float angle_max = 0;
    float angle_increment = 0;
    float time_increment = 0;
    float scan_time = 0;
    float range_min = 0;
    float range_max = 0;
    char *frame_id;
    float *ranges = nullptr;
    unsigned int rangesSize = 0;
    float *intensities = nullptr;
    unsigned int intensitiesSize = 0;

private:
    void copyFrom(const LaserRangeFinderReadings &other);

    // Not empty while ranges / intensities point into them rather than to buffers of their own.
    QVector<float> m_sharedRanges;
    QVector<float> m_sharedIntensities;
};

} // namespace api2
} // namespace veldo
} // namespace zel
