#pragma once

#include "api2/comobject.h"
#include "api2/component.h"

#include <QVariantMap>

namespace zel {
namespace veldo {
namespace api2 {

class OmniDriveImpl;

// Velocity commands to the robot's drive, and the drive layout from the robot's parameters.
class OmniDrive : public ComObject
{
public:
    explicit OmniDrive(const ComId &id);
    ~OmniDrive() override;

    void setComId(const ComId &id);
    // Throws VeldoException "Invalid comID" when the bound connection is gone; nothing is sent.
    void setVelocity(float vx, float vy, float omega);
    // Whether a velocity would be published now: the bound connection is up and has taken the
    // robot's configuration. False when bound to no connection. (A robot whose configuration
    // keeps the drive topic to itself refuses it in the connection's thread, which reports it.)
    bool canSend() const;

    virtual void driveLayoutChangedEvent(double rb, double rw, double fctrl, double gear, double mer) {}

private:
    OmniDriveImpl *d;
};

class ParameterReader
{
public:
    virtual ~ParameterReader() = default;
    virtual void apply() = 0;
    virtual void store(const QVariantMap &parameters) = 0;
};

class OmniDriveImpl : public detail::ComponentImpl<OmniDrive, ParameterReader>
{
public:
    using ComponentImpl::ComponentImpl;
    void apply() override;
    void store(const QVariantMap &parameters) override;

private:
    double rb = 0, rw = 0, fctrl = 0, gear = 0, mer = 0;
};

} // namespace api2
} // namespace veldo
} // namespace zel
