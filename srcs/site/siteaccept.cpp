#include "srcs/site/siteaccept.h"

#include "srcs/base/fleetcommand.h"
#include "srcs/base/fleetsendgate.h"
#include "srcs/base/logging.h"
#include "srcs/site/masterdocument.h"

#include <QCoreApplication>

void SiteAccept::refuse(const QString &notice, NoticeBoard::Subject subject)
{
    // Two parts may give the same reason (commands that cannot travel): one notice.
    if (m_refusals.contains(notice))
        return;
    m_refusals << notice;
    m_refusalSubjects << subject;
}

void SiteAccept::hold(const QString &reason)
{
    m_holds << reason;
}

void SiteAccept::add(const QString &what, zel::veldo::api2::Ambrix4::Send send, MasterDocument &document, Part part)
{
    m_parts.append({what, send, &document, std::move(part)});
}

void SiteAccept::addCommand(const QString &what, MasterDocument &document, const QString &command,
                            std::function<QString()> key)
{
    if (!FleetCommand::canTravel(command)) {
        refuse(QCoreApplication::translate("SiteAccept",
                                           "Nothing was sent: the changes cannot be written as commands for the fleet master."));
        return;
    }
    add(what, zel::veldo::api2::Ambrix4::FleetcomRequest, document,
        [command, key = std::move(key)](zel::veldo::api2::Ambrix4 *fleet) {
            qCDebug(lcFleet).noquote() << command;
            FleetCommand::send(fleet, command);
            return key();
        });
}

SiteAccept::Outcome SiteAccept::send(zel::veldo::api2::Ambrix4 *fleet)
{
    Outcome outcome;
    if (!m_refusals.isEmpty()) {
        outcome.notices = m_refusals;
        outcome.subjects = m_refusalSubjects;
        return outcome;
    }
    if (!m_holds.isEmpty()) {
        outcome.open = true;
        for (const QString &reason : qAsConst(m_holds))
            outcome.notices << QCoreApplication::translate("SiteAccept", "Nothing was sent.") + QLatin1Char('\n') + reason;
        return outcome;
    }
    // The parts on a topic the master does not take from this console, named together.
    QList<zel::veldo::api2::Ambrix4::Send> refusedTopics;
    for (const Entry &entry : qAsConst(m_parts)) {
        if (!refusedTopics.contains(entry.send) && !FleetSendGate::takes(fleet, entry.send))
            refusedTopics << entry.send;
    }
    // A whole site's Accept sends every kind, edited or not: the operator is told what went on
    // the topic refused, not only what was edited.
    const bool wholeSite = m_parts.size() > 1;
    for (zel::veldo::api2::Ambrix4::Send send : qAsConst(refusedTopics)) {
        QStringList names;
        for (const Entry &entry : qAsConst(m_parts)) {
            if (entry.send == send)
                names << entry.what;
        }
        const QString parts = names.join(QCoreApplication::translate("SiteAccept", " and "));
        if (!wholeSite) {
            const QString what = QCoreApplication::translate("SiteAccept", "the edited %1").arg(parts);
            qCWarning(lcFleet).noquote() << "nothing sent: the fleet master does not take" << what << "from this console";
            outcome.notices << FleetSendGate::notTakenNotice(what);
            continue;
        }
        const QString topic = send == zel::veldo::api2::Ambrix4::FleetcomRequest
                                  ? QCoreApplication::translate("SiteAccept", "fleet commands")
                                  : QCoreApplication::translate("SiteAccept", "the %1").arg(parts);
        qCWarning(lcFleet).noquote() << "nothing sent: the fleet master does not take" << topic << "from this console";
        outcome.notices << FleetSendGate::notTakenNotice(topic) + QLatin1Char('\n')
                               + QCoreApplication::translate(
                                     "SiteAccept",
                                     "This Accept would have sent the %1 on it: every Accept of the site sends the path "
                                     "network, the goal poses and the stations together, edited or not, since the path "
                                     "network and the stations name goal poses.")
                                     .arg(parts);
    }
    if (!outcome.notices.isEmpty()) {
        outcome.open = true;
        return outcome;
    }
    for (const Entry &entry : qAsConst(m_parts))
        entry.document->sent(entry.part(fleet));
    outcome.sent = true;
    return outcome;
}

QList<NoticeBoard::Id> SiteAccept::raise(const Outcome &outcome)
{
    QList<NoticeBoard::Id> kept;
    for (int i = 0; i < outcome.notices.size(); ++i) {
        const NoticeBoard::Subject subject = outcome.subjects.value(i, NoticeBoard::Subject::None);
        const NoticeBoard::Id id = NoticeBoard::raiseOnBoard(outcome.notices.at(i), subject);
        if (outcome.open)
            kept << id;
    }
    return kept;
}

bool SiteAccept::sendAlone(const QString &what, const std::function<void(SiteAccept &)> &step)
{
    zel::veldo::api2::Ambrix4 *fleet = FleetSendGate::admitOrRefuse(what);
    if (!fleet)
        return false;
    SiteAccept accept;
    step(accept);
    return accept.send(fleet).sent;
}
