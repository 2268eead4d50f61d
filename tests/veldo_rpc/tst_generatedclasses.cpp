// Every member that the generator writes from the table, for each side, on stand-ins of the
// catalogue client and server: the meta-objects against
// the documented counts and orders, the publishers' failure texts and dispatchers, and the
// server's documented departures (field subsets, argument order, constant arguments).

#include "tests/veldo_rpc/probefullclient.h"
#include "tests/veldo_rpc/probeserver.h"
#include "veldo_rpc/catalogue.h"
#include "veldo_rpc/generatedsupport.h"

#include <QtTest>

#include <functional>

using namespace zel::rpc;
using namespace zel::rpc::serialization;
using namespace zel::veldo::rpc;
using zel::veldo::rpc::test::ProbeFullClient;
using zel::veldo::rpc::test::ProbeServer;

namespace {

QList<QMetaMethod> ownMethods(const QMetaObject &mo, QMetaMethod::MethodType type)
{
    QList<QMetaMethod> out;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        if (mo.method(i).methodType() == type)
            out << mo.method(i);
    return out;
}

QStringList names(const QList<QMetaMethod> &methods)
{
    QStringList out;
    for (const QMetaMethod &m : methods)
        out << QString::fromLatin1(m.name());
    return out;
}

} // namespace

class TestGeneratedClasses : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerMetaTypes(); }
    void clientCounts();
    void clientSignalOrder();
    void clientSlotOrder();
    void clientEnableSetters();
    void clientPublishersWhileDisconnected();
    void serverCounts();
    void serverSignals();
    void serverSlotOrder();
    void serverHandlers();
};

// 401 signals and 200 publisher entries in the catalogue; current_controller's two signals are
// left out of the stand-in.
void TestGeneratedClasses::clientCounts()
{
    const QMetaObject &mo = ProbeFullClient::staticMetaObject;
    QCOMPARE(ownMethods(mo, QMetaMethod::Signal).size(), 401 - 2);
    QCOMPARE(ownMethods(mo, QMetaMethod::Slot).size(), 200);
}

void TestGeneratedClasses::clientSignalOrder()
{
    QStringList expected{"is_connected", "is_disconnected", "logLevelChanged"};
    int n = 0;
    const catalogue::Topic *topics = catalogue::topics(&n);
    for (int i = 0; i < n; ++i) {
        const QString name = QLatin1String(topics[i].shortName);
        if (topics[i].access == catalogue::ClientAccess::ListenAndPublish
            || topics[i].access == catalogue::ClientAccess::ListenOnly)
            expected << name + "_changed" << name + "_info_changed";
    }
    expected << "json_message_with_data_changed" << "json_message_with_data_info_changed";
    QCOMPARE(names(ownMethods(ProbeFullClient::staticMetaObject, QMetaMethod::Signal)), expected);
}

// The five departures from the signal order, the dispatchers before their
// publishers, and set_display_text with five entries.
void TestGeneratedClasses::clientSlotOrder()
{
    const QList<QMetaMethod> slotList = ownMethods(ProbeFullClient::staticMetaObject, QMetaMethod::Slot);
    const QStringList all = names(slotList);
    QCOMPARE(all.mid(0, 4), (QStringList{"set_disconnect_api1_clients", "set_api1_setstate_received", "set_image", "set_image0"}));
    QCOMPARE(all.mid(all.indexOf("set_image3") + 1, 2), (QStringList{"set_camera_settings", "set_camera0_settings"}));
    QCOMPARE(all.mid(all.indexOf("set_display_progress") + 2, 3),
             (QStringList{"set_iob7_ip4address", "set_set_iob7_ip4address", "set_ea_version"}));
    QCOMPARE(all.mid(all.indexOf("set_charger0_clear_error"), 6),
             (QStringList{"set_charger0_clear_error", "set_charger1_clear_error", "set_charger2_clear_error",
                          "set_charger0_info", "set_charger1_info", "set_charger2_info"}));
    QVERIFY(all.indexOf("set_fleetcom_request") + 1 == all.indexOf("set_mclayout"));
    QVERIFY(all.indexOf("set_scan") + 1 == all.indexOf("set_scan0"));
    QVERIFY(all.indexOf("set_kinect_video") + 1 == all.indexOf("set_kinect0_video"));
    QCOMPARE(all.last(), QStringLiteral("set_json_message_with_data"));
    QCOMPARE(all.count("set_display_text"), 5);
    const int first = all.indexOf("set_display_text");
    for (int k = 0; k < 5; ++k)
        QCOMPARE(slotList.at(first + k).parameterCount(), 5 - k);
    QCOMPARE(QString::fromLatin1(slotList.at(all.indexOf("set_map")).methodSignature()),
             QStringLiteral("set_map(QByteArray,int,int,float,float,float)"));
    QCOMPARE(QString::fromLatin1(slotList.at(all.indexOf("set_scan0")).methodSignature()),
             QStringLiteral("set_scan0(QVector<float>,QVector<float>,QVariantMap)"));
    QCOMPARE(QString::fromLatin1(slotList.at(all.indexOf("set_set_northstar_parameters")).methodSignature()),
             QStringLiteral("set_set_northstar_parameters(uint,float)"));
}

void TestGeneratedClasses::clientEnableSetters()
{
    const auto &setters = ProbeFullClient::generatedEnableSetters();
    QCOMPARE(setters.size(), 2 * 261);
    QSet<QString> keys;
    int channels = 0;
    for (const auto &s : setters) {
        keys.insert(QLatin1String(s.key));
        channels += s.channel >= 0 && !s.info;
    }
    QCOMPARE(keys.size(), 522);
    QCOMPARE(channels, 64);
    QVERIFY(keys.contains("zel_veldo_rpc_charger0_info_info"));
    QVERIFY(keys.contains("zel_veldo_rpc_battery_info"));
    QVERIFY(!keys.contains("zel_veldo_rpc_charger0_get_version"));
}

// Publishing while not connected: each publisher's own log text (or none), and the
// dispatchers' out-of-range behaviour.
void TestGeneratedClasses::clientPublishersWhileDisconnected()
{
    ProbeFullClient client;
    QSignalSpy log(&client, &Client::log);
    const QString lost = QStringLiteral("No connection to the RPC server.");
    struct Case
    {
        const char *name;
        std::function<bool()> call;
        QString text; // empty: no log line
    };
    const QVector<Case> cases = {
        {"set_image 4", [&] { return client.set_image(4, QByteArray(), 1, 1, 1, QString()); }, "camera number out of range"},
        {"set_camera_calibration 9", [&] { return client.set_camera_calibration(9, {}); }, "camera number out of range"},
        {"set_scan 4", [&] { return client.set_scan(4, {}, {}, {}); }, "laserNumber out of range"},
        {"set_kinect_depth 7", [&] { return client.set_kinect_depth(7, {}, {}, 0, 0, 0, 0); }, QString()},
        {"set_kinect_tilt 2", [&] { return client.set_kinect_tilt(2, 1.0); }, "Error set_kinect2_tilt: " + lost},
        {"set_set_camera_control 2", [&] { return client.set_set_camera_control(2, "b", 1); },
         "Error set_camera2_control: " + lost},
        {"set_set_camera2_settings", [&] { return client.set_set_camera2_settings(1, 2, "x"); },
         "Error set_set_camera2_settings: " + lost},
        {"start_hotswap", [&] { return client.start_hotswap(); }, "Error start_hotswap: " + lost},
        {"start_motor_debug", [&] { return client.start_motor_debug(-1); }, "Error start_motor_debug: " + lost},
        {"set_log", [&] { return client.set_log("m", 1); }, QString()},
        {"set_json_message_with_data 5", [&] { return client.set_json_message_with_data(5, "{}", "x"); },
         "Error set_json_message_with_data for topic 5: " + lost},
        {"set_charger2_get_version", [&] { return client.set_charger2_get_version(); },
         "Error set_charger2_get_version: " + lost},
        {"set_festool_charger_info", [&] { return client.set_festool_charger_info("{}"); },
         "Error set_festool_charger_info: " + lost},
        {"set_display_text", [&] { return client.set_display_text("t"); }, "Error set_display_text: " + lost},
        {"set_mapPlannerEdited", [&] { return client.set_mapPlannerEdited({}, 1, 2, 0.05f, 0, 0); },
         "Error set_mapPlannerEdited: " + lost},
    };
    for (const Case &c : cases) {
        log.clear();
        QVERIFY2(!c.call(), c.name);
        if (c.text.isEmpty()) {
            QVERIFY2(log.isEmpty(), c.name);
        } else {
            QVERIFY2(log.size() == 1, c.name);
            QCOMPARE(log.at(0).at(0).toString(), c.text);
            QCOMPARE(log.at(0).at(1).toInt(), 1);
        }
    }
}

// 125 signals and 46 publisher slots.
void TestGeneratedClasses::serverCounts()
{
    const QMetaObject &mo = ProbeServer::staticMetaObject;
    QCOMPARE(ownMethods(mo, QMetaMethod::Signal).size(), 125);
    QCOMPARE(ownMethods(mo, QMetaMethod::Slot).size(), 46);
    QCOMPARE(ProbeServer::generatedListenerFactories().size(), 61);
    int data = 0, info = 0;
    for (const auto &f : ProbeServer::generatedListenerFactories()) {
        data += f.data != nullptr;
        info += f.info != nullptr;
    }
    QCOMPARE(data, 57);
    QCOMPARE(info, 60);
}

void TestGeneratedClasses::serverSignals()
{
    const QList<QMetaMethod> signals_ = ownMethods(ProbeServer::staticMetaObject, QMetaMethod::Signal);
    const QStringList all = names(signals_);
    QCOMPARE(all.mid(0, 4), (QStringList{"serverError", "logLevelChanged", "camera0_settings_changed",
                                         "camera0_settings_info_changed"}));
    QCOMPARE(all.mid(all.indexOf("display_clear_info_changed") + 1, 3),
             (QStringList{"parameters_changed", "parameters_info_changed", "ea_version_changed"}));
    QVERIFY(!all.contains("set_log_level_info_changed"));
    QVERIFY(!all.contains("kinect0_depth_changed"));
    QCOMPARE(all.mid(all.indexOf("kinect3_depth_info_changed") + 1, 5),
             (QStringList{"fleetcom_request_changed", "fleetcom_request_info_changed", "fleetcom_response_changed",
                          "fleetcom_response_info_changed", "upload_program_changed"}));
    auto signature = [&](const char *name) {
        return QString::fromLatin1(signals_.at(all.indexOf(QLatin1String(name))).methodSignature());
    };
    QCOMPARE(signature("motor_readings_info_changed"), QStringLiteral("motor_readings_info_changed(uint,zel::rpc::ClientInfoSet)"));
    QCOMPARE(signature("battery_changed"), QStringLiteral("battery_changed(float,float)"));
    QCOMPARE(signature("motor_setpoints_changed"), QStringLiteral("motor_setpoints_changed(float,float,float,zel::rpc::ClientInfo)"));
    QCOMPARE(signature("camera0_capabilities_changed"),
             QStringLiteral("camera0_capabilities_changed(QMap<QString,QVector<QSize> >)"));
    QCOMPARE(signature("fleetcom_request_changed"), QStringLiteral("fleetcom_request_changed(QString,QVariantMap,uint)"));
    QCOMPARE(signals_.at(all.indexOf("display_buttons_changed")).returnType(), int(QMetaType::Bool));
}

void TestGeneratedClasses::serverSlotOrder()
{
    const QStringList all = names(ownMethods(ProbeServer::staticMetaObject, QMetaMethod::Slot));
    const QStringList expected{
        "set_motor0_setpoint", "set_motor1_setpoint", "set_motor2_setpoint", "set_motor3_setpoint",
        "set_set_camera0_settings", "set_odometry", "set_set_odometry", "set_pose", "set_omnidrive",
        "set_set_digital_output", "set_set_relay", "set_set_pid_parameters", "set_set_motor3_mode", "set_northstar",
        "set_set_northstar_parameters", "set_request_shutdown", "set_log", "set_process_status", "set_process_output",
        "set_motor_readings", "set_image", "set_image0", "set_image1", "set_image2", "set_image3",
        "set_distance_sensors", "set_bumper", "set_scan", "set_scan0", "set_scan1", "set_scan2", "set_scan3",
        "set_kinect_depth", "set_kinect0_depth", "set_kinect1_depth", "set_kinect2_depth", "set_kinect3_depth",
        "set_digital_input", "set_analog_input", "set_battery", "set_gripper_state", "set_grappler_servos",
        "set_grappler_readings", "set_cbha_readings", "set_json_message_with_data", "set_upload_program"};
    QCOMPARE(all, expected);
}

// The server's departures from the client: field subsets, swapped order, the sender, the
// constant motor id of motor_readings' info signal.
void TestGeneratedClasses::serverHandlers()
{
    ProbeServer server;
    using B = zel_veldo_rpc_battery_t;
    QSignalSpy battery(&server, &ProbeServer::battery_changed);
    server.createTopiczel_veldo_rpc_batteryListener()->listen(
        *gen::record<B>(&B::battery_voltage, 24.5f, &B::system_current, 1.25f, &B::num_chargers, 3), ClientInfo(), NoError);
    QCOMPARE(battery.takeFirst(), (QVariantList{24.5f, 1.25f}));

    using N = zel_veldo_rpc_set_northstar_parameters_t;
    QSignalSpy north(&server, &ProbeServer::set_northstar_parameters_changed);
    server.createTopiczel_veldo_rpc_set_northstar_parametersListener()->listen(
        *gen::record<N>(&N::ceilingCal, 1.5f, &N::roomId, 3u), ClientInfo(), NoError);
    QCOMPARE(north.takeFirst(), (QVariantList{3u, 1.5f}));

    QSignalSpy readingsInfo(&server, &ProbeServer::motor_readings_info_changed);
    const ClientInfoSet clients{ClientInfo(QHostAddress("10.0.0.9"), 9)};
    server.createTopiczel_veldo_rpc_motor_readingsInfoChanged()->listen(Primitive<ClientInfoSet>(clients), ClientInfo(), NoError);
    QCOMPARE(readingsInfo.size(), 1);
    QCOMPARE(readingsInfo.at(0).at(0).toUInt(), 2u);
    QCOMPARE(readingsInfo.at(0).at(1).value<ClientInfoSet>(), clients);

    QSignalSpy setpoint(&server, &ProbeServer::motor2_setpoint_changed);
    const ClientInfo from(QHostAddress("10.0.0.7"), 4711);
    server.createTopiczel_veldo_rpc_motor2_setpointListener()->listen(Primitive<float>(0.5f), from, NoError);
    QCOMPARE(setpoint.at(0).at(0).toFloat(), 0.5f);
    QCOMPARE(setpoint.at(0).at(1).value<ClientInfo>(), from);

    using O = zel_veldo_rpc_odometry_t;
    QSignalSpy odometry(&server, &ProbeServer::odometry_changed);
    server.createTopiczel_veldo_rpc_odometryListener()->listen(
        *gen::record<O>(&O::x, 1.0, &O::y, 2.0, &O::phi, 0.5, &O::vx, 9.0f, &O::sequence, 7u), ClientInfo(), NoError);
    QCOMPARE(odometry.takeFirst(), (QVariantList{1.0, 2.0, 0.5}));

    // Not connected to anything and no topic declared: the server's publishers fail with
    // error 8 and their own text.
    QSignalSpy log(&server, &Server::log);
    QVERIFY(!server.set_set_odometry(1, 2, 0.5));
    QVERIFY(log.at(0).at(0).toString().startsWith(QStringLiteral("Error set_set_odometry: ")));
    QVERIFY(!server.set_image(4, {}, 0, 0, 0, {}));
    QCOMPARE(log.at(1).at(0).toString(), QStringLiteral("camera number out of range"));
    QVERIFY(!server.set_kinect_depth(7, {}, {}, 0, 0, 0, 0));
    QCOMPARE(log.size(), 2);
}

QTEST_GUILESS_MAIN(TestGeneratedClasses)
#include "tst_generatedclasses.moc"
