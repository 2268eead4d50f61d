// The worker thread against the project's bus server: every command signal reaches the robot
// on its topic, the lists that no component reads store and apply like the others (each
// topic with its own counter, in the fixed pass order), the odometry watch, and a blocking
// connect whose worker is busy when it is asked.

#include "api2/com.h"
#include "api2/workerthread.h"
#include "rpc/serialization/primitive.h"
#include "tests/api2/busserver.h"
#include "tests/common/testtiming.h"
#include "veldo_rpc/generatedsupport.h"
#include "veldo_rpc/records.h"

#include <QScopeGuard>
#include <QtTest>

#include <functional>

using namespace zel::veldo::api2;
using zel::veldo::api2::test::BusServer;
using zel::veldo::api2::test::connectTo;
using zel::veldo::rpc::GrapplerServoInfo;
namespace gen = zel::veldo::rpc::gen;

namespace {

const int kWait = zel::test::patience(10000);

// One command signal, the topic it is published on, and how to emit it.
struct Command
{
    const char *signal;
    const char *topic;
    std::function<void(WorkerThread *)> emitOn;
};

const QList<Command> &commands()
{
    using W = WorkerThread;
    static const QList<Command> list = {
        {"set_omnidrive_signal", "omnidrive", [](W *w) { emit w->set_omnidrive_signal(1, 2, 3); }},
        {"set_omnidrive_percent_signal", "omnidrive_percent", [](W *w) { emit w->set_omnidrive_percent_signal(1, 2, 3); }},
        {"set_motor_setpoints_signal", "motor_setpoints", [](W *w) { emit w->set_motor_setpoints_signal(1, 2, 3); }},
        {"set_motor0_setpoint_signal", "motor0_setpoint", [](W *w) { emit w->set_motor0_setpoint_signal(1); }},
        {"motor0_reset_position_signal", "motor0_reset_position", [](W *w) { emit w->motor0_reset_position_signal(7); }},
        {"set_set_motor0_mode_signal", "set_motor0_mode", [](W *w) { emit w->set_set_motor0_mode_signal("pid"); }},
        {"set_motor1_setpoint_signal", "motor1_setpoint", [](W *w) { emit w->set_motor1_setpoint_signal(1); }},
        {"motor1_reset_position_signal", "motor1_reset_position", [](W *w) { emit w->motor1_reset_position_signal(7); }},
        {"set_set_motor1_mode_signal", "set_motor1_mode", [](W *w) { emit w->set_set_motor1_mode_signal("pid"); }},
        {"set_motor2_setpoint_signal", "motor2_setpoint", [](W *w) { emit w->set_motor2_setpoint_signal(1); }},
        {"motor2_reset_position_signal", "motor2_reset_position", [](W *w) { emit w->motor2_reset_position_signal(7); }},
        {"set_set_motor2_mode_signal", "set_motor2_mode", [](W *w) { emit w->set_set_motor2_mode_signal("pid"); }},
        {"set_motor3_setpoint_signal", "motor3_setpoint", [](W *w) { emit w->set_motor3_setpoint_signal(1); }},
        {"motor3_reset_position_signal", "motor3_reset_position", [](W *w) { emit w->motor3_reset_position_signal(7); }},
        {"set_set_motor3_mode_signal", "set_motor3_mode", [](W *w) { emit w->set_set_motor3_mode_signal("pid"); }},
        {"set_cbha_set_pressure_signal", "cbha_set_pressure", [](W *w) { emit w->set_cbha_set_pressure_signal({1, 2}); }},
        {"set_cbha_set_compressors_enabled_signal", "cbha_set_compressors_enabled",
         [](W *w) { emit w->set_cbha_set_compressors_enabled_signal(true); }},
        {"set_cbha_set_water_drain_valve_signal", "cbha_set_water_drain_valve",
         [](W *w) { emit w->set_cbha_set_water_drain_valve_signal(true); }},
        {"set_cbha_set_gripper_valve1_signal", "cbha_set_gripper_valve1",
         [](W *w) { emit w->set_cbha_set_gripper_valve1_signal(true); }},
        {"set_cbha_set_gripper_valve2_signal", "cbha_set_gripper_valve2",
         [](W *w) { emit w->set_cbha_set_gripper_valve2_signal(true); }},
        {"set_grappler_set_power_signal", "grappler_set_power", [](W *w) { emit w->set_grappler_set_power_signal(1, true); }},
        {"set_grappler_set_positions_signal", "grappler_set_positions",
         [](W *w) { emit w->set_grappler_set_positions_signal(QVector<GrapplerServoInfo>(2)); }},
        {"set_grappler_toggle_torque_signal", "grappler_toggle_torque",
         [](W *w) { emit w->set_grappler_toggle_torque_signal(); }},
        {"set_set_camera_settings_signal", "set_camera2_settings",
         [](W *w) { emit w->set_set_camera_settings_signal(2, 640, 480, "MJPG"); }},
        {"set_set_camera_control_signal", "set_camera1_control",
         [](W *w) { emit w->set_set_camera_control_signal(1, "gain", 3); }},
        {"set_set_digital_output_signal", "set_digital_output", [](W *w) { emit w->set_set_digital_output_signal(2, true); }},
        {"set_set_digital_output_array_signal", "set_digital_output_array",
         [](W *w) { emit w->set_set_digital_output_array_signal({true, false}); }},
        {"set_set_relay_signal", "set_relay", [](W *w) { emit w->set_set_relay_signal(1, true); }},
        {"set_set_relay_array_signal", "set_relay_array", [](W *w) { emit w->set_set_relay_array_signal({true}); }},
        {"set_set_shutdown_signal", "set_shutdown", [](W *w) { emit w->set_set_shutdown_signal(false); }},
        {"set_set_pid_parameters_signal", "set_pid_parameters",
         [](W *w) { emit w->set_set_pid_parameters_signal(1, 0.5f, 0.25f, 0.125f); }},
        {"set_set_northstar_parameters_signal", "set_northstar_parameters",
         [](W *w) { emit w->set_set_northstar_parameters_signal(3, 1.5f); }},
        {"set_set_odometry_signal", "set_odometry", [](W *w) { emit w->set_set_odometry_signal(1, 2, 3); }},
        {"charger0_clear_error_signal", "charger0_clear_error", [](W *w) { emit w->charger0_clear_error_signal(); }},
        {"charger1_clear_error_signal", "charger1_clear_error", [](W *w) { emit w->charger1_clear_error_signal(); }},
        {"charger2_clear_error_signal", "charger2_clear_error", [](W *w) { emit w->charger2_clear_error_signal(); }},
        {"set_shutdown_signal", "set_shutdown", [](W *w) { emit w->set_shutdown_signal(true); }},
        {"set_custom_message_signal", "custom_message", [](W *w) { emit w->set_custom_message_signal(4, "bytes"); }},
        {"set_image_signal", "image3", [](W *w) { emit w->set_image_signal(3, "jpeg", 1, 1, 3, "jpg"); }},
        {"set_fleetcom_request_signal", "fleetcom_request", [](W *w) { emit w->set_fleetcom_request_signal("status"); }},
        {"set_mapDir_request_signal", "mapDir_request", [](W *w) { emit w->set_mapDir_request_signal("{}", "data"); }},
        {"set_pathnetwork_edited_signal", "pathnetwork_edited", [](W *w) { emit w->set_pathnetwork_edited_signal("{}"); }},
        {"set_smartlocations_edited_signal", "smartlocations_edited",
         [](W *w) { emit w->set_smartlocations_edited_signal("{}"); }},
        {"set_smartstations_edited_signal", "smartstations_edited",
         [](W *w) { emit w->set_smartstations_edited_signal("{}"); }},
        {"set_mapPlannerEdited_signal", "mapPlannerEdited",
         [](W *w) { emit w->set_mapPlannerEdited_signal("png", 2, 3, 0.05f, 1, 2); }},
        {"set_json_message_with_data_signal", "json_message_with_data_topic_3",
         [](W *w) { emit w->set_json_message_with_data_signal(3, "{}", "data"); }},
        {"start_hotswap_signal", "start_hotswap", [](W *w) { emit w->start_hotswap_signal(); }},
        {"start_motor_debug_signal", "start_motor_debug", [](W *w) { emit w->start_motor_debug_signal(1); }},
        {"set_upload_program_signal", "upload_program", [](W *w) { emit w->set_upload_program_signal("{}", "prog"); }},
    };
    return list;
}

// Calls, under a mutex, as the stores run in the worker thread and the applies in this one.
class Log
{
public:
    void add(const QString &call)
    {
        QMutexLocker locker(&mutex);
        calls << call;
    }
    QStringList take()
    {
        QMutexLocker locker(&mutex);
        return std::exchange(calls, {});
    }
    int count(const QString &prefix) const
    {
        QMutexLocker locker(&mutex);
        return int(std::count_if(calls.cbegin(), calls.cend(), [&](const QString &c) { return c.startsWith(prefix); }));
    }

private:
    mutable QMutex mutex;
    QStringList calls;
};

class ControllerInfoRecorder : public ControllerInfoReader
{
public:
    explicit ControllerInfoRecorder(Log &log) : log(log) {}
    void apply() override { log.add(QStringLiteral("apply controllerinfo")); }
    void store(const QByteArray &jsonData) override { log.add(QStringLiteral("store controllerinfo ") + jsonData); }
    Log &log;
};

class ChargerRecorder : public ChargerReader
{
public:
    explicit ChargerRecorder(Log &log) : log(log) {}
    void applyInfo() override { log.add(QStringLiteral("apply info")); }
    void applyVersion() override { log.add(QStringLiteral("apply version")); }
    void applyError() override { log.add(QStringLiteral("apply error")); }
    void storeInfo(uint, float batteryVoltage, float, float, float, int, const QString &state) override
    {
        log.add(QStringLiteral("store info %1 %2").arg(double(batteryVoltage)).arg(state));
    }
    void storeVersion(int major, int minor, int patch) override
    {
        log.add(QStringLiteral("store version %1.%2.%3").arg(major).arg(minor).arg(patch));
    }
    void storeError(uint, const QString &message) override { log.add(QStringLiteral("store error ") + message); }
    Log &log;
};

} // namespace

class TestWorkerThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyCommandSignalListed();
    void commandsReachServer_data();
    void commandsReachServer();
    void unreadListsStoreAndApply();
    void odometryWatch_data();
    void odometryWatch();
    void blockingConnectWhileWorkerBusy();

private:
    BusServer *server = nullptr;
    Com *com = nullptr;
};

void TestWorkerThread::initTestCase()
{
    server = new BusServer;
    QVERIFY(server->listen(true));
    com = new Com("worker", true, false);
    connectTo(*com, *server);
}

void TestWorkerThread::cleanupTestCase()
{
    delete com;
    delete server;
}

// The table below covers every command signal but the two that switch topics.
void TestWorkerThread::everyCommandSignalListed()
{
    QStringList declared, listed;
    const QMetaObject &meta = WorkerThread::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod m = meta.method(i);
        if (m.methodType() == QMetaMethod::Signal)
            declared << QString::fromLatin1(m.name());
    }
    for (const Command &c : commands())
        listed << QLatin1String(c.signal);
    listed << QStringLiteral("setTopicEnabled_signal") << QStringLiteral("setJsonWithDataTopicEnabled_signal");
    declared.sort();
    listed.sort();
    QCOMPARE(declared, listed);
    QCOMPARE(declared.size(), 51);
}

void TestWorkerThread::commandsReachServer_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < commands().size(); ++i)
        QTest::newRow(commands().at(i).signal) << i;
}

void TestWorkerThread::commandsReachServer()
{
    QFETCH(int, index);
    const Command &command = commands().at(index);
    const QString topic = QLatin1String(command.topic);
    server->record(topic);
    const int before = server->received(topic).size();
    command.emitOn(WorkerThread::instance(com->id()));
    QTRY_VERIFY_WITH_TIMEOUT(server->received(topic).size() > before, kWait);
}

// Controller info and charger 1: switched on by their first reader, every message stored in
// the worker thread, and one apply per topic and poll, chargers before controller info.
void TestWorkerThread::unreadListsStoreAndApply()
{
    WorkerThread *thread = WorkerThread::instance(com->id());
    Log log;
    ControllerInfoRecorder info(log);
    ChargerRecorder charger(log);
    thread->addControllerInfoReader(&info);
    thread->addCharger1Reader(&charger);
    auto unregister = qScopeGuard([&] {
        thread->removeControllerInfoReader(&info);
        thread->removeCharger1Reader(&charger);
    });
    const QStringList topics{QStringLiteral("controllerinfo"), QStringLiteral("charger1_info"),
                             QStringLiteral("charger1_version"), QStringLiteral("charger1_error")};
    for (const QString &topic : topics)
        QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(topic), kWait);

    using J = zel_veldo_rpc_json_message_t;
    using I = zel_veldo_rpc_charger_info_t;
    using V = zel_veldo_rpc_charger_version_t;
    using E = zel_veldo_rpc_charger_error_t;
    server->publish(QStringLiteral("controllerinfo"), gen::record<J>(&J::jsonData, QByteArray("{\"id\":1}")));
    server->publish(QStringLiteral("charger1_error"), gen::record<E>(&E::message, QStringLiteral("hot")));
    server->publish(QStringLiteral("charger1_version"), gen::record<V>(&V::major, 1, &V::minor, 2, &V::patch, 3));
    server->publish(QStringLiteral("charger1_info"), gen::record<I>(&I::batteryVoltage, 24.5f, &I::state, QStringLiteral("charging")));
    QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("store")), 4, kWait);
    QCOMPARE(log.take(), (QStringList{QStringLiteral("store controllerinfo {\"id\":1}"), QStringLiteral("store error hot"),
                                      QStringLiteral("store version 1.2.3"), QStringLiteral("store info 24.5 charging")}));
    // A second message of a topic before the poll: stored, and applied once with the rest.
    server->publish(QStringLiteral("charger1_info"), gen::record<I>(&I::batteryVoltage, 25.5f, &I::state, QStringLiteral("full")));
    QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("store")), 1, kWait);
    QCOMPARE(log.take(), QStringList{QStringLiteral("store info 25.5 full")});
    com->processEvents();
    QCOMPARE(log.take(), (QStringList{QStringLiteral("apply info"), QStringLiteral("apply version"),
                                      QStringLiteral("apply error"), QStringLiteral("apply controllerinfo")}));
    com->processEvents();
    QCOMPARE(log.take(), QStringList());

    unregister.dismiss();
    thread->removeControllerInfoReader(&info);
    thread->removeCharger1Reader(&charger);
    for (const QString &topic : topics)
        QTRY_VERIFY_WITH_TIMEOUT(!server->listened().contains(topic), kWait);
}

void TestWorkerThread::odometryWatch_data()
{
    QTest::addColumn<QList<uint>>("sequences");
    QTest::newRow("lower than the last") << QList<uint>{5, 3};
    QTest::newRow("zero") << QList<uint>{0};
    QTest::newRow("rising, then zero") << QList<uint>{8, 9, 0};
}

// The watch wakes whoever waits on it when the robot's odometry starts counting again.
void TestWorkerThread::odometryWatch()
{
    QFETCH(QList<uint>, sequences);
    WorkerThread *thread = WorkerThread::instance(com->id());
    bool waiting = false;
    bool woken = false;
    QScopedPointer<QThread> waiter(QThread::create([&] {
        QMutexLocker locker(&thread->odometryMutex);
        waiting = true;
        woken = thread->odometryReset.wait(&thread->odometryMutex, kWait);
    }));
    waiter->start();
    const auto join = qScopeGuard([&] {
        thread->odometryReset.wakeAll();
        waiter->wait();
    });
    // Once the flag is set and the mutex is free again, the waiter is inside its wait.
    QTRY_VERIFY_WITH_TIMEOUT((QMutexLocker(&thread->odometryMutex), waiting), kWait);
    for (uint sequence : sequences)
        QVERIFY(QMetaObject::invokeMethod(thread, "on_odometry_changed", Qt::DirectConnection, Q_ARG(double, 1),
                                          Q_ARG(double, 2), Q_ARG(double, 3), Q_ARG(float, 0), Q_ARG(float, 0),
                                          Q_ARG(float, 0), Q_ARG(uint, sequence)));
    QVERIFY(waiter->wait(2 * kWait));
    QVERIFY(woken);
}

// The attempt's time limit runs from when the worker takes the request up: a worker kept
// busy for longer than the limit still makes a full attempt afterwards.
void TestWorkerThread::blockingConnectWhileWorkerBusy()
{
    Com other("busy", true, false);
    other.setAddress(server->address().toUtf8().constData());
    WorkerThread *thread = WorkerThread::instance(other.id());
    QObject *inWorker = new QObject;
    inWorker->moveToThread(thread);
    QMetaObject::invokeMethod(inWorker, [] { QThread::msleep(3000); }, Qt::QueuedConnection);
    inWorker->deleteLater();
    other.connectToServer(true);
    QVERIFY(other.isConnected());
}

QTEST_GUILESS_MAIN(TestWorkerThread)
#include "tst_workerthread.moc"
