#include "srcs/controller/myambrix4.h"

#include "srcs/base/fleetcommand.h"
#include "srcs/base/fleetcomponent.h"
#include "srcs/base/fleetsendgate.h"
#include "srcs/base/documentlimits.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/site/masterdocument.h"
#include "srcs/controller/jobcontainer.h"
#include "srcs/base/jsonreader.h"
#include "srcs/base/noticeboard.h"
#include "srcs/robots/mycom.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/pathnetworkdocument.h"
#include "srcs/site/pathstatus.h"
#include "srcs/site/sitearrival.h"
#include "srcs/base/platform.h"
#include "srcs/base/pose.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcom.h"
#include "srcs/robots/robotcontainer.h"
#include "srcs/site/stationscontainer.h"

#include <QJsonDocument>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <utility>

namespace {

QPointer<MyAmbrix4> current;

// The pixels all previews of one directory may take together (64 MB as 32-bit pixels).
const qint64 MaxPreviewPixels = 16 * 1000 * 1000;

const QString NamesKey = QStringLiteral("names");
const QString DefaultKey = QStringLiteral("default");
const QString PreviewNamesKey = QStringLiteral("previewNames");

// The document's object; nothing when it does not parse (the reason to the debug stream when
// asked for).
std::optional<QJsonObject> readObject(const QByteArray &json, const ValueLimit &limit, bool logError = true)
{
    const JsonReader::Result read = JsonReader::parse(json, limit);
    if (read.refused([logError](const QString &reason) {
            if (logError)
                qCDebug(lcFleet).noquote() << reason;
        }))
        return std::nullopt;
    return read.object();
}

// Robot ids as ascending runs: "3, 7-9, 12".
QString idRanges(const QList<int> &ids)
{
    QStringList runs;
    for (int i = 0; i < ids.size();) {
        int j = i;
        while (j + 1 < ids.size() && ids.at(j + 1) == ids.at(j) + 1)
            ++j;
        runs << (i == j ? QString::number(ids.at(i)) : QStringLiteral("%1-%2").arg(ids.at(i)).arg(ids.at(j)));
        i = j + 1;
    }
    return logExcerpt(runs.join(QStringLiteral(", ")).toUtf8());
}

// A map's document keeps only the content key of its pixels: the image is the map provider's.
QString mapKeyOf(const QString &key)
{
    return key;
}

QVariantMap mapParameters(const zel::veldo::api2::Ambrix4MapInfo &info)
{
    return {{QStringLiteral("offsetx"), info.offsetx},
            {QStringLiteral("offsety"), info.offsety},
            {QStringLiteral("resolution"), info.resolution}};
}

} // namespace

MyAmbrix4::MyAmbrix4()
    : QObject()
    , Ambrix4()
    , m_localisationMap(QStringLiteral("LocalisationMap"))
    , m_navigationMap(QStringLiteral("NavigationMap"))
    , m_localisationMapDocument(MasterDocument::LocalisationMap, &mapKeyOf)
    , m_navigationMapDocument(MasterDocument::NavigationMap, &mapKeyOf)
    , m_endedNavigationMap(QStringLiteral("EndedNavigationMap"))
    , m_previewDecoder(QStringLiteral("MapPreviews"))
    , m_badPreviewRange(lcFleet, "map preview outside the directory's payload, the map is listed without it")
    , m_droppedPreviews(lcFleet, "too many map previews in one directory, the maps beyond are listed without one")
    , m_robotLimitWarning(lcRobots, "Robots left out of the robot table, beyond the number the setting \"maxRobots\" allows:")
    , m_fileLimitWarning(lcRobots, "Robots left out of the robot table, too few file descriptors left for their connections:")
    , m_noFilesToOpen(lcRobots, "Robot connection not opened yet, too few file descriptors left:")
{
    qRegisterMetaType<RobotInfo>("RobotInfo");
    qRegisterMetaType<QMap<int, RobotInfo>>("QMap<int,RobotInfo>");
    // Robots are made and removed on a later turn of the event loop, outside the connection's
    // event processing, which must not see components of its connection come and go.
    connect(this, &MyAmbrix4::smartRobotInfoChanged, this, &MyAmbrix4::on_smartRobotInfoChanged,
            Qt::QueuedConnection);
    connect(&m_localisationMap, &MapDecompressor::mapChanged, this,
            [this](const QImage &image, const QVariantMap &parameters, const QByteArray &data, const QString &key) {
                if (takeMap(m_localisationMapDocument, data, key))
                    emit localisationMapChanged(image, parameters);
            });
    connect(&m_navigationMap, &MapDecompressor::mapChanged, this,
            [this](const QImage &image, const QVariantMap &parameters, const QByteArray &data, const QString &key) {
                if (takeMap(m_navigationMapDocument, data, key))
                    emit navigationMapChanged(image, parameters);
            });
    connect(&m_endedNavigationMap, &MapDecompressor::mapChanged, this,
            [this](const QImage &, const QVariantMap &, const QByteArray &, const QString &key) {
                tellMapUnanswered(MasterDocument::answered(std::exchange(m_unansweredMap, {}), key));
            });
    connect(&m_endedNavigationMap, &MapDecompressor::mapRefused, this,
            [this] { tellMapUnanswered(std::exchange(m_unansweredMap, {})); });
    connect(&m_localisationMap, &MapDecompressor::mapRefused, this,
            [this](const QByteArray &data, const QString &reason) { mapRefused(m_localisationMapDocument, data, reason); });
    connect(&m_navigationMap, &MapDecompressor::mapRefused, this,
            [this](const QByteArray &data, const QString &reason) { mapRefused(m_navigationMapDocument, data, reason); });
    addSiteKinds();
    connect(&m_previewDecoder, &PeerImageDecoder::decodedAll, this, &MyAmbrix4::takeMapDirectory);
    m_openTimer.setSingleShot(true);
    m_openTimer.setInterval(0);
    connect(&m_openTimer, &QTimer::timeout, this, &MyAmbrix4::openPendingConnections);
    if (const MyCom *com = MyCom::instance())
        connect(com, &MyCom::connectionStatusChanged, this, &MyAmbrix4::on_connectionStatusChanged);
    // Every route to the fleet master refuses at the gate; the scene hears of it here.
    connect(FleetSendGate::instance(), &FleetSendGate::sendRefused, this, &MyAmbrix4::sendRefused);
    connect(FleetSendGate::instance(), &FleetSendGate::sendFailed, this, &MyAmbrix4::sendFailed);
    current = this;
    setFleetComponent(this);
}

MyAmbrix4::~MyAmbrix4()
{
    qCDebug(lcFleet) << "MyAmbrix4::~MyAmbrix4()";
    if (fleetComponent() == this)
        setFleetComponent(nullptr);
}

MyAmbrix4 *MyAmbrix4::instance()
{
    return current;
}

// Fleet commands

bool MyAmbrix4::clearAllPathNetworkNodes(int robotId)
{
    return FleetCommand(QStringLiteral("ClearAllPathNetworkNodes %1")).arg(robotId).send();
}

bool MyAmbrix4::setRobotPose(int veldoId, double x, double y, double phi)
{
    return FleetCommand(QStringLiteral("SetRobotPose %1 %2 %3 %4")).arg(veldoId).arg(x).arg(y).arg(phi).send();
}

bool MyAmbrix4::gotoPosition(int robotId, int posId)
{
    return FleetCommand(QStringLiteral("GotoPosition %1 %2")).arg(robotId).arg(posId).send();
}

bool MyAmbrix4::startMapping(int robotId, const QString &mapName)
{
    // The name travels between double quotes: a quote in it would end the name early and let
    // the rest be read as more of the command (a line break is refused for every command).
    if (mapName.contains(QLatin1Char('"'))) {
        qCWarning(lcFleet).noquote() << "map name refused, a double quote would split the command:"
                                     << logExcerpt(mapName.toUtf8());
        return false;
    }
    return FleetCommand(QStringLiteral("StartMapping %1 \"%2\"")).arg(robotId).arg(mapName).send();
}

bool MyAmbrix4::stopMapping(int robotId)
{
    const bool sent = FleetCommand(QStringLiteral("StopMapping %1")).arg(robotId).send();
    m_mappingEndAsked = m_mappingEndAsked || sent;
    return sent;
}

bool MyAmbrix4::abortMapping()
{
    const bool sent = FleetCommand::send(QStringLiteral("AbortMapping"));
    m_mappingEndAsked = m_mappingEndAsked || sent;
    return sent;
}

bool MyAmbrix4::deleteJob(int jobId)
{
    return FleetCommand(QStringLiteral("DeleteJob %1")).arg(jobId).send();
}

bool MyAmbrix4::endTask(int robotId)
{
    return FleetCommand(QStringLiteral("EndTask %1")).arg(robotId).send();
}

bool MyAmbrix4::clearError(int robotId)
{
    return FleetCommand(QStringLiteral("ClearError %1")).arg(robotId).send();
}

bool MyAmbrix4::abortJobAndClearError(int robotId)
{
    return FleetCommand(QStringLiteral("AbortJobAndClearError %1")).arg(robotId).send();
}

bool MyAmbrix4::storeCurrentPosition(int robotId)
{
    const RobotContainer *robots = RobotContainer::instance();
    const Robot *robot = robots ? robots->findRobot(robotId) : nullptr;
    const GoalPoseContainer *goalPoses = GoalPoseContainer::instance();
    if (!robot || !goalPoses)
        return false;
    // Nothing is made here: the new goal pose comes with the master's next locations document.
    const Pose *pose = robot->pose();
    return FleetCommand(QStringLiteral("TeachPosition %1 %2 %3 %4 0 0"))
        .arg(goalPoses->nextFreeId())
        .arg(pose->x())
        .arg(pose->y())
        .arg(pose->phi())
        .send();
}

bool MyAmbrix4::setPersonTrackingEnabled(int robotId, bool enable)
{
    JobContainer *jobs = JobContainer::instance();
    if (!jobs)
        return false;
    const int jobId = jobs->personTrackingEnabled(robotId);
    if (enable && jobId == 0) {
        const int newJobId = jobs->newJobId();
        if (newJobId < 0) {
            qCWarning(lcFleet).noquote() << "person tracking of robot" << robotId << "not started: no free job id";
            return false;
        }
        return FleetCommand(QStringLiteral("PushJob FollowPerson %1 %2 %3")).arg(newJobId).arg(1).arg(robotId).send();
    }
    if (jobId > 0) {
        // Asked to follow while already following: the request ends the running job.
        return FleetCommand(QStringLiteral("EndJob %1")).arg(jobId).send();
    }
    return false;
}

bool MyAmbrix4::startPersonTracking(int robotId, double x, double y)
{
    const JobContainer *jobs = JobContainer::instance();
    const int jobId = jobs ? jobs->personTrackingEnabled(robotId) : 0;
    if (jobId <= 0) {
        qCDebug(lcFleet) << "MyAmbrix4::startPersonTracking no job found";
        return false;
    }
    const bool sent = FleetCommand(QStringLiteral("UpdateJob StartFollowPerson %1 %2 %3")).arg(jobId).arg(x).arg(y).send();
    qCDebug(lcFleet) << "MyAmbrix4::startPersonTracking " << jobId << " x:" << x << " y:" << y;
    return sent;
}

bool MyAmbrix4::admitOrRefuseSend(const QString &what)
{
    return FleetSendGate::admitOrRefuse(what) != nullptr;
}

// Map directory and map commands

QVariant MyAmbrix4::mapList() const
{
    return QVariant(m_mapNames);
}

bool MyAmbrix4::isDefaultMap(const QString &mapName) const
{
    return m_mapNames.indexOf(mapName) == m_defaultMapIndex;
}

QString MyAmbrix4::mapName(int index) const
{
    if (index < 0 || index >= m_mapNames.size())
        return QStringLiteral("na");
    return m_mapNames.at(index);
}

bool MyAmbrix4::mapListContains(const QString &mapName) const
{
    return m_mapNames.contains(mapName);
}

bool MyAmbrix4::setDefaultMap(int index)
{
    return sendMapCommand(QStringLiteral("SetDefaultMap"), index);
}

bool MyAmbrix4::deleteMap(int index)
{
    return sendMapCommand(QStringLiteral("DeleteMap"), index);
}

bool MyAmbrix4::sendMapCommand(const QString &command, int index)
{
    if (index < 0 || index >= m_mapNames.size())
        return false;
    zel::veldo::api2::Ambrix4 *fleet = FleetSendGate::admitOrRefuse(QStringLiteral("map command"), command);
    if (!fleet)
        return false;
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("command"), command},
                                                      {QStringLiteral("mapname"), m_mapNames.at(index)}})
                                .toJson(QJsonDocument::Indented);
    qCDebug(lcFleet).noquote() << json;
    fleet->sendMapDirRequest(json.constData(), uint(json.size()));
    return true;
}

void MyAmbrix4::mapDirWithDataEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                                    const unsigned int dataSize)
{
    const QByteArray json = RobotCom::viewOf(jsonData, jsonDataSize);
    qCDebug(lcFleet).noquote() << "mapDirWithDataEvent" << logExcerpt(json) << dataSize;
    MapDirectory directory;
    const JsonReader::Result read = MapDirectory::read(json, RobotCom::viewOf(data, dataSize), &directory);
    if (read.refused(lcFleet, QtDebugMsg, QStringLiteral("map directory does not parse:")))
        return;
    for (int i = 0; i < directory.badRanges; ++i)
        m_badPreviewRange.warn();
    if (directory.droppedPreviews > 0)
        m_droppedPreviews.warn(QString::number(directory.droppedPreviews));
    // The same list again brings nothing new; its previews are not even decoded.
    if (directory.sameListAs(m_requestedDirectory))
        return;
    m_requestedDirectory = directory;
    m_requestedDirectory.previews.clear();
    const QVariantMap tag{{NamesKey, directory.names},
                          {DefaultKey, directory.defaultIndex},
                          {PreviewNamesKey, directory.previewNames}};
    m_previewDecoder.decodeAll(directory.previews, tag, MaxPreviewPixels);
}

void MyAmbrix4::takeMapDirectory(const QVector<QImage> &previews, const QVariant &tag)
{
    const QVariantMap directory = tag.toMap();
    const QStringList previewNames = directory.value(PreviewNamesKey).toStringList();
    QMap<QString, QImage> taken;
    for (int i = 0; i < previews.size() && i < previewNames.size(); ++i) {
        if (!previews.at(i).isNull())
            taken.insert(previewNames.at(i), previews.at(i));
    }
    m_mapNames = directory.value(NamesKey).toStringList();
    m_defaultMapIndex = directory.value(DefaultKey).toInt();
    m_mapPreviews = taken;
    emit mapListChanged();
}

void MyAmbrix4::mapDir_responseEvent(const char *jsonData, const unsigned int jsonDataSize, const char *, const unsigned int)
{
    qCDebug(lcFleet).noquote() << "mapDir_responseEvent" << logExcerpt(RobotCom::viewOf(jsonData, jsonDataSize));
}

// A map in the bytes of the last one changes nothing within a connection, as a site document
// does not (MasterDocument::wouldRead()): it is not decoded again, and holds no Accept.
void MyAmbrix4::mapEvent(const char *data, unsigned int dataSize, const zel::veldo::api2::Ambrix4MapInfo &info)
{
    qCDebug(lcFleet) << "mapEvent dataSize:" << dataSize;
    if (dataSize == 0 || !data)
        return;
    const QByteArray map(data, int(dataSize));
    if (!m_localisationMapDocument.wouldRead(map))
        return;
    m_localisationMap.setCompressedMap(map, mapParameters(info));
}

void MyAmbrix4::mapPlannerEvent(const char *data, unsigned int dataSize, const zel::veldo::api2::Ambrix4MapInfo &info)
{
    qCDebug(lcFleet) << "mapPlannerEvent dataSize:" << dataSize;
    if (dataSize == 0 || !data)
        return;
    const QByteArray map(data, int(dataSize));
    if (!m_navigationMapDocument.wouldRead(map))
        return;
    m_navigationMapGiven = map;
    m_navigationMap.setCompressedMap(map, mapParameters(info));
}

bool MyAmbrix4::takeMap(MasterCopy<QString> &document, const QByteArray &data, const QString &key)
{
    // The same bytes, given again while the first were decoded.
    if (!document.arrives(data))
        return false;
    // The map provider shows every map taken, whatever an edit stands on: the navigation-map
    // editor shows its own image, and an edit this one ends has ended by now.
    document.take(data, Keyed<QString>{key, key});
    return true;
}

void MyAmbrix4::mapRefused(MasterCopy<QString> &document, const QByteArray &data, const QString &reason)
{
    // The localisation map is only shown, and what the editor started from is the one before
    // (logged by the decoder). A navigation map that does not decode is told, and holds the
    // editor's Accept as a site document that cannot be read does: the map shown is no longer
    // the master's.
    if (document.kind() != MasterDocument::NavigationMap || !document.arrives(data))
        return;
    document.refused(reason);
}

// Fleet documents

// A fleet master that changes sites publishes its documents at once, and the robot API hands
// them over in one turn: the goal poses, stations, path layout and path network at their caps
// held the GUI thread well over 100 ms together, most of it parsing. Each is parsed off the GUI
// thread and applied in a turn of its own (DocumentReader): the newest of each kind, in the
// order the newest came, so that a path status is never applied before a layout that came
// before it. What a document changes is decided where it is applied, against what the model
// holds then: the bytes of the last document of a kind are parsed, but change nothing.
void MyAmbrix4::addSiteKinds()
{
    const auto add = [this](SiteKind kind, DocumentReader::Read read) {
        const int added = m_siteReader.addKind(std::move(read));
        Q_ASSERT(added == kind);
        Q_UNUSED(added)
        Q_UNUSED(kind)
    };
    add(GoalPoses, [](const QByteArray &bytes) -> DocumentReader::Apply {
        return [bytes, reading = GoalPoseContainer::readDocument(bytes)] {
            if (GoalPoseContainer *goalPoses = GoalPoseContainer::instance())
                goalPoses->load(bytes, &reading);
        };
    });
    add(Stations, [](const QByteArray &bytes) -> DocumentReader::Apply {
        return [bytes, reading = StationsContainer::readDocument(bytes)] {
            if (StationsContainer *stations = StationsContainer::instance())
                stations->load(bytes, false, &reading);
        };
    });
    add(Layout, [](const QByteArray &bytes) -> DocumentReader::Apply {
        return [bytes, reading = PathStatus::readLayout(bytes)] {
            if (PathStatus *status = PathStatus::instance())
                status->setLayout(bytes, &reading);
        };
    });
    add(Status, [](const QByteArray &bytes) -> DocumentReader::Apply {
        return [bytes, reading = PathStatus::readStatus(bytes)] {
            if (PathStatus *status = PathStatus::instance())
                status->setStatus(bytes, &reading);
        };
    });
    // The path network reads its areas too.
    add(Network, [](const QByteArray &bytes) -> DocumentReader::Apply {
        auto document = std::make_shared<PathNetworkDocument::Reading>(bytes);
        QString error;
        document->content(&error);
        return [document] {
            if (PathNetwork *network = PathNetwork::instance())
                network->setNetwork(*document);
        };
    });

    // An ended connection's documents are read as the containers read them, for their content
    // keys only: whether they answer the console's sends.
    const auto addEnded = [this](SiteKind kind, DocumentReader::Read read) {
        const int added = m_endedAnswers.addKind(std::move(read));
        Q_ASSERT(added == kind);
        Q_UNUSED(added)
        Q_UNUSED(kind)
    };
    const auto keyOf = [](const auto &reading) {
        return reading.result.isValid() ? std::optional<QString>(reading.values.key) : std::nullopt;
    };
    addEnded(GoalPoses, [this, keyOf](const QByteArray &bytes) -> DocumentReader::Apply {
        return [this, key = keyOf(GoalPoseContainer::readDocument(bytes))] { endedAnswer(GoalPoses, key); };
    });
    addEnded(Stations, [this, keyOf](const QByteArray &bytes) -> DocumentReader::Apply {
        return [this, key = keyOf(StationsContainer::readDocument(bytes))] { endedAnswer(Stations, key); };
    });
    // No answer comes as a path layout or status.
    addEnded(Layout, [](const QByteArray &) { return DocumentReader::Apply(); });
    addEnded(Status, [](const QByteArray &) { return DocumentReader::Apply(); });
    addEnded(Network, [this](const QByteArray &bytes) -> DocumentReader::Apply {
        auto document = std::make_shared<PathNetworkDocument::Reading>(bytes);
        QString error;
        document->content(&error);
        return [this, document] {
            PathNetwork *network = PathNetwork::instance();
            endedAnswer(Network, network ? network->keyOfDocument(*document) : std::nullopt);
        };
    });
}

namespace {

std::atomic<int> firstSiteBoundMs{SiteArrival::DefaultFirstSiteBoundMs};

} // namespace

const MasterDocument *MyAmbrix4::documentOf(MasterDocument::Kind kind) const
{
    switch (kind) {
    case MasterDocument::GoalPoses: {
        const GoalPoseContainer *goalPoses = GoalPoseContainer::instance();
        return goalPoses ? &goalPoses->document() : nullptr;
    }
    case MasterDocument::Stations: {
        const StationsContainer *stations = StationsContainer::instance();
        return stations ? &stations->document() : nullptr;
    }
    case MasterDocument::PathNetwork: {
        const PathNetwork *network = PathNetwork::instance();
        return network ? &network->document() : nullptr;
    }
    case MasterDocument::LocalisationMap:
        return &m_localisationMapDocument;
    case MasterDocument::NavigationMap:
        break;
    }
    return &m_navigationMapDocument;
}

bool MyAmbrix4::kindPending(MasterDocument::Kind kind, bool changing) const
{
    int readerKind = Network;
    switch (kind) {
    case MasterDocument::GoalPoses:
        readerKind = GoalPoses;
        break;
    case MasterDocument::Stations:
        readerKind = Stations;
        break;
    case MasterDocument::PathNetwork:
        break;
    // A map is given to its decoder only when it would be read.
    case MasterDocument::LocalisationMap:
        return m_localisationMap.isDecoding();
    case MasterDocument::NavigationMap:
        return m_navigationMap.isDecoding();
    }
    const QList<QByteArray> pending = m_siteReader.pending(readerKind);
    const MasterDocument *document = documentOf(kind);
    if (!changing || !document)
        return !pending.isEmpty();
    // The same question as the reader's: a document with the last one's bytes changes nothing
    // within a connection, but the first of the next connection is read in full.
    return std::any_of(pending.cbegin(), pending.cend(),
                       [document](const QByteArray &bytes) { return document->wouldRead(bytes); });
}

QList<MasterDocument::Kind> MyAmbrix4::siteArriving(const QList<MasterDocument::Kind> &kinds) const
{
    QList<MasterDocument::Kind> arriving;
    for (MasterDocument::Kind kind : kinds) {
        if (kindPending(kind, true))
            arriving << kind;
    }
    return arriving;
}

QList<MasterDocument::Kind> MyAmbrix4::siteAwaited(const QList<MasterDocument::Kind> &kinds, int *msLeft) const
{
    QList<MasterDocument::Kind> awaited;
    const qint64 left = m_connectedFor.isValid() ? firstSiteBoundMs.load() - m_connectedFor.elapsed() : 0;
    if (msLeft)
        *msLeft = int(qMax<qint64>(left, 0));
    if (left <= 0)
        return awaited;
    for (MasterDocument::Kind kind : kinds) {
        const MasterDocument *document = documentOf(kind);
        // One on its way has come, as far as this is concerned: siteArriving() holds for it.
        if (document && !document->cameInConnection() && !kindPending(kind, false))
            awaited << kind;
    }
    return awaited;
}

SiteArrival::State SiteArrival::check(const QList<MasterDocument::Kind> &kinds)
{
    if (MyCom *com = MyCom::instance())
        com->processEvents();
    State state;
    if (const MyAmbrix4 *fleet = MyAmbrix4::instance()) {
        state.arriving = fleet->siteArriving(kinds);
        state.awaited = fleet->siteAwaited(kinds, &state.msLeft);
    }
    return state;
}

void SiteArrival::setFirstSiteBound(int ms)
{
    firstSiteBoundMs = ms;
}

void MyAmbrix4::mclayoutEvent(const char *data, const unsigned int dataSize)
{
    m_siteReader.read(Layout, RobotCom::bytesOf(data, dataSize));
}

void MyAmbrix4::mcstatusEvent(const char *data, const unsigned int dataSize)
{
    m_siteReader.read(Status, RobotCom::bytesOf(data, dataSize));
}

void MyAmbrix4::pathnetworkEvent(const char *data, const unsigned int dataSize)
{
    const QByteArray document = RobotCom::bytesOf(data, dataSize);
    qCDebug(lcFleet).noquote() << "pathnetworkEvent: " << logExcerpt(document);
    m_siteReader.read(Network, document);
}

void MyAmbrix4::smartlocationsEvent(const char *data, const unsigned int dataSize)
{
    const QByteArray document = RobotCom::bytesOf(data, dataSize);
    qCDebug(lcFleet).noquote() << "smartlocationsEvent: " << logExcerpt(document);
    m_siteReader.read(GoalPoses, document);
}

void MyAmbrix4::smartstationsEvent(const char *data, const unsigned int dataSize)
{
    const QByteArray document = RobotCom::bytesOf(data, dataSize);
    qCDebug(lcFleet).noquote() << "smartstationsEvent: " << logExcerpt(document);
    m_siteReader.read(Stations, document);
}

void MyAmbrix4::smartjoblistEvent(const char *data, const unsigned int dataSize)
{
    qCDebug(lcFleet).noquote() << "smartjoblistEvent" << logExcerpt(RobotCom::viewOf(data, dataSize));
    if (JobContainer *jobs = JobContainer::instance())
        jobs->load(RobotCom::bytesOf(data, dataSize));
}

void MyAmbrix4::smartlogEvent(const char *data, const unsigned int dataSize)
{
    qCDebug(lcFleet).noquote() << "smartLogEvent" << logExcerpt(RobotCom::viewOf(data, dataSize));
}

void MyAmbrix4::smartnavigationplanEvent(const char *data, const unsigned int dataSize)
{
    qCDebug(lcFleet).noquote() << "smartnavigationplanEvent" << logExcerpt(RobotCom::viewOf(data, dataSize));
}

// Robot table

void MyAmbrix4::smartrobotinfoEvent(const char *data, const unsigned int dataSize)
{
    const QByteArray json = RobotCom::viewOf(data, dataSize);
    qCDebug(lcFleet).noquote() << "smartrobotinfoEvent: " << logExcerpt(json);
    const MyCom *com = MyCom::instance();
    const QString masterAddress = com ? com->serverAddress() : QString();
    // The same bytes read with the same master's address give the same table, so it is read
    // again only when either changed (or when the debug stream wants every line). A table
    // that did not parse is never kept, so its bytes are never taken for the last one.
    const bool unchanged = !m_robotTableBytes.isEmpty() && json == m_robotTableBytes
                           && masterAddress == m_robotTableMaster && !lcFleet().isDebugEnabled();
    if (!unchanged) {
        const JsonReader::Result read = RobotInfo::readTable(json, masterAddress, &m_robotTable);
        if (read.refused(lcFleet, QtDebugMsg, QString()))
            return;
        m_robotTableBytes = RobotCom::bytesOf(data, dataSize);
        m_robotTableMaster = masterAddress;
    }
    // Applied even when unchanged: the registry may have moved away from the table since,
    // as when the master's connection closed and ended every robot's own connection.
    emit smartRobotInfoChanged(m_robotTable);
}

void MyAmbrix4::on_smartRobotInfoChanged(QMap<int, RobotInfo> newRobotMap)
{
    RobotContainer *robots = RobotContainer::instance();
    if (!robots)
        return;
    QList<int> gone;
    // A copy: applying a record must not pull the registry from under the loop.
    const QMap<int, Robot *> known = robots->robotMap();
    for (Robot *robot : known) {
        const auto info = newRobotMap.constFind(robot->id());
        if (info == newRobotMap.cend()) {
            gone << robot->id();
        } else {
            applyRobotInfo(robot, *info);
            // One whose opening found no descriptors is tried again.
            if (!robot->isConnectionOpen() && !m_unopened.contains(robot->id()))
                m_unopened.insert(robot->id(), robot);
        }
    }
    // The robots that left go first: their places and descriptors are free for the new ones.
    for (int id : qAsConst(gone)) {
        m_unopened.remove(id);
        robots->removeRobot(id);
    }

    // Every new robot is made now, so that answers and signals for it find it; its connection
    // is opened on a later turn. Robots beyond the setting or the descriptors stay out.
    int places = robotSlotsLeft(robots);
    // Counted only when a new robot asks: the table repeats about every second, mostly unchanged.
    std::optional<qint64> files;
    QList<int> overRobotLimit;
    QList<int> overFileLimit;
    for (const RobotInfo &info : qAsConst(newRobotMap)) {
        if (robots->findRobot(info.id))
            continue;
        if (places <= 0) {
            overRobotLimit << info.id;
            continue;
        }
        if (!files)
            files = filesLeft(robots);
        if (*files < FilesPerRobot) {
            overFileLimit << info.id;
            continue;
        }
        auto *robot = new Robot(info.id, nullptr, Robot::Connection::OpenLater);
        applyRobotInfo(robot, info);
        robots->addRobot(robot);
        m_unopened.insert(info.id, robot);
        --places;
        *files -= FilesPerRobot;
    }
    if (!overRobotLimit.isEmpty() && overRobotLimit != m_overRobotLimit)
        m_robotLimitWarning.warn(QStringLiteral("%1 (at most %2 robots) - %3")
                                     .arg(overRobotLimit.size())
                                     .arg(robots->count() + qMax(places, 0))
                                     .arg(idRanges(overRobotLimit)));
    if (!overFileLimit.isEmpty() && overFileLimit != m_overFileLimit) {
        const Platform::OpenFileLimit limit = Platform::openFileLimit();
        m_fileLimitWarning.warn(QStringLiteral("%1 (soft limit %2, %3 open, %4 per robot) - %5")
                                    .arg(overFileLimit.size())
                                    .arg(limit.soft)
                                    .arg(Platform::openFileCount())
                                    .arg(FilesPerRobot)
                                    .arg(idRanges(overFileLimit)));
    }
    m_overRobotLimit = overRobotLimit;
    m_overFileLimit = overFileLimit;
    if (!m_unopened.isEmpty() && !m_openTimer.isActive())
        m_openTimer.start();
    if (m_slamRobotPending && robots->findRobot(m_slamRobotId))
        announceLocalizationMode();
}

int MyAmbrix4::robotSlotsLeft(const RobotContainer *robots) const
{
    bool ok = false;
    int most = QSettings().value(QLatin1String(MaxRobotsKey), DefaultMaxRobots).toInt(&ok);
    if (!ok || most < 0)
        most = DefaultMaxRobots;
    return most - robots->count();
}

qint64 MyAmbrix4::filesLeft(const RobotContainer *robots)
{
    const qint64 limit = Platform::openFileLimit().soft;
    const int open = Platform::openFileCount();
    if (limit < 0 || open < 0)
        return std::numeric_limits<qint64>::max();
    int opened = 0;
    for (const Robot *robot : robots->robotMap())
        opened += robot->isConnectionOpen() ? 1 : 0;
    // Every robot counts in full, whatever it holds now: one that is not connected at the
    // moment, or not decoding, takes its share later. What the rest of the process holds is
    // taken when no robot holds anything, and never counted lower than that since.
    if (opened == 0)
        m_filesWithoutRobots = open;
    const qint64 others = qMax<qint64>(m_filesWithoutRobots, open - qint64(opened) * FilesPerRobot);
    return limit - FilesKeptFree - others - qint64(robots->count()) * FilesPerRobot;
}

void MyAmbrix4::openPendingConnections()
{
    if (m_unopened.isEmpty())
        return;
    QElapsedTimer clock;
    clock.start();
    const qint64 limit = Platform::openFileLimit().soft;
    // At least one per turn, then as many as fit into the turn's time.
    do {
        const int id = m_unopened.firstKey();
        const QPointer<Robot> robot = m_unopened.take(id);
        if (!robot || robot->isConnectionOpen())
            continue;
        // Descriptors may have gone elsewhere since the table was taken; without them the
        // connection's threads would end the process. The robot is tried again with the
        // next table.
        const int open = Platform::openFileCount();
        if (limit >= 0 && open >= 0 && open + FilesKeptFree + FilesPerRobot > limit) {
            m_noFilesToOpen.warn(QStringLiteral("robot %1 (soft limit %2, %3 open)").arg(id).arg(limit).arg(open));
            continue;
        }
        robot->openConnection();
    } while (!m_unopened.isEmpty() && clock.nsecsElapsed() < OpenSliceNs);
    if (!m_unopened.isEmpty())
        m_openTimer.start();
}

void MyAmbrix4::applyRobotInfo(Robot *robot, const RobotInfo &info)
{
    robot->setAddress(info.address);
    robot->setSmartRobotState(info.state);
    robot->setSmartRobotTimeliness(info.timeliness);
    robot->setSmartFleetType(info.fleetType);
    // Kept when the master leaves the table: the last master is still the one to name.
    if (info.fleetType == Robot::SmartFleetType_Master && robot->id() != m_masterRobotId) {
        m_masterRobotId = robot->id();
        emit masterRobotIdChanged();
    }
}

// Localisation mode, own id and command responses

void MyAmbrix4::localizationModeEvent(const char *data, const unsigned int dataSize)
{
    qCDebug(lcFleet).noquote() << "localizationModeEvent" << logExcerpt(RobotCom::viewOf(data, dataSize));
    const std::optional<QJsonObject> object = readObject(RobotCom::viewOf(data, dataSize), DocumentLimits::LocalisationMode);
    if (!object)
        return;
    const QString text = JsonReader::toString(object->value(QLatin1String("localization"))).toLower();
    int mode = LocalizationMode_Unkown;
    int slamRobotId = 0;
    if (text == QLatin1String("amcl")) {
        mode = LocalizationMode_Amcl;
    } else if (text == QLatin1String("slam")) {
        mode = LocalizationMode_Slam;
        slamRobotId = JsonReader::toInt(object->value(QLatin1String("veldoID")));
    }
    const bool first = std::exchange(m_firstModeOfConnection, false);
    if (mode == m_localizationMode && slamRobotId == m_slamRobotId && !first)
        return;
    m_modeSwitches = !first || mode == LocalizationMode_Slam;
    m_modeSwitchFirst = first;
    // The master has answered a request to end the mapping, whatever it answered.
    m_mappingEndAsked = false;
    qCDebug(lcFleet) << "localizationMode changed from " << m_localizationMode << " to " << mode;
    qCDebug(lcFleet) << "slamRobotId changed from " << m_slamRobotId << " to " << slamRobotId;
    m_localizationMode = mode;
    m_slamRobotId = slamRobotId;
    const RobotContainer *robots = RobotContainer::instance();
    // The mode is announced once the robot it names is known, so the scene can show it.
    if (mode == LocalizationMode_Amcl || (robots && robots->findRobot(slamRobotId)))
        announceLocalizationMode();
    else
        m_slamRobotPending = true;
}

// A lost connection ends the trust in what the documents held here compare with. The model may
// hold edits the fleet master never applied (accepted as the connection went), and the scene
// leaves any mode: the first documents of the next connection are read in full, whatever their
// bytes, so that they replace such edits, and its first localisation document is announced (a map
// recording under way takes the scene back to the mapping mode). Within one connection a
// document with the bytes of the last one still changes nothing.
void MyAmbrix4::on_connectionStatusChanged(int status)
{
    if (status == MyCom::Connected)
        m_connectedFor.start();
    if (status != MyCom::NotConnected)
        return;
    m_connectedFor.invalidate();
    qCDebug(lcFleet) << "connection lost: the next documents are read in full";
    m_firstModeOfConnection = true;
    m_mappingEndAsked = false;
    judgeEndedAnswers();
    judgeEndedMap();
}

void MyAmbrix4::judgeEndedAnswers()
{
    // An earlier end still being judged is judged by what was read of it: what it has not read
    // is not taken for an answer.
    if (!m_endedAnswers.isIdle()) {
        m_endedAnswers.drop();
        tellUnanswered();
    }
    const auto lost = [](auto *container) { return container ? container->connectionLost() : QStringList(); };
    const QList<QPair<SiteKind, QStringList>> sends{{GoalPoses, lost(GoalPoseContainer::instance())},
                                                    {Stations, lost(StationsContainer::instance())},
                                                    {Network, lost(PathNetwork::instance())}};
    for (const auto &kind : sends) {
        if (kind.second.isEmpty())
            continue;
        m_unanswered.insert(kind.first, kind.second);
        // The robot API hands over what a connection brought in the poll that delivers its end,
        // before the end: the master's answers may be among the documents not read yet. The
        // newest of the kind is read, as it would have been.
        const QList<QByteArray> handedOver = m_siteReader.pending(kind.first);
        if (!handedOver.isEmpty())
            m_endedAnswers.read(kind.first, handedOver.last());
    }
    // Nothing of the ended connection is applied after its end.
    m_siteReader.drop();
    if (m_endedAnswers.isIdle())
        tellUnanswered();
}

void MyAmbrix4::endedAnswer(SiteKind kind, const std::optional<QString> &key)
{
    if (key)
        m_unanswered.insert(kind, MasterDocument::answered(m_unanswered.value(kind), *key));
    if (m_endedAnswers.isIdle())
        tellUnanswered();
}

void MyAmbrix4::tellUnanswered()
{
    const QMap<int, QStringList> unanswered = std::exchange(m_unanswered, {});
    if (std::all_of(unanswered.cbegin(), unanswered.cend(), [](const QStringList &sends) { return sends.isEmpty(); }))
        return;
    // The map shows the Accept as sent, but what of it reached the master (the path network
    // and the commands go on separate topics), the console cannot know; it sends nothing again.
    qCInfo(lcFleet) << "connection lost while the fleet master's answer to an Accept of the site was awaited";
    NoticeBoard::raiseOnBoard(tr("The connection to the fleet master was lost before it answered the last Accept: "
                                 "it may not have taken all of it. What is shown once the console is connected "
                                 "again is what the fleet master holds."));
}

void MyAmbrix4::judgeEndedMap()
{
    // An earlier end whose map is still being decoded is judged without it.
    if (m_endedNavigationMap.isDecoding()) {
        m_endedNavigationMap.drop();
        tellMapUnanswered(std::exchange(m_unansweredMap, {}));
    }
    const QStringList sends = m_navigationMapDocument.connectionLost();
    m_localisationMapDocument.connectionLost();
    const bool handedOver = m_navigationMap.isDecoding();
    const QByteArray given = std::exchange(m_navigationMapGiven, QByteArray());
    // Nothing of the ended connection is taken after its end.
    m_localisationMap.drop();
    m_navigationMap.drop();
    if (sends.isEmpty())
        return;
    if (!handedOver) {
        tellMapUnanswered(sends);
        return;
    }
    m_unansweredMap = sends;
    m_endedNavigationMap.setCompressedMap(given, QVariantMap());
}

void MyAmbrix4::tellMapUnanswered(const QStringList &sends)
{
    if (sends.isEmpty())
        return;
    qCInfo(lcFleet) << "connection lost while the fleet master's answer to an Accept of the navigation map was awaited";
    NoticeBoard::raiseOnBoard(tr("The connection to the fleet master was lost before it answered the last Accept of "
                                 "the navigation map: it may not have taken it. What is shown once the console is "
                                 "connected again is what the fleet master holds."));
}

void MyAmbrix4::announceLocalizationMode()
{
    m_slamRobotPending = false;
    emit localizationModeChanged(m_localizationMode);
    emit slamRobotIdChanged();
    if (std::exchange(m_modeSwitches, false))
        emit localizationModeSwitched(m_localizationMode, m_modeSwitchFirst);
}

void MyAmbrix4::smartmyrobotidEvent(const char *data, const unsigned int dataSize)
{
    qCDebug(lcFleet).noquote() << "smartmyrobotidEvent" << logExcerpt(RobotCom::viewOf(data, dataSize));
    const std::optional<QJsonObject> object = readObject(RobotCom::viewOf(data, dataSize), DocumentLimits::OwnRobotId);
    if (!object)
        return;
    const int id = JsonReader::toString(object->value(QLatin1String("myrobotid"))).toInt();
    if (id == m_myVeldoId)
        return;
    qCDebug(lcFleet) << "new VeldoID: " << id;
    m_myVeldoId = id;
    emit myVeldoIdChanged(id);
}

void MyAmbrix4::fleetcom_responseEvent(const char *data, const unsigned int dataSize)
{
    qCDebug(lcFleet).noquote() << "fleetcom_responseEvent" << logExcerpt(RobotCom::viewOf(data, dataSize));
    const std::optional<QJsonObject> object = readObject(RobotCom::viewOf(data, dataSize), DocumentLimits::CommandResponse, false);
    if (!object)
        return;
    if (JsonReader::toString(object->value(QLatin1String("TYPE"))) != QLatin1String("fleetcom-response"))
        return;
    const int id = JsonReader::toString(object->value(QLatin1String("veldoid"))).toInt();
    const RobotContainer *robots = RobotContainer::instance();
    Robot *robot = robots ? robots->findRobot(id) : nullptr;
    const QString command = JsonReader::toString(object->value(QLatin1String("COMMAND")));
    if (command != QLatin1String("CommandInfo") && command != QLatin1String("JobInfo"))
        return;
    if (!robot) {
        qCDebug(lcFleet) << "No robot with id " << id << " found";
        return;
    }
    const QString state = JsonReader::toString(object->value(QLatin1String("state")));
    robot->setJobStateMessage(state);
    static const QString ErrorPrefix = QStringLiteral("Error-");
    const bool error = state.startsWith(ErrorPrefix);
    robot->setJobErrorMessage(error ? QString(state).remove(ErrorPrefix) : QString());
    // While the console waits for the mapping to end, the mapping robot's error is the master's
    // refusal: the scene goes on following the robot, and the operator is to know why.
    if (error && m_mappingEndAsked && m_localizationMode == LocalizationMode_Slam && id == m_slamRobotId) {
        m_mappingEndAsked = false;
        qCInfo(lcFleet).noquote() << "the fleet master did not end the mapping:" << robot->jobErrorMessage();
        emit mappingEndRefused(tr("The fleet master did not end the mapping: %1").arg(robot->jobErrorMessage()));
    }
}
