// The simulated fleet master, seen through the robot API's fleet component: every document
// it publishes arrives, what a client sends is recorded byte for byte, a command changes the
// next document, a given document goes out at once, and the station-type catalogue answers
// over HTTP.

#include "api2/ambrix4.h"
#include "api2/com.h"
#include "api2/customvis.h"
#include "simfleet/simfleet.h"
#include "simfleet/simserver.h"
#include "tests/simfleet/processuntil.h"
#include "veldo_rpc/client.h"
#include "veldo_rpc/generatedsupport.h"
#include "veldo_rpc/records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QtTest>

using namespace zel::veldo::api2;
using zel::simfleet::ClientFrame;
using zel::simfleet::Document;
using zel::simfleet::SimFleet;
using zel::simfleet::StationTypesServer;
namespace gen = zel::veldo::rpc::gen;
using zel::simfleet::test::kWait;
using zel::simfleet::test::processUntil;

namespace {

// Keeps the last document of every callback, by topic name.
class FleetClient : public Ambrix4
{
public:
    QMap<QString, QByteArray> docs;
    QMap<QString, QByteArray> payloads;
    QList<QByteArray> responses;
    Ambrix4MapInfo mapInfo;

private:
    void note(const char *topic, const char *d, unsigned n) { docs[QLatin1String(topic)] = QByteArray(d, int(n)); }
    void mclayoutEvent(const char *d, const unsigned n) override { note("mclayout", d, n); }
    void mcstatusEvent(const char *d, const unsigned n) override { note("mcstatus", d, n); }
    void pathnetworkEvent(const char *d, const unsigned n) override { note("pathnetwork", d, n); }
    void localizationModeEvent(const char *d, const unsigned n) override { note("localizationMode", d, n); }
    void smartlocationsEvent(const char *d, const unsigned n) override { note("smartlocations", d, n); }
    void smartstationsEvent(const char *d, const unsigned n) override { note("smartstations", d, n); }
    void smartrobotinfoEvent(const char *d, const unsigned n) override { note("smartrobotinfo", d, n); }
    void smartmyrobotidEvent(const char *d, const unsigned n) override { note("smartmyrobotid", d, n); }
    void smartjoblistEvent(const char *d, const unsigned n) override { note("smartjoblist", d, n); }
    void mapDirWithDataEvent(const char *j, const unsigned jn, const char *d, const unsigned dn) override
    {
        note("mapDirWithData", j, jn);
        payloads[QStringLiteral("mapDirWithData")] = QByteArray(d, int(dn));
    }
    void fleetcom_responseEvent(const char *d, const unsigned n) override
    {
        note("fleetcom_response", d, n);
        responses << QByteArray(d, int(n));
    }
    void mapDir_responseEvent(const char *j, const unsigned jn, const char *, const unsigned) override
    {
        note("mapDir_response", j, jn);
    }
    void mapEvent(const char *d, unsigned n, const Ambrix4MapInfo &info) override
    {
        note("map", d, n);
        mapInfo = info;
    }
    void mapPlannerEvent(const char *d, unsigned n, const Ambrix4MapInfo &) override { note("mapPlanner", d, n); }
};

class Drawings : public CustomVis
{
public:
    using CustomVis::CustomVis;
    QByteArray json;
    void customVisEvent(const char *j, const unsigned n, const char *, const unsigned) override { json = QByteArray(j, int(n)); }
};

QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

QJsonArray dataOf(const QByteArray &json)
{
    return objectOf(json).value(QLatin1String("DATA")).toArray();
}

} // namespace

class TestFleetMaster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyDocumentArrives_data();
    void everyDocumentArrives();
    void sitesMapHasItsGeometry();
    void robotTableNamesTheRobots();
    void framesRecordedByteExact_data();
    void framesRecordedByteExact();
    void commandChangesNextDocument_data();
    void commandChangesNextDocument();
    void mapCommands_data();
    void mapCommands();
    void badEditsDropped_data();
    void badEditsDropped();
    void givenDocumentPublishedNow();
    void stationTypesOverHttp_data();
    void stationTypesOverHttp();
    void secondFleetGetsOtherAddresses();

private:
    bool until(const std::function<bool()> &condition) { return processUntil(*com, condition); }
    QByteArray latest(const QString &topic) { return client->docs.value(topic); }

    SimFleet *fleet = nullptr;
    Com *com = nullptr;
    FleetClient *client = nullptr;
    Drawings *drawings = nullptr;
};

void TestFleetMaster::initTestCase()
{
    // The fleet component binds to the process's first connection.
    com = new Com("console", true, false);
    fleet = new SimFleet;
    QString error;
    QVERIFY2(fleet->start(&error), qPrintable(error));
    QVERIFY(fleet->masterAddress().isLoopback());
    QCOMPARE(fleet->masterAddress().toIPv4Address() & 0xff, 1u);
    // A fleet on a free block takes a free port: fleets side by side each need their own.
    QVERIFY(fleet->masterPort() != 0);
    QCOMPARE(fleet->masterEndpoint(), fleet->masterAddress().toString() + QLatin1Char(':') + QString::number(fleet->masterPort()));
    QCOMPARE(fleet->httpPort(), SimFleet::DefaultHttpPort);
    com->setAddress(fleet->masterEndpoint().toUtf8().constData());
    com->connectToServer(true);
    client = new FleetClient;
    drawings = new Drawings(com->id());
}

void TestFleetMaster::cleanupTestCase()
{
    delete drawings;
    delete client;
    delete com;
    delete fleet;
}

void TestFleetMaster::everyDocumentArrives_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("key"); // a key the document must hold
    QTest::newRow("robot table") << "smartrobotinfo" << "DATA";
    QTest::newRow("own id") << "smartmyrobotid" << "myrobotid";
    QTest::newRow("localisation") << "localizationMode" << "localization";
    QTest::newRow("locations") << "smartlocations" << "DATA";
    QTest::newRow("stations") << "smartstations" << "DATA";
    QTest::newRow("jobs") << "smartjoblist" << "DATA";
    QTest::newRow("path layout") << "mclayout" << "DATA";
    QTest::newRow("path status") << "mcstatus" << "STATUS";
    QTest::newRow("map directory") << "mapDirWithData" << "DATA";
    QTest::newRow("path network") << "pathnetwork" << "";
    QTest::newRow("site map") << "map" << "";
    QTest::newRow("planner map") << "mapPlanner" << "";
}

void TestFleetMaster::everyDocumentArrives()
{
    QFETCH(QString, topic);
    QFETCH(QString, key);
    QVERIFY(until([&] { return !latest(topic).isEmpty(); }));
    if (!key.isEmpty())
        QVERIFY2(objectOf(latest(topic)).contains(key), latest(topic).constData());
    if (topic == QLatin1String("pathnetwork"))
        QVERIFY(latest(topic).startsWith("<root>"));
    if (topic.startsWith(QLatin1String("map")) && topic != QLatin1String("mapDirWithData"))
        QVERIFY(QImage::fromData(latest(topic)).width() > 0);
    if (topic == QLatin1String("mapDirWithData")) {
        // Every listed preview lies inside the payload and decodes.
        const QByteArray payload = client->payloads.value(topic);
        const QJsonArray maps = dataOf(latest(topic));
        QVERIFY(maps.size() >= 2);
        for (const QJsonValue &m : maps) {
            const int offset = m[QLatin1String("previewOffset")].toInt();
            const int size = m[QLatin1String("previewSize")].toInt();
            QVERIFY(offset >= 0 && size > 0 && offset + size <= payload.size());
            QVERIFY(!QImage::fromData(payload.mid(offset, size)).isNull());
        }
    }
}

void TestFleetMaster::sitesMapHasItsGeometry()
{
    QVERIFY(until([&] { return !latest(QStringLiteral("map")).isEmpty(); }));
    const QImage image = QImage::fromData(latest(QStringLiteral("map")));
    QCOMPARE(client->mapInfo.width, image.width());
    QCOMPARE(client->mapInfo.height, image.height());
    QCOMPARE(client->mapInfo.resolution, 0.05f);
    // The built-in site has a marker at (10, 7.5) metres: black there, free space beside it.
    const auto pixel = [&](double x, double y) {
        return qGray(image.pixel(int(std::lround((x - client->mapInfo.offsetx) / 0.05)),
                                 image.height() - 1 - int(std::lround((y - client->mapInfo.offsety) / 0.05))));
    };
    QCOMPARE(pixel(10, 7.5), 0);
    QVERIFY(pixel(11, 7.5) > 200);
    QVERIFY(until([&] { return !drawings->json.isEmpty(); }));
    QVERIFY(objectOf(drawings->json).contains(QLatin1String("lines")));
}

void TestFleetMaster::robotTableNamesTheRobots()
{
    QVERIFY(until([&] { return !latest(QStringLiteral("smartrobotinfo")).isEmpty(); }));
    const QJsonArray robots = dataOf(latest(QStringLiteral("smartrobotinfo")));
    QCOMPARE(robots.size(), fleet->robotCount());
    for (int i = 0; i < fleet->robotCount(); ++i) {
        const QJsonObject r = robots.at(i).toObject();
        QCOMPARE(r.value(QLatin1String("id")).toInt(), fleet->robotId(i));
        // Every robot has a port of its own, which the table names with its address.
        QCOMPARE(r.value(QLatin1String("ipaddress")).toString(), fleet->robotEndpoint(i));
    }
}

void TestFleetMaster::framesRecordedByteExact_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("payload");
    // Through the robot API the text is ASCII: how it converts other characters is its own.
    QTest::newRow("command") << 0 << "fleetcom_request" << QByteArray("StartMapping 2 \"Hall 3\"");
    QTest::newRow("command with umlaut, catalogue client")
        << 4 << "fleetcom_request" << QStringLiteral("Fahrt \u00e4\u00df \"x\" \u20ac").toUtf8();
    QTest::newRow("map request") << 1 << "mapDir_request" << QByteArray("{\"command\":\"list\"}\0tail", 22);
    QTest::newRow("edited path network") << 2 << "pathnetwork_edited" << QByteArray("<root/>\0\1", 9);
    QTest::newRow("edited planner map") << 3 << "mapPlannerEdited" << QByteArray("\x89PNG\0\1\2", 7);
}

void TestFleetMaster::framesRecordedByteExact()
{
    QFETCH(int, operation);
    QFETCH(QString, topic);
    QFETCH(QByteArray, payload);
    fleet->clearFrames();
    QByteArray expected;
    switch (operation) {
    case 0: {
        client->sendFleetcomRequest(payload.constData());
        using F = zel_veldo_rpc_fleetcom_t;
        expected = toByteArray(*gen::record<F>(&F::message, QString::fromUtf8(payload)));
        break;
    }
    case 1:
        client->sendMapDirRequest(payload.constData(), unsigned(payload.size()), "\0data", 5);
        expected = toByteArray(*gen::jsonMessage(payload, QByteArray("\0data", 5)));
        break;
    case 2: {
        client->sendPathnetworkEdited(payload.constData(), unsigned(payload.size()));
        using J = zel_veldo_rpc_json_message_t;
        expected = toByteArray(*gen::record<J>(&J::jsonData, payload));
        break;
    }
    case 3: {
        client->sendMapPlannerEdited(payload.constData(), unsigned(payload.size()));
        using M = mapData;
        expected = toByteArray(*gen::record<M>(&M::image, payload));
        break;
    }
    case 4: {
        zel::veldo::rpc::Client catalogueClient;
        catalogueClient.setAddress(fleet->masterEndpoint());
        catalogueClient.connectToServer(kWait);
        // Refused (nothing sent) until the server's topics are known after connecting.
        bool sent = false;
        QTRY_VERIFY_WITH_TIMEOUT(sent || (sent = catalogueClient.set_fleetcom_request(QString::fromUtf8(payload))), kWait);
        using F = zel_veldo_rpc_fleetcom_t;
        expected = toByteArray(*gen::record<F>(&F::message, QString::fromUtf8(payload)));
        QVERIFY(fleet->waitForFrames(topic, 1, kWait));
        break;
    }
    }
    QVERIFY(fleet->waitForFrames(topic, 1, kWait));
    const QList<ClientFrame> frames = fleet->frames(topic);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().wire, expected);
    if (operation == 0 || operation == 4)
        QCOMPARE(frames.first().text, QString::fromUtf8(payload));
    else
        QCOMPARE(frames.first().json, payload);
}

void TestFleetMaster::commandChangesNextDocument_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("expected"); // a piece of the next document
    QTest::newRow("replace positions") << "ReplacePositions Position 7 1.5 -2.25 90 parking" << "smartlocations"
                                       << "\"id\":7,\"phi\":90,\"type\":\"parking\",\"x\":1.5,\"y\":-2.25";
    QTest::newRow("replace stations") << "ReplaceStations Station 4 2 3 45 Lathe 7" << "smartstations"
                                      << "\"approachLocation\":7,\"id\":4,\"phi\":45,\"stationType\":\"Lathe\"";
    QTest::newRow("push follow person") << "PushJob FollowPerson 70000 1 2" << "smartjoblist"
                                        << "\"id\":70000,\"robotid\":2,\"state\":\"started\",\"type\":\"followperson\"";
    QTest::newRow("end job") << "EndJob 70000" << "smartjoblist" << "!70000";
    QTest::newRow("delete job") << "DeleteJob 11" << "smartjoblist" << "{\"DATA\":[]}";
    QTest::newRow("start mapping") << "StartMapping 3 \"New hall\"" << "localizationMode"
                                   << "{\"localization\":\"slam\",\"veldoID\":3}";
    QTest::newRow("stop mapping") << "StopMapping 3" << "localizationMode" << "{\"localization\":\"amcl\",\"veldoID\":0}";
    QTest::newRow("mapped map listed") << "" << "mapDirWithData" << "\"name\":\"New hall\"";
    QTest::newRow("abort mapping") << "StartMapping 2 \"x\"" << "localizationMode" << "\"slam\"";
    QTest::newRow("aborted") << "AbortMapping" << "localizationMode" << "\"amcl\"";
    QTest::newRow("clear error") << "ClearError 2" << "fleetcom_response" << "\"veldoid\":\"2\"";
    QTest::newRow("robot idle") << "" << "smartrobotinfo" << "\"id\":2,\"ipaddress\"";
    QTest::newRow("abort job and clear error") << "AbortJobAndClearError 3" << "fleetcom_response"
                                               << "\"TYPE\":\"fleetcom-response\",\"state\":\"JobAbortedErrorCleared\"";
}

// Each row sends its command (none: only look again) and waits for a document with the piece
// ("!" in front: without it).
void TestFleetMaster::commandChangesNextDocument()
{
    QFETCH(QString, command);
    QFETCH(QString, topic);
    QFETCH(QString, expected);
    if (!command.isEmpty()) {
        client->docs.remove(topic);
        client->sendFleetcomRequest(command.toUtf8().constData());
    }
    const bool absent = expected.startsWith(QLatin1Char('!'));
    const QByteArray piece = (absent ? expected.mid(1) : expected).toUtf8();
    QVERIFY2(until([&] {
                 const QByteArray doc = latest(topic);
                 return !doc.isEmpty() && doc.contains(piece) != absent;
             }),
             latest(topic).constData());
}

void TestFleetMaster::mapCommands_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("maps"); // the directory afterwards, the default first
    QTest::newRow("set default") << QByteArray("{\"command\":\"SetDefaultMap\",\"mapname\":\"Yard\"}") << "ok"
                                 << QStringList{"Yard", "Hall"};
    QTest::newRow("unknown map") << QByteArray("{\"command\":\"DeleteMap\",\"mapname\":\"Nowhere\"}")
                                 << "unknown map" << QStringList{"Yard", "Hall"};
    QTest::newRow("delete default") << QByteArray("{\n    \"command\": \"DeleteMap\",\n    \"mapname\": \"Yard\"\n}\n")
                                    << "ok" << QStringList{"Hall"};
}

void TestFleetMaster::mapCommands()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, result);
    QFETCH(QStringList, maps);
    client->docs.remove(QStringLiteral("mapDir_response"));
    client->sendMapDirRequest(request.constData(), unsigned(request.size()));
    QVERIFY(until([&] { return !latest(QStringLiteral("mapDir_response")).isEmpty(); }));
    QCOMPARE(objectOf(latest(QStringLiteral("mapDir_response"))).value(QLatin1String("result")).toString(), result);
    const auto directory = [&] {
        QStringList names;
        for (const QJsonValue &m : dataOf(latest(QStringLiteral("mapDirWithData")))) {
            const QString name = m[QLatin1String("name")].toString();
            if (m[QLatin1String("isdefault")].toInt() > 0)
                names.prepend(name);
            else if (name == QLatin1String("Hall") || name == QLatin1String("Yard"))
                names << name;
        }
        return names;
    };
    QVERIFY2(until([&] { return directory() == maps; }), qPrintable(directory().join(',')));
}

void TestFleetMaster::badEditsDropped_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("topic");
    QTest::newRow("path network not XML") << 0 << QByteArray("<root><paths>") << "pathnetwork";
    QTest::newRow("path network with entities")
        << 0 << QByteArray("<!DOCTYPE r [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><root>&b;</root>")
        << "pathnetwork";
    QTest::newRow("planner map not an image") << 1 << QByteArray("not a png") << "mapPlanner";
    QTest::newRow("unknown command") << 2 << QByteArray("Reboot 2") << "smartrobotinfo";
    QTest::newRow("malformed positions") << 2 << QByteArray("ReplacePositions Position x") << "smartlocations";
    // Refused unread: the toolkit's parser would take about twenty times the bytes of a long one.
    QTest::newRow("map command longer than any request")
        << 3 << "{\"command\":\"DeleteMap\",\"mapname\":\"Hall\",\"pad\":\"" + QByteArray(64 * 1024, 'x') + "\"}"
        << zel::simfleet::SimServer::channelTopic(35);
}

// A bad edit is recorded, but the document it would have replaced stays.
void TestFleetMaster::badEditsDropped()
{
    QFETCH(int, operation);
    QFETCH(QByteArray, payload);
    QFETCH(QString, topic);
    const Document before = fleet->document(topic);
    QVERIFY(!before.json.isEmpty());
    fleet->clearFrames();
    const char *recorded[] = {"pathnetwork_edited", "mapPlannerEdited", "fleetcom_request", "mapDir_request"};
    switch (operation) {
    case 0: client->sendPathnetworkEdited(payload.constData(), unsigned(payload.size())); break;
    case 1: client->sendMapPlannerEdited(payload.constData(), unsigned(payload.size())); break;
    case 2: client->sendFleetcomRequest(payload.constData()); break;
    case 3: client->sendMapDirRequest(payload.constData(), unsigned(payload.size())); break;
    }
    QVERIFY(fleet->waitForFrames(QLatin1String(recorded[operation]), 1, kWait));
    // The frame is handled in the fleet's thread before the next call there returns.
    QCOMPARE(fleet->document(topic).json, before.json);
}

void TestFleetMaster::givenDocumentPublishedNow()
{
    const QByteArray given("{\"DATA\":[{\"id\":99,\"x\":1,\"y\":2,\"phi\":0,\"type\":\"pose\"}]}");
    QVERIFY(fleet->publish(Document{QStringLiteral("smartlocations"), given, {}, {}}));
    QVERIFY(until([&] { return latest(QStringLiteral("smartlocations")) == given; }));
    QCOMPARE(fleet->document(QStringLiteral("smartlocations")).json, given);
    // The current document goes out again on request.
    client->docs.remove(QStringLiteral("smartlocations"));
    QVERIFY(fleet->republish(QStringLiteral("smartlocations")));
    QVERIFY(until([&] { return latest(QStringLiteral("smartlocations")) == given; }));
    QVERIFY(!fleet->republish(QStringLiteral("no_such_topic")));
}

void TestFleetMaster::stationTypesOverHttp_data()
{
    QTest::addColumn<StationTypesServer::Reply>("reply");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("minimumSize");
    QTest::newRow("catalogue") << StationTypesServer::Reply::Catalogue << "/data/station-types" << 200 << true << 10;
    QTest::newRow("other path") << StationTypesServer::Reply::Catalogue << "/data/other" << 404 << false << 1;
    QTest::newRow("404 page") << StationTypesServer::Reply::NotFoundPage << "/data/station-types" << 404 << false << 1;
    QTest::newRow("not JSON") << StationTypesServer::Reply::NotJson << "/data/station-types" << 200 << false << 1;
    QTest::newRow("8 MiB") << StationTypesServer::Reply::Huge << "/data/station-types" << 200 << true << 8 * 1024 * 1024;
    QTest::newRow("slow") << StationTypesServer::Reply::Slow << "/data/station-types" << 200 << true << 10;
}

void TestFleetMaster::stationTypesOverHttp()
{
    QFETCH(StationTypesServer::Reply, reply);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(bool, json);
    QFETCH(int, minimumSize);
    fleet->setStationTypesReply(reply);
    QNetworkAccessManager manager;
    QNetworkReply *answer = manager.get(QNetworkRequest(
        QUrl(QStringLiteral("http://%1:%2%3").arg(fleet->masterAddress().toString()).arg(fleet->httpPort()).arg(path))));
    QTRY_VERIFY_WITH_TIMEOUT(answer->isFinished(), kWait);
    const QByteArray body = answer->readAll();
    QCOMPARE(answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    QCOMPARE(answer->header(QNetworkRequest::ContentLengthHeader).toInt(), body.size());
    QVERIFY(body.size() >= minimumSize);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    QCOMPARE(error.error == QJsonParseError::NoError, json);
    if (reply == StationTypesServer::Reply::Catalogue && status == 200) {
        const QJsonArray types = document.object().value(QLatin1String("station-types")).toArray();
        QVERIFY(!types.isEmpty());
        QVERIFY(types.first().toObject().contains(QLatin1String("type-name")));
    }
    delete answer;
    fleet->setStationTypesReply(StationTypesServer::Reply::Catalogue);
}

// Two fleets in one process take two blocks; the second's master on another port.
void TestFleetMaster::secondFleetGetsOtherAddresses()
{
    // The bus server listens on every address: a port taken by the first fleet is refused.
    SimFleet::Options taken;
    taken.masterPort = fleet->masterPort();
    QString error;
    QVERIFY(!SimFleet(taken).start(&error));
    QVERIFY2(error.contains(QString::number(fleet->masterPort())), qPrintable(error));

    // A port asked for, free at the time.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::Any, 0));
        port = probe.serverPort();
    }
    SimFleet::Options options;
    options.masterPort = port;
    SimFleet second(options);
    QVERIFY2(second.start(&error), qPrintable(error));
    QVERIFY(second.masterAddress() != fleet->masterAddress());
    QCOMPARE(second.masterPort(), port);
    QCOMPARE(second.masterEndpoint(), second.masterAddress().toString() + QLatin1Char(':') + QString::number(port));
    Com other("other", true, false);
    other.setAddress(second.masterEndpoint().toUtf8().constData());
    other.connectToServer(true);
    QVERIFY(other.isConnected());
}

QTEST_GUILESS_MAIN(TestFleetMaster)
#include "tst_fleetmaster.moc"
