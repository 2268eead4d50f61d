#pragma once

#include "api2/comobject.h"
#include "api2/component.h"

#include <QByteArray>
#include <QString>

namespace zel {
namespace veldo {
namespace api2 {

class PowerManagementImpl;

// The robot's battery and power readings.
class PowerManagement : public ComObject
{
public:
    explicit PowerManagement(const ComId &id);
    ~PowerManagement() override;

    void setComId(const ComId &id);

    virtual void readingsEvent(float battery_voltage, float system_current, bool ext_power, int num_chargers,
                               const char *batteryType, bool batteryLow, int batteryLowShutdownCounter)
    {
    }

private:
    PowerManagementImpl *d;
};

class PowerManagementReader
{
public:
    virtual ~PowerManagementReader() = default;
    virtual void apply() = 0;
    virtual void store(float battery_voltage, float system_current, bool ext_power, int num_chargers,
                       const QString &batteryType, bool batteryLow, int batteryLowShutdownCounter) = 0;
};

class PowerManagementImpl : public detail::ComponentImpl<PowerManagement, PowerManagementReader>
{
public:
    using ComponentImpl::ComponentImpl;
    void apply() override;
    void store(float battery_voltage, float system_current, bool ext_power, int num_chargers,
               const QString &batteryType, bool batteryLow, int batteryLowShutdownCounter) override;

private:
    float system_current = 0;
    float battery_voltage = 0;
    bool ext_power = false;
    int num_chargers = 0;
    QString batteryType = QStringLiteral("Pb");
    bool batteryLow = false;
    int batteryLowShutdownCounter = 0;
    // The text handed to the last callback; it stays valid until the next apply.
    QByteArray batteryTypeLatin1;
};

} // namespace api2
} // namespace veldo
} // namespace zel
