#pragma once

#include "api2/comobject.h"
#include "api2/component.h"

namespace zel {
namespace veldo {
namespace api2 {

class PoseImpl;

// The robot's pose as the robot publishes it.
class Pose : public ComObject
{
public:
    explicit Pose(const ComId &id);
    ~Pose() override;

    void setComId(const ComId &id);

    virtual void poseEvent(double x, double y, double phi, double errx, double erry, double errphi,
                           unsigned int sequence)
    {
    }

private:
    PoseImpl *d;
};

class PoseReader
{
public:
    virtual ~PoseReader() = default;
    virtual void apply() = 0;
    virtual void store(double x, double y, double phi, double errx, double erry, double errphi,
                       unsigned int sequence) = 0;
};

class PoseImpl : public detail::ComponentImpl<Pose, PoseReader>
{
public:
    using ComponentImpl::ComponentImpl;
    void apply() override;
    void store(double x, double y, double phi, double errx, double erry, double errphi,
               unsigned int sequence) override;

private:
    double x = 0, y = 0, phi = 0, errx = 0, erry = 0, errphi = 0;
    unsigned int sequence = 0;
};

} // namespace api2
} // namespace veldo
} // namespace zel
