// The hostile fleet: each hostile document reaches a robot-API client byte for byte and the
// peer goes on serving; a hostile run publishes them in turn and restores the valid ones; the
// image headers claim what they say.

#include "api2/ambrix4.h"
#include "api2/camera.h"
#include "api2/com.h"
#include "api2/customvis.h"
#include "api2/smartcdl.h"
#include "api2/smartdockingvis.h"
#include "api2/smartnavigationplanner.h"
#include "api2/smartpersontracker.h"
#include "simfleet/simfleet.h"
#include "tests/simfleet/processuntil.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

using namespace zel::veldo::api2;
using zel::simfleet::Document;
using zel::simfleet::HostileDocument;
using zel::simfleet::SimFleet;
using zel::simfleet::test::kWait;
using zel::simfleet::test::processUntil;

namespace {

// The latest document of each topic any of the components got, with its payload.
struct Seen
{
    QMap<QString, QByteArray> json, data;
    void note(const QString &topic, const char *j, unsigned jn, const char *d = nullptr, unsigned dn = 0)
    {
        json[topic] = QByteArray(j, int(jn));
        data[topic] = QByteArray(d, int(dn));
    }
};

class Fleet : public Ambrix4
{
public:
    explicit Fleet(Seen *seen) : seen(seen) {}
    Seen *seen;
    void pathnetworkEvent(const char *d, const unsigned n) override { seen->note("pathnetwork", d, n); }
    void smartlocationsEvent(const char *d, const unsigned n) override { seen->note("smartlocations", d, n); }
    void smartstationsEvent(const char *d, const unsigned n) override { seen->note("smartstations", d, n); }
    void smartrobotinfoEvent(const char *d, const unsigned n) override { seen->note("smartrobotinfo", d, n); }
    void smartjoblistEvent(const char *d, const unsigned n) override { seen->note("smartjoblist", d, n); }
    void mapDirWithDataEvent(const char *j, const unsigned jn, const char *d, const unsigned dn) override
    {
        seen->note("json_message_with_data_topic_35", j, jn, d, dn);
    }
    void mapEvent(const char *d, unsigned n, const Ambrix4MapInfo &) override { seen->note("map", d, n); }
};

#define ZEL_SEEN_PAIR(Name, Base, callback, topic)                                                         \
    struct Name : Base                                                                                      \
    {                                                                                                       \
        Name(const ComId &id, Seen *seen) : Base(id), seen(seen) {}                                         \
        Seen *seen;                                                                                         \
        void callback(const char *j, const unsigned int jn, const char *d, const unsigned int dn) override  \
        {                                                                                                   \
            seen->note(topic, j, jn, d, dn);                                                                \
        }                                                                                                   \
    };
ZEL_SEEN_PAIR(Drawings, CustomVis, customVisEvent, "json_message_with_data_topic_34")
ZEL_SEEN_PAIR(Carrot, SmartCdl, smartCdlEvent, "json_message_with_data_topic_1")
ZEL_SEEN_PAIR(Persons, SmartPersonTracker, smartPersonTrackerEvent, "json_message_with_data_topic_2")
#undef ZEL_SEEN_PAIR

struct Planner : SmartNavigationPlanner
{
    Planner(const ComId &id, Seen *seen) : SmartNavigationPlanner(id), seen(seen) {}
    Seen *seen;
    void smartNavigationPlannerEvent(const char *j, const unsigned int jn, const char *d, const unsigned int dn) override
    {
        seen->note("json_message_with_data_topic_32", j, jn, d, dn);
    }
    void smartNavigationCostMapEvent(const char *j, const unsigned int jn, const char *d, const unsigned int dn) override
    {
        seen->note("json_message_with_data_topic_36", j, jn, d, dn);
    }
};

struct Docking : SmartDockingVis
{
    Docking(const ComId &id, Seen *seen) : SmartDockingVis(id), seen(seen) {}
    Seen *seen;
    void smartdockingvisEvent(const char *j, const unsigned int n) override { seen->note("smartdockingvis", j, n); }
};

struct Frames : Camera
{
    Frames(const ComId &id, Seen *seen) : Camera(id), seen(seen) { setJPGDecodingEnabled(false); }
    Seen *seen;
    void imageReceivedEvent(const unsigned char *d, unsigned int n, unsigned int, unsigned int, unsigned int) override
    {
        seen->note("image0", reinterpret_cast<const char *>(d), n);
    }
};

QSize claimedSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void imageHeadersClaimTheirSize();
    void documentArrivesByteExact_data();
    void documentArrivesByteExact();
    void hostileRunTakesTurns();

private:
    bool until(Com &com, const std::function<bool()> &condition) { return processUntil(com, condition); }

    SimFleet *fleet = nullptr;
    Com *masterCom = nullptr;
    Com *robotCom = nullptr;
    Seen master, robot;
    QList<std::shared_ptr<ComObject>> components;
};

void TestHostile::initTestCase()
{
    masterCom = new Com("fleet", true, false);
    fleet = new SimFleet;
    QVERIFY(fleet->start());
    masterCom->setAddress(fleet->masterEndpoint().toUtf8().constData());
    masterCom->connectToServer(true);
    robotCom = new Com("robot", true, false);
    robotCom->setAddress(fleet->robotEndpoint(0).toUtf8().constData());
    robotCom->connectToServer(true);
    components << std::make_shared<Fleet>(&master) << std::make_shared<Drawings>(masterCom->id(), &master)
               << std::make_shared<Drawings>(robotCom->id(), &robot) << std::make_shared<Carrot>(robotCom->id(), &robot)
               << std::make_shared<Persons>(robotCom->id(), &robot) << std::make_shared<Planner>(robotCom->id(), &robot)
               << std::make_shared<Docking>(robotCom->id(), &robot) << std::make_shared<Frames>(robotCom->id(), &robot);
    // Everything subscribed: the robot's own documents have come. Then they stop, so that a
    // given document stays the latest.
    QVERIFY(until(*robotCom, [&] { return robot.json.contains(QStringLiteral("json_message_with_data_topic_36")); }));
    fleet->holdDocuments(true);
}

void TestHostile::cleanupTestCase()
{
    components.clear();
    delete robotCom;
    delete masterCom;
    delete fleet;
}

void TestHostile::imageHeadersClaimTheirSize()
{
    QCOMPARE(claimedSize(zel::simfleet::pngHeaderClaiming(100000, 100000)), QSize(100000, 100000));
    QCOMPARE(claimedSize(zel::simfleet::jpegHeaderClaiming(65500, 65500)), QSize(65500, 65500));
}

void TestHostile::documentArrivesByteExact_data()
{
    QTest::addColumn<int>("peer");
    QTest::addColumn<Document>("document");
    for (int peer : {int(SimFleet::Master), 0}) {
        for (const HostileDocument &h : SimFleet::hostileDocuments(peer))
            QTest::newRow(qPrintable((peer == SimFleet::Master ? QStringLiteral("master: ") : QStringLiteral("robot: ")) + h.label))
                << peer << h.document;
    }
}

// The hostile document goes out unchanged, and the peer still publishes afterwards.
void TestHostile::documentArrivesByteExact()
{
    QFETCH(int, peer);
    QFETCH(Document, document);
    Com &com = peer == SimFleet::Master ? *masterCom : *robotCom;
    Seen &seen = peer == SimFleet::Master ? master : robot;
    const Document valid = fleet->document(document.topic, peer);
    QVERIFY(fleet->publish(document, peer));
    QVERIFY(until(com, [&] { return seen.json.value(document.topic) == document.json; }));
    QCOMPARE(seen.data.value(document.topic), document.data);
    // Back to the valid document where there was one.
    if (!valid.topic.isEmpty()) {
        QVERIFY(fleet->publish(valid, peer));
        QVERIFY(until(com, [&] { return seen.json.value(document.topic) == valid.json; }));
    }
}

// A hostile run: the master's first hostile document, the valid one after it, the station-type
// answers in turn with the blank-holding catalogue first.
void TestHostile::hostileRunTakesTurns()
{
    SimFleet::Options options;
    options.hostile = true;
    SimFleet hostile(options);
    QVERIFY(hostile.start());
    Com com("hostile", true, false);
    com.setAddress(hostile.masterEndpoint().toUtf8().constData());
    com.connectToServer(true);
    Seen seen;
    Fleet fleetComponent(&seen);
    fleetComponent.setComId(com.id());
    QVERIFY(until(com, [&] { return seen.json.value(QStringLiteral("smartrobotinfo")).contains("robot-two.example"); }));
    QVERIFY(until(com, [&] {
        const QByteArray table = seen.json.value(QStringLiteral("smartrobotinfo"));
        return table.contains(hostile.robotEndpoint(0).section(QLatin1Char(':'), 0, 0).toUtf8());
    }));

    QNetworkAccessManager manager;
    const QUrl url(QStringLiteral("http://%1:%2/data/station-types").arg(hostile.masterAddress().toString()).arg(hostile.httpPort()));
    const QList<int> statuses{200, 404, 200, 200, 200};
    for (int i = 0; i < statuses.size(); ++i) {
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), kWait);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), statuses.at(i));
        const QByteArray body = reply->readAll();
        if (i == 0)
            QVERIFY(body.contains("Belt Conveyor 2"));
    }
}

QTEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
