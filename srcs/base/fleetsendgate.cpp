#include "srcs/base/fleetsendgate.h"

#include "rpc/exception.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>

namespace {

using Send = zel::veldo::api2::Ambrix4::Send;

struct Publisher
{
    const char *name;
    Send send;
};

// The console's sends to the fleet master, by the publisher that names them in a failure
// report.
const Publisher Publishers[] = {
    {"set_fleetcom_request", zel::veldo::api2::Ambrix4::FleetcomRequest},
    {"set_pathnetwork_edited", zel::veldo::api2::Ambrix4::PathnetworkEdited},
    {"set_mapPlannerEdited", zel::veldo::api2::Ambrix4::MapPlannerEdited},
    {"set_mapDir_request", zel::veldo::api2::Ambrix4::MapDirRequest},
};

// A send as the operator knows it.
QString sendNamed(Send send)
{
    switch (send) {
    case zel::veldo::api2::Ambrix4::FleetcomRequest:
        return QCoreApplication::translate("FleetSendGate", "a fleet command");
    case zel::veldo::api2::Ambrix4::PathnetworkEdited:
        return QCoreApplication::translate("FleetSendGate", "the edited path network");
    case zel::veldo::api2::Ambrix4::MapPlannerEdited:
        return QCoreApplication::translate("FleetSendGate", "the edited navigation map");
    case zel::veldo::api2::Ambrix4::MapDirRequest:
        break;
    }
    return QCoreApplication::translate("FleetSendGate", "a map request");
}

// Whether a publication's failure text (zel::rpc::Exception::what()) begins with the message of
// the code: the bus writes the code's message, then any detail.
bool failedWith(const QString &reason, zel::rpc::ErrorCode code)
{
    return reason.startsWith(zel::rpc::Exception::messageFromErrorCode(code));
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

bool FleetSendGate::takes(zel::veldo::api2::Ambrix4 *fleet, zel::veldo::api2::Ambrix4::Send send)
{
    return fleet && fleet->canSend(send);
}

QString FleetSendGate::notTakenNotice(const QString &what)
{
    return tr("The fleet master does not take %1 from this console: nothing was sent.").arg(what);
}

bool FleetSendGate::takeConnectionReport(const QString &line)
{
    static const QString Prefix = QStringLiteral("Error ");
    static const QString Separator = QStringLiteral(": ");
    if (!line.startsWith(Prefix))
        return false;
    const int colon = line.indexOf(Separator, Prefix.size());
    if (colon < 0)
        return false;
    const QStringRef publisher = line.midRef(Prefix.size(), colon - Prefix.size());
    const auto known = std::find_if(std::begin(Publishers), std::end(Publishers),
                                    [&](const Publisher &p) { return publisher == QLatin1String(p.name); });
    if (known == std::end(Publishers))
        return false;
    // Which of the sends in flight of that kind failed the report does not say.
    const QString what = sendNamed(known->send);
    const QString reason = line.mid(colon + Separator.size());
    ++m_failures;
    if (failedWith(reason, zel::rpc::NoConnection))
        emit sendFailed(tr("The connection to the fleet master ended while sending: %1 may not have been sent.").arg(what));
    else if (failedWith(reason, zel::rpc::AccessDenied) || failedWith(reason, zel::rpc::NoSuchTopic))
        emit sendFailed(tr("The fleet master refused %1 from this console: %2").arg(what, reason));
    else
        emit sendFailed(tr("Sending %1 failed: %2").arg(what, reason));
    emit failedOn(known->send);
    return true;
}

void FleetSendGate::tellFailure(const QString &notice)
{
    ++m_failures;
    emit sendFailed(notice);
}
