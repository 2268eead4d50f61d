// The fleet controller against a simulated fleet master and by direct calls of its callbacks:
// the robot table into the registry, the localisation mode, the own robot id and command
// responses, the map directory with its previews, the site maps, every fleet command and map
// command as the master records it, and the documents read again after a lost connection.

#include "simfleet/simfleet.h"
#include "simfleet/simserver.h"
#include "srcs/drawings/debugobjects.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/controller/jobcontainer.h"
#include "srcs/robots/masterrestclient.h"
#include "srcs/robots/mycom.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/base/documentlimits.h"
#include "srcs/base/fleetsendgate.h"
#include "srcs/base/numberformat.h"
#include "srcs/maps/mapprovider.h"
#include "srcs/maps/navmappainter.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/pathstatus.h"
#include "srcs/site/pathstatusdata.h"
#include "srcs/base/pose.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcontainer.h"
#include "srcs/robots/robotinfo.h"
#include "srcs/site/stationscontainer.h"
#include "tests/common/privatesettings.h"
#include "tests/common/testtiming.h"
#include "tests/srcs/fleetlink.h"
#include "tests/srcs/hostiledocuments.h"
#include "tests/srcs/modelobjects.h"
#include "tests/srcs/sitestate.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QtTest>

#include <functional>
#include <memory>

using zel::simfleet::ClientFrame;
using zel::simfleet::Document;
using zel::simfleet::SimFleet;

using Call = std::function<void(MyAmbrix4 *)>;
Q_DECLARE_METATYPE(Call)
using Edit = std::function<void(ModelObjects &)>;
Q_DECLARE_METATYPE(Edit)
using Send = std::function<bool(ModelObjects &)>;
Q_DECLARE_METATYPE(Send)
using RobotTable = QMap<int, RobotInfo>;

namespace {

const int kWait = zel::test::patience(30000);
const QString CommandTopic = QStringLiteral("fleetcom_request");
const QString MapCommandTopic = QStringLiteral("mapDir_request");
// The scenario's site as the model holds it (siteState()).
const QString MasterSite = QStringLiteral("poses 1 1 1 0 pose; 3 4 1 90 parking | stations 1 4 3 90 Lathe 3"
                                          " | paths 1: 1 1, 4 1 | areas 0 0, 2 0, 2 2, 0 2");

// Three maps, the second the default; a name with quotes and a backslash (written as \u escapes,
// which the moc reads through without losing its place in the raw string).
const char Scenario[] = R"({
  "maps": [
    {"name": "Hall", "width": 20, "height": 15, "resolution": 0.05, "offset": [0, 0], "markers": [[2, 2]]},
    {"name": "Yard", "width": 12, "height": 8, "resolution": 0.1, "offset": [-1, -2], "markers": []},
    {"name": "Store \u0022B\u0022 \u005c 2", "width": 6, "height": 4, "resolution": 0.05, "offset": [0, 0], "markers": []}
  ],
  "defaultMap": "Yard",
  "robots": [
    {"id": 2, "loop": [[1, 2], [5, 2]], "state": "idle", "sub-state": ""}
  ],
  "locations": [{"id": 1, "x": 1, "y": 1, "phi": 0, "type": "pose"}, {"id": 3, "x": 4, "y": 1, "phi": 90, "type": "parking"}],
  "stations": [{"id": 1, "x": 4, "y": 3, "phi": 90, "stationType": "Lathe", "approachLocation": 3}],
  "stationTypes": [{"type-name": "Lathe"}],
  "paths": [{"direction": 1, "width": 1.0, "nodes": [[1, 1], [4, 1]]}],
  "areas": [[[0, 0], [2, 0], [2, 2], [0, 2]]],
  "jobs": []
})";

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject robotLine(int id, const QString &address, const QString &state = QStringLiteral("idle"),
                      const QString &fleetType = QStringLiteral("slave"))
{
    return {{"id", id},        {"state", state},   {"sub-state", ""},
            {"fleet-type", fleetType}, {"timeliness", "intime"}, {"ipaddress", address}};
}

QByteArray table(const QJsonArray &lines)
{
    return json({{"DATA", lines}});
}

struct MapEntry
{
    QString name;
    int isDefault;
    double offset;
    double size;
};

QByteArray directory(const QVector<MapEntry> &entries)
{
    QJsonArray data;
    for (const MapEntry &e : entries)
        data << QJsonObject{{"name", e.name}, {"isdefault", e.isDefault}, {"previewOffset", e.offset},
                            {"previewSize", e.size}};
    return json({{"DATA", data}});
}

} // namespace

class TestMyAmbrix4 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Direct calls, before the fleet master is connected.
    void readsRobotTable_data();
    void readsRobotTable();
    void robotTableIntoRegistry();
    void sameTableAfterChanges_data();
    void sameTableAfterChanges();
    void localizationModeWaitsForItsRobot();
    void ownIdAndResponses_data();
    void ownIdAndResponses();
    void longJobTextsCut_data();
    void longJobTextsCut();
    void mapDirectory();
    void mapDirectoryPreviewCap();
    void emptyMapDropped();
    void siteDocumentsAppliedInTheirOrder();

    // Against the simulated fleet master.
    void documentsArrive();
    void commandsArriveExactly_data();
    void commandsArriveExactly();
    void mapNameThatWouldSplitTheCommand_data();
    void mapNameThatWouldSplitTheCommand();
    void personTracking();
    void personTrackingWithoutFreeJobId();
    void storeCurrentPosition();
    void mapCommands();
    void nothingSentWithoutConnection_data();
    void nothingSentWithoutConnection();
    void lostConnectionRereadsDocuments_data();
    void lostConnectionRereadsDocuments();
    void lostConnectionRereadsLocalizationMode();
    void unreadDocumentIsNotSentBack_data();
    void unreadDocumentIsNotSentBack();

private:
    // Hands the document to the controller as the connection would and waits until the
    // registry has taken it.
    void applyTable(const QByteArray &document);
    void sendDirectory(const QByteArray &document, const QByteArray &payload);
    // Connects to the simulated master unless connected and waits until the connection is up:
    // what the controller sends before that is lost. Each function against the master calls
    // it, so that each passes alone.
    bool connectToMaster();
    ClientFrame nextFrame(const QString &topic);
    // Closes the connection to the simulated master, waits until the controller has heard of
    // it, and connects again.
    bool reconnect();
    // The stations are read once their types are known: the scenario's, from the catalogue.
    void takeStationTypes(MasterRestClient &catalogue);

    zel::test::PrivateSettings m_settings;
    std::unique_ptr<ModelObjects> m_model;
    std::unique_ptr<SimFleet> m_sim;
};

void TestMyAmbrix4::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_settings.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("ZEL GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("Ambrix fleet controller test"));
    QString error;
    m_sim = startScenarioFleet(Scenario, &error);
    QVERIFY2(m_sim, qPrintable(error));
    // The fleet component binds to the process's first connection.
    m_model = std::make_unique<ModelObjects>();
    QCOMPARE(m_model->com->id().number(), 1u);
    m_model->com->setServerAddress(m_sim->masterEndpoint());
    QCOMPARE(MyAmbrix4::instance(), m_model->fleet);
}

void TestMyAmbrix4::cleanupTestCase()
{
    m_model.reset();
    QVERIFY(!MyAmbrix4::instance());
    m_sim.reset();
}

void TestMyAmbrix4::applyTable(const QByteArray &document)
{
    QSignalSpy taken(m_model->fleet, &MyAmbrix4::smartRobotInfoChanged);
    m_model->fleet->smartrobotinfoEvent(document.constData(), uint(document.size()));
    QCOMPARE(taken.count(), 1);
    // The registry follows on a later turn of the event loop.
    QCoreApplication::sendPostedEvents(m_model->fleet, QEvent::MetaCall);
}

void TestMyAmbrix4::sendDirectory(const QByteArray &document, const QByteArray &payload)
{
    m_model->fleet->mapDirWithDataEvent(document.constData(), uint(document.size()), payload.constData(),
                                 uint(payload.size()));
}

bool TestMyAmbrix4::connectToMaster()
{
    if (m_model->com->connectionStatus() == MyCom::NotConnected)
        m_model->com->establishConnection();
    return QTest::qWaitFor([this] { return m_model->com->connectionStatus() == MyCom::Connected; }, kWait);
}

bool TestMyAmbrix4::reconnect()
{
    MyCom *com = m_model->com;
    com->closeConnection();
    if (!QTest::qWaitFor([com] { return com->connectionStatus() == MyCom::NotConnected; }, kWait))
        return false;
    return connectToMaster();
}

void TestMyAmbrix4::takeStationTypes(MasterRestClient &catalogue)
{
    connect(&catalogue, &MasterRestClient::stationTypesReceived, m_model->stations,
            &StationsContainer::stationTypesReceived);
    catalogue.takeCatalogue(R"({"station-types": [{"type-name": "Lathe"}]})");
}

ClientFrame TestMyAmbrix4::nextFrame(const QString &topic)
{
    // Each waits until the master has it: some of these topics keep only the newest value.
    if (!m_sim->waitForFrames(topic, 1, kWait))
        return ClientFrame();
    const QList<ClientFrame> frames = m_sim->frames(topic);
    m_sim->clearFrames();
    return frames.size() == 1 ? frames.first() : ClientFrame();
}

void TestMyAmbrix4::readsRobotTable_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<RobotTable>("expected");

    auto info = [](int id, int state, int timeliness, int fleetType, const QString &address) {
        RobotInfo i;
        i.id = id;
        i.state = state;
        i.timeliness = timeliness;
        i.fleetType = fleetType;
        i.address = address;
        return i;
    };
    auto line = [](const QJsonValue &id, const QString &state, const QString &subState) {
        return QJsonObject{{"id", id}, {"state", state}, {"sub-state", subState}};
    };
    const QJsonArray states{line(1, "INIT", ""),          line(2, "Idle", "x"),        line(3, "BUSY", "Path-Nav"),
                            line(4, "busy", "free-nav"),  line(5, "busy", "docking"),  line(6, "error", ""),
                            line(7, "Docking", ""),       line(8, "undocking", ""),    line(9, "OutOfService", ""),
                            line(10, "sleeping", ""),     line(11, "busy", "")};
    RobotTable stateTable;
    const int expectedStates[] = {0, 1, 10, 6, 0, 32, 64, 128, 256, 0, 0};
    for (int id = 1; id <= 11; ++id)
        stateTable.insert(id, info(id, expectedStates[id - 1], 0, 0, QString()));
    QTest::newRow("state words in any case") << table(states) << true << stateTable;

    const QJsonArray kinds{
        QJsonObject{{"id", 1}, {"fleet-type", "MASTER"}, {"timeliness", "InTime"}, {"ipaddress", "127.0.0.1"}},
        QJsonObject{{"id", 2}, {"fleet-type", "slave"}, {"timeliness", "delayed"}, {"ipaddress", "127.0.0.1"}},
        QJsonObject{{"id", 3}, {"fleet-type", 1}, {"timeliness", "late"}, {"ipaddress", 17}}};
    QTest::newRow("fleet type, timeliness, the id-1 localhost rule")
        << table(kinds) << true
        << RobotTable{{1, info(1, 0, 1, 1, QStringLiteral("127.9.9.1:4000"))},
                      {2, info(2, 0, 2, 0, QStringLiteral("127.0.0.1"))},
                      {3, info(3, 0, 0, 0, QString())}};
    QTest::newRow("repeated id: the later line")
        << table({robotLine(4, "127.0.0.2", "idle"), robotLine(4, "127.0.0.3", "error")}) << true
        << RobotTable{{4, info(4, 32, 1, 0, QStringLiteral("127.0.0.3"))}};
    QTest::newRow("ids that are not whole numbers read as 0")
        << table({line(2.5, "idle", ""), line("7", "idle", "")}) << true
        << RobotTable{{0, info(0, 1, 0, 0, QString())}};
    QTest::newRow("no DATA") << QByteArray("{\"robots\": []}") << true << RobotTable();
    QTest::newRow("DATA not an array") << QByteArray("{\"DATA\": 5}") << true << RobotTable();
    QTest::newRow("broken") << QByteArray("{\"DATA\": [") << false << RobotTable();
    QTest::newRow("key twice") << QByteArray("{\"DATA\": [], \"DATA\": []}") << false << RobotTable();
}

void TestMyAmbrix4::readsRobotTable()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, parses);
    QFETCH(RobotTable, expected);
    RobotTable read{{99, RobotInfo()}};
    const JsonReader::Result result = RobotInfo::readTable(document, QStringLiteral("127.9.9.1:4000"), &read);
    QCOMPARE(result.isValid(), parses);
    if (parses)
        QCOMPARE(read, expected);
    else
        QVERIFY(!result.reason().isEmpty() && read.contains(99));
}

void TestMyAmbrix4::robotTableIntoRegistry()
{
    QSignalSpy master(m_model->fleet, &MyAmbrix4::masterRobotIdChanged);
    // A host name and a port out of range are refused, logged and never connected to.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Robot address refused.*robot 3: robot3\\.example"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Robot address refused.*robot 4: 127\\.0\\.0\\.5:99999"));
    applyTable(table({robotLine(1, "127.0.0.1", "idle", "master"), robotLine(2, "127.0.0.1", "busy"),
                      robotLine(3, "robot3.example"), robotLine(4, "127.0.0.5:99999"), robotLine(5, "127.0.0.6", "idle"),
                      robotLine(5, m_sim->robotEndpoint(0), "ERROR")}));
    QCOMPARE(m_model->robots->robotMap().keys(), QList<int>({1, 2, 3, 4, 5}));
    QCOMPARE(m_model->robots->findRobot(1)->address(), m_model->com->serverAddress());
    QCOMPARE(m_model->robots->findRobot(2)->address(), QStringLiteral("127.0.0.1"));
    QCOMPARE(m_model->robots->findRobot(3)->address(), QStringLiteral("na"));
    QCOMPARE(m_model->robots->findRobot(4)->address(), QStringLiteral("na"));
    QCOMPARE(m_model->robots->findRobot(5)->address(), m_sim->robotEndpoint(0));
    QCOMPARE(int(m_model->robots->findRobot(5)->smartRobotState()), 32);
    QCOMPARE(int(m_model->robots->findRobot(2)->smartRobotState()), 0);
    QCOMPARE(int(m_model->robots->findRobot(1)->smartFleetType()), 1);
    QCOMPARE(m_model->fleet->masterRobotId(), 1);
    QCOMPARE(master.count(), 1);

    // Robot 1 stays the same object and gets the new values; 3, 4 and 5 go; the master's id
    // stays although no robot is master any more.
    QPointer<Robot> one = m_model->robots->findRobot(1);
    QPointer<Robot> five = m_model->robots->findRobot(5);
    QSignalSpy state(one.data(), &Robot::smartRobotStateChanged);
    QSignalSpy timeliness(one.data(), &Robot::smartRobotTimelinessChanged);
    QJsonObject changed = robotLine(1, "127.0.0.1", "docking");
    changed["timeliness"] = "delayed";
    applyTable(table({changed, robotLine(2, "127.0.0.1", "busy")}));
    QCOMPARE(m_model->robots->robotMap().keys(), QList<int>({1, 2}));
    QCOMPARE(m_model->robots->findRobot(1), one.data());
    QVERIFY(five.isNull());
    QCOMPARE(state.count(), 1);
    QCOMPARE(timeliness.count(), 1);
    QCOMPARE(int(one->smartRobotState()), 64);
    QCOMPARE(int(one->smartFleetType()), 0);
    QCOMPARE(m_model->fleet->masterRobotId(), 1);
    QCOMPARE(master.count(), 1);

    // The same table again changes nothing.
    applyTable(table({changed, robotLine(2, "127.0.0.1", "busy")}));
    QCOMPARE(state.count(), 1);

    // A robot that comes back is a new object with a connection of its own.
    applyTable(table({changed, robotLine(5, m_sim->robotEndpoint(0), "idle")}));
    QCOMPARE(m_model->robots->robotMap().keys(), QList<int>({1, 5}));
    QVERIFY(m_model->robots->findRobot(5) && m_model->robots->findRobot(5)->robotCom());
    QCOMPARE(m_model->robots->findRobot(5)->address(), m_sim->robotEndpoint(0));

    // An unparsable table changes nothing; one without DATA removes every robot.
    QSignalSpy taken(m_model->fleet, &MyAmbrix4::smartRobotInfoChanged);
    const QByteArray broken("{\"DATA\": [{]}");
    m_model->fleet->smartrobotinfoEvent(broken.constData(), uint(broken.size()));
    QCOMPARE(taken.count(), 0);
    QCOMPARE(m_model->robots->count(), 2);
    applyTable("{}");
    QCOMPARE(m_model->robots->count(), 0);
    QVERIFY(one.isNull());
}

void TestMyAmbrix4::sameTableAfterChanges_data()
{
    QTest::addColumn<Call>("change");
    QTest::newRow("the master's connection closed") << Call([](MyAmbrix4 *) {
        MyCom::instance()->connectionClosedEvent();
    });
    QTest::newRow("the master moved") << Call([](MyAmbrix4 *) {
        MyCom::instance()->setServerAddress(QStringLiteral("127.9.9.2:4000"));
    });
}

void TestMyAmbrix4::sameTableAfterChanges()
{
    QFETCH(Call, change);
    const QString master = m_model->com->serverAddress();
    const QByteArray document = table({robotLine(1, "127.0.0.1"), robotLine(2, "127.0.0.3")});
    applyTable(document);
    change(m_model->fleet);
    QVERIFY(m_model->robots->findRobot(1)->address() != m_model->com->serverAddress());
    // The same bytes again: the registry follows the table and the master's address as they
    // are now, not as they were when the table was first read.
    applyTable(document);
    QCOMPARE(m_model->robots->findRobot(1)->address(), m_model->com->serverAddress());
    QCOMPARE(m_model->robots->findRobot(2)->address(), QStringLiteral("127.0.0.3"));
    m_model->com->setServerAddress(master);
    applyTable("{}");
}

void TestMyAmbrix4::localizationModeWaitsForItsRobot()
{
    QSignalSpy mode(m_model->fleet, &MyAmbrix4::localizationModeChanged);
    QSignalSpy slam(m_model->fleet, &MyAmbrix4::slamRobotIdChanged);
    auto send = [this](const QByteArray &document) {
        m_model->fleet->localizationModeEvent(document.constData(), uint(document.size()));
    };
    const QByteArray slam7("{\"localization\": \"SLAM\", \"veldoID\": 7}");
    send(slam7);
    QCOMPARE(m_model->fleet->localizationMode(), 2);
    QCOMPARE(m_model->fleet->slamRobotId(), 7);
    QCOMPARE(mode.count(), 0);
    send(slam7);
    QCOMPARE(mode.count(), 0);
    applyTable(table({robotLine(6, "")}));
    QCOMPARE(mode.count(), 0);
    applyTable(table({robotLine(6, ""), robotLine(7, "")}));
    QCOMPARE(mode.count(), 1);
    QCOMPARE(mode.first().at(0).toInt(), 2);
    QCOMPARE(slam.count(), 1);

    // Known at once: both signals at once; "amcl" never waits.
    send("{\"localization\": \"slam\", \"veldoID\": 6}");
    QCOMPARE(mode.count(), 2);
    QCOMPARE(slam.count(), 2);
    send("{\"localization\": \"amcl\", \"veldoID\": 6}");
    QCOMPARE(m_model->fleet->localizationMode(), 1);
    QCOMPARE(m_model->fleet->slamRobotId(), 0);
    QCOMPARE(mode.count(), 3);
    QCOMPARE(slam.count(), 3);
    send("{\"localization\": \"amcl\"");
    QCOMPARE(m_model->fleet->localizationMode(), 1);
    QCOMPARE(mode.count(), 3);
    applyTable("{}");
}

void TestMyAmbrix4::ownIdAndResponses_data()
{
    QTest::addColumn<QByteArray>("myId");
    QTest::addColumn<int>("expectedId");
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<int>("announced");
    QTest::addColumn<QString>("stateText");
    QTest::addColumn<QString>("errorText");

    QTest::newRow("error twice then a word")
        << QByteArray("{\"myrobotid\": \"12\"}") << 12
        << QByteArray(R"({"TYPE": "fleetcom-response", "veldoid": "8", "COMMAND": "JobInfo", "state": "Error-Error-Blocked"})")
        << 1 << QStringLiteral("Error-Error-Blocked") << QStringLiteral("Blocked");
    QTest::newRow("no leading Error-")
        << QByteArray("{\"myrobotid\": \"-3\"}") << -3
        << QByteArray(R"({"TYPE": "fleetcom-response", "veldoid": "8", "COMMAND": "CommandInfo", "state": "Running Error-x"})")
        << 1 << QStringLiteral("Running Error-x") << QString();
    QTest::newRow("numbers where texts belong")
        << QByteArray("{\"myrobotid\": 12}") << 0
        << QByteArray(R"({"TYPE": "fleetcom-response", "veldoid": 8, "COMMAND": "JobInfo", "state": "x"})") << 0
        << QString() << QString();
    QTest::newRow("other command")
        << QByteArray("{\"myrobotid\": \"0\"}") << 0
        << QByteArray(R"({"TYPE": "fleetcom-response", "veldoid": "8", "COMMAND": "jobinfo", "state": "x"})") << 0
        << QString() << QString();
    QTest::newRow("other type")
        << QByteArray("{\"myrobotid\"") << 0
        << QByteArray(R"({"TYPE": "fleetcom", "veldoid": "8", "COMMAND": "JobInfo", "state": "x"})") << 0 << QString()
        << QString();
    QTest::newRow("unknown robot")
        << QByteArray("{}") << 0
        << QByteArray(R"({"TYPE": "fleetcom-response", "veldoid": "9", "COMMAND": "JobInfo", "state": "x"})") << 0
        << QString() << QString();
}

void TestMyAmbrix4::ownIdAndResponses()
{
    QFETCH(QByteArray, myId);
    QFETCH(int, expectedId);
    QFETCH(QByteArray, response);
    QFETCH(int, announced);
    QFETCH(QString, stateText);
    QFETCH(QString, errorText);

    applyTable(table({robotLine(8, "")}));
    Robot *robot = m_model->robots->findRobot(8);
    QSignalSpy ids(m_model->fleet, &MyAmbrix4::myVeldoIdChanged);
    const int before = m_model->fleet->myVeldoId();
    m_model->fleet->smartmyrobotidEvent(myId.constData(), uint(myId.size()));
    QCOMPARE(m_model->fleet->myVeldoId(), expectedId);
    QCOMPARE(ids.count(), before == expectedId ? 0 : 1);

    QSignalSpy state(robot, &Robot::jobStateMessageChanged);
    QSignalSpy error(robot, &Robot::jobErrorMessageChanged);
    // Announced again on every response, changed or not.
    for (int i = 0; i < 2; ++i)
        m_model->fleet->fleetcom_responseEvent(response.constData(), uint(response.size()));
    QCOMPARE(state.count(), 2 * announced);
    QCOMPARE(error.count(), 2 * announced);
    QCOMPARE(robot->jobStateMessage(), stateText);
    QCOMPARE(robot->jobErrorMessage(), errorText);
    applyTable("{}");
}

void TestMyAmbrix4::longJobTextsCut_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("stateText");
    QTest::addColumn<QString>("errorText");

    const QString mega(1024 * 1024, QLatin1Char('e'));
    QTest::newRow("1 MB job error") << QStringLiteral("Error-") + mega << QStringLiteral("Error-") + mega.left(1018)
                                    << mega.left(1024);
    const QString fourMega = QString(4 * 1024 * 1024, QLatin1Char('s'));
    QTest::newRow("4 MB job state") << fourMega << fourMega.left(1024) << QString();
    const QString longest(1024, QLatin1Char('k'));
    QTest::newRow("1024 characters whole") << longest << longest << QString();
    // A character of two UTF-16 units is not split.
    const QString pair = QString(1023, QLatin1Char('p')) + QString::fromUcs4(U"\U0001F600");
    QTest::newRow("pair at the cut") << pair << pair.left(1023) << QString();
}

// The fleet's job texts are shown whole (tool tip, robot list): the model cuts them.
void TestMyAmbrix4::longJobTextsCut()
{
    QFETCH(QString, state);
    QFETCH(QString, stateText);
    QFETCH(QString, errorText);

    applyTable(table({robotLine(8, "")}));
    Robot *robot = m_model->robots->findRobot(8);
    const QByteArray response = QJsonDocument(QJsonObject{{"TYPE", "fleetcom-response"},
                                                          {"veldoid", "8"},
                                                          {"COMMAND", "JobInfo"},
                                                          {"state", state}})
                                    .toJson(QJsonDocument::Compact);
    m_model->fleet->fleetcom_responseEvent(response.constData(), uint(response.size()));
    QCOMPARE(robot->jobStateMessage(), stateText);
    QCOMPARE(robot->jobErrorMessage(), errorText);
    const QModelIndex row = m_model->robots->index(m_model->robots->rowFromId(8), 0);
    QCOMPARE(row.data(RobotContainer::JobStateRole).toString(), stateText);
    applyTable("{}");
}

void TestMyAmbrix4::mapDirectory()
{
    QSignalSpy changed(m_model->fleet, &MyAmbrix4::mapListChanged);
    QCOMPARE(m_model->fleet->defaultMapIndex(), -1);
    // No default on either side.
    QVERIFY(m_model->fleet->isDefaultMap(QStringLiteral("Nowhere")));

    const QByteArray a = png(8, 4), b = png(5, 5);
    const QByteArray payload = a + QByteArray("not an image") + b;
    // Ranges outside the payload are logged (the first time, then counted).
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("map preview outside the directory's payload"));
    sendDirectory(directory({{"Hall", 0, 0, double(a.size())},
                             {"Yard", 1, double(a.size()), 12},              // bytes that do not decode
                             {"Dock", 0, double(a.size() + 12), double(b.size() + 1)}, // past the end
                             {"Lab", 0, double(a.size() + 12), double(b.size())},
                             {"Pit", 0, -1, 4},
                             {"Far", 0, 1e300, 1e300},
                             {"None", 0, 0, 0}}),
                  payload);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, kWait);
    const QStringList names{"Hall", "Yard", "Dock", "Lab", "Pit", "Far", "None"};
    QCOMPARE(m_model->fleet->mapList().toStringList(), names);
    QCOMPARE(m_model->fleet->defaultMapIndex(), 1);
    QCOMPARE(m_model->fleet->mapName(1), QStringLiteral("Yard"));
    QCOMPARE(m_model->fleet->mapName(7), QStringLiteral("na"));
    QCOMPARE(m_model->fleet->mapName(-1), QStringLiteral("na"));
    QVERIFY(m_model->fleet->isDefaultMap(QStringLiteral("Yard")));
    QVERIFY(!m_model->fleet->isDefaultMap(QStringLiteral("Nowhere")));
    QVERIFY(m_model->fleet->mapListContains(QStringLiteral("Lab")));
    QVERIFY(!m_model->fleet->mapListContains(QStringLiteral("lab")));
    QCOMPARE(m_model->fleet->mapPreview(QStringLiteral("Hall")).size(), QSize(8, 4));
    QCOMPARE(m_model->fleet->mapPreview(QStringLiteral("Lab")).size(), QSize(5, 5));
    for (const char *none : {"Yard", "Dock", "Pit", "Far", "None", "Nowhere"})
        QVERIFY2(m_model->fleet->mapPreview(QLatin1String(none)).isNull(), none);

    // The same list with other previews, then a document that does not parse: nothing is
    // taken, which the next real change shows (results come back in order).
    sendDirectory(directory({{"Hall", 0, 0, double(b.size())},
                             {"Yard", 1, 0, double(b.size())},
                             {"Dock", 0, 0, double(b.size())},
                             {"Lab", 0, 0, 0},
                             {"Pit", 0, 0, 0},
                             {"Far", 0, 0, 0},
                             {"None", 0, 0, 0}}),
                  b);
    sendDirectory("{\"DATA\": [", b);
    sendDirectory(directory({{"Hall", 0, 0, double(a.size())},
                             {"Yard", 2, 0, 0},
                             {"Hall", 1, double(a.size()), double(b.size())}}),
                  a + b);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, kWait);
    QCOMPARE(m_model->fleet->mapList().toStringList(), QStringList({"Hall", "Yard", "Hall"}));
    // Several marked: the last wins; a repeated name keeps the later preview.
    QCOMPARE(m_model->fleet->defaultMapIndex(), 2);
    QCOMPARE(m_model->fleet->mapPreview(QStringLiteral("Hall")).size(), QSize(5, 5));
    QVERIFY(m_model->fleet->mapPreview(QStringLiteral("Lab")).isNull());

    sendDirectory("{}", QByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 3, kWait);
    QVERIFY(m_model->fleet->mapList().toStringList().isEmpty());
    QCOMPARE(m_model->fleet->defaultMapIndex(), -1);
}

void TestMyAmbrix4::mapDirectoryPreviewCap()
{
    QSignalSpy changed(m_model->fleet, &MyAmbrix4::mapListChanged);
    const QByteArray one = png(2, 2);
    QVector<MapEntry> entries;
    const int count = MapDirectory::MaxPreviews + 20;
    for (int i = 0; i < count; ++i)
        entries.append({QStringLiteral("m%1").arg(i), 0, 0, double(one.size())});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("too many map previews.*20"));
    sendDirectory(directory(entries), one);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, kWait);
    QCOMPARE(m_model->fleet->mapList().toStringList().size(), count);
    QVERIFY(!m_model->fleet->mapPreview(QStringLiteral("m%1").arg(MapDirectory::MaxPreviews - 1)).isNull());
    QVERIFY(m_model->fleet->mapPreview(QStringLiteral("m%1").arg(MapDirectory::MaxPreviews)).isNull());
}

void TestMyAmbrix4::emptyMapDropped()
{
    QSignalSpy localisation(m_model->fleet, &MyAmbrix4::localisationMapChanged);
    QSignalSpy navigation(m_model->fleet, &MyAmbrix4::navigationMapChanged);
    zel::veldo::api2::Ambrix4MapInfo info;
    info.resolution = 0.25f;
    info.offsetx = -1.5f;
    info.offsety = 2.0f;
    m_model->fleet->mapEvent("", 0, info);
    m_model->fleet->mapPlannerEvent(nullptr, 0, info);
    const QByteArray map = png(6, 3);
    m_model->fleet->mapEvent(map.constData(), uint(map.size()), info);
    m_model->fleet->mapPlannerEvent(map.constData(), uint(map.size()), info);
    QTRY_VERIFY_WITH_TIMEOUT(localisation.count() == 1 && navigation.count() == 1, kWait);
    for (const QSignalSpy *spy : {&localisation, &navigation}) {
        QCOMPARE(spy->first().at(0).value<QImage>().size(), QSize(6, 3));
        const QVariantMap parameters = spy->first().at(1).toMap();
        QCOMPARE(parameters.value("resolution").toFloat(), 0.25f);
        QCOMPARE(parameters.value("offsetx").toFloat(), -1.5f);
        QCOMPARE(parameters.value("offsety").toFloat(), 2.0f);
    }
}

// Site documents given together are applied each in a turn of its own: the newest of each kind,
// in the order the newest came, so that at most one a kind waits and none overtakes a document
// of another kind that came before it.
void TestMyAmbrix4::siteDocumentsAppliedInTheirOrder()
{
    const auto poses = [](int count) {
        QJsonArray data;
        for (int id = 1; id <= count; ++id)
            data << QJsonObject{{"id", id}, {"x", id}, {"y", 1}, {"phi", 0}, {"type", "pose"}};
        return json({{"DATA", data}});
    };
    const QByteArray stations = json({{"DATA", QJsonArray{QJsonObject{
                                                   {"id", 4}, {"x", 3}, {"y", 4}, {"phi", 90}, {"stationType", "Lathe"}}}}});
    MasterRestClient catalogue(m_model->com);
    takeStationTypes(catalogue);
    QStringList applied;
    QObject scope;
    connect(m_model->goalPoses, &GoalPoseContainer::countChanged, &scope,
            [&applied](int count) { applied << QStringLiteral("goal poses %1").arg(count); });
    connect(m_model->stations, &StationsContainer::countChanged, &scope,
            [&applied](int count) { applied << QStringLiteral("stations %1").arg(count); });

    for (const QByteArray &document : {poses(1), poses(2)}) {
        m_model->fleet->smartlocationsEvent(document.constData(), uint(document.size()));
        m_model->fleet->smartstationsEvent(stations.constData(), uint(stations.size()));
    }
    const QByteArray third = poses(3);
    m_model->fleet->smartlocationsEvent(third.constData(), uint(third.size()));
    QVERIFY(applied.isEmpty());
    QVERIFY(m_model->fleet->applyingSiteDocuments());
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->fleet->applyingSiteDocuments(), kWait);
    QCOMPARE(applied, QStringList({"stations 1", "goal poses 3"}));

    const QByteArray none = poses(0), noStations = json({{"DATA", QJsonArray()}});
    m_model->fleet->smartlocationsEvent(none.constData(), uint(none.size()));
    m_model->fleet->smartstationsEvent(noStations.constData(), uint(noStations.size()));
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->fleet->applyingSiteDocuments(), kWait);
    QCOMPARE(applied.mid(2), QStringList({"goal poses 0", "stations 0"}));

    // A layout between two statuses, the first status of the layout before: each point shows
    // the status of its own layout, not the free state of a point whose status went to the
    // old layout's points.
    const auto give = [this](void (MyAmbrix4::*event)(const char *, unsigned int), const QByteArray &document) {
        (m_model->fleet->*event)(document.constData(), uint(document.size()));
    };
    give(&MyAmbrix4::mclayoutEvent, R"({"DATA":[{"id":1},{"id":2}]})");
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->fleet->applyingSiteDocuments(), kWait);
    give(&MyAmbrix4::pathnetworkEvent, "<root><paths></paths><areas></areas></root>");
    give(&MyAmbrix4::mcstatusEvent, R"({"STATUS":[{"id":1,"sts":1},{"id":2,"sts":1}]})");
    give(&MyAmbrix4::mclayoutEvent, R"({"DATA":[{"id":3},{"id":4}]})");
    give(&MyAmbrix4::mcstatusEvent, R"({"STATUS":[{"id":3,"sts":2},{"id":4,"sts":3}]})");
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->fleet->applyingSiteDocuments(), kWait);
    QCOMPARE(m_model->pathStatus->nodes().keys(), QList<int>({3, 4}));
    QCOMPARE(m_model->pathStatus->nodes().value(3)->status(), 2);
    QCOMPARE(m_model->pathStatus->nodes().value(4)->status(), 3);
}

void TestMyAmbrix4::documentsArrive()
{
    QSignalSpy localisation(m_model->fleet, &MyAmbrix4::localisationMapChanged);
    QSignalSpy navigation(m_model->fleet, &MyAmbrix4::navigationMapChanged);
    QVERIFY(connectToMaster());
    // The robot table brings the scenario's robot, the directory its three maps with
    // previews, the path status its layout; the site maps are the default map's.
    QTRY_VERIFY_WITH_TIMEOUT(m_model->robots->findRobot(2), kWait);
    QCOMPARE(m_model->robots->findRobot(2)->address(), m_sim->robotEndpoint(0));
    QTRY_COMPARE_WITH_TIMEOUT(m_model->fleet->mapList().toStringList(),
                              QStringList({"Hall", "Yard", "Store \"B\" \\ 2"}), kWait);
    QCOMPARE(m_model->fleet->defaultMapIndex(), 1);
    const QImage preview = m_model->fleet->mapPreview(QStringLiteral("Hall"));
    QVERIFY(!preview.isNull() && qMax(preview.width(), preview.height()) <= 64);
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->pathStatus->layout().isEmpty(), kWait);
    // The goal poses, the stations (waiting for their catalogue, which nobody fetches here),
    // the path network and its areas.
    QTRY_COMPARE_WITH_TIMEOUT(m_model->goalPoses->count(), 2, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(m_model->stations->isWaiting(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_model->network->paths().size(), 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_model->areas->areas().size(), 1, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!localisation.isEmpty() && !navigation.isEmpty(), kWait);
    QCOMPARE(localisation.last().at(0).value<QImage>().size(), QSize(120, 80));
    QCOMPARE(localisation.last().at(1).toMap().value("offsety").toFloat(), -2.0f);
    QCOMPARE(navigation.last().at(1).toMap().value("resolution").toFloat(), 0.1f);
}

void TestMyAmbrix4::commandsArriveExactly_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("expected");
    QTest::newRow("set pose") << Call([](MyAmbrix4 *f) { f->setRobotPose(3, 1.5, -2.25, 90); })
                              << QStringLiteral("SetRobotPose 3 1.5 -2.25 90");
    QTest::newRow("number forms") << Call([](MyAmbrix4 *f) { f->setRobotPose(-2, 2.5e6, 0.00001, 1.2345678); })
                                  << QStringLiteral("SetRobotPose -2 2.5e+06 1e-05 1.23457");
    QTest::newRow("clear nodes") << Call([](MyAmbrix4 *f) { f->clearAllPathNetworkNodes(4); })
                                 << QStringLiteral("ClearAllPathNetworkNodes 4");
    QTest::newRow("goto") << Call([](MyAmbrix4 *f) { f->gotoPosition(2, 17); }) << QStringLiteral("GotoPosition 2 17");
    QTest::newRow("mapping, blank kept") << Call([](MyAmbrix4 *f) { f->startMapping(2, QStringLiteral("Hall North")); })
                                         << QStringLiteral("StartMapping 2 \"Hall North\"");
    QTest::newRow("mapping, beyond Latin-1")
        << Call([](MyAmbrix4 *f) { f->startMapping(2, QStringLiteral("Süd 東 %1")); })
        << QStringLiteral("StartMapping 2 \"S\u00fcd \u6771 %1\"");
    // Abandoned before it is stopped: a stopped run would add a map to the master's directory.
    QTest::newRow("abort mapping") << Call([](MyAmbrix4 *f) { f->abortMapping(); }) << QStringLiteral("AbortMapping");
    QTest::newRow("stop mapping") << Call([](MyAmbrix4 *f) { f->stopMapping(2); }) << QStringLiteral("StopMapping 2");
    QTest::newRow("delete job") << Call([](MyAmbrix4 *f) { f->deleteJob(65600); }) << QStringLiteral("DeleteJob 65600");
    QTest::newRow("end task") << Call([](MyAmbrix4 *f) { f->endTask(3); }) << QStringLiteral("EndTask 3");
    QTest::newRow("clear error") << Call([](MyAmbrix4 *f) { f->clearError(2); }) << QStringLiteral("ClearError 2");
    QTest::newRow("abort and clear") << Call([](MyAmbrix4 *f) { f->abortJobAndClearError(2); })
                                     << QStringLiteral("AbortJobAndClearError 2");
}

void TestMyAmbrix4::commandsArriveExactly()
{
    QFETCH(Call, call);
    QFETCH(QString, expected);
    QVERIFY(connectToMaster());
    m_sim->clearFrames();
    call(m_model->fleet);
    QCOMPARE(nextFrame(CommandTopic).text, expected);
}

void TestMyAmbrix4::mapNameThatWouldSplitTheCommand_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("double quote") << QStringLiteral("a\" ; DeleteJob 1 \"");
    QTest::newRow("line feed") << QStringLiteral("a\nDeleteJob 1");
    QTest::newRow("carriage return") << QStringLiteral("a\rDeleteJob 1");
}

void TestMyAmbrix4::mapNameThatWouldSplitTheCommand()
{
    QFETCH(QString, name);
    QVERIFY(connectToMaster());
    m_sim->clearFrames();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("map name refused|fleet command refused, it holds a line break"));
    m_model->fleet->startMapping(2, name);
    // What follows arrives alone.
    m_model->fleet->abortMapping();
    QCOMPARE(nextFrame(CommandTopic).text, QStringLiteral("AbortMapping"));
}

void TestMyAmbrix4::personTracking()
{
    QVERIFY(connectToMaster());
    m_sim->clearFrames();
    // Without a started follow-person job nothing goes out: the next command arrives alone.
    m_model->fleet->startPersonTracking(2, 1, 2);
    m_model->fleet->setPersonTrackingEnabled(2, false);
    m_model->fleet->setPersonTrackingEnabled(2, true);
    // The new job's id is any free one of the console's range.
    const QRegularExpressionMatch push =
        QRegularExpression(QStringLiteral("^PushJob FollowPerson (\\d+) 1 2$")).match(nextFrame(CommandTopic).text);
    QVERIFY(push.hasMatch());
    const int jobId = push.captured(1).toInt();
    QVERIFY(jobId >= 65535 && jobId <= 131070);
    // The master starts the job; its job list reaches the job model through the controller.
    QTRY_COMPARE_WITH_TIMEOUT(m_model->jobs->personTrackingEnabled(2), jobId, kWait);
    m_model->fleet->startPersonTracking(2, 1.25, -3);
    QCOMPARE(nextFrame(CommandTopic).text, QStringLiteral("UpdateJob StartFollowPerson %1 1.25 -3").arg(jobId));
    m_model->fleet->setPersonTrackingEnabled(2, true);
    QCOMPARE(nextFrame(CommandTopic).text, QStringLiteral("EndJob %1").arg(jobId));
    QTRY_COMPARE_WITH_TIMEOUT(m_model->jobs->personTrackingEnabled(2), 0, kWait);
}

void TestMyAmbrix4::personTrackingWithoutFreeJobId()
{
    QVERIFY(connectToMaster());
    QTRY_COMPARE_WITH_TIMEOUT(m_model->jobs->personTrackingEnabled(2), 0, kWait);
    // Every id of the console's range taken (by jobs of no robot of ours).
    QByteArray all("{\"DATA\":[");
    for (int taken = 65535; taken <= 131070; ++taken)
        all += "{\"id\":" + QByteArray::number(taken) + ",\"robotid\":99},";
    all.chop(1);
    m_model->jobs->load(all + "]}");
    QCOMPARE(m_model->jobs->count(), 65536);
    m_sim->clearFrames();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no free job id left"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("person tracking of robot 2 not started: no free job id"));
    m_model->fleet->setPersonTrackingEnabled(2, true);
    // What follows arrives alone.
    m_model->fleet->abortMapping();
    QCOMPARE(nextFrame(CommandTopic).text, QStringLiteral("AbortMapping"));
    m_model->jobs->load("{\"DATA\":[]}");
}

void TestMyAmbrix4::storeCurrentPosition()
{
    QVERIFY(connectToMaster());
    // The robot comes with the master's robot table.
    QTRY_VERIFY_WITH_TIMEOUT(m_model->robots->findRobot(2), kWait);
    Robot *robot = m_model->robots->findRobot(2);
    m_sim->clearFrames();
    // An unknown robot: nothing goes out.
    m_model->fleet->storeCurrentPosition(99);
    const Pose *pose = robot->pose();
    const QString expected = QStringLiteral("TeachPosition 2 %1 %2 %3 0 0")
                                 .arg(formatReal(pose->x()), formatReal(pose->y()), formatReal(pose->phi()));
    // Goal poses 1 and 3 are taken: the smallest free id is 2.
    m_model->fleet->storeCurrentPosition(2);
    QCOMPARE(nextFrame(CommandTopic).text, expected);
}

void TestMyAmbrix4::mapCommands()
{
    QVERIFY(connectToMaster());
    QTRY_COMPARE_WITH_TIMEOUT(m_model->fleet->defaultMapIndex(), 1, kWait);
    m_sim->clearFrames();
    // Outside the list: nothing goes out, which the next command's arriving alone shows.
    m_model->fleet->deleteMap(3);
    m_model->fleet->setDefaultMap(-1);

    m_model->fleet->setDefaultMap(2);
    const ClientFrame setDefault = nextFrame(MapCommandTopic);
    QCOMPARE(setDefault.json, QByteArray("{\n    \"command\": \"SetDefaultMap\",\n"
                                         "    \"mapname\": \"Store \\\"B\\\" \\\\ 2\"\n}\n"));
    QVERIFY(setDefault.data.isEmpty());
    // The master took the name as it was: its next directory names that map the default.
    QTRY_COMPARE_WITH_TIMEOUT(m_model->fleet->defaultMapIndex(), 2, kWait);

    m_model->fleet->deleteMap(0);
    QCOMPARE(nextFrame(MapCommandTopic).json,
             QByteArray("{\n    \"command\": \"DeleteMap\",\n    \"mapname\": \"Hall\"\n}\n"));
    QTRY_COMPARE_WITH_TIMEOUT(m_model->fleet->mapList().toStringList(), QStringList({"Yard", "Store \"B\" \\ 2"}), kWait);
    QCOMPARE(m_model->fleet->defaultMapIndex(), 1);
    QVERIFY(m_model->fleet->mapPreview(QStringLiteral("Hall")).isNull());
    QVERIFY(!m_model->fleet->mapPreview(QStringLiteral("Yard")).isNull());
}

void TestMyAmbrix4::nothingSentWithoutConnection_data()
{
    QTest::addColumn<Send>("send");
    QTest::newRow("fleet command") << Send([](ModelObjects &m) { return m.fleet->gotoPosition(2, 3); });
    QTest::newRow("map command") << Send([](ModelObjects &m) { return m.fleet->setDefaultMap(0); });
    QTest::newRow("edited path network") << Send([](ModelObjects &m) {
        m.network->addNode(6, 6);
        m.network->addNode(8, 6);
        return m.network->acceptChanges();
    });
    QTest::newRow("edited navigation map") << Send([](ModelObjects &) {
        MapProvider maps;
        QImage map(8, 8, QImage::Format_ARGB32);
        map.fill(NavMapPainter::Free);
        maps.setNavigationMapImage(map);
        NavMapPainter painter;
        painter.startEditing();
        return !painter.image().isNull() && painter.acceptChanges().value(QStringLiteral("sent")).toBool();
    });
    QTest::newRow("an editor's accept") << Send([](ModelObjects &m) {
        return m.fleet->admitOrRefuseSend(QStringLiteral("the editor's changes"));
    });
}

// With the fleet-master connection closed, every way to the master refuses before anything
// leaves, tells its caller, logs it (the first time, then counted) and says so once to the
// scene; the model keeps what it held. The connection is asked itself: the status the
// scene shows has not heard of the end yet.
void TestMyAmbrix4::nothingSentWithoutConnection()
{
    QFETCH(Send, send);
    QVERIFY(connectToMaster());
    // The master's site and map directory, whatever earlier functions made of them.
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->fleet->mapList().toStringList().isEmpty(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(m_model->goalPoses->count() > 0 && !m_model->network->paths().isEmpty(), kWait);
    const QString site = siteState();
    m_model->com->closeConnection();
    m_sim->clearFrames();

    FleetSendGate *gate = FleetSendGate::instance();
    const quint64 refusals = gate->refusals();
    if (refusals == 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not connected to the fleet master, nothing sent: "));
    QSignalSpy refused(m_model->fleet, &MyAmbrix4::sendRefused);
    QVERIFY(!send(*m_model));
    QCOMPARE(refused.count(), 1);
    QCOMPARE(gate->refusals(), refusals + 1);
    m_model->network->rejectNewPath();
    QCOMPARE(siteState(), site);

    // Nothing of it went, not even late: a command sent once connected again arrives alone.
    QVERIFY(reconnect());
    QVERIFY(m_model->fleet->clearError(2));
    QVERIFY(m_sim->waitForFrames(CommandTopic, 1, kWait));
    QStringList arrived;
    for (const ClientFrame &frame : m_sim->frames())
        arrived << frame.topic + QLatin1Char(' ') + frame.text;
    QCOMPARE(arrived, QStringList{QStringLiteral("fleetcom_request ClearError 2")});
    m_sim->clearFrames();
}

void TestMyAmbrix4::lostConnectionRereadsDocuments_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::newRow("goal pose added") << Edit([](ModelObjects &m) { m.goalPoses->addNewGoalPose(8, 8); });
    QTest::newRow("goal pose moved") << Edit([](ModelObjects &m) { m.goalPoses->findGoalPose(3)->setPose(5, 1, 90); });
    QTest::newRow("station added") << Edit([](ModelObjects &m) { m.stations->addNewStation(8, 8); });
    QTest::newRow("station retyped")
        << Edit([](ModelObjects &m) { m.stations->findStation(1)->setStationType(QStringLiteral("Oven")); });
    QTest::newRow("path drawn") << Edit([](ModelObjects &m) {
        m.network->addNode(6, 6);
        m.network->addNode(8, 6);
        m.network->acceptNewPath();
    });
    QTest::newRow("area drawn") << Edit([](ModelObjects &m) {
        m.areas->createNewArea();
        for (const QPointF &corner : {QPointF(5, 5), QPointF(7, 5), QPointF(7, 7)})
            m.areas->newArea()->addPoint(corner);
        m.areas->acceptNewArea();
    });
}

// An edit the fleet master never applied (accepted as the connection went, say) stays in the
// model only until the connection is lost: the next connection's documents, byte for byte the
// last ones, replace it. Within one connection the same bytes still change nothing.
void TestMyAmbrix4::lostConnectionRereadsDocuments()
{
    QFETCH(Edit, edit);
    MasterRestClient catalogue(m_model->com);
    takeStationTypes(catalogue);
    QVERIFY(connectToMaster());
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), MasterSite, kWait);

    edit(*m_model);
    const QString edited = siteState();
    QVERIFY(edited != MasterSite);
    QVERIFY(reconnect());
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), MasterSite, kWait);

    edit(*m_model);
    QCOMPARE(siteState(), edited);
    // The master's documents again, byte for byte, within the connection.
    const auto document = [this](const char *topic) { return m_sim->document(QLatin1String(topic)).json; };
    const QByteArray locations = document("smartlocations");
    const QByteArray stations = document("smartstations");
    const QByteArray network = document("pathnetwork");
    m_model->fleet->smartlocationsEvent(locations.constData(), uint(locations.size()));
    m_model->fleet->smartstationsEvent(stations.constData(), uint(stations.size()));
    m_model->fleet->pathnetworkEvent(network.constData(), uint(network.size()));
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->fleet->applyingSiteDocuments(), kWait);
    QCOMPARE(siteState(), edited);

    m_model->network->rejectChanges();
    m_model->goalPoses->rejectChanges();
    m_model->stations->rejectChanges();
    m_model->areas->rejectChanges();
    QCOMPARE(siteState(), MasterSite);
}

// The scene leaves any mode with the connection: the next connection's localisation mode is
// announced, though it is the one held. That first document says what the mode is: without a map
// recording under way it switches nothing (the scene stays where the operator took it); a
// change within the connection does.
void TestMyAmbrix4::lostConnectionRereadsLocalizationMode()
{
    QVERIFY(connectToMaster());
    QTRY_COMPARE_WITH_TIMEOUT(m_model->fleet->localizationMode(), int(MyAmbrix4::LocalizationMode_Amcl), kWait);
    QSignalSpy announced(m_model->fleet, &MyAmbrix4::localizationModeChanged);
    QSignalSpy switched(m_model->fleet, &MyAmbrix4::localizationModeSwitched);
    QVERIFY(reconnect());
    QTRY_COMPARE_WITH_TIMEOUT(announced.count(), 1, kWait);
    QCOMPARE(announced.first().at(0).toInt(), int(MyAmbrix4::LocalizationMode_Amcl));
    QCOMPARE(switched.count(), 0);

    // Within one connection the same mode is not announced again.
    const QByteArray mode = m_sim->document(QStringLiteral("localizationMode")).json;
    const auto send = [this](const QByteArray &document) {
        m_model->fleet->localizationModeEvent(document.constData(), uint(document.size()));
    };
    send(mode);
    QCOMPARE(announced.count(), 1);
    QCOMPARE(switched.count(), 0);
    // A change within it is announced, and switches: a map recording by a robot the registry
    // holds, and back.
    const int id = m_sim->robotId(0);
    QTRY_VERIFY_WITH_TIMEOUT(m_model->robots->findRobot(id), kWait);
    send(QStringLiteral(R"({"localization": "slam", "veldoID": %1})").arg(id).toUtf8());
    QCOMPARE(announced.count(), 2);
    QCOMPARE(switched.count(), 1);
    QCOMPARE(switched.first().at(0).toInt(), int(MyAmbrix4::LocalizationMode_Slam));
    // Not the connection's first: the mode changed.
    QCOMPARE(switched.first().at(1).toBool(), false);
    send(mode);
    QCOMPARE(switched.count(), 2);
    QCOMPARE(switched.last().at(0).toInt(), int(MyAmbrix4::LocalizationMode_Amcl));
    QCOMPARE(switched.last().at(1).toBool(), false);
}

void TestMyAmbrix4::unreadDocumentIsNotSentBack_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("kind");

    QTest::newRow("goal poses beyond the limit")
        << "smartlocations" << hostile::beyondValues(DocumentLimits::Locations.values()) << "goal poses";
    QTest::newRow("goal poses, a key twice") << "smartlocations" << QByteArray(R"({"DATA": [], "DATA": []})")
                                             << "goal poses";
    QTest::newRow("stations beyond the limit") << "smartstations" << hostile::beyondValues(DocumentLimits::Stations.values())
                                               << "stations";
    QTest::newRow("stations that do not parse") << "smartstations" << QByteArray(R"({"DATA": [)") << "stations";
    QTest::newRow("path network that does not parse") << "pathnetwork" << QByteArray("<root><paths>")
                                                      << "path network";
    QTest::newRow("path network with a document type")
        << "pathnetwork" << QByteArray("<!DOCTYPE root><root><paths/><areas/></root>") << "path network";
}

// A document of the master's that the console cannot read leaves it without a faithful copy of
// that kind: Accept would send nothing (the site edit's test shows it), and Cancel returns it to
// the last document read. The operator is told once, however often the document comes, until a
// readable one ends it.
void TestMyAmbrix4::unreadDocumentIsNotSentBack()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, document);
    QFETCH(QString, kind);
    MasterRestClient catalogue(m_model->com);
    takeStationTypes(catalogue);
    // The operator is told once in each connection. The wait ends only once the new
    // connection's own documents have come: until they have, one could still arrive among the
    // refused ones below and end the refusal.
    const auto mastersOf = [this](const char *t) { return m_sim->document(QLatin1String(t)).json; };
    const SiteDocuments masterSite{mastersOf("smartlocations"), mastersOf("smartstations"), mastersOf("pathnetwork")};
    QVERIFY(endConnectionWithSiteInOtherBytes(*m_model, masterSite, kWait));
    QVERIFY(connectToMaster());
    QTRY_VERIFY_WITH_TIMEOUT(holdsLastDocuments(*m_model, masterSite) && siteState() == MasterSite, kWait);
    const QByteArray masters = m_sim->document(topic).json;

    struct Kind
    {
        QString topic;
        std::function<void(const QByteArray &)> receive;
        std::function<QString()> unsentNotice;
        QObject *model;
    };
    const QList<Kind> kinds{
        {"smartlocations", [this](const QByteArray &d) { m_model->fleet->smartlocationsEvent(d.constData(), uint(d.size())); },
         [this] { return m_model->goalPoses->document().unsentNotice(); }, m_model->goalPoses},
        {"smartstations", [this](const QByteArray &d) { m_model->fleet->smartstationsEvent(d.constData(), uint(d.size())); },
         [this] { return m_model->stations->document().unsentNotice(); }, m_model->stations},
        {"pathnetwork", [this](const QByteArray &d) { m_model->fleet->pathnetworkEvent(d.constData(), uint(d.size())); },
         [this] { return m_model->network->document().unsentNotice(); }, m_model->network},
    };
    const auto refused = std::find_if(kinds.cbegin(), kinds.cend(), [&](const Kind &k) { return k.topic == topic; });
    QVERIFY(refused != kinds.cend());
    QSignalSpy told(refused->model, SIGNAL(documentUnread(QString)));

    // Ten times, each in other bytes so that each is read, not dropped as the last one's: the
    // operator is told once.
    for (int i = 0; i < 10; ++i) {
        refused->receive(document + QByteArray(i, ' '));
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->fleet->applyingSiteDocuments(), kWait);
    }
    QCOMPARE(told.count(), 1);
    const QString prefix = QStringLiteral("The fleet master's %1 could not be read: ").arg(kind);
    QVERIFY2(told.first().at(0).toString().startsWith(prefix), qPrintable(told.first().at(0).toString()));
    QVERIFY(told.first().at(0).toString().size() > prefix.size());
    for (const Kind &k : kinds)
        QCOMPARE(k.unsentNotice(), &k == &*refused ? QStringLiteral("Nothing was sent: the fleet master's last %1 "
                                                                      "could not be read.").arg(kind)
                                                   : QString());
    // Goal poses and stations keep the last ones read; a network that cannot be read leaves none.
    const QString held = siteState();
    QCOMPARE(held, topic == QLatin1String("pathnetwork")
                       ? QStringLiteral("poses 1 1 1 0 pose; 3 4 1 90 parking | stations 1 4 3 90 Lathe 3 | paths  | areas ")
                       : MasterSite);

    const auto editEveryKind = [this] {
        m_model->goalPoses->addNewGoalPose(8, 8);
        m_model->stations->addNewStation(8, 8);
        m_model->network->addNode(6, 6);
        m_model->network->addNode(8, 6);
        m_model->network->acceptNewPath();
    };
    const auto reject = [this] {
        m_model->network->rejectChanges();
        m_model->goalPoses->rejectChanges();
        m_model->stations->rejectChanges();
        m_model->areas->rejectChanges();
    };
    editEveryKind();
    reject();
    QCOMPARE(siteState(), held);

    // The master's document read again ends it.
    reject();
    refused->receive(masters);
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->fleet->applyingSiteDocuments(), kWait);
    QCOMPARE(refused->unsentNotice(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(siteState().section(QLatin1String(" | "), int(refused - kinds.cbegin()), int(refused - kinds.cbegin())),
                              MasterSite.section(QLatin1String(" | "), int(refused - kinds.cbegin()), int(refused - kinds.cbegin())), kWait);
}

QTEST_GUILESS_MAIN(TestMyAmbrix4)
#include "tst_myambrix4.moc"
