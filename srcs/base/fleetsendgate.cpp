#include "srcs/base/fleetsendgate.h"

#include "api2/ambrix4.h"

#include <QCoreApplication>

namespace {

// The console's sends to the fleet master, by the publisher that names them in a failure
// report, as the operator knows them.
QString sendNamed(const QString &publisher)
{
    if (publisher == QLatin1String("set_fleetcom_request"))
        return QCoreApplication::translate("FleetSendGate", "a fleet command");
    if (publisher == QLatin1String("set_pathnetwork_edited"))
        return QCoreApplication::translate("FleetSendGate", "the edited path network");
    if (publisher == QLatin1String("set_mapPlannerEdited"))
        return QCoreApplication::translate("FleetSendGate", "the edited navigation map");
    if (publisher == QLatin1String("set_mapDir_request"))
        return QCoreApplication::translate("FleetSendGate", "a map request");
    return QString();
}

} // namespace

FleetSendGate::FleetSendGate()
    : m_notConnected(lcFleet, "Not connected to the fleet master, nothing sent:")
{
}

FleetSendGate *FleetSendGate::instance()
{
    static FleetSendGate gate;
    return &gate;
}

zel::veldo::api2::Ambrix4 *FleetSendGate::admitOrRefuse(const QString &what, const QString &detail)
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

bool FleetSendGate::takeConnectionReport(const QString &line)
{
    static const QString Prefix = QStringLiteral("Error ");
    if (!line.startsWith(Prefix))
        return false;
    const int colon = line.indexOf(QLatin1Char(':'), Prefix.size());
    if (colon < 0)
        return false;
    const QString what = sendNamed(line.mid(Prefix.size(), colon - Prefix.size()));
    if (what.isEmpty())
        return false;
    // Which of the sends in flight failed the report does not say, only of which kind; the
    // connection may have ended before the thread published it, or the thread refused it.
    ++m_failures;
    emit sendFailed(tr("The connection to the fleet master ended while sending: %1 may not have been sent.").arg(what));
    return true;
}

void FleetSendGate::tellFailure(const QString &notice)
{
    ++m_failures;
    emit sendFailed(notice);
}
