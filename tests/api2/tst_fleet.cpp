// The fleet component and the navigation-assistance components: every fleet document in
// callback order, queued fleet documents and their bound, map counters, the planner's order
// within one poll, the JSON channels and the docking view through the project's bus server,
// and requests reaching it byte for byte.

#include "api2/ambrix4.h"
#include "api2/com.h"
#include "api2/customvis.h"
#include "api2/smartcdl.h"
#include "api2/smartdockingvis.h"
#include "api2/smartlog.h"
#include "api2/smartnavigationplanner.h"
#include "api2/smartpersontracker.h"
#include "api2/veldoexception.h"
#include "api2/workerthread.h"
#include "tests/api2/busserver.h"
#include "tests/common/testtiming.h"
#include "veldo_rpc/generatedsupport.h"
#include "veldo_rpc/records.h"

#include <QScopeGuard>
#include <QtTest>

using namespace zel::veldo::api2;
using zel::veldo::api2::test::BusServer;
using zel::veldo::api2::test::connectTo;
namespace gen = zel::veldo::rpc::gen;

namespace {

const int kWait = zel::test::patience(10000);

class Fleet : public Ambrix4
{
public:
    QStringList logs, layouts;
    QList<int> mapCounters, plannerCounters;
    std::function<void()> onLayout;
    void smartlogEvent(const char *data, const unsigned int size) override { logs << QString::fromUtf8(data, int(size)); }
    void mclayoutEvent(const char *data, const unsigned int size) override
    {
        layouts << QString::fromUtf8(data, int(size));
        if (onLayout)
            onLayout();
    }
    void mapEvent(const char *, unsigned int, const Ambrix4MapInfo &info) override { mapCounters << info.counter; }
    void mapPlannerEvent(const char *, unsigned int, const Ambrix4MapInfo &info) override
    {
        plannerCounters << info.counter;
    }
};

// The fleet component's implementation, counting the log documents stored in the worker thread.
class CountingFleetImpl : public Ambrix4Impl
{
public:
    using Ambrix4Impl::Ambrix4Impl;
    QAtomicInt smartlogStores;
    void store_smartlog(const QByteArray &data) override
    {
        Ambrix4Impl::store_smartlog(data);
        smartlogStores.ref();
    }
};

// Notes every callback as "<topic> <document>" (pairs as "<topic> <json>|<data>").
class AllDocuments : public Ambrix4
{
public:
    QStringList calls;

private:
    void note(const char *topic, const char *data, unsigned int size)
    {
        calls << QLatin1String(topic) + QLatin1Char(' ') + QString::fromUtf8(data, int(size));
    }
    void notePair(const char *topic, const char *json, unsigned int jsonSize, const char *data, unsigned int dataSize)
    {
        calls << QLatin1String(topic) + QLatin1Char(' ') + QString::fromUtf8(json, int(jsonSize)) + QLatin1Char('|')
                     + QString::fromUtf8(data, int(dataSize));
    }
    void mclayoutEvent(const char *d, const unsigned int n) override { note("mclayout", d, n); }
    void mcstatusEvent(const char *d, const unsigned int n) override { note("mcstatus", d, n); }
    void pathnetworkEvent(const char *d, const unsigned int n) override { note("pathnetwork", d, n); }
    void localizationModeEvent(const char *d, const unsigned int n) override { note("localizationMode", d, n); }
    void smartlogEvent(const char *d, const unsigned int n) override { note("smartlog", d, n); }
    void smartnavigationplanEvent(const char *d, const unsigned int n) override { note("smartnavigationplan", d, n); }
    void smartlocationsEvent(const char *d, const unsigned int n) override { note("smartlocations", d, n); }
    void smartstationsEvent(const char *d, const unsigned int n) override { note("smartstations", d, n); }
    void smartrobotinfoEvent(const char *d, const unsigned int n) override { note("smartrobotinfo", d, n); }
    void smartmyrobotidEvent(const char *d, const unsigned int n) override { note("smartmyrobotid", d, n); }
    void smartjoblistEvent(const char *d, const unsigned int n) override { note("smartjoblist", d, n); }
    void mapDirEvent(const char *d, const unsigned int n) override { note("mapDir", d, n); }
    void mapDirWithDataEvent(const char *j, const unsigned int jn, const char *d, const unsigned int dn) override
    {
        notePair("mapDirWithData", j, jn, d, dn);
    }
    void fleetcom_responseEvent(const char *d, const unsigned int n) override { note("fleetcom_response", d, n); }
    void mapDir_responseEvent(const char *j, const unsigned int jn, const char *d, const unsigned int dn) override
    {
        notePair("mapDir_response", j, jn, d, dn);
    }
    void mapEvent(const char *d, unsigned int n, const Ambrix4MapInfo &info) override
    {
        note("map", d, n);
        calls.last() += QStringLiteral(" %1").arg(info.width);
    }
    void mapPlannerEvent(const char *d, unsigned int n, const Ambrix4MapInfo &info) override
    {
        note("mapPlanner", d, n);
        calls.last() += QStringLiteral(" %1").arg(info.width);
    }
};

// The fleet topics in callback order, with the channel-35 alias as the bus names it.
const char *const FleetTopics[] = {"mclayout", "mcstatus", "pathnetwork", "localizationMode", "smartlog",
                                   "smartnavigationplan", "smartlocations", "smartstations", "smartrobotinfo",
                                   "smartmyrobotid", "smartjoblist", "mapDir", "json_message_with_data_topic_35",
                                   "fleetcom_response", "mapDir_response", "map", "mapPlanner"};

QString callbackName(const QString &topic)
{
    return topic == QLatin1String("json_message_with_data_topic_35") ? QStringLiteral("mapDirWithData") : topic;
}

// Each call's position in the callback order; within one poll the positions must rise.
bool inCallbackOrder(const QStringList &poll)
{
    int last = -1;
    for (const QString &call : poll) {
        const QString name = call.section(QLatin1Char(' '), 0, 0);
        int position = -1;
        for (int i = 0; i < int(sizeof FleetTopics / sizeof *FleetTopics); ++i) {
            if (callbackName(QLatin1String(FleetTopics[i])) == name)
                position = i;
        }
        if (position < last)
            return false;
        last = position;
    }
    return true;
}

class Planner : public SmartNavigationPlanner
{
public:
    using SmartNavigationPlanner::SmartNavigationPlanner;
    QStringList calls;
    void smartNavigationPlannerEvent(const char *json, const unsigned int n, const char *, const unsigned int) override
    {
        calls << QStringLiteral("plan ") + QString::fromUtf8(json, int(n));
    }
    void smartNavigationPlannerResponseEvent(const char *, const unsigned int, const char *, const unsigned int) override
    {
        calls << QStringLiteral("response");
    }
    void smartNavigationCostMapEvent(const char *json, const unsigned int n, const char *, const unsigned int) override
    {
        calls << QStringLiteral("costmap ") + QString::fromUtf8(json, int(n));
    }
};

template <typename... Args>
void deliver(const Com &com, const char *slot, Args... args)
{
    QVERIFY(QMetaObject::invokeMethod(WorkerThread::instance(com.id()), slot, Qt::DirectConnection, args...));
}

void storeJson(const Com &com, int channel, const QByteArray &json)
{
    deliver(com, "on_json_message_with_data_changed", Q_ARG(int, channel), Q_ARG(QByteArray, json),
            Q_ARG(QByteArray, QByteArray("bytes")));
}

} // namespace

class TestFleet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void queuedLogKeepsLastTwenty();
    void everyDocumentInCallbackOrder();
    void mapCounters();
    void sendsReachServer();
    void sendsByteExact_data();
    void sendsByteExact();
    void sendFromCallback();
    void canSendFollowsConnection();
    void plannerOrder();
    void plannerOrderThroughServer();
    void jsonChannelsThroughServer_data();
    void jsonChannelsThroughServer();
    void dockingViewThroughServer();
    void otherChannelsIgnored();
    void smartLogRequest();

private:
    BusServer *server = nullptr;
    Com *com = nullptr;
};

void TestFleet::initTestCase()
{
    server = new BusServer;
    QVERIFY(server->listen(true));
    com = new Com("fleet", true, false);
    QCOMPARE(com->id().number(), 1u); // the fleet component binds to the first connection
    connectTo(*com, *server);
    server->record(QStringLiteral("mapDir_request"));
    server->record(QStringLiteral("mapPlannerEdited"));
}

// A test's components are gone when it ends; wait until the server has seen them go, so that
// the next test's wait for a listener does not find a stale one.
void TestFleet::cleanup()
{
    QStringList topics{QStringLiteral("smartdockingvis")};
    for (const char *topic : FleetTopics)
        topics << QLatin1String(topic);
    for (int channel : {0, 1, 2, 4, 32, 34, 36})
        topics << QStringLiteral("json_message_with_data_topic_%1").arg(channel);
    for (const QString &topic : qAsConst(topics))
        QTRY_VERIFY_WITH_TIMEOUT(!server->listened().contains(topic), kWait);
}

void TestFleet::cleanupTestCase()
{
    delete com;
    delete server;
}

void TestFleet::queuedLogKeepsLastTwenty()
{
    // A second reader in the fleet list counts the stores, so that the test can wait for
    // them without polling; its own component's callbacks do nothing.
    Fleet fleet;
    Ambrix4 counterOwner;
    CountingFleetImpl counter(&counterOwner);
    WorkerThread *thread = WorkerThread::instance(com->id());
    thread->addAmbrix4Reader(&counter);
    const auto unregister = qScopeGuard([&] { thread->removeAmbrix4Reader(&counter); });
    QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(QStringLiteral("smartlog")), kWait);
    for (int i = 1; i <= 25; ++i)
        server->publish(QStringLiteral("smartlog"), gen::record<zel_veldo_rpc_json_message_t>(
                                                         &zel_veldo_rpc_json_message_t::jsonData, QByteArray::number(i)));
    QTRY_COMPARE_WITH_TIMEOUT(counter.smartlogStores.loadAcquire(), 25, kWait);
    com->processEvents();
    QStringList expected;
    for (int i = 6; i <= 25; ++i)
        expected << QString::number(i);
    QCOMPARE(fleet.logs, expected);
    com->processEvents();
    QCOMPARE(fleet.logs.size(), 20);
}

// A server of its own: the bus hands a new listener of a permanent topic its last value, so a
// map left on the shared server by an earlier test would be stored once more. And a reader of
// its own on that server's connection alone: the component itself binds to the process's
// first connection when it is made, on the shared server, where such a map would count too,
// as its counter counts every map stored into it, on any connection.
void TestFleet::mapCounters()
{
    BusServer own;
    QVERIFY(own.listen(true));
    Com maps("maps", true, false);
    maps.setAddress(own.address().toUtf8().constData());
    maps.connectToServer(true);
    Fleet fleet;
    Ambrix4Impl reader(&fleet);
    WorkerThread *thread = WorkerThread::instance(maps.id());
    thread->addAmbrix4Reader(&reader);
    const auto unregister = qScopeGuard([&] { thread->removeAmbrix4Reader(&reader); });
    QTRY_VERIFY_WITH_TIMEOUT(own.listened().contains(QStringLiteral("map")), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(own.listened().contains(QStringLiteral("mapPlanner")), kWait);
    using M = mapData;
    for (int i = 0; i < 3; ++i) {
        own.publish(QStringLiteral("map"), gen::record<M>(&M::width, 10 + i));
        QTRY_VERIFY_WITH_TIMEOUT((maps.processEvents(), fleet.mapCounters.size() == i + 1), kWait);
    }
    QCOMPARE(fleet.mapCounters, (QList<int>{1, 2, 3}));
    own.publish(QStringLiteral("mapPlanner"), gen::record<M>(&M::width, 5));
    QTRY_VERIFY_WITH_TIMEOUT((maps.processEvents(), !fleet.plannerCounters.isEmpty()), kWait);
    QCOMPARE(fleet.plannerCounters, QList<int>{1}); // its own counter, not the site map's
}

void TestFleet::everyDocumentInCallbackOrder()
{
    AllDocuments fleet;
    for (const char *topic : FleetTopics)
        QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(QLatin1String(topic)), kWait);

    using J = zel_veldo_rpc_json_message_t;
    using P = zel_veldo_rpc_json_message_with_data_t;
    using M = mapData;
    QStringList expected;
    // Published against the callback order, so that the order of delivery is the component's.
    for (int i = int(sizeof FleetTopics / sizeof *FleetTopics) - 1; i >= 0; --i) {
        const QString topic = QLatin1String(FleetTopics[i]);
        const QString name = callbackName(topic);
        const QByteArray document = "doc-" + name.toUtf8();
        if (name == QLatin1String("mapDirWithData") || name == QLatin1String("mapDir_response")) {
            server->publish(topic, gen::record<P>(&P::jsonData, document, &P::data, QByteArray("data")));
            expected << name + QStringLiteral(" doc-") + name + QStringLiteral("|data");
        } else if (name.startsWith(QLatin1String("map")) && name != QLatin1String("mapDir")) {
            server->publish(topic, gen::record<M>(&M::image, document, &M::width, 40 + i));
            expected << name + QStringLiteral(" doc-") + name + QStringLiteral(" %1").arg(40 + i);
        } else {
            server->publish(topic, gen::record<J>(&J::jsonData, document));
            expected << name + QStringLiteral(" doc-") + name;
        }
    }
    // Let most of them be stored before the first poll.
    QTest::qWait(300);
    QList<QStringList> polls;
    const auto allSeen = [&] {
        fleet.calls.clear();
        com->processEvents();
        polls << fleet.calls;
        QStringList seen;
        for (const QStringList &poll : qAsConst(polls))
            seen += poll;
        for (const QString &call : qAsConst(expected)) {
            if (!seen.contains(call))
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allSeen(), kWait);
    for (const QStringList &poll : qAsConst(polls))
        QVERIFY2(inCallbackOrder(poll), qPrintable(poll.join(QLatin1String(", "))));
}

void TestFleet::sendsReachServer()
{
    Fleet fleet;
    server->record(QStringLiteral("fleetcom_request"));
    server->record(QStringLiteral("pathnetwork_edited"));
    const QByteArray command = QStringLiteral("SetRobotPose 1 2 3 \u00b0").toUtf8();
    const QByteArray expected = toByteArray(*gen::record<zel_veldo_rpc_fleetcom_t>(
        &zel_veldo_rpc_fleetcom_t::message, QStringLiteral("SetRobotPose 1 2 3 \u00b0")));
    QTRY_VERIFY_WITH_TIMEOUT((fleet.sendFleetcomRequest(command.constData()),
                              server->received(QStringLiteral("fleetcom_request")).contains(expected)),
                             kWait);
    const QByteArray network("<network/>\0tail", 15);
    QTRY_VERIFY_WITH_TIMEOUT((fleet.sendPathnetworkEdited(network.constData(), unsigned(network.size())),
                              server->received(QStringLiteral("pathnetwork_edited"))
                                  .contains(toByteArray(*gen::record<zel_veldo_rpc_json_message_t>(
                                      &zel_veldo_rpc_json_message_t::jsonData, network)))),
                             kWait);
    // Unbound: nothing sent, nothing thrown.
    fleet.setComId(ComId::null());
    fleet.sendFleetcomRequest("lost");
}

namespace {
// A request with non-ASCII text and bytes after a zero, and image bytes with zeros in them.
QByteArray requestInfo()
{
    static const char raw[] = "{\"command\":\"list\",\"n\":\"\xc3\xa9\"}\0tail";
    return QByteArray(raw, int(sizeof raw) - 1);
}
QByteArray imageBytes()
{
    static const char raw[] = "\x89PNG\0\1\2";
    return QByteArray(raw, int(sizeof raw) - 1);
}
} // namespace

void TestFleet::sendsByteExact_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("expected");
    using J = zel_veldo_rpc_json_message_with_data_t;
    using M = mapData;
    const QByteArray info = requestInfo();
    const QByteArray data = imageBytes();
    QTest::newRow("map directory request with data")
        << 0 << "mapDir_request" << toByteArray(*gen::record<J>(&J::jsonData, info, &J::data, data));
    QTest::newRow("map directory request") << 1 << "mapDir_request"
                                           << toByteArray(*gen::record<J>(&J::jsonData, info));
    QTest::newRow("map directory request, data of size 0")
        << 2 << "mapDir_request" << toByteArray(*gen::record<J>(&J::jsonData, info));
    QTest::newRow("edited planner map") << 3 << "mapPlannerEdited" << toByteArray(*gen::record<M>(&M::image, data));
}

// What each send operation publishes, compared with the record built here, byte for byte.
void TestFleet::sendsByteExact()
{
    QFETCH(int, operation);
    QFETCH(QString, topic);
    QFETCH(QByteArray, expected);
    const QByteArray info = requestInfo();
    const QByteArray data = imageBytes();
    Fleet fleet;
    const auto send = [&] {
        switch (operation) {
        case 0: fleet.sendMapDirRequest(info.constData(), unsigned(info.size()), data.constData(), unsigned(data.size())); break;
        case 1: fleet.sendMapDirRequest(info.constData(), unsigned(info.size())); break;
        case 2: fleet.sendMapDirRequest(info.constData(), unsigned(info.size()), data.constData(), 0); break;
        case 3: fleet.sendMapPlannerEdited(data.constData(), unsigned(data.size())); break;
        }
    };
    // Sent once: the earlier rows have all arrived, so what comes now is this row's.
    const int before = server->received(topic).size();
    send();
    QTRY_VERIFY_WITH_TIMEOUT(server->received(topic).size() > before, kWait);
    QCOMPARE(server->received(topic).mid(before), QList<QByteArray>{expected});
}

// A send from inside a data callback only queues the request, and the request reaches the
// robot. The layout topic keeps its last value for a new listener, so the callback may come
// first with an earlier test's layout: it sends for this test's layout only.
void TestFleet::sendFromCallback()
{
    Fleet fleet;
    const QByteArray layout("{\"layout\":\"send from callback\"}");
    fleet.onLayout = [&] {
        if (fleet.layouts.last() == QString::fromUtf8(layout))
            fleet.sendFleetcomRequest("from callback");
    };
    server->record(QStringLiteral("fleetcom_request"));
    const QByteArray expected = toByteArray(
        *gen::record<zel_veldo_rpc_fleetcom_t>(&zel_veldo_rpc_fleetcom_t::message, QStringLiteral("from callback")));
    QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(QStringLiteral("mclayout")), kWait);
    server->publish(QStringLiteral("mclayout"), gen::record<zel_veldo_rpc_json_message_t>(
                                                    &zel_veldo_rpc_json_message_t::jsonData, layout));
    // The condition stays true once it is: QTRY evaluates it again after the first success.
    QTRY_VERIFY_WITH_TIMEOUT((com->processEvents(), server->received(QStringLiteral("fleetcom_request")).contains(expected)),
                             kWait);
}

// Whether a send would go out is the bound connection's own state: true on the connected
// connection, false on one that never connected and for an unbound component. Each kind of
// send asks for its topic as the server's configuration gives it: a topic the server keeps as
// its own is not for this client.
void TestFleet::canSendFollowsConnection()
{
    Fleet fleet;
    QVERIFY(fleet.canSend());
    const QList<Ambrix4::Send> sends{Ambrix4::FleetcomRequest, Ambrix4::MapDirRequest, Ambrix4::PathnetworkEdited,
                                     Ambrix4::MapPlannerEdited};
    for (Ambrix4::Send send : sends)
        QVERIFY(fleet.canSend(send));

    BusServer refusing({QStringLiteral("pathnetwork_edited")});
    QVERIFY(refusing.listen(true));
    Com refused("refused", true, false);
    connectTo(refused, refusing);
    fleet.setComId(refused.id());
    QVERIFY(fleet.canSend());
    for (Ambrix4::Send send : sends)
        QCOMPARE(fleet.canSend(send), send != Ambrix4::PathnetworkEdited);

    Com idle("idle", true, false);
    fleet.setComId(idle.id());
    QVERIFY(!fleet.canSend());
    for (Ambrix4::Send send : sends)
        QVERIFY(!fleet.canSend(send));
    fleet.setComId(ComId::null());
    QVERIFY(!fleet.canSend());
    QVERIFY(!fleet.canSend(Ambrix4::FleetcomRequest));
}

void TestFleet::plannerOrder()
{
    Planner planner(com->id());
    storeJson(*com, 36, "cost");
    storeJson(*com, 32, "first plan");
    storeJson(*com, 32, "second plan");
    com->processEvents();
    QCOMPARE(planner.calls, (QStringList{QStringLiteral("plan second plan"), QStringLiteral("costmap cost")}));
}

// Plan and cost map published by the robot: within any one poll the plan comes first.
void TestFleet::plannerOrderThroughServer()
{
    Planner planner(com->id());
    for (int channel : {32, 0, 36})
        QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(QStringLiteral("json_message_with_data_topic_%1").arg(channel)),
                                 kWait);
    using P = zel_veldo_rpc_json_message_with_data_t;
    server->publish(QStringLiteral("json_message_with_data_topic_36"), gen::record<P>(&P::jsonData, QByteArray("cost")));
    server->publish(QStringLiteral("json_message_with_data_topic_32"), gen::record<P>(&P::jsonData, QByteArray("plan")));
    QTest::qWait(300);
    QList<QStringList> polls;
    QTRY_VERIFY_WITH_TIMEOUT((planner.calls.clear(), com->processEvents(), polls << planner.calls,
                              std::count_if(polls.cbegin(), polls.cend(), [](const QStringList &p) {
                                  return p.contains(QStringLiteral("plan plan"));
                              }) && std::count_if(polls.cbegin(), polls.cend(), [](const QStringList &p) {
                                  return p.contains(QStringLiteral("costmap cost"));
                              })),
                             kWait);
    for (const QStringList &poll : qAsConst(polls)) {
        QVERIFY(!poll.contains(QStringLiteral("response")));
        if (poll.size() == 2)
            QCOMPARE(poll, (QStringList{QStringLiteral("plan plan"), QStringLiteral("costmap cost")}));
    }
}

namespace {
struct LastPair
{
    QByteArray json, data;
    int calls = 0;
    void note(const char *j, unsigned int jn, const char *d, unsigned int dn)
    {
        json = QByteArray(j, int(jn));
        data = QByteArray(d, int(dn));
        ++calls;
    }
};
#define ZEL_RECORDING_PAIR(Name, Base, callback)                                                          \
    struct Name : Base, LastPair                                                                           \
    {                                                                                                      \
        using Base::Base;                                                                                  \
        void callback(const char *j, const unsigned int jn, const char *d, const unsigned int dn) override \
        {                                                                                                  \
            note(j, jn, d, dn);                                                                            \
        }                                                                                                  \
    };
ZEL_RECORDING_PAIR(RecordingCdl, SmartCdl, smartCdlEvent)
ZEL_RECORDING_PAIR(RecordingCustomVis, CustomVis, customVisEvent)
ZEL_RECORDING_PAIR(RecordingPersonTracker, SmartPersonTracker, smartPersonTrackerEvent)
ZEL_RECORDING_PAIR(RecordingLog, SmartLog, smartLogEvent)
#undef ZEL_RECORDING_PAIR
} // namespace

void TestFleet::jsonChannelsThroughServer_data()
{
    QTest::addColumn<int>("channel");
    QTest::newRow("corridor") << 1;
    QTest::newRow("person tracker") << 2;
    QTest::newRow("log files") << 4;
    QTest::newRow("custom drawings") << 34;
}

void TestFleet::jsonChannelsThroughServer()
{
    QFETCH(int, channel);
    std::unique_ptr<ComObject> component;
    LastPair *last = nullptr;
    const auto make = [&](auto *c) {
        component.reset(c);
        last = c;
    };
    switch (channel) {
    case 1: make(new RecordingCdl(com->id())); break;
    case 2: make(new RecordingPersonTracker(com->id())); break;
    case 4: make(new RecordingLog(com->id())); break;
    case 34: make(new RecordingCustomVis(com->id())); break;
    }
    const QString topic = QStringLiteral("json_message_with_data_topic_%1").arg(channel);
    QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(topic), kWait);
    using P = zel_veldo_rpc_json_message_with_data_t;
    const QByteArray json = "{\"channel\":" + QByteArray::number(channel) + "}";
    const QByteArray data("\0\1attached", 10);
    server->publish(topic, gen::record<P>(&P::jsonData, json, &P::data, data));
    QTRY_VERIFY_WITH_TIMEOUT((com->processEvents(), last->calls > 0), kWait);
    QCOMPARE(last->json, json);
    QCOMPARE(last->data, data);
}

void TestFleet::dockingViewThroughServer()
{
    struct Docking : SmartDockingVis
    {
        using SmartDockingVis::SmartDockingVis;
        QByteArray last;
        void smartdockingvisEvent(const char *json, const unsigned int size) override { last = QByteArray(json, int(size)); }
    } docking(com->id());
    QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(QStringLiteral("smartdockingvis")), kWait);
    using J = zel_veldo_rpc_json_message_t;
    const QByteArray document("{\"station\":3,\"pose\":[1.5,2,0.25]}");
    server->publish(QStringLiteral("smartdockingvis"), gen::record<J>(&J::jsonData, document));
    QTRY_VERIFY_WITH_TIMEOUT((com->processEvents(), !docking.last.isEmpty()), kWait);
    QCOMPARE(docking.last, document);
}

void TestFleet::otherChannelsIgnored()
{
    struct Cdl : SmartCdl
    {
        using SmartCdl::SmartCdl;
        int calls = 0;
        void smartCdlEvent(const char *, const unsigned int, const char *, const unsigned int) override { ++calls; }
    } cdl(com->id());
    storeJson(*com, 3, "request");
    com->processEvents();
    QCOMPARE(cdl.calls, 0);
    storeJson(*com, 1, "a");
    storeJson(*com, 1, "b");
    com->processEvents();
    QCOMPARE(cdl.calls, 1);
}

void TestFleet::smartLogRequest()
{
    server->record(QStringLiteral("json_message_with_data_topic_3"));
    SmartLog log(com->id());
    const QByteArray request("{\"file\":\"robot.log\"}");
    using J = zel_veldo_rpc_json_message_with_data_t;
    const QByteArray expected = toByteArray(*gen::record<J>(&J::jsonData, request));
    QTRY_VERIFY_WITH_TIMEOUT((log.sendRequest(request.constData(), unsigned(request.size())),
                              server->received(QStringLiteral("json_message_with_data_topic_3")).contains(expected)),
                             kWait);
    auto *gone = new Com("", true, false);
    SmartLog orphan(gone->id());
    delete gone;
    QVERIFY_EXCEPTION_THROWN(orphan.sendRequest("{}", 2), VeldoException);
}

QTEST_GUILESS_MAIN(TestFleet)
#include "tst_fleet.moc"
