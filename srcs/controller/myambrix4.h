#pragma once

#include "api2/ambrix4.h"
#include "srcs/base/logging.h"
#include "srcs/maps/mapdecompressor.h"
#include "srcs/base/documentreader.h"
#include "srcs/maps/mapdirectory.h"
#include "srcs/base/peerimagedecoder.h"
#include "srcs/robots/robotinfo.h"
#include "srcs/site/mastercopy.h"
#include "srcs/site/masterdocument.h"
#include "srcs/site/sitearrival.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class Robot;
class RobotContainer;

// The console's fleet controller. As the process's fleet component it receives every document
// the fleet master publishes on the fleet-master connection and turns it into the model: the
// robot registry follows the fleet's robot table, it holds the localisation mode, the console's
// own robot id and the master robot's id, writes command responses into the robots, keeps the
// map directory, hands the site maps to their decoders and keeps what came of them (their
// MasterDocuments; the map provider holds their images), and passes the other documents to the
// models they belong to. It also sends the fleet's text commands and map commands.
//
// Make the fleet-master connection first: the component binds to the process's first
// connection when it is made, and follows its status.
class MyAmbrix4 : public QObject, public zel::veldo::api2::Ambrix4
{
    Q_OBJECT
    Q_PROPERTY(int myVeldoId READ myVeldoId NOTIFY myVeldoIdChanged)
    Q_PROPERTY(int localizationMode READ localizationMode NOTIFY localizationModeChanged)
    Q_PROPERTY(int masterRobotId READ masterRobotId NOTIFY masterRobotIdChanged)
    Q_PROPERTY(int slamRobotId READ slamRobotId NOTIFY slamRobotIdChanged)

public:
    enum LocalizationMode {
        LocalizationMode_Unkown = 0,
        LocalizationMode_Amcl = 1,
        LocalizationMode_Slam = 2,
    };
    Q_ENUM(LocalizationMode)

    // The setting that bounds the number of robots taken from the robot table, and its
    // default, well above any fleet this console is used with.
    static constexpr const char *MaxRobotsKey = "maxRobots";
    static constexpr int DefaultMaxRobots = 1000;
    // File descriptors counted for each robot: its connection's worker and bus threads with
    // their wakeup descriptors and the socket, and the threads that decode its camera frames
    // and cost maps.
    static constexpr int FilesPerRobot = 6;
    // File descriptors that robots never take: the scene and its display connection, files
    // being read or written, the site-map and preview decoders, the global thread pool and
    // the fleet master's connection.
    static constexpr int FilesKeptFree = 128;
    // The time one turn of the event loop may spend opening robot connections.
    static constexpr qint64 OpenSliceNs = 8 * 1000 * 1000;

    MyAmbrix4();
    ~MyAmbrix4() override;

    // The process's instance: the one made last and not yet destroyed.
    static MyAmbrix4 *instance();

    int myVeldoId() const { return m_myVeldoId; }
    int localizationMode() const { return m_localizationMode; }
    int masterRobotId() const { return m_masterRobotId; }
    int slamRobotId() const { return m_slamRobotId; }
    // Robots of the registry whose connections are still to be opened.
    int pendingConnections() const { return m_unopened.size(); }
    // True while a site document given (goal poses, stations, path layout or status, path
    // network) is still to be applied: each is parsed off the GUI thread, then applied in a
    // turn of its own; or while a site map is being decoded, even one of an ended connection.
    bool applyingSiteDocuments() const
    {
        return !m_siteReader.isIdle() || !m_localisationMap.isIdle() || !m_navigationMap.isIdle();
    }
    // The kinds of `kinds` of which a document given is still to be applied (a map still to be
    // decoded) that may change what an edit stands on: the bytes of a kind's last document
    // change nothing within a connection. The path layout and status are no part of an edit.
    QList<MasterDocument::Kind> siteArriving(const QList<MasterDocument::Kind> &kinds) const;
    // Whether a goal-pose, stations or path-network document is arriving.
    bool siteArriving() const { return !siteArriving(SiteArrival::SiteKinds).isEmpty(); }
    // The kinds of `kinds` of which no document has come since the connection came up, neither
    // applied nor on its way to be, while the connection is younger than the bound after which
    // a kind not sent is taken to be none (SiteArrival::check()); `msLeft` is set to what is
    // left of the bound.
    QList<MasterDocument::Kind> siteAwaited(const QList<MasterDocument::Kind> &kinds, int *msLeft = nullptr) const;
    QList<MasterDocument::Kind> siteAwaited(int *msLeft = nullptr) const
    {
        return siteAwaited(SiteArrival::SiteKinds, msLeft);
    }
    // What came of the master's site maps. The map provider holds their images; the
    // navigation-map editor's edit stands on the navigation map's.
    MasterDocument &navigationMapDocument() { return m_navigationMapDocument; }
    const MasterDocument &localisationMapDocument() const { return m_localisationMapDocument; }
    // True while the documents a lost connection handed over before its end are being read (a
    // navigation map decoded), to tell whether they answer the Accept whose answers were awaited
    // then.
    bool readingEndedAnswers() const { return !m_endedAnswers.isIdle() || !m_endedNavigationMap.isIdle(); }

    // A null image when the map has no preview.
    QImage mapPreview(const QString &mapName) const { return m_mapPreviews.value(mapName); }

    // The commands and map commands: each is true when it was handed to the fleet-master
    // connection, false when nothing was sent (the arguments name nothing to send, the text
    // cannot travel, or the connection is not up: then sendRefused() tells the scene).
    Q_INVOKABLE bool clearAllPathNetworkNodes(int robotId);
    Q_INVOKABLE bool setRobotPose(int veldoId, double x, double y, double phi);
    Q_INVOKABLE QVariant mapList() const;
    Q_INVOKABLE int defaultMapIndex() const { return m_defaultMapIndex; }
    Q_INVOKABLE bool isDefaultMap(const QString &mapName) const;
    Q_INVOKABLE bool setDefaultMap(int index);
    Q_INVOKABLE bool deleteMap(int index);
    Q_INVOKABLE QString mapName(int index) const;
    Q_INVOKABLE bool mapListContains(const QString &mapName) const;
    Q_INVOKABLE bool gotoPosition(int robotId, int posId);
    Q_INVOKABLE bool startMapping(int robotId, const QString &mapName);
    Q_INVOKABLE bool stopMapping(int robotId);
    Q_INVOKABLE bool abortMapping();
    Q_INVOKABLE bool deleteJob(int jobId);
    Q_INVOKABLE bool endTask(int robotId);
    Q_INVOKABLE bool clearError(int robotId);
    Q_INVOKABLE bool abortJobAndClearError(int robotId);
    Q_INVOKABLE bool storeCurrentPosition(int robotId);
    Q_INVOKABLE bool setPersonTrackingEnabled(int robotId, bool enable);
    Q_INVOKABLE bool startPersonTracking(int robotId, double x, double y);
    // Before a send of several parts that go together or not at all (an editor's accept):
    // lets `what` through when the fleet-master connection takes sends now, and is true;
    // otherwise refuses it, logged, counted and announced (sendRefused) as any other.
    Q_INVOKABLE bool admitOrRefuseSend(const QString &what);

    // The fleet component's callbacks; they run inside the fleet-master connection's event
    // processing.
    void mclayoutEvent(const char *data, const unsigned int dataSize) override;
    void mcstatusEvent(const char *data, const unsigned int dataSize) override;
    void pathnetworkEvent(const char *data, const unsigned int dataSize) override;
    void localizationModeEvent(const char *data, const unsigned int dataSize) override;
    void smartlogEvent(const char *data, const unsigned int dataSize) override;
    void smartnavigationplanEvent(const char *data, const unsigned int dataSize) override;
    void smartlocationsEvent(const char *data, const unsigned int dataSize) override;
    void smartstationsEvent(const char *data, const unsigned int dataSize) override;
    void smartrobotinfoEvent(const char *data, const unsigned int dataSize) override;
    void smartmyrobotidEvent(const char *data, const unsigned int dataSize) override;
    void smartjoblistEvent(const char *data, const unsigned int dataSize) override;
    void mapDirWithDataEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                             const unsigned int dataSize) override;
    void fleetcom_responseEvent(const char *data, const unsigned int dataSize) override;
    void mapDir_responseEvent(const char *jsonData, const unsigned int jsonDataSize, const char *data,
                              const unsigned int dataSize) override;
    void mapEvent(const char *data, unsigned int dataSize, const zel::veldo::api2::Ambrix4MapInfo &info) override;
    void mapPlannerEvent(const char *data, unsigned int dataSize,
                         const zel::veldo::api2::Ambrix4MapInfo &info) override;

signals:
    void myVeldoIdChanged(int id);
    void smartRobotInfoChanged(QMap<int, RobotInfo> newRobotMap);
    void mapListChanged();
    void localizationModeChanged(int mode);
    // The fleet's localisation mode changed within a connection, or a connection's first
    // document reports a map recording under way (`firstOfConnection`: the mode need not have
    // changed): the scene follows it (into the mapping mode, or out of it to the normal mode),
    // and the open editors end. A connection's first document that reports no recording only
    // says what the mode is, and moves nothing: the scene left any mode with the last
    // connection, and what the operator began since stays.
    void localizationModeSwitched(int mode, bool firstOfConnection);
    void masterRobotIdChanged();
    void localisationMapChanged(QImage image, QVariantMap parameters);
    void navigationMapChanged(QImage image, QVariantMap parameters);
    void slamRobotIdChanged();
    // Something meant for the fleet master was not sent: its connection is not up.
    void sendRefused();
    // Something let through to the fleet master did not go, or may not have gone (the
    // connection ended while sending it): `notice`, plain text, says what.
    void sendFailed(const QString &notice);
    // The fleet master answered the console's request to end the mapping (AbortMapping,
    // StopMapping) with an error for the robot that builds the map: the mapping goes on.
    // `notice`, plain text, says so with the master's words.
    void mappingEndRefused(const QString &notice);

private slots:
    void on_smartRobotInfoChanged(QMap<int, RobotInfo> newRobotMap);
    void on_connectionStatusChanged(int status);

private:
    void applyRobotInfo(Robot *robot, const RobotInfo &info);
    // Opens pending robot connections, lowest id first, until the turn's time is used up.
    void openPendingConnections();
    // What a robot table may still add: a slot under the setting and descriptors to spare.
    int robotSlotsLeft(const RobotContainer *robots) const;
    qint64 filesLeft(const RobotContainer *robots);
    void announceLocalizationMode();
    bool sendMapCommand(const QString &command, int index);
    void takeMapDirectory(const QVector<QImage> &previews, const QVariant &tag);
    // The site documents' kinds of m_siteReader, in the order they are added.
    enum SiteKind { GoalPoses, Stations, Layout, Status, Network };
    void addSiteKinds();
    // The document of a kind of the master's site: its container's (nullptr where the container
    // is not there), or a map's.
    const MasterDocument *documentOf(MasterDocument::Kind kind) const;
    // Whether a document of the kind given is still to be applied; with `changing`, only one
    // that would be read.
    bool kindPending(MasterDocument::Kind kind, bool changing) const;
    // A map decoded, of the kind of `document`: whether it is to be shown (not a repeat of the
    // last one). An edit that stands on another map has ended before it returns.
    bool takeMap(MasterCopy<QString> &document, const QByteArray &data, const QString &key);
    // A map that did not decode.
    void mapRefused(MasterCopy<QString> &document, const QByteArray &data, const QString &reason);
    // A connection lost while answers to the console's sends were awaited: the documents of
    // their kinds that it handed over before its end are read (m_endedAnswers), and what they
    // leave unanswered told.
    void judgeEndedAnswers();
    void endedAnswer(SiteKind kind, const std::optional<QString> &key);
    void tellUnanswered();
    // The same for the navigation map: the map handed over before the end, if one was still
    // being decoded, is decoded again (m_endedNavigationMap), only for whether it answers.
    void judgeEndedMap();
    void tellMapUnanswered(const QStringList &sends);

    MapDecompressor m_localisationMap;
    MapDecompressor m_navigationMap;
    // What came of each map: its last bytes and the content key of its pixels.
    MasterCopy<QString> m_localisationMapDocument;
    MasterCopy<QString> m_navigationMapDocument;
    // The last navigation map given to its decoder in this connection.
    QByteArray m_navigationMapGiven;
    // The navigation map a lost connection handed over before its end, while it is decoded for
    // whether it answers the console's sends m_unansweredMap (content keys, oldest first).
    MapDecompressor m_endedNavigationMap;
    QStringList m_unansweredMap;
    DocumentReader m_siteReader;
    // The documents a lost connection handed over before its end, of the kinds whose answers
    // were awaited then: read only for whether they are those answers, never applied.
    DocumentReader m_endedAnswers;
    // The sends of each kind (SiteKind) left unanswered by the lost connection, as content keys,
    // oldest first, while m_endedAnswers reads the documents that may answer them.
    QMap<int, QStringList> m_unanswered;
    int m_myVeldoId = 0;
    QStringList m_mapNames;
    QMap<QString, QImage> m_mapPreviews;
    int m_defaultMapIndex = -1;
    int m_localizationMode = LocalizationMode_Unkown;
    int m_masterRobotId = -1;
    int m_slamRobotId = 0;
    bool m_slamRobotPending = false;
    // Since the fleet-master connection came up; invalid while it is not up.
    QElapsedTimer m_connectedFor;
    // Until a connection's first localisation document has come (and on a fresh console): that
    // document is announced even when it names the mode held, since the scene left that mode
    // with the connection; it says what the mode is, not that it changed.
    bool m_firstModeOfConnection = true;
    // Whether the announcement made now, or waiting for its robot, switches the scene's mode
    // (localizationModeSwitched()), and whether it is the connection's first.
    bool m_modeSwitches = false;
    bool m_modeSwitchFirst = false;
    // The console asked the fleet master to end the mapping and the master has not changed the
    // localisation mode since: an error response for the mapping robot is the master's answer.
    bool m_mappingEndAsked = false;

    // The last robot table read, with its bytes and the master's address it was read with: the
    // master repeats the table about every second, mostly unchanged.
    QByteArray m_robotTableBytes;
    QString m_robotTableMaster;
    QMap<int, RobotInfo> m_robotTable;

    // Previews are decoded off the GUI thread; the directory they belong to is taken when they
    // come back. The list last handed to the decoder decides whether a directory is new.
    PeerImageDecoder m_previewDecoder;
    MapDirectory m_requestedDirectory;
    RepeatedWarning m_badPreviewRange;
    RepeatedWarning m_droppedPreviews;

    // Robots made, whose connections are opened a few per turn; a robot that leaves the table
    // meanwhile is gone from here with it, one whose address changed opens with the new one.
    QMap<int, QPointer<Robot>> m_unopened;
    QTimer m_openTimer;
    // The descriptors the process held when no robot held any.
    qint64 m_filesWithoutRobots = 0;
    // The robots the last table could not take, by reason: warned of again when they change.
    QList<int> m_overRobotLimit;
    QList<int> m_overFileLimit;
    RepeatedWarning m_robotLimitWarning;
    RepeatedWarning m_fileLimitWarning;
    RepeatedWarning m_noFilesToOpen;
};
