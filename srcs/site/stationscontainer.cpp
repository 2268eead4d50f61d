#include "srcs/site/stationscontainer.h"

#include "srcs/base/fleetcommand.h"
#include "srcs/base/fleetobjectmap.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/base/logging.h"
#include "srcs/base/modelvalue.h"
#include "srcs/robots/masterrestclient.h"
#include "srcs/base/numberformat.h"
#include "srcs/base/pose.h"
#include "srcs/site/siteedit.h"
#include "srcs/site/station.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace {

QPointer<StationsContainer> current;

const QByteArray NoDocument = QByteArrayLiteral("{ \"DATA\": [] }");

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

// A station in a content key: numbers to the digits a command carries them with.
QString keyLine(int id, double x, double y, double phi, const QString &stationType, int dockingPoseId)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(id)
        .arg(formatReal(x), formatReal(y), formatReal(phi), stationType)
        .arg(dockingPoseId);
}

QString keyOf(const QMap<int, Station *> &stations)
{
    QStringList lines;
    for (const Station *s : stations)
        lines << keyLine(s->id(), s->x(), s->y(), s->phi(), s->stationType(), s->dockingPoseId());
    return lines.join(QLatin1Char(';'));
}

} // namespace

StationsContainer::StationsContainer(QObject *parent)
    : QObject(parent)
{
    current = this;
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
    station->setStationType(knownStationTypes().value(0));
    m_stations.insert(station->id(), station);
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

void StationsContainer::load(const QByteArray &data, bool force)
{
    if (force)
        m_document.readNextInFull();
    if (!m_document.arrives(data)) {
        qCDebug(lcStations).noquote()
            << "StationsContainer::load - Received identical smartstations data - data size:" << data.size();
        return;
    }

    const QStringList types = knownStationTypes();
    qCDebug(lcStations).noquote() << "station types:" << types;
    if (types.isEmpty()) {
        m_waiting = true;
        return;
    }
    m_waiting = false;

    const JsonReader::Result read = JsonReader::parseObject(data, DocumentLimits::Stations);
    if (read.refused(lcStations, QtWarningMsg, QStringLiteral("stations document refused:"), data)) {
        // The stations held stay as they are, but they are no longer the master's.
        if (m_document.refused(read.reason()))
            emit documentUnread(m_document.arrivalNotice());
        return;
    }
    QMap<int, Station *> incoming = StationsContainer::read(read.object());
    const bool keep = SiteEdit::keepsEdit(MasterDocument::Stations, [&incoming] { return keyOf(incoming); });
    m_document.taken(data);
    m_read.clear();
    m_read.reserve(incoming.size());
    for (const Station *s : qAsConst(incoming))
        m_read.append({s->id(), s->x(), s->y(), s->phi(), s->stationType(), s->dockingPoseId()});
    if (keep) {
        qDeleteAll(incoming);
        return;
    }
    merge(std::move(incoming));
}

QMap<int, Station *> StationsContainer::read(const QJsonObject &document)
{
    QMap<int, Station *> incoming;
    const QJsonArray entries = document.value(QStringLiteral("DATA")).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        Station *station = new Station(JsonReader::toInt(entry.value(QStringLiteral("id"))));
        station->setPose(JsonReader::toDouble(entry.value(QStringLiteral("x"))),
                         JsonReader::toDouble(entry.value(QStringLiteral("y"))),
                         JsonReader::toDouble(entry.value(QStringLiteral("phi"))));
        station->setStationType(JsonReader::toString(entry.value(QStringLiteral("stationType"))));
        station->setDockingPoseId(JsonReader::toInt(entry.value(QStringLiteral("approachLocation"))));
        FleetObjectMap::insertReplacing(incoming, station);
    }
    return incoming;
}

void StationsContainer::merge(QMap<int, Station *> incoming)
{
    if (incoming.isEmpty() && m_stations.isEmpty()) {
        qCDebug(lcStations).noquote() << "StationsContainer::load - poses are identical to current poses";
        return;
    }

    QList<int> gone;
    for (Station *station : qAsConst(m_stations)) {
        const Station *update = incoming.value(station->id());
        if (!update) {
            gone << station->id();
            continue;
        }
        station->setPose(update->pose()->x(), update->pose()->y(), update->pose()->phi());
        station->takeDocumentValues(update->stationType(), update->dockingPoseId());
    }
    for (auto i = incoming.begin(); i != incoming.end();) {
        if (m_stations.contains(i.key())) {
            ++i;
            continue;
        }
        addStation_i(i.value());
        i = incoming.erase(i);
    }
    for (int id : qAsConst(gone))
        delete m_stations.take(id);
    qDeleteAll(incoming);
    emit countChanged(count());
}

void StationsContainer::stationTypesReceived()
{
    if (!m_waiting)
        return;
    load(m_document.last(), true);
}

void StationsContainer::on_poseDeleted(int id)
{
    // The operator's deletion: a goal pose a document leaves out may come back with the next,
    // and the approach pose stays the master's until the operator changes it.
    for (Station *station : qAsConst(m_stations)) {
        if (station->dockingPoseId() == id)
            station->setDockingPoseId(-1);
    }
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
    const Station *station = m_waiting || m_document.isUnread() ? nullptr : unsendableStation();
    if (!station)
        return QString();
    // A station added before the catalogue arrived has no type at all.
    if (station->stationType().isEmpty())
        return tr("Station %1 has no station type.").arg(station->id());
    return tr("The station type of station %1 holds white space.").arg(station->id());
}

void StationsContainer::askForTypes()
{
    // The catalogue was asked for when the connection came up; that request may have failed or
    // run out of time, and nothing asks again by itself.
    if (MasterRestClient *client = MasterRestClient::instance())
        client->askAgain();
}

QString StationsContainer::waitingNotice() const
{
    return m_waiting ? tr("Nothing was sent: the station types have not arrived, so the stations shown are not the "
                          "fleet master's. The console asks the fleet master for them again.")
                     : QString();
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
    return keyOf(m_stations);
}

QString StationsContainer::readKey() const
{
    // The values of the last document read are kept.
    QStringList lines;
    for (const ReadStation &s : m_read)
        lines << keyLine(s.id, s.x, s.y, s.phi, s.stationType, s.dockingPoseId);
    return lines.join(QLatin1Char(';'));
}

bool StationsContainer::acceptChanges()
{
    if (m_document.isUnread()) {
        qCWarning(lcStations).noquote() << "stations not sent: the fleet master's last stations document was refused:"
                                        << m_document.reason();
        return false;
    }
    if (m_waiting) {
        qCWarning(lcStations).noquote() << "stations not sent: the stations document waits for the station types";
        askForTypes();
        return false;
    }
    if (const Station *station = unsendableStation()) {
        qCWarning(lcStations).noquote().nospace()
            << "stations not sent: station " << station->id() << " has the station type \""
            << station->stationType() << "\", which is empty or holds white space";
        return false;
    }
    const QString command = replaceCommand();
    qCDebug(lcStations).noquote() << command;
    return FleetCommand::send(command);
}

bool StationsContainer::holdsRead() const
{
    if (m_read.size() != m_stations.size())
        return false;
    auto read = m_read.cbegin();
    for (const Station *s : m_stations) {
        if (s->id() != read->id || differsBeyondNoise(s->x(), read->x) || differsBeyondNoise(s->y(), read->y)
            || differsBeyondNoise(s->phi(), read->phi) || s->stationType() != read->stationType
            || s->dockingPoseId() != read->dockingPoseId)
            return false;
        ++read;
    }
    return true;
}

void StationsContainer::rejectChanges()
{
    // Nothing changed: merge() would find the document's stations the same and change nothing.
    if (!m_waiting && holdsRead())
        return;
    // Back to the last document read, which is the master's last one unless that could not
    // be read; with none read yet, back to no stations.
    const QByteArray &document = m_document.lastRead().isEmpty() ? NoDocument : m_document.lastRead();
    merge(read(JsonReader::parseObject(document, DocumentLimits::Stations).object()));
}
