#pragma once

#include "api2/comobject.h"
#include "api2/component.h"
#include "api2/laserrangefinderreadings.h"

#include <QVariantMap>
#include <QVector>

namespace zel {
namespace veldo {
namespace api2 {

class LaserRangeFinderImpl;

// The latest scan of one of a robot's laser scanners.
class LaserRangeFinder : public ComObject
{
public:
    explicit LaserRangeFinder(const ComId &id);
    ~LaserRangeFinder() override;

    void setComId(const ComId &id);

    virtual void scanEvent(const LaserRangeFinderReadings &scan) {}

private:
    LaserRangeFinderImpl *d;
};

class LaserRangeFinderReader
{
public:
    virtual ~LaserRangeFinderReader() = default;
    virtual void copyTo(LaserRangeFinderReader *other) = 0;
    virtual void apply() = 0;
    virtual void store(const QVector<float> &ranges, const QVector<float> &intensities,
                       const QVariantMap &parameters) = 0;
};

class LaserRangeFinderImpl : public detail::ComponentImpl<LaserRangeFinder, LaserRangeFinderReader>
{
public:
    using ComponentImpl::ComponentImpl;

    void copyTo(LaserRangeFinderReader *other) override;
    void apply() override;
    void store(const QVector<float> &ranges, const QVector<float> &intensities,
               const QVariantMap &parameters) override;

    int number = 0;
    LaserRangeFinderReadings readings;
};

} // namespace api2
} // namespace veldo
} // namespace zel
