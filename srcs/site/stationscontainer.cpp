#include "srcs/site/stationscontainer.h"

#include "srcs/base/fleetcommand.h"
#include "srcs/base/fleetobjectmap.h"
#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/base/logging.h"
#include "srcs/base/noticeboard.h"
#include "srcs/base/numberformat.h"
#include "srcs/base/pose.h"
#include "srcs/robots/masterrestclient.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/site/siteaccept.h"
#include "srcs/site/station.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

QPointer<StationsContainer> current;

QStringList knownStationTypes()
{
    const MasterRestClient *client = MasterRestClient::instance();
    return client ? client->stationTypeNames() : QStringList();
}

// The master reads a command as blank-separated words: a type with white space in it, or
// none at all, would shift every word after it.
bool isSendableType(const QString &type)
{
    return !type.isEmpty() && std::none_of(type.cbegin(), type.cend(), [](QChar c) { return c.isSpace(); });
}

// A station's line in a content key: numbers to the digits a command carries them with, the
// type with its length in front, so that no type (one with blanks among them) reads as more
// stations or other values.
QString keyLine(const StationsContainer::ReadStation &s)
{
    return QStringLiteral("%1 %2 %3 %4 %5:%6 %7")
        .arg(s.id)
        .arg(formatReal(s.x), formatReal(s.y), formatReal(s.phi))
        .arg(s.stationType.size())
        .arg(s.stationType)
        .arg(s.dockingPoseId);
}

} // namespace

StationsContainer::StationsContainer(QObject *parent)
    : QObject(parent)
    , m_document(MasterDocument::Stations, &StationsContainer::keyOf)
{
    current = this;
    connect(&m_document, &MasterDocument::unread, this, &StationsContainer::documentUnread);
    if (GoalPoseContainer *goalPoses = GoalPoseContainer::instance())
        connect(goalPoses, &GoalPoseContainer::poseDeleted, this, &StationsContainer::on_poseDeleted);
}

StationsContainer::~StationsContainer()
{
    qCDebug(lcStations).noquote() << "StationsContainer::~StationsContainer()";
    FleetObjectMap::deleteAll(m_stations);
}

StationsContainer *StationsContainer::instance()
{
    return current;
}

Station *StationsContainer::findStation(int id) const
{
    return m_stations.value(id);
}

QVariantList StationsContainer::stations() const
{
    return FleetObjectMap::list(m_stations);
}

void StationsContainer::removeStation(int id)
{
    delete m_stations.take(id);
    emit countChanged(count());
}

void StationsContainer::addNewStation(double x, double y)
{
    Station *station = new Station(FleetObjectMap::smallestFreeId(m_stations), this);
    station->setPose(x, y, 0);
    // None while the types are unknown: the operator chooses one once they came.
    station->setStationType(knownStationTypes().value(0));
    m_stations.insert(station->id(), station);
    if (isWaiting())
        m_whileWaiting.added << station;
    emit countChanged(count());
}

QVariant StationsContainer::findStationAt(double x, double y) const
{
    return FleetObjectMap::findAt(m_stations, x, y);
}

void StationsContainer::addStation_i(Station *station)
{
    qCDebug(lcStations).noquote().nospace() << "StationsContainer::addStation " << station->id();
    station->setParent(this);
    FleetObjectMap::insertReplacing(m_stations, station);
}

StationsContainer::Reading StationsContainer::readDocument(const QByteArray &data)
{
    // Keyed here too: the key is what an Accept and the master's answers to it compare.
    return JsonReader::readObject<Keyed<QVector<ReadStation>>>(
        data, DocumentLimits::Stations, [](const QJsonObject &document) {
            const QVector<ReadStation> read = StationsContainer::read(document);
            return Keyed<QVector<ReadStation>>{read, keyOf(read)};
        });
}

void StationsContainer::load(const QByteArray &data, bool force, const Reading *reading)
{
    if (force)
        m_document.readNextInFull();
    if (!m_document.arrives(data)) {
        qCDebug(lcStations).noquote()
            << "StationsContainer::load - Received identical smartstations data - data size:" << data.size();
        return;
    }
    readArrived(data, reading);
}

void StationsContainer::readWaiting(const QByteArray &data)
{
    m_document.readsWaiting(data);
    readArrived(data, nullptr);
}

void StationsContainer::readArrived(const QByteArray &data, const Reading *reading)
{
    const QStringList types = knownStationTypes();
    qCDebug(lcStations).noquote() << "station types:" << types;
    if (types.isEmpty()) {
        // Read again from its bytes once the types come. What the operator changes of the
        // stations shown meanwhile is what differs from them now.
        const bool wasWaiting = isWaiting();
        if (!wasWaiting)
            m_whileWaiting.shown = shownStations();
        m_document.setWaiting(true);
        // With a request on its way the types may still come; its failure tells.
        const MasterRestClient *client = MasterRestClient::instance();
        if (!wasWaiting && !(client && client->isAsking()))
            tellTypesMissing();
        return;
    }
    if (isWaiting()) {
        m_document.setWaiting(false);
        // What was told of the stations waiting no longer holds.
        NoticeBoard::withdrawFromBoard(NoticeBoard::Subject::StationTypesAwaited);
    }

    const Reading readHere = reading ? Reading() : readDocument(data);
    const Reading &read = reading ? *reading : readHere;
    if (read.result.refused(lcStations, QtWarningMsg, QStringLiteral("stations document refused:"), data)) {
        // The stations held stay as they are, but they are no longer the master's.
        m_document.refused(read.result.reason());
        forgetWaitingEdits();
        return;
    }
    // Kept as what Cancel returns to, whether or not it is shown now.
    const MasterDocument::Taken taken = m_document.take(data, read.values);
    if (MasterDocument::shows(taken)) {
        if (taken == MasterDocument::Taken::ShowInEdit)
            showUnderEdit(m_document.content());
        else
            merge(m_document.content());
    }
    // What the operator did while a document waited is part of the edit now, or gone with it.
    forgetWaitingEdits();
}

QVector<StationsContainer::ReadStation> StationsContainer::read(const QJsonObject &document)
{
    QMap<int, ReadStation> byId;
    const QJsonArray entries = document.value(QStringLiteral("DATA")).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const int id = JsonReader::toInt(entry.value(QStringLiteral("id")));
        byId.insert(id, {id, JsonReader::toDouble(entry.value(QStringLiteral("x"))),
                         JsonReader::toDouble(entry.value(QStringLiteral("y"))),
                         JsonReader::toDouble(entry.value(QStringLiteral("phi"))),
                         JsonReader::toString(entry.value(QStringLiteral("stationType"))),
                         JsonReader::toInt(entry.value(QStringLiteral("approachLocation")))});
    }
    return byId.values().toVector();
}

QString StationsContainer::keyOf(const QVector<ReadStation> &stations)
{
    QStringList lines;
    lines.reserve(stations.size());
    for (const ReadStation &s : stations)
        lines << keyLine(s);
    return lines.join(QLatin1Char(';'));
}

void StationsContainer::merge(const QVector<ReadStation> &stations, bool tell)
{
    if (stations.isEmpty() && m_stations.isEmpty()) {
        qCDebug(lcStations).noquote() << "StationsContainer::load - poses are identical to current poses";
        return;
    }

    QMap<int, const ReadStation *> incoming;
    for (const ReadStation &s : stations)
        incoming.insert(s.id, &s);
    QList<int> gone;
    for (Station *station : qAsConst(m_stations)) {
        const ReadStation *update = incoming.value(station->id());
        if (!update) {
            gone << station->id();
            continue;
        }
        station->setPose(update->x, update->y, update->phi);
        station->takeDocumentValues(update->stationType, update->dockingPoseId);
    }
    for (const ReadStation *s : qAsConst(incoming)) {
        if (m_stations.contains(s->id))
            continue;
        auto *station = new Station(s->id);
        station->setPose(s->x, s->y, s->phi);
        station->setStationType(s->stationType);
        station->setDockingPoseId(s->dockingPoseId);
        addStation_i(station);
    }
    for (int id : qAsConst(gone))
        delete m_stations.take(id);
    if (tell)
        emit countChanged(count());
}

QMap<int, StationsContainer::ReadStation> StationsContainer::shownStations() const
{
    QMap<int, ReadStation> shown;
    for (const Station *s : m_stations) {
        if (!m_whileWaiting.added.contains(const_cast<Station *>(s)))
            shown.insert(s->id(), {s->id(), s->x(), s->y(), s->phi(), s->stationType(), s->dockingPoseId()});
    }
    return shown;
}

bool StationsContainer::approachDeleted(const ReadStation &s, const QMap<int, ReadStation> &now) const
{
    const auto then = m_whileWaiting.shown.constFind(s.id);
    if (then == m_whileWaiting.shown.constEnd() || then->dockingPoseId != s.dockingPoseId)
        return m_whileWaiting.deletedGoalPoses.contains(s.dockingPoseId);
    // The approach the operator saw: cleared where the deletion cleared it, unless the operator
    // has given the station an approach since.
    const auto cleared = m_whileWaiting.clearedApproaches.constFind(s.id);
    const auto held = now.constFind(s.id);
    return cleared != m_whileWaiting.clearedApproaches.constEnd() && *cleared == s.dockingPoseId
           && held != now.constEnd() && held->dockingPoseId == -1;
}

bool StationsContainer::withWaitingEdits(QVector<ReadStation> &stations) const
{
    const QMap<int, ReadStation> now = shownStations();
    QVector<ReadStation> kept;
    kept.reserve(stations.size());
    QMap<int, const ReadStation *> documents;
    for (const ReadStation &s : qAsConst(stations))
        documents.insert(s.id, &s);
    // The stations shown then that the operator changed or removed, and what became of each.
    QMap<int, std::optional<ReadStation>> edited;
    for (const ReadStation &then : qAsConst(m_whileWaiting.shown)) {
        const auto held = now.constFind(then.id);
        if (held == now.constEnd()) {
            edited.insert(then.id, std::nullopt);
            continue;
        }
        ReadStation compared = *held;
        // An approach cleared by the operator's deletion of its goal pose is the deletion's,
        // laid over the document's station below.
        if (compared.dockingPoseId == -1 && m_whileWaiting.clearedApproaches.value(then.id, -1) == then.dockingPoseId)
            compared.dockingPoseId = then.dockingPoseId;
        if (keyLine(compared) != keyLine(then))
            edited.insert(then.id, *held);
    }
    // A station the document holds as it was shown takes the operator's change; one it holds as
    // the operator left it (both made the same change, or both removed it) loses nothing. Any
    // other would lose one of the two changes.
    for (auto e = edited.cbegin(); e != edited.cend(); ++e) {
        const ReadStation *document = documents.value(e.key());
        const bool asShown = document && keyLine(*document) == keyLine(m_whileWaiting.shown.value(e.key()));
        const bool asLeft = document ? e.value() && keyLine(*document) == keyLine(*e.value()) : !e.value();
        if (!asShown && !asLeft)
            return false;
    }
    for (const ReadStation &s : qAsConst(stations)) {
        const auto e = edited.constFind(s.id);
        if (e != edited.constEnd()) {
            if (e.value())
                kept << *e.value();
            continue;
        }
        kept << s;
        if (approachDeleted(s, now))
            kept.last().dockingPoseId = -1;
    }
    stations = kept;
    return true;
}

void StationsContainer::showUnderEdit(const QVector<ReadStation> &document)
{
    QVector<ReadStation> stations = document;
    if (!withWaitingEdits(stations)) {
        qCInfo(lcStations) << "the stations document that waited differs at a station the operator changed meanwhile";
        // Ends the edit, whose Cancel shows the document; shown here as well should none end it.
        m_document.differsWhereEdited();
        merge(document);
        return;
    }
    // The operator's stations are kept aside: every other station held is the document's now.
    QList<Station *> added;
    for (const QPointer<Station> &station : qAsConst(m_whileWaiting.added)) {
        if (station && m_stations.value(station->id()) == station)
            added << m_stations.take(station->id());
    }
    merge(stations, false);
    // Those whose ids the master's stations hold take the smallest ids free once the others
    // are back, in the order of their ids.
    QList<Station *> renumbered;
    for (Station *station : qAsConst(added)) {
        if (m_stations.contains(station->id()))
            renumbered << station;
        else
            m_stations.insert(station->id(), station);
    }
    for (Station *station : qAsConst(renumbered)) {
        station->renumber(FleetObjectMap::smallestFreeId(m_stations));
        m_stations.insert(station->id(), station);
    }
    emit countChanged(count());
}

void StationsContainer::forgetWaitingEdits()
{
    m_whileWaiting = WhileWaiting();
}

void StationsContainer::stationTypesReceived()
{
    if (!isWaiting())
        return;
    // The document the open edit stands on first, so that a later one is held against it.
    const QByteArray latest = m_document.last();
    if (const QByteArray *base = m_document.unreadBase()) {
        if (*base != latest) {
            readWaiting(QByteArray(*base));
            // The edit may have ended, or the base been refused: the latest is read all the same.
        }
    }
    readWaiting(latest);
    // A catalogue without types: the document goes on waiting.
    if (isWaiting())
        tellTypesMissing();
}

void StationsContainer::stationTypesFailed()
{
    if (isWaiting())
        tellTypesMissing();
}

void StationsContainer::tellTypesMissing()
{
    // A master without stations, beside a map that shows none, misses nothing for want of the
    // types. Read here, once a failure is told, not for every document that waits.
    if (m_stations.isEmpty()) {
        const Reading waiting = readDocument(m_document.last());
        if (waiting.result.isValid() && waiting.values.content.isEmpty())
            return;
    }
    // The failure itself is logged where it happened.
    qCInfo(lcStations).noquote() << "stations not shown: their document waits for station types that are not on their way";
    const QString notice = typesMissingNotice();
    // Until the types come and the stations are shown.
    NoticeBoard::raiseOnBoard(notice, NoticeBoard::Subject::StationTypesAwaited);
    emit typesMissing(notice);
}

QString StationsContainer::typesMissingNotice() const
{
    // What was read last is what the map shows of the master's stations, beside an open edit and
    // once it is gone: the edit's own stations are no word of the master's either way.
    return m_document.content().isEmpty()
               ? tr("The station types have not arrived from the fleet master, so its stations are not shown.")
               : tr("The station types have not arrived from the fleet master, so the stations shown are not its "
                    "own.");
}

void StationsContainer::on_poseDeleted(int id)
{
    // The operator's deletion: a goal pose a document leaves out may come back with the next,
    // and the approach pose stays the master's until the operator changes it.
    for (Station *station : qAsConst(m_stations)) {
        if (station->dockingPoseId() != id)
            continue;
        // The document that waits holds these stations too: the deletion is laid over it once
        // it is shown in the edit, where it holds the approach the operator saw cleared.
        if (isWaiting() && !m_whileWaiting.added.contains(station))
            m_whileWaiting.clearedApproaches.insert(station->id(), id);
        station->setDockingPoseId(-1);
    }
    if (isWaiting())
        m_whileWaiting.deletedGoalPoses.insert(id);
}

const Station *StationsContainer::unsendableStation() const
{
    for (const Station *station : qAsConst(m_stations)) {
        if (!isSendableType(station->stationType()))
            return station;
    }
    return nullptr;
}

QString StationsContainer::refusalReason() const
{
    const Station *station = isWaiting() || m_document.isUnread() ? nullptr : unsendableStation();
    if (!station)
        return QString();
    // A station added before the catalogue arrived has no type at all.
    if (station->stationType().isEmpty())
        return tr("Station %1 has no station type.").arg(station->id());
    return tr("The station type of station %1 holds white space.").arg(station->id());
}

MasterRestClient::Ask StationsContainer::askForTypes()
{
    // The catalogue was asked for when the connection came up; that request may have failed or
    // run out of time, and nothing asks again by itself.
    MasterRestClient *client = MasterRestClient::instance();
    return client ? client->askAgain() : MasterRestClient::Ask::NotAsked;
}

QStringList StationsContainer::waitingNotices() const
{
    if (!isWaiting())
        return {};
    // What an Accept now would do about it.
    const MasterRestClient *client = MasterRestClient::instance();
    const QString request = requestNotice(client ? client->nextAsk() : MasterRestClient::Ask::NotAsked);
    return request.isEmpty() ? QStringList{typesMissingNotice()} : QStringList{typesMissingNotice(), request};
}

QString StationsContainer::requestNotice(MasterRestClient::Ask ask)
{
    switch (ask) {
    case MasterRestClient::Ask::Asked:
        return tr("The console asks the fleet master for them again.");
    case MasterRestClient::Ask::StillAsking:
        return tr("The console is still waiting for the fleet master to answer its request for them.");
    case MasterRestClient::Ask::NotAsked:
        break;
    }
    return QString();
}

QString StationsContainer::replaceCommand() const
{
    QStringList texts{QStringLiteral("ReplaceStations")};
    for (const Station *station : qAsConst(m_stations)) {
        texts << FleetCommand(QStringLiteral("Station %1 %2 %3 %4 %5 %6"))
                     .arg(station->id())
                     .arg(station->pose()->x())
                     .arg(station->pose()->y())
                     .arg(station->pose()->phi())
                     .arg(station->stationType())
                     .arg(station->dockingPoseId())
                     .text();
    }
    return texts.join(QLatin1Char(' '));
}

QString StationsContainer::contentKey() const
{
    QVector<ReadStation> held;
    held.reserve(m_stations.size());
    for (const Station *s : m_stations)
        held.append({s->id(), s->x(), s->y(), s->phi(), s->stationType(), s->dockingPoseId()});
    return keyOf(held);
}

void StationsContainer::acceptChanges(SiteAccept &accept)
{
    if (m_document.isUnread()) {
        qCWarning(lcStations).noquote() << "stations not sent: the fleet master's last stations document was refused:"
                                        << m_document.reason();
        accept.refuse(m_document.unsentNotice());
        return;
    }
    // Stations waiting for their types are not the master's: they may dock at a goal pose the
    // edit removes, and replacing the master's with them would delete them.
    if (isWaiting()) {
        qCWarning(lcStations).noquote() << "stations not sent: the stations document waits for the station types";
        // That nothing went, and the edit with it, stays true; what the map shows of the
        // stations once the edit is gone holds until the types come; what the console does about
        // it (a request went now, or the answer to one on its way is awaited) until that
        // request ends (MasterRestClient).
        accept.refuse(tr("Nothing was sent: the station types had not arrived from the fleet master. The edit is "
                         "closed, and its changes are gone."));
        accept.refuse(typesMissingNotice(), NoticeBoard::Subject::StationTypesAwaited);
        const QString request = requestNotice(askForTypes());
        if (!request.isEmpty())
            accept.refuse(request, NoticeBoard::Subject::StationTypesRequest);
        return;
    }
    if (const Station *station = unsendableStation()) {
        qCWarning(lcStations).noquote().nospace()
            << "stations not sent: station " << station->id() << " has the station type \""
            << station->stationType() << "\", which is empty or holds white space";
        accept.hold(refusalReason());
        return;
    }
    accept.addCommand(tr("stations"), m_document, replaceCommand(), [this] { return contentKey(); });
}

bool StationsContainer::acceptChanges()
{
    return SiteAccept::sendAlone(QStringLiteral("edited stations"), [this](SiteAccept &accept) { acceptChanges(accept); });
}

void StationsContainer::rejectChanges()
{
    forgetWaitingEdits();
    // Nothing changed: the stations held are, as the master would get them, those read.
    if (!isWaiting() && contentKey() == m_document.readKey())
        return;
    // Back to the last document read, which is the master's last one unless that could not
    // be read; with none read yet, back to no stations.
    merge(m_document.content());
    if (isWaiting())
        m_whileWaiting.shown = shownStations();
}
