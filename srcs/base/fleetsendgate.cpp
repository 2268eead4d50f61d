#include "srcs/base/fleetsendgate.h"

#include "api2/ambrix4.h"

FleetSendGate::FleetSendGate()
    : m_notConnected(lcFleet, "Not connected to the fleet master, nothing sent:")
{
}

FleetSendGate *FleetSendGate::instance()
{
    static FleetSendGate gate;
    return &gate;
}

zel::veldo::api2::Ambrix4 *FleetSendGate::component(const QString &what, const QString &detail)
{
    const QString tail = detail.isEmpty() ? QString() : QStringLiteral(": ") + detail;
    zel::veldo::api2::Ambrix4 *fleet = fleetComponent();
    if (!fleet) {
        qCWarning(lcFleet).noquote().nospace() << what << " dropped, no fleet component" << tail;
        return nullptr;
    }
    // Asked of the connection itself, not of the status the scene shows: that follows the
    // connection only at the next event processing.
    if (!fleet->canSend()) {
        FleetSendGate *gate = instance();
        gate->m_notConnected.warn(what + tail);
        emit gate->sendRefused();
        return nullptr;
    }
    return fleet;
}
