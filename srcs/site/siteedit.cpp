#include "srcs/site/siteedit.h"

#include "api2/ambrix4.h"
#include "srcs/base/editorend.h"
#include "srcs/base/fleetsendgate.h"
#include "srcs/base/logging.h"
#include "srcs/base/noticeboard.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/site/masterdocument.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/sitearrival.h"
#include "srcs/site/stationscontainer.h"

SiteEdit::SiteEdit(QObject *parent)
    : QObject(parent)
    , m_sendCheck([](const QString &what) { return FleetSendGate::admitOrRefuse(what); })
    , m_arrivalCheck([] { return SiteArrival::check(SiteArrival::SiteKinds); })
{
    forEachDocument([this](MasterDocument &document) {
        connect(&document, &MasterDocument::changedUnderEdit, this, &SiteEdit::masterChanged);
    });
}

SiteEdit::~SiteEdit()
{
    forEachDocument([](MasterDocument &document) { document.endEdit(); });
}

void SiteEdit::forEachDocument(const std::function<void(MasterDocument &)> &f) const
{
    if (GoalPoseContainer *goalPoses = GoalPoseContainer::instance())
        f(goalPoses->document());
    if (StationsContainer *stations = StationsContainer::instance())
        f(stations->document());
    if (PathNetwork *network = PathNetwork::instance())
        f(network->document());
}

void SiteEdit::setOpen(bool open)
{
    // Opening an open edit changes nothing: it stands on what it stood on.
    if (m_open == open)
        return;
    if (open)
        forEachDocument([](MasterDocument &document) { document.beginEdit(); });
    else
        forEachDocument([](MasterDocument &document) { document.endEdit(); });
    m_open = open;
    emit openChanged();
}

void SiteEdit::begin()
{
    setOpen(true);
}

void SiteEdit::discard()
{
    if (PathNetwork *network = PathNetwork::instance())
        network->rejectChanges();
    if (GoalPoseContainer *goalPoses = GoalPoseContainer::instance())
        goalPoses->rejectChanges();
    if (StationsContainer *stations = StationsContainer::instance())
        stations->rejectChanges();
    if (NavAreaContainer *areas = NavAreaContainer::instance())
        areas->rejectChanges();
}

void SiteEdit::end(EndReason reason)
{
    m_endReason = reason;
    setOpen(false);
    // What was told of the open edit ends with it.
    NoticeBoard::withdrawFromBoard(m_acceptNotices);
    if (reason != Accepted)
        discard();
}

void SiteEdit::cancel()
{
    if (!m_open)
        return;
    end(Cancelled);
}

void SiteEdit::endUnasked(EditorEnd::Reason reason)
{
    if (!m_open)
        return;
    switch (reason) {
    case EditorEnd::ConnectionLost:
        qCInfo(lcFleet) << "site edit ended: the connection was lost";
        break;
    case EditorEnd::LocalizationModeChanged:
        qCInfo(lcFleet) << "site edit ended: the localisation mode changed";
        break;
    case EditorEnd::MapRecording:
        qCInfo(lcFleet) << "site edit ended: the fleet master is recording a map";
        break;
    }
    // A recording that a connection's first document reports ends it as a switch of the mode
    // does; only the words differ.
    end(reason == EditorEnd::ConnectionLost ? ConnectionLost : LocalizationModeChanged);
    NoticeBoard::raiseOnBoard(EditorEnd::notice(reason));
}

QVariantMap SiteEdit::accept()
{
    return acceptEdit().toVariantMap();
}

SiteEdit::Outcome SiteEdit::acceptEdit()
{
    return Outcome::told(m_acceptNotices, [this] { return send(); });
}

SiteEdit::Outcome SiteEdit::send()
{
    GoalPoseContainer *goalPoses = GoalPoseContainer::instance();
    StationsContainer *stations = StationsContainer::instance();
    PathNetwork *network = PathNetwork::instance();
    if (!goalPoses || !stations || !network) {
        qCWarning(lcFleet) << "site edit not sent: the site's containers are not all there";
        end(NotSent);
        Outcome outcome;
        outcome.reason = NotSent;
        return outcome;
    }
    // Whether the master's site moved on past what the edit stands on, at any layer, is asked
    // first: a document of the master's that came before the press but is still being read
    // would be applied after the send, over it: another console's site lost without a word.
    // Asking takes what the connection holds, which may end the connection (its end was
    // waiting), and the edit with it.
    const bool wasOpen = m_open;
    const SiteArrival::State arrival = m_arrivalCheck ? m_arrivalCheck() : SiteArrival::State();
    if (wasOpen && !m_open) {
        qCInfo(lcFleet) << "site edit not sent: the edit ended while the fleet master's documents were taken";
        // Whatever ended it decided the window's mode (a lost connection, the mapping mode):
        // the Accept tells why, so that the window does not put its own end over it.
        Outcome outcome;
        outcome.reason = m_endReason;
        return outcome;
    }
    // Asked once: without the connection nothing else matters (the gate tells the operator).
    // The three go through the one answer, so a connection that ends meanwhile cannot part
    // them here.
    zel::veldo::api2::Ambrix4 *component = m_sendCheck(QStringLiteral("edited site"));
    if (!component) {
        end(NotSent);
        Outcome outcome;
        outcome.reason = NotSent;
        return outcome;
    }
    // What the arriving document holds decides the edit once it is applied (it ends the edit if
    // it is someone else's), so the edit waits for the operator's next press. Path layout and
    // status are no part of it.
    if (arrival.holdsAccept()) {
        Outcome outcome;
        outcome.open = true;
        outcome.held = true;
        outcome.notices << heldNotice(arrival);
        return outcome;
    }
    SiteAccept accept;
    network->acceptChanges(accept);
    goalPoses->acceptChanges(accept);
    stations->acceptChanges(accept);
    Outcome outcome;
    static_cast<SiteAccept::Outcome &>(outcome) = accept.send(component);
    if (outcome.open)
        return outcome;
    outcome.reason = outcome.sent ? Accepted : NotSent;
    if (outcome.sent)
        qCDebug(lcFleet) << "site edit sent";
    end(outcome.reason);
    return outcome;
}

QString SiteEdit::heldNotice(const SiteArrival::State &arrival)
{
    if (!arrival.arriving.isEmpty()) {
        qCInfo(lcFleet) << "site edit not sent: a site document of the fleet master's is still being read";
        return tr("Nothing was sent: the fleet master's site is arriving. Press Accept again once it is shown.");
    }
    // What an earlier connection left, or nothing, is shown: sent, it would replace the master's
    // own site, which this connection has not brought yet. Said so that it stays true whatever
    // comes: should the master send nothing more, a kind not come by the bound is taken to be
    // none; should its site come and be the one shown, the edit stays open. What the Accept
    // past the bound does at the master is said plainly: it replaces all three kinds with the
    // map's, and empties a kind the map shows none of.
    QStringList kinds;
    for (MasterDocument::Kind kind : arrival.awaited) {
        switch (kind) {
        case MasterDocument::GoalPoses:
            kinds << tr("goal poses");
            break;
        case MasterDocument::Stations:
            kinds << tr("stations");
            break;
        case MasterDocument::PathNetwork:
            kinds << tr("path network");
            break;
        case MasterDocument::LocalisationMap:
        case MasterDocument::NavigationMap:
            // Not asked for by this editor.
            break;
        }
    }
    const QString named = kinds.size() < 2 ? kinds.value(0)
                                           : tr("%1 and %2").arg(QStringList(kinds.mid(0, kinds.size() - 1)).join(tr(", ")),
                                                                  kinds.last());
    qCInfo(lcFleet).noquote() << "site edit not sent: the fleet master's" << named
                              << "not come yet in this connection";
    const int seconds = qMax(1, (arrival.msLeft + 999) / 1000);
    return tr("Nothing was sent: the fleet master had not yet sent its %1 in this connection, so the map might not "
              "have shown its site. Press Accept again once that has come, or after %2 s to send the edit as it is: "
              "Accept then replaces the fleet master's goal poses, stations and path network with what the map "
              "shows, and a kind the map shows none of is emptied at the fleet master.")
        .arg(named)
        .arg(seconds);
}

void SiteEdit::masterChanged(MasterDocument::Change change)
{
    if (!m_open)
        return;
    // Someone else's site: the edit would be read over it, or sent over it. It goes before the
    // document is shown, so that the map shows the master's new site. When the connection's
    // first document of the kind came only after the editor opened, the edit was made on what
    // an earlier connection left, or on nothing: the master's site arrived, it need not have
    // changed. When the stations the edit stands on came with their types and differ where the
    // operator changed the ones shown meanwhile, neither change can be kept without losing the
    // other.
    QString text;
    EndReason reason = MasterChanged;
    switch (change) {
    case MasterDocument::Change::Another:
        qCInfo(lcFleet) << "site edit ended: the fleet master sent another site";
        text = tr("The fleet master changed the site: the changes were not sent.");
        break;
    case MasterDocument::Change::Arrived:
        qCInfo(lcFleet) << "site edit ended: the fleet master's site arrived after the editor opened";
        text = tr("The fleet master's site arrived after the editor opened: the changes were not sent.");
        reason = SiteArrived;
        break;
    case MasterDocument::Change::DiffersWhereEdited:
        qCInfo(lcFleet) << "site edit ended: the fleet master's stations differ where the operator changed them";
        text = tr("The fleet master's stations, shown once their station types came, differ at a station you "
                  "changed meanwhile: the changes were not sent.");
        reason = DiffersWhereEdited;
        break;
    }
    end(reason);
    NoticeBoard::raiseOnBoard(text);
    emit ended(text);
}
