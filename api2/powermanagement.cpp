#include "api2/powermanagement.h"

namespace zel {
namespace veldo {
namespace api2 {

ZEL_API2_SINGLE_LIST_COMPONENT(PowerManagement, PowerManagementImpl, addPowerManagementReader,
                               removePowerManagementReader)

void PowerManagementImpl::apply()
{
    QMutexLocker locker(&mutex);
    batteryTypeLatin1 = batteryType.toLatin1();
    owner->readingsEvent(battery_voltage, system_current, ext_power, num_chargers, batteryTypeLatin1.constData(),
                         batteryLow, batteryLowShutdownCounter);
}

void PowerManagementImpl::store(float battery_voltage, float system_current, bool ext_power, int num_chargers,
                                const QString &batteryType, bool batteryLow, int batteryLowShutdownCounter)
{
    QMutexLocker locker(&mutex);
    this->battery_voltage = battery_voltage;
    this->system_current = system_current;
    this->ext_power = ext_power;
    this->num_chargers = num_chargers;
    this->batteryType = batteryType;
    this->batteryLow = batteryLow;
    this->batteryLowShutdownCounter = batteryLowShutdownCounter;
}

} // namespace api2
} // namespace veldo
} // namespace zel
