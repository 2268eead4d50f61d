#include "srcs/site/siteedit.h"

#include "api2/ambrix4.h"
#include "srcs/base/fleetcommand.h"
#include "srcs/base/fleetsendgate.h"
#include "srcs/base/logging.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/stationscontainer.h"

#include <QPointer>

namespace {

QPointer<SiteEdit> current;

// The master answers each send with a document; answers that never come (another console's
// change came first, the connection ended) are forgotten after this many.
constexpr int MaxPending = 8;

} // namespace

SiteEdit::SiteEdit(QObject *parent)
    : QObject(parent)
    , m_sendCheck([](const QString &what) { return FleetSendGate::admitOrRefuse(what); })
{
    current = this;
    const auto forward = [this](const QString &text) { documentRefused(text); };
    if (GoalPoseContainer *goalPoses = GoalPoseContainer::instance())
        connect(goalPoses, &GoalPoseContainer::documentUnread, this, forward);
    if (StationsContainer *stations = StationsContainer::instance())
        connect(stations, &StationsContainer::documentUnread, this, forward);
    if (PathNetwork *network = PathNetwork::instance())
        connect(network, &PathNetwork::documentUnread, this, forward);
}

SiteEdit::~SiteEdit() = default;

SiteEdit *SiteEdit::instance()
{
    return current;
}

void SiteEdit::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    emit openChanged();
}

void SiteEdit::begin()
{
    m_base.fill(std::nullopt);
    setOpen(true);
}

QString SiteEdit::readKey(MasterDocument::Kind kind)
{
    switch (kind) {
    case MasterDocument::GoalPoses:
        if (const GoalPoseContainer *goalPoses = GoalPoseContainer::instance())
            return goalPoses->readKey();
        break;
    case MasterDocument::Stations:
        if (const StationsContainer *stations = StationsContainer::instance())
            return stations->readKey();
        break;
    case MasterDocument::PathNetwork:
        if (const PathNetwork *network = PathNetwork::instance())
            return network->readKey();
        break;
    }
    return QString();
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

void SiteEdit::cancel()
{
    if (!m_open)
        return;
    setOpen(false);
    discard();
}

QVariantMap SiteEdit::accept()
{
    const Outcome outcome = acceptEdit();
    return {{QStringLiteral("sent"), outcome.sent},
            {QStringLiteral("open"), outcome.open},
            {QStringLiteral("notices"), outcome.notices}};
}

SiteEdit::Outcome SiteEdit::acceptEdit()
{
    GoalPoseContainer *goalPoses = GoalPoseContainer::instance();
    StationsContainer *stations = StationsContainer::instance();
    PathNetwork *network = PathNetwork::instance();
    Outcome outcome;
    if (!goalPoses || !stations || !network) {
        qCWarning(lcFleet) << "site edit not sent: the site's containers are not all there";
        setOpen(false);
        return outcome;
    }

    // Asked once, and first: without the connection nothing else matters (the gate tells the
    // operator). The three go through the one answer, so a connection that ends meanwhile
    // cannot part them here.
    zel::veldo::api2::Ambrix4 *component = m_sendCheck(QStringLiteral("edited site"));
    if (!component) {
        setOpen(false);
        discard();
        return outcome;
    }
    // A kind whose copy here is not the master's would replace the master's own; and as the
    // path network and the stations name goal poses, no kind goes without the others.
    for (const MasterDocument *document : {&goalPoses->document(), &stations->document(), &network->document()}) {
        if (document->isUnread()) {
            qCWarning(lcFleet).noquote() << "site edit not sent:" << document->arrivalNotice();
            outcome.notices << document->unsentNotice();
        }
    }
    // Stations waiting for their types are not the master's either: they may dock at a goal
    // pose the edit removes.
    if (stations->isWaiting() && !stations->document().isUnread()) {
        qCWarning(lcFleet) << "site edit not sent: the stations wait for the station types";
        outcome.notices << stations->waitingNotice();
        stations->askForTypes();
    }
    if (!outcome.notices.isEmpty()) {
        setOpen(false);
        discard();
        return outcome;
    }
    const QString refusal = stations->refusalReason();
    if (!refusal.isEmpty()) {
        qCWarning(lcFleet).noquote() << "site edit not sent:" << refusal;
        outcome.open = true;
        outcome.notices << tr("Nothing was sent.") + QLatin1Char('\n') + refusal;
        return outcome;
    }
    const QString positions = goalPoses->replaceCommand();
    const QString stationsCommand = stations->replaceCommand();
    if (!FleetCommand::canTravel(positions) || !FleetCommand::canTravel(stationsCommand)) {
        setOpen(false);
        discard();
        outcome.notices << tr("Nothing was sent: the changes cannot be written as commands for the fleet master.");
        return outcome;
    }

    // One Accept uses two topics: the path network's own and the fleet commands'. A topic the
    // master's configuration keeps from this console would take some parts and not the others,
    // so each is asked before anything goes; the edit stays for the operator.
    const struct
    {
        zel::veldo::api2::Ambrix4::Send send;
        QString what;
    } topics[] = {{zel::veldo::api2::Ambrix4::PathnetworkEdited, tr("the edited path network")},
                  {zel::veldo::api2::Ambrix4::FleetcomRequest, tr("the edited goal poses and stations")}};
    for (const auto &topic : topics) {
        if (!FleetSendGate::takes(component, topic.send)) {
            qCWarning(lcFleet).noquote() << "site edit not sent: the fleet master does not take" << topic.what;
            outcome.notices << FleetSendGate::notTakenNotice(topic.what);
        }
    }
    if (!outcome.notices.isEmpty()) {
        outcome.open = true;
        return outcome;
    }
    network->acceptNewPath();
    const QByteArray networkDocument = network->save();
    // An answer is awaited only of a kind the edit changed: the master's copy of a kind left as
    // it was may be its last document again, which is dropped unread, and an answer awaited
    // for ever would have every later document of the kind keyed.
    if (networkDocument != network->document().lastRead())
        m_pending[MasterDocument::PathNetwork] << Sent{networkDocument, std::nullopt};
    // The goal poses' and stations' keys are of the objects as they are now.
    if (!goalPoses->holdsRead())
        m_pending[MasterDocument::GoalPoses] << Sent{QByteArray(), goalPoses->contentKey()};
    if (!stations->holdsRead())
        m_pending[MasterDocument::Stations] << Sent{QByteArray(), stations->contentKey()};
    for (QList<Sent> &pending : m_pending) {
        while (pending.size() > MaxPending)
            pending.removeFirst();
    }
    qCDebug(lcFleet).noquote() << "site edit sent:" << logExcerpt(networkDocument);
    component->sendPathnetworkEdited(networkDocument.constData(), unsigned(networkDocument.size()));
    FleetCommand::send(component, positions);
    FleetCommand::send(component, stationsCommand);
    outcome.sent = true;
    setOpen(false);
    return outcome;
}

bool SiteEdit::keepsEdit(MasterDocument::Kind kind, const KeyOf &key, const QByteArray &bytes)
{
    SiteEdit *edit = instance();
    return edit && edit->arrived(kind, key, bytes);
}

const QString &SiteEdit::Sent::keyOf()
{
    if (!key)
        key = PathNetwork::contentKey(document);
    return *key;
}

bool SiteEdit::arrived(MasterDocument::Kind kind, const KeyOf &keyOf, const QByteArray &bytes)
{
    QList<Sent> &pending = m_pending[kind];
    if (!m_open && pending.isEmpty())
        return false;
    // Before the document is taken, the last one read is still the one the edit stands on.
    if (m_open && !m_base[kind])
        m_base[kind] = readKey(kind);
    // The master answers in order: sends before the one answered will not be.
    int answered = -1;
    for (int i = 0; !bytes.isEmpty() && answered < 0 && i < pending.size(); ++i) {
        if (pending[i].document == bytes)
            answered = i;
    }
    std::optional<QString> key;
    if (answered < 0 || m_open)
        key = answered >= 0 ? pending[answered].keyOf() : keyOf();
    for (int i = 0; answered < 0 && i < pending.size(); ++i) {
        if (pending[i].keyOf() == *key)
            answered = i;
    }
    if (answered >= 0)
        pending.erase(pending.begin(), pending.begin() + answered + 1);
    if (!m_open)
        return false;
    if (answered >= 0 || key == m_base[kind]) {
        m_base[kind] = key;
        return true;
    }
    // Someone else's site: the edit would be read over it, or sent over it. It goes, before
    // the document is read, so that the map shows the master's new site.
    qCInfo(lcFleet) << "site edit ended: the fleet master sent another site";
    setOpen(false);
    discard();
    emit ended(tr("The fleet master changed the site: the changes were not sent."));
    return false;
}

void SiteEdit::documentRefused(const QString &arrivalNotice)
{
    if (!m_open) {
        emit notice(arrivalNotice);
        return;
    }
    emit notice(arrivalNotice + QLatin1Char('\n') + tr("Accept will send nothing of this edit."));
}
