// Payload values and message records: a round trip of every payload
// type of the catalogue, golden bytes of documented examples, refused names and versions,
// hostile counts in every container field, and the restricted QVariant reader.

#include "rpc/exception.h"
#include "rpc/serialization/streamread.h"
#include "veldo_rpc/catalogue.h"
#include "veldo_rpc/generatedsupport.h"
#include "veldo_rpc/payloadtypes.h"

#include <QtTest>

#include <functional>

using namespace zel::rpc;
using namespace zel::rpc::serialization;
using namespace zel::veldo::rpc;

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// The stream form of a text.
QByteArray str(const QString &text)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(kStreamVersion);
    s << text;
    return bytes;
}

// Reads bytes into a value; returns the error code (0 when read cleanly).
int readInto(const QByteArray &bytes, Serializable &value)
{
    try {
        fromByteArray(bytes, value);
    } catch (const Exception &e) {
        return e.errorCode();
    }
    return 0;
}

// A sample of each value type, unlike its default.
template <typename T> T sample();
template <> bool sample() { return true; }
template <> int sample() { return -7; }
template <> uint sample() { return 0xDEADBEEFu; }
template <> ushort sample() { return 65535; }
template <> float sample() { return 1.5f; }
template <> double sample() { return -2.25; }
template <> QByteArray sample() { return QByteArray("by\0tes", 6); }
template <> QString sample() { return QString::fromUtf8("text \xc3\xa9"); }
template <> QHostAddress sample() { return QHostAddress(QStringLiteral("192.168.7.9")); }
template <> QPointF sample() { return QPointF(1.5, -2.0); }
template <> QVariant sample()
{
    return QVariantMap{{"a", 1}, {"b", QVariantList{true, QStringLiteral("x"), 2.5}}, {"c", QByteArray("z")}};
}
template <> QStringList sample() { return {QStringLiteral("a"), QStringLiteral("b")}; }
template <> QList<QString> sample() { return {QStringLiteral("c")}; }
template <> QVector<QString> sample() { return {QStringLiteral("d"), QString()}; }
template <> QVector<int> sample() { return {1, -2}; }
template <> QVector<uint> sample() { return {3u}; }
template <> QVector<float> sample() { return {0.5f, 1.0f}; }
template <> QVector<double> sample() { return {0.25}; }
template <> QVector<bool> sample() { return {true, false, true}; }
template <> QVector<ClientInfo> sample() { return {ClientInfo(QHostAddress("10.1.2.3"), 5)}; }
template <> QSet<ClientInfo> sample() { return {ClientInfo(QHostAddress("10.1.2.4"), 6)}; }
template <> QMap<QString, QVariant> sample() { return {{"k", 3}, {"s", QStringLiteral("t")}}; }
template <> QMap<QString, QVector<QSize>> sample() { return {{"MJPG", {QSize(640, 480), QSize(320, 240)}}}; }
template <> GrapplerServoInfo sample() { return {false, 1, 2, 3.5f, 4.5f, 5, 6.5f, 7.5f}; }
template <> QVector<GrapplerServoInfo> sample() { return {sample<GrapplerServoInfo>(), GrapplerServoInfo()}; }
template <> ProcessStatus sample() { return {1, 2, 3, 4, 5}; }
template <> ProcessOutput sample() { return {7, 1, "out"}; }

template <typename Holder>
void fillHolder(Holder &holder)
{
    using V = std::decay_t<decltype(holder.ref())>;
    holder.ref() = sample<V>();
}

template <typename T>
void fill(T &value)
{
    if constexpr (std::is_base_of<Complex, T>::value)
        visitFields(value, [](const char *, auto &holder) { fillHolder(holder); });
    else if constexpr (!std::is_same<T, Serializable>::value)
        fillHolder(value);
}

template <typename T>
QByteArray defaultBytes()
{
    const T value{};
    return toByteArray(value);
}

// The record names, written out here rather than taken from the table.
const char *const kRecordNames[] = {
    "mapData_1.0", "poseOnMap_t_1.0", "zel_veldo_rpc_battery_t_1.1", "zel_veldo_rpc_camera_capabilities_t_1.0",
    "zel_veldo_rpc_camera_control_t_1.0", "zel_veldo_rpc_camera_settings_t_1.0", "zel_veldo_rpc_cbha_readings_t_1.0",
    "zel_veldo_rpc_charger_error_t_1.0", "zel_veldo_rpc_charger_info_t_1.0", "zel_veldo_rpc_charger_version_t_1.0",
    "zel_veldo_rpc_custom_message_t_1.0", "zel_veldo_rpc_disconnect_client_t_1.0", "zel_veldo_rpc_display_buttons_t_1.0",
    "zel_veldo_rpc_display_hbar_t_1.0", "zel_veldo_rpc_display_progress_t_1.0", "zel_veldo_rpc_display_text_t_1.0",
    "zel_veldo_rpc_display_vbar_t_1.0", "zel_veldo_rpc_ea_version_t_1.0", "zel_veldo_rpc_fleetcom_t_1.0",
    "zel_veldo_rpc_grappler_set_power_t_1.0", "zel_veldo_rpc_gyroscope_t_1.0", "zel_veldo_rpc_image_t_1.0",
    "zel_veldo_rpc_iob7_ip4address_t_1.0", "zel_veldo_rpc_json_message_t_1.0", "zel_veldo_rpc_json_message_with_data_t_1.0",
    "zel_veldo_rpc_kinect_accel_t_1.0", "zel_veldo_rpc_kinect_depth_t_1.1", "zel_veldo_rpc_kinect_video_t_1.0",
    "zel_veldo_rpc_log_t_1.0", "zel_veldo_rpc_motor_debug_t_1.0", "zel_veldo_rpc_motor_readings_t_1.0",
    "zel_veldo_rpc_motor_setpoints_t_1.0", "zel_veldo_rpc_northstar_t_1.0", "zel_veldo_rpc_odometry_t_1.0",
    "zel_veldo_rpc_omnidrive_percent_t_1.0", "zel_veldo_rpc_omnidrive_t_1.0", "zel_veldo_rpc_pose_t_1.0",
    "zel_veldo_rpc_process_launch_t_1.0", "zel_veldo_rpc_scan_t_1.1", "zel_veldo_rpc_sensors_t_1.0",
    "zel_veldo_rpc_set_digital_output_t_1.0", "zel_veldo_rpc_set_log_level_t_1.0",
    "zel_veldo_rpc_set_northstar_parameters_t_1.0", "zel_veldo_rpc_set_parameter_t_1.0",
    "zel_veldo_rpc_set_pid_parameters_t_1.0", "zel_veldo_rpc_set_relay_t_1.0"};

// A value serialised with the catalogue's stream version.
template <typename T>
QByteArray streamed(const T &value)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(kStreamVersion);
    s << value;
    return bytes;
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void roundTripEveryPayloadType();
    void recordNames();
    void golden_data();
    void golden();
    void mapGeometryNarrowing();
    void refusedNameOrVersion_data();
    void refusedNameOrVersion();
    void surplusAndShortPayloads();
    void hostileCountInEveryContainerField();
    void hostileCountInContainerPayloads_data();
    void hostileCountInContainerPayloads();
    void variantPlainTypes_data();
    void variantPlainTypes();
    void variantRefused_data();
    void variantRefused();
};

// One loop over the catalogue: every record and value type, filled with samples, written and
// read back into a fresh value, gives the same bytes.
void TestRecords::roundTripEveryPayloadType()
{
    int checked = 0;
    catalogue::forEachPayloadType([&](auto tag, int, const char *name) {
        using T = typename decltype(tag)::Type;
        T value;
        fill(value);
        const QByteArray bytes = toByteArray(value);
        if constexpr (!std::is_same<T, Serializable>::value)
            QVERIFY2(bytes != defaultBytes<T>(), name);
        T back;
        QVERIFY2(readInto(bytes, back) == 0, name);
        QVERIFY2(toByteArray(back) == bytes, name);
        ++checked;
    });
    QCOMPARE(checked, 73);
}

void TestRecords::recordNames()
{
    int n = 0;
    const catalogue::PayloadType *types = catalogue::payloadTypes(&n);
    QStringList names;
    for (int i = 0; i < n; ++i) {
        if (types[i].kind != catalogue::PayloadKind::Record)
            continue;
        const QString name = QLatin1String(types[i].recordName);
        names << name;
        const auto record = catalogue::createPayload(i);
        QVERIFY2(toByteArray(*record).startsWith(str(name)), types[i].recordName);
    }
    QStringList expected;
    for (const char *name : kRecordNames)
        expected << QLatin1String(name);
    names.sort();
    expected.sort();
    QCOMPARE(names, expected);
}

void TestRecords::golden_data()
{
    QTest::addColumn<QByteArray>("actual");
    QTest::addColumn<QByteArray>("expected");

    using Relay = zel_veldo_rpc_set_relay_t;
    const QByteArray relay = str("zel_veldo_rpc_set_relay_t_1.0");
    QTest::newRow("set_relay 2 true")
        << toByteArray(*gen::record<Relay>(&Relay::index, 2u, &Relay::state, true))
        << hex("0000003a 007a0065006c005f") + relay.mid(12) + hex("00000002 01");
    QTest::newRow("set_relay default") << toByteArray(Relay()) << relay + hex("00000000 00");
    QTest::newRow("set_relay size") << QByteArray::number(toByteArray(Relay()).size()) << QByteArray("67");

    using Fleet = zel_veldo_rpc_fleetcom_t;
    const QByteArray fleet = str("zel_veldo_rpc_fleetcom_t_1.0");
    QTest::newRow("fleetcom default") << toByteArray(Fleet()) << fleet + hex("ffffffff");
    QTest::newRow("fleetcom empty")
        << toByteArray(*gen::record<Fleet>(&Fleet::message, QString(""))) << fleet + hex("00000000");

    QTest::newRow("ProcessStatus default") << toByteArray(Primitive<ProcessStatus>())
                                           << hex("ffffffff 00000000 ffffffff ffffffff ffffffff");
    QTest::newRow("ProcessOutput default") << toByteArray(Primitive<ProcessOutput>())
                                           << hex("ffffffff 00000000 ffffffff");
    QTest::newRow("ProcessOutput empty data")
        << toByteArray(Primitive<ProcessOutput>(ProcessOutput{-1, 0, QByteArray("")}))
        << hex("ffffffff 00000000 00000000");
    QTest::newRow("one default servo") << toByteArray(*createPrimitive(QVector<GrapplerServoInfo>{GrapplerServoInfo()}))
                                       << hex("00000001 01 00000000 ffffffff 00000000 00000000 00000000 00000000 00000000");
    QTest::newRow("empty servo vector") << toByteArray(Primitive<QVector<GrapplerServoInfo>>()) << hex("00000000");
    QTest::newRow("empty double vector") << toByteArray(*createPrimitive(QVector<double>())) << hex("00000000");
    QTest::newRow("bool vector") << toByteArray(Primitive<QVector<bool>>({true, false, true}))
                                 << hex("00000003 01 00 01");
    QTest::newRow("map b before a")
        << toByteArray(Primitive<QVariantMap>(QVariantMap{{"a", 1}, {"b", 2}}))
        << hex("00000002") + str("b") + hex("00000002 00 00000002") + str("a") + hex("00000002 00 00000001");

    using North = zel_veldo_rpc_set_northstar_parameters_t;
    QTest::newRow("northstar parameters")
        << toByteArray(*gen::record<North>(&North::roomId, 3u, &North::ceilingCal, 1.5f))
        << str("zel_veldo_rpc_set_northstar_parameters_t_1.0") + hex("3fc00000 00000003");
    using Power = zel_veldo_rpc_grappler_set_power_t;
    QTest::newRow("grappler line -1")
        << toByteArray(*gen::record<Power>(&Power::line, -1, &Power::power, true))
        << str("zel_veldo_rpc_grappler_set_power_t_1.0") + hex("ffffffff 01");
    using Map = mapData;
    QTest::newRow("map resolution 0.05f")
        << toByteArray(*gen::record<Map>(&Map::resolution, 0.05f, &Map::offsetx, 1.5f, &Map::offsety, -0.25f))
        << str("mapData_1.0") + hex("ffffffff 00000000 00000000 3fa99999a0000000 3ff8000000000000 bfd0000000000000");
    QTest::newRow("battery default") << toByteArray(zel_veldo_rpc_battery_t())
                                     << str("zel_veldo_rpc_battery_t_1.1")
                                            + hex("00000000 00000000 00 00000000 ffffffff 00 00000000");
}

void TestRecords::golden()
{
    QFETCH(QByteArray, actual);
    QFETCH(QByteArray, expected);
    QCOMPARE(actual.toHex(' '), expected.toHex(' '));
}

void TestRecords::mapGeometryNarrowing()
{
    // The handler narrows a double to the nearest float.
    QCOMPARE(gen::convert<float>(double(0.05f)), 0.05f);
    QCOMPARE(gen::convert<float>(0.1), 0.1f);
    QCOMPARE(gen::convert<int>(0xFFFFFFFFu), -1);
    QCOMPARE(gen::convert<QStringList>(QList<QString>{"a", "b"}), (QStringList{"a", "b"}));
}

void TestRecords::refusedNameOrVersion_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("payloadType");
    QTest::newRow("battery 1.0") << "zel_veldo_rpc_battery_t_1.0" << "zel_veldo_rpc_battery_t";
    QTest::newRow("MapData case") << "MapData_1.0" << "mapData";
    QTest::newRow("kinect depth 1.0") << "zel_veldo_rpc_kinect_depth_t_1.0" << "zel_veldo_rpc_kinect_depth_t";
    QTest::newRow("scan 1.0") << "zel_veldo_rpc_scan_t_1.0" << "zel_veldo_rpc_scan_t";
    QTest::newRow("other record") << "zel_veldo_rpc_pose_t_1.0" << "zel_veldo_rpc_odometry_t";
    QTest::newRow("empty name") << "" << "zel_veldo_rpc_set_relay_t";
}

// The name is refused before any field is read: error 7 and every field at its default.
void TestRecords::refusedNameOrVersion()
{
    QFETCH(QString, sent);
    QFETCH(QString, payloadType);
    int n = 0, index = -1;
    const catalogue::PayloadType *types = catalogue::payloadTypes(&n);
    for (int i = 0; i < n; ++i)
        if (payloadType == QLatin1String(types[i].name))
            index = i;
    QVERIFY(index >= 0);
    const auto fresh = catalogue::createPayload(index);
    const QByteArray defaults = toByteArray(*fresh);
    // A payload that is right but for the name: the record's own bytes with non-zero fields.
    QByteArray bytes = str(sent) + QByteArray(64, '\x11');
    QCOMPARE(readInto(bytes, *fresh), int(WrongDataFormat));
    QCOMPARE(toByteArray(*fresh), defaults);
}

void TestRecords::surplusAndShortPayloads()
{
    zel_veldo_rpc_battery_t battery;
    fill(battery);
    const QByteArray bytes = toByteArray(battery);
    zel_veldo_rpc_battery_t surplus;
    QCOMPARE(readInto(bytes + "extra", surplus), 0);
    QCOMPARE(toByteArray(surplus), bytes);

    // Ends inside the text: the fields before it keep what was read, the later ones defaults.
    const int nameSize = str("zel_veldo_rpc_battery_t_1.1").size();
    zel_veldo_rpc_battery_t shortOne;
    QCOMPARE(readInto(bytes.left(nameSize + 4 + 4 + 1 + 4 + 6), shortOne), int(WrongDataFormat));
    QCOMPARE(shortOne.battery_voltage->value(), 1.5f);
    QCOMPARE(shortOne.num_chargers->value(), -7);
    QCOMPARE(shortOne.batteryLow->value(), false);
    QCOMPARE(shortOne.batteryLowShutdownCounter->value(), 0);

    // A servo vector that announces two elements but holds one and a half.
    Primitive<QVector<GrapplerServoInfo>> servos;
    QCOMPARE(readInto(hex("00000002") + QByteArray(29 + 14, '\x01'), servos), int(WrongDataFormat));
    QVERIFY(servos.ref().isEmpty());

    // A process status of 8 bytes reads its first two members.
    Primitive<ProcessStatus> status;
    QCOMPARE(readInto(hex("00000005 00000006"), status), int(WrongDataFormat));
    QCOMPARE(status.ref().id, 5);
    QCOMPARE(status.ref().state, 6);
}

// Each container field of each record, with a count that the bytes left cannot hold: error
// 7, the field empty and the later fields at their defaults, nothing reserved for the count.
void TestRecords::hostileCountInEveryContainerField()
{
    int checked = 0;
    catalogue::forEachPayloadType([&](auto tag, int, const char *name) {
        using T = typename decltype(tag)::Type;
        if constexpr (std::is_base_of<Complex, T>::value) {
            const T prototype;
            int k = 0;
            visitFields(prototype, [&](const char *field, const auto &holder) {
                using V = std::decay_t<decltype(holder.ref())>;
                const int index = k++;
                if constexpr (!zel::rpc::serialization::detail::IsCountedContainer<V>::value) {
                    Q_UNUSED(field)
                    return;
                } else {
                    for (quint32 count : {0x7ffffff0u, 0x10000000u, 0x00100000u}) {
                        QByteArray bytes = str(prototype.typeName());
                        int j = 0;
                        visitFields(prototype, [&](const char *, const auto &before) {
                            if (j++ < index)
                                bytes += toByteArray(before);
                        });
                        bytes += streamed(count) + QByteArray(16, '\x01');
                        T target;
                        const QByteArray defaults = toByteArray(target);
                        const QString where = QStringLiteral("%1.%2 count %3").arg(name, field).arg(count);
                        QVERIFY2(readInto(bytes, target) == WrongDataFormat, qPrintable(where));
                        QVERIFY2(toByteArray(target) == defaults, qPrintable(where));
                    }
                    ++checked;
                }
            });
        }
    });
    // Scan ranges, intensities and parameters, sensor names, values and units, motor
    // vectors, camera capabilities and controls, cbha vectors, process-launch arguments.
    QCOMPARE(checked, 19);
}

void TestRecords::hostileCountInContainerPayloads_data()
{
    QTest::addColumn<int>("payloadType");
    QTest::addColumn<QByteArray>("bytes");
    int n = 0;
    const catalogue::PayloadType *types = catalogue::payloadTypes(&n);
    auto add = [&](const char *type, const QByteArray &bytes, const char *row) {
        for (int i = 0; i < n; ++i)
            if (QLatin1String(types[i].name) == QLatin1String(type))
                QTest::newRow(row) << i << bytes;
    };
    const QByteArray huge = hex("7ffffff0 01020304");
    add("zel::rpc::serialization::Primitive<QVector<zel::veldo::rpc::GrapplerServoInfo>>", huge, "servos");
    add("zel::rpc::serialization::Primitive<QVector<zel::veldo::rpc::GrapplerServoInfo>>",
        hex("00000002") + QByteArray(57, '\x01'), "servos just short");
    add("zel::rpc::serialization::Primitive<QVector<zel::rpc::ClientInfo>>", huge, "clients");
    add("zel::rpc::serialization::Primitive<QSet<zel::rpc::ClientInfo>>", huge, "client set");
    add("zel::rpc::serialization::Primitive<QVector<bool>>", huge, "bools");
    add("zel::rpc::serialization::Primitive<QVector<double>>", hex("00000002") + QByteArray(15, 0), "doubles short");
    add("zel::rpc::serialization::Primitive<QVector<int>>", huge, "process ids");
    add("zel::rpc::serialization::Primitive<QMap<QString, QVariant>>", huge, "parameters");
    add("zel::rpc::serialization::Primitive<QMap<QString, QVector<QSize>>>",
        hex("00000001") + str("MJPG") + huge, "nested sizes");
    add("zel::rpc::serialization::Primitive<QVariant>", hex("00000009 00 7ffffff0"), "variant list");
    add("zel::rpc::serialization::Primitive<QVariant>", hex("00000008 00 7ffffff0"), "variant map");
    add("zel::rpc::serialization::Primitive<QStringList>", huge, "string list");
}

void TestRecords::hostileCountInContainerPayloads()
{
    QFETCH(int, payloadType);
    QFETCH(QByteArray, bytes);
    const auto value = catalogue::createPayload(payloadType);
    const QByteArray defaults = toByteArray(*value);
    QCOMPARE(readInto(bytes, *value), int(WrongDataFormat));
    QCOMPARE(toByteArray(*value), defaults);
}

void TestRecords::variantPlainTypes_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("invalid") << QVariant();
    QTest::newRow("bool") << QVariant(true);
    QTest::newRow("int") << QVariant(-5);
    QTest::newRow("uint") << QVariant(7u);
    QTest::newRow("longlong") << QVariant(-(qlonglong(1) << 40));
    QTest::newRow("ulonglong") << QVariant(qulonglong(1) << 63);
    QTest::newRow("double") << QVariant(0.1);
    QTest::newRow("float") << QVariant(0.5f);
    QTest::newRow("short") << QVariant::fromValue<short>(-3);
    QTest::newRow("ushort") << QVariant::fromValue<ushort>(65000);
    QTest::newRow("schar") << QVariant::fromValue<signed char>(-2);
    QTest::newRow("uchar") << QVariant::fromValue<uchar>(200);
    QTest::newRow("long") << QVariant::fromValue<long>(-9);
    QTest::newRow("qchar") << QVariant(QChar(0x263A));
    QTest::newRow("string") << QVariant(QStringLiteral("text"));
    QTest::newRow("null string") << QVariant(QString());
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01", 2));
    QTest::newRow("string list") << QVariant(QStringList{"a", "b"});
    QTest::newRow("list") << QVariant(QVariantList{1, "two", QVariantList{3.0, QVariantMap{{"k", false}}}});
    QTest::newRow("map") << QVariant(QVariantMap{{"x", 1}, {"y", QVariantList{}}});
    QTest::newRow("hash") << QVariant(QVariantHash{{"h", QByteArray("v")}});
    QVariant deep = 1;
    for (int i = 0; i < kMaxVariantDepth; ++i)
        deep = QVariantList{deep};
    QTest::newRow("deepest allowed") << deep;
}

void TestRecords::variantPlainTypes()
{
    QFETCH(QVariant, value);
    const Primitive<QVariant> sent(value);
    Primitive<QVariant> back;
    QCOMPARE(readInto(toByteArray(sent), back), 0);
    QCOMPARE(back.ref(), value);
    QCOMPARE(back.ref().userType(), value.userType());
    // And as a field of the scan record's parameter map.
    using Scan = zel_veldo_rpc_scan_t;
    const auto scan = gen::record<Scan>(&Scan::parameters, QVariantMap{{"v", value}});
    Scan scanBack;
    QCOMPARE(readInto(toByteArray(*scan), scanBack), 0);
    QCOMPARE(scanBack.parameters->ref().value("v"), value);
}

void TestRecords::variantRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("date-time") << streamed(QVariant(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)));
    QTest::newRow("url") << streamed(QVariant(QUrl("http://x/")));
    QTest::newRow("rect") << streamed(QVariant(QRect(1, 2, 3, 4)));
    QTest::newRow("size") << streamed(QVariant(QSize(1, 2)));
    // QImage and QPixmap under the Qt 4 numbering that stream version 11 uses, with a
    // header that would ask for a huge image.
    QTest::newRow("image") << hex("00000046 00 00000001 89504e47");
    QTest::newRow("pixmap") << hex("00000041 00 00000001 89504e47");
    QTest::newRow("user type") << hex("0000007f 00") + streamed(QByteArray("zel::rpc::ClientInfo")) + hex("00");
    QTest::newRow("qt5 user type id") << hex("00000400 00");
    QTest::newRow("unknown id") << hex("0000ffff 00");
    QVariant tooDeep = 1;
    for (int i = 0; i <= kMaxVariantDepth; ++i)
        tooDeep = QVariantList{tooDeep};
    QTest::newRow("too deep list") << streamed(tooDeep);
    QVariant tooDeepMap = 1;
    for (int i = 0; i <= kMaxVariantDepth; ++i)
        tooDeepMap = QVariantMap{{"k", tooDeepMap}};
    QTest::newRow("too deep map") << streamed(tooDeepMap);
    QTest::newRow("date-time in a list") << streamed(QVariant(QVariantList{1, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)}));
    QTest::newRow("odd text length") << hex("0000000a 00 00000003 0041 00");
    QTest::newRow("cut short") << hex("00000002 00 0000");
}

// A variant of another type than the plain ones, or nested too deep, is error 7 and leaves
// the value invalid.
void TestRecords::variantRefused()
{
    QFETCH(QByteArray, bytes);
    Primitive<QVariant> back;
    QCOMPARE(readInto(bytes, back), int(WrongDataFormat));
    QVERIFY(!back.ref().isValid());
    Primitive<QVariantMap> map;
    QCOMPARE(readInto(hex("00000001") + str("k") + bytes, map), int(WrongDataFormat));
    QVERIFY(map.ref().isEmpty());
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
