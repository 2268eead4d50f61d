#pragma once

#include "srcs/base/fleetcomponent.h"
#include "srcs/base/logging.h"

#include <QObject>
#include <QString>

// The one door to the fleet master for everything the console sends it: fleet commands, the
// edited path network, the edited navigation map and the map commands. A send while the
// fleet-master connection is down would be lost without a word in the connection's own thread,
// and the scene would carry on as if it had gone; so it is refused here, before anything
// leaves, with a counted warning and sendRefused(), which the scene answers with a notice.
class FleetSendGate : public QObject
{
    Q_OBJECT

public:
    // The process's gate; it lives as long as the process.
    static FleetSendGate *instance();

    // The fleet component through which `what` (with `detail`, for the log) may be sent now.
    // nullptr, and nothing may be sent, when no component is registered (a warning) or its
    // connection is not up (a counted warning and sendRefused()). Any thread.
    static zel::veldo::api2::Ambrix4 *component(const QString &what, const QString &detail = QString());

    // How many sends were refused for want of the connection so far.
    quint64 refusals() const { return m_notConnected.count(); }

signals:
    // Emitted in the refusing thread.
    void sendRefused();

private:
    FleetSendGate();

    RepeatedWarning m_notConnected;
};
