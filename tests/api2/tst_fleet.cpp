// The fleet component and the navigation-assistance components: queued fleet documents and
// their bound, map counters, the planner's order within one poll, and requests reaching the
// project's bus server.

#include "api2/ambrix4.h"
#include "api2/com.h"
#include "api2/smartcdl.h"
#include "api2/smartlog.h"
#include "api2/smartnavigationplanner.h"
#include "api2/veldoexception.h"
#include "api2/workerthread.h"
#include "tests/api2/busserver.h"
#include "veldo_rpc/generatedsupport.h"
#include "veldo_rpc/records.h"

#include <QtTest>

using namespace zel::veldo::api2;
using zel::veldo::api2::test::BusServer;
namespace gen = zel::veldo::rpc::gen;

namespace {

const int kWait = 10000;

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
    void queuedLogKeepsLastTwenty();
    void mapCounters();
    void sendsReachServer();
    void sendFromCallback();
    void plannerOrder();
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
    com->setAddress(server->address().toUtf8().constData());
    com->connectToServer(true);
}

void TestFleet::cleanupTestCase()
{
    delete com;
    delete server;
}

void TestFleet::queuedLogKeepsLastTwenty()
{
    Fleet fleet;
    // The fleet documents arrive as the client's signals; feed them through the server.
    QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(QStringLiteral("smartlog")), kWait);
    for (int i = 1; i <= 25; ++i)
        server->publish(QStringLiteral("smartlog"), gen::record<zel_veldo_rpc_json_message_t>(
                                                         &zel_veldo_rpc_json_message_t::jsonData, QByteArray::number(i)));
    // Wait without polling until the last one has been stored.
    QTest::qWait(500);
    com->processEvents();
    QStringList expected;
    for (int i = 6; i <= 25; ++i)
        expected << QString::number(i);
    QCOMPARE(fleet.logs, expected);
    com->processEvents();
    QCOMPARE(fleet.logs.size(), 20);
}

void TestFleet::mapCounters()
{
    Fleet fleet;
    QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(QStringLiteral("map")), kWait);
    using M = mapData;
    for (int i = 0; i < 3; ++i) {
        server->publish(QStringLiteral("map"), gen::record<M>(&M::width, 10 + i));
        QTRY_VERIFY_WITH_TIMEOUT((com->processEvents(), fleet.mapCounters.size() == i + 1), kWait);
    }
    // The bus may hand a new listener of this permanent topic the last map once more; each
    // stored map moves the counter by one.
    QCOMPARE(fleet.mapCounters.at(2) - fleet.mapCounters.at(1), 1);
    QCOMPARE(fleet.mapCounters.at(1) - fleet.mapCounters.at(0), 1);
    server->publish(QStringLiteral("mapPlanner"), gen::record<M>(&M::width, 5));
    QTRY_VERIFY_WITH_TIMEOUT((com->processEvents(), !fleet.plannerCounters.isEmpty()), kWait);
    QVERIFY(fleet.plannerCounters.last() <= 2); // its own counter, not the site map's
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

void TestFleet::sendFromCallback()
{
    Fleet fleet;
    int sent = 0;
    fleet.onLayout = [&] {
        fleet.sendFleetcomRequest("from callback");
        ++sent;
    };
    QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(QStringLiteral("mclayout")), kWait);
    server->publish(QStringLiteral("mclayout"),
                    gen::record<zel_veldo_rpc_json_message_t>(&zel_veldo_rpc_json_message_t::jsonData, QByteArray("{}")));
    QTRY_VERIFY_WITH_TIMEOUT((com->processEvents(), sent == 1), kWait);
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
