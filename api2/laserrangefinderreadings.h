#pragma once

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
};

} // namespace api2
} // namespace veldo
} // namespace zel
