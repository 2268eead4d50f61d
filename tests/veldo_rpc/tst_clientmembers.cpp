// Every topic member of the catalogue client through the project's
// bus server on loopback. The round trip is built from the meta-object, not written by
// hand: each publisher slot that has a matching signal is invoked on one client with sample
// values of its parameter types, and a second client, subscribed with setTopicEnabled, must
// emit the signal with equal values, less the few documented transforms.

#include "rpc/exception.h"
#include "rpc/serialization/primitive.h"
#include "tests/common/testmain.h"
#include "tests/common/testtiming.h"
#include "tests/veldo_rpc/robotserver.h"
#include "veldo_rpc/catalogue.h"
#include "veldo_rpc/client.h"
#include "veldo_rpc/generatedsupport.h"

#include <QtTest>

#include <functional>
#include <memory>

using zel::rpc::ClientInfo;
using zel::rpc::ErrorCode;
using zel::rpc::Exception;
using zel::rpc::serialization::Primitive;
using zel::veldo::rpc::Client;
using zel::veldo::rpc::GrapplerServoInfo;
using zel::veldo::rpc::test::RobotServerThread;
namespace catalogue = zel::veldo::rpc::catalogue;
namespace gen = zel::veldo::rpc::gen;

// The I/O board's address topics carry it in their signals; QtNetwork does not declare it.
Q_DECLARE_METATYPE(QHostAddress)

namespace {

const int kWait = zel::test::patience(10000);
const QString kNoConnection = QStringLiteral("No connection to the RPC server.");

class PeerClient : public Client
{
public:
    using Client::Client;
    using Client::isTopicListenerRegistered;
    using Client::publishTopic;
    using Client::registerTopicListener;
};

QStringList texts(const QSignalSpy &log)
{
    QStringList out;
    for (const QList<QVariant> &args : log)
        out << args.at(0).toString();
    return out;
}

// The class's own methods of one kind; of a slot with default arguments, only its full form.
QList<QMetaMethod> ownMethods(QMetaMethod::MethodType type)
{
    const QMetaObject &mo = Client::staticMetaObject;
    QList<QMetaMethod> out;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        if (mo.method(i).methodType() == type)
            out << mo.method(i);
    return out;
}

QList<QMetaMethod> publisherSlots()
{
    QList<QMetaMethod> out;
    QSet<QByteArray> seen;
    for (const QMetaMethod &m : ownMethods(QMetaMethod::Slot)) {
        if (m.access() != QMetaMethod::Public || m.name() == "setTopicEnabled"
            || m.name() == "set_json_message_with_data_topic_Enabled" || seen.contains(m.name()))
            continue;
        seen.insert(m.name());
        out << m;
    }
    return out;
}

// The signal that carries what a publisher slot publishes: set_<x> -> <x>_changed,
// start_<x> -> start_<x>_changed.
QMetaMethod matchingSignal(const QMetaMethod &slot)
{
    QByteArray name = slot.name();
    if (name.startsWith("set_"))
        name = name.mid(4);
    name += "_changed";
    for (const QMetaMethod &m : ownMethods(QMetaMethod::Signal))
        if (m.name() == name)
            return m;
    return QMetaMethod();
}

// A sample of each parameter type that a publisher takes, different per position so that
// swapped parameters of one type show.
QVariant sample(int type, int position)
{
    const int i = position;
    switch (type) {
    case QMetaType::Bool: return QVariant(i % 2 == 0);
    case QMetaType::Int: return QVariant(-100000 - i);
    case QMetaType::UInt: return QVariant(4000000000u + uint(i));
    case QMetaType::UShort: return QVariant::fromValue(ushort(65000 + i));
    case QMetaType::Float: return QVariant(1.5f + 0.25f * i);
    case QMetaType::Double: return QVariant(0.1 + i);
    case QMetaType::QString: return QVariant(QStringLiteral("Grüße ☃ %1").arg(i));
    case QMetaType::QByteArray: return QVariant(QByteArray("{\"a\":\0\x01\xff", 9) + QByteArray::number(i));
    case QMetaType::QPointF: return QVariant(QPointF(1.5 + i, -2.25));
    case QMetaType::QStringList: return QVariant(QStringList{"x", "y ☃", QString::number(i)});
    case QMetaType::QVariantMap:
        return QVariant(QVariantMap{{"a", i}, {"b", "text"}, {"c", QVariantList{1.5, true}}});
    default: break;
    }
    if (type == qMetaTypeId<QHostAddress>())
        return QVariant::fromValue(QHostAddress(i % 2 ? QStringLiteral("255.255.0.0") : QStringLiteral("127.0.0.7")));
    if (type == qMetaTypeId<QVector<bool>>())
        return QVariant::fromValue(QVector<bool>{true, false, i % 2 == 0});
    if (type == qMetaTypeId<QVector<float>>())
        return QVariant::fromValue(QVector<float>{1.5f, -2.25f, float(i)});
    if (type == qMetaTypeId<QVector<int>>())
        return QVariant::fromValue(QVector<int>{-1, 0, 2147483647, i});
    if (type == qMetaTypeId<QVector<uint>>())
        return QVariant::fromValue(QVector<uint>{4294967295u, uint(i)});
    if (type == qMetaTypeId<QVector<double>>())
        return QVariant::fromValue(QVector<double>{0.1, -1e300, double(i)});
    if (type == qMetaTypeId<QVector<QString>>())
        return QVariant::fromValue(QVector<QString>{"volt", QString(), QString::number(i)});
    if (type == qMetaTypeId<resolutions_t>())
        return QVariant::fromValue(resolutions_t{{"MJPG", {QSize(640, 480), QSize(1280, 720 + i)}}, {"YUYV", {}}});
    if (type == qMetaTypeId<QVector<GrapplerServoInfo>>()) {
        GrapplerServoInfo a, b;
        a.enabled = false;
        a.id = 3;
        a.position = 512 + i;
        a.speed = 0.5f;
        b.load = -1.25f;
        b.temperature = 41;
        b.voltage = 12.5f;
        b.current = 0.75f;
        return QVariant::fromValue(QVector<GrapplerServoInfo>{a, b});
    }
    return QVariant();
}

QList<QVariant> samples(const QMetaMethod &method, int first = 0)
{
    QList<QVariant> out;
    for (int i = first; i < method.parameterCount(); ++i)
        out << sample(method.parameterType(i), i);
    return out;
}

// Invokes a publisher slot with the values, through the meta-object; false when it could not.
bool invoke(QObject *target, const QMetaMethod &method, const QList<QVariant> &values, bool *result)
{
    QGenericArgument a[10];
    const QList<QByteArray> types = method.parameterTypes();
    for (int i = 0; i < values.size(); ++i)
        a[i] = QGenericArgument(types.at(i).constData(), values.at(i).constData());
    return method.invoke(target, Qt::DirectConnection, Q_RETURN_ARG(bool, *result), a[0], a[1], a[2], a[3], a[4],
                         a[5], a[6], a[7], a[8], a[9]);
}

// The documented transforms between what a publisher slot is given and what the matching
// signal of a receiver carries; every other slot's values arrive unchanged.
enum class Transform {
    Sender,         // the signal ends with the publisher's ClientInfo
    Publisher,      // set_log: the record's publisher is the application's name
    FloatOnWire,    // map geometry: float widened to double on the wire and narrowed back
    SwappedFields,  // set_northstar_parameters: (roomId, ceilingCal) in slot and signal, the other order on the wire
    Subset,         // set_odometry: three of the record's seven fields
    IntAsUint,      // grappler_set_power: int line in a uint field, bit for bit
    Channel,        // the JSON channels: the channel number comes first
};

const QMap<QByteArray, Transform> &transforms()
{
    static const QMap<QByteArray, Transform> table = [] {
        QMap<QByteArray, Transform> t;
        for (int n = 0; n < 4; ++n) {
            t.insert(QStringLiteral("set_motor%1_setpoint").arg(n).toLatin1(), Transform::Sender);
            t.insert(QStringLiteral("set_motor%1_reset_position").arg(n).toLatin1(), Transform::Sender);
        }
        for (const char *name : {"set_motor_setpoints", "set_omnidrive", "set_omnidrive_percent", "set_gyroscope",
                                 "set_gyroscope_ext"})
            t.insert(name, Transform::Sender);
        t.insert("set_log", Transform::Publisher);
        for (const char *name : {"set_map", "set_mapPlanner", "set_mapPlannerEdited"})
            t.insert(name, Transform::FloatOnWire);
        t.insert("set_set_northstar_parameters", Transform::SwappedFields);
        t.insert("set_set_odometry", Transform::Subset);
        t.insert("set_grappler_set_power", Transform::IntAsUint);
        t.insert("set_json_message_with_data", Transform::Channel);
        return t;
    }();
    return table;
}

// The index dispatchers: the signal of the numbered topic, and the text for an index out of
// range (none for the depth cameras).
struct Dispatcher
{
    const char *name;
    const char *signal; // %1: the device number
    const char *outOfRange;
};

const QVector<Dispatcher> &dispatcherTable()
{
    static const QVector<Dispatcher> table = {
        {"set_image", "image%1_changed", "camera number out of range"},
        {"set_camera_settings", "camera%1_settings_changed", "camera number out of range"},
        {"set_set_camera_control", "set_camera%1_control_changed", "camera number out of range"},
        {"set_set_camera_settings", "set_camera%1_settings_changed", "camera number out of range"},
        {"set_camera_capabilities", "camera%1_capabilities_changed", "camera number out of range"},
        {"set_camera_calibration", "camera%1_calibration_changed", "camera number out of range"},
        {"set_scan", "scan%1_changed", "laserNumber out of range"},
        {"set_kinect_set_tilt", "kinect%1_set_tilt_changed", nullptr},
        {"set_kinect_tilt", "kinect%1_tilt_changed", nullptr},
        {"set_kinect_accel", "kinect%1_accel_changed", nullptr},
        {"set_kinect_set_led", "kinect%1_set_led_changed", nullptr},
        {"set_kinect_set_video_format", "kinect%1_set_video_format_changed", nullptr},
        {"set_kinect_set_depth_format", "kinect%1_set_depth_format_changed", nullptr},
        {"set_kinect_depth", "kinect%1_depth_changed", nullptr},
        {"set_kinect_video", "kinect%1_video_changed", nullptr},
    };
    return table;
}

const Dispatcher *findDispatcher(const QByteArray &name)
{
    for (const Dispatcher &d : dispatcherTable())
        if (name == d.name)
            return &d;
    return nullptr;
}

QMetaMethod findMethod(const QByteArray &name, QMetaMethod::MethodType type)
{
    for (const QMetaMethod &m : ownMethods(type))
        if (m.name() == name)
            return m;
    return QMetaMethod();
}

// Keeps the stream form of each record that a raw listener receives.
struct Tap
{
    QList<QByteArray> bytes;
    template <typename T>
    void take(const T &data, const ClientInfo &, ErrorCode)
    {
        bytes << zel::rpc::serialization::toByteArray(data);
    }
};

template <typename T>
void registerComparable()
{
    qRegisterMetaType<T>();
    if (!QMetaType::hasRegisteredComparators<T>())
        QMetaType::registerEqualsComparator<T>();
}

} // namespace

class TestClientMembers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void metaObject();
    void roundTripCoverage();
    void roundTrip_data();
    void roundTrip();
    void wireForms();
    void defaultArguments();
    void dispatchers_data();
    void dispatchers();
    void everyJsonChannel();
    void aliases_data();
    void aliases();
    void jsonChannelsOutOfRange();
    void publishWhileDisconnected_data();
    void publishWhileDisconnected();
    void logLevel();
    void valuesWithAnErrorAreDropped();
    void cleanupTestCase();

private:
    bool waitRegistered(PeerClient &client, const QStringList &wireNames);

    std::unique_ptr<RobotServerThread> server;
    std::unique_ptr<PeerClient> publisher;
    std::unique_ptr<PeerClient> receiver;
};

bool TestClientMembers::waitRegistered(PeerClient &client, const QStringList &wireNames)
{
    return QTest::qWaitFor([&] {
        for (const QString &name : wireNames)
            if (!server->isRegistered(name, client.localPort()))
                return false;
        return true;
    }, kWait);
}

void TestClientMembers::initTestCase()
{
    zel::rpc::registerMetaTypes();
    zel::veldo::rpc::registerMetaTypes();
    QCoreApplication::setApplicationName(QStringLiteral("clientmembers"));
    qRegisterMetaType<QHostAddress>();
    registerComparable<QHostAddress>();
    registerComparable<QVector<bool>>();
    registerComparable<QVector<float>>();
    registerComparable<QVector<int>>();
    registerComparable<QVector<uint>>();
    registerComparable<QVector<double>>();
    registerComparable<QVector<QString>>();
    registerComparable<resolutions_t>();
    registerComparable<QVector<GrapplerServoInfo>>();
    registerComparable<ClientInfo>();

    server.reset(new RobotServerThread({}));
    QVERIFY(server->startListening());
    publisher.reset(new PeerClient);
    receiver.reset(new PeerClient);
    publisher->setName(QStringLiteral("publisher"));
    receiver->setName(QStringLiteral("receiver"));
    for (PeerClient *c : {publisher.get(), receiver.get()}) {
        QSignalSpy up(c, &Client::is_connected);
        c->setAddress(QStringLiteral("127.0.0.1:%1").arg(server->port()));
        c->connectToServer(zel::test::patience(5000));
        QVERIFY(up.wait(kWait));
    }
    // The receiver listens to every listenable topic, by short name or by channel number.
    QStringList names;
    int n = 0;
    const catalogue::Topic *topics = catalogue::topics(&n);
    for (int i = 0; i < n; ++i) {
        if (!topics[i].listenable())
            continue;
        names << topics[i].wireName();
        if (topics[i].jsonChannel >= 0)
            QVERIFY(receiver->set_json_message_with_data_topic_Enabled(topics[i].jsonChannel, true));
        else
            QVERIFY2(receiver->setTopicEnabled(QLatin1String(topics[i].shortName), true), topics[i].shortName);
    }
    QCOMPARE(names.size(), 261);
    QVERIFY(waitRegistered(*receiver, names));
}

void TestClientMembers::cleanupTestCase()
{
    publisher.reset();
    receiver.reset();
    server.reset();
}

// The documented counts and places of the members.
void TestClientMembers::metaObject()
{
    const QMetaObject &mo = Client::staticMetaObject;
    const QList<QMetaMethod> signalList = ownMethods(QMetaMethod::Signal);
    const QList<QMetaMethod> slotList = ownMethods(QMetaMethod::Slot);
    QCOMPARE(signalList.size(), 401);
    QCOMPARE(slotList.size(), 206);
    QCOMPARE(mo.methodCount() - mo.methodOffset(), 607);
    QCOMPARE(QString::fromLatin1(mo.className()), QStringLiteral("zel::veldo::rpc::Client"));
    QCOMPARE(receiver->qt_metacast("zel::veldo::rpc::Client"), static_cast<void *>(receiver.get()));

    QStringList signalNames, slotNames;
    for (const QMetaMethod &m : signalList)
        signalNames << QString::fromLatin1(m.methodSignature());
    for (const QMetaMethod &m : slotList)
        slotNames << QString::fromLatin1(m.name());
    QCOMPARE(signalNames.mid(0, 5), (QStringList{"is_connected()", "is_disconnected()", "logLevelChanged(int)",
                                                 "camera0_settings_changed(uint,uint,QString)",
                                                 "camera0_settings_info_changed(zel::rpc::ClientInfoSet)"}));
    const int parameters = signalNames.indexOf("parameters_info_changed(zel::rpc::ClientInfoSet)");
    QCOMPARE(signalNames.mid(parameters + 1, 3),
             (QStringList{"current_controller_changed(zel::rpc::ClientInfoMap)",
                          "current_controller_info_changed(zel::rpc::ClientInfoSet)",
                          "ea_version_changed(QString,ushort,ushort,ushort)"}));
    QCOMPARE(signalNames.mid(399), (QStringList{"json_message_with_data_changed(int,QByteArray,QByteArray)",
                                                "json_message_with_data_info_changed(int,zel::rpc::ClientInfoSet)"}));
    QCOMPARE(slotNames.mid(0, 3), (QStringList{"setTopicEnabled", "set_json_message_with_data_topic_Enabled",
                                               "set_disconnect_api1_clients"}));
    QCOMPARE(slotNames.mid(201), (QStringList{"set_json_message_with_data", "on_connected", "on_disconnected",
                                              "on_stateChanged", "on_error"}));
    for (int i = 202; i < 206; ++i)
        QCOMPARE(slotList.at(i).access(), QMetaMethod::Private);
    QCOMPARE(slotNames.count("set_display_text"), 5);
    QCOMPARE(receiver->allTopics().size(), 550);
    QVERIFY(receiver->allTopics().contains("zel_veldo_rpc_battery_info"));
}

// Which publisher slots the round trip covers: all but the 15 dispatchers and the three
// publish-only chargers' get_version.
void TestClientMembers::roundTripCoverage()
{
    int matched = 0;
    QStringList unmatched;
    for (const QMetaMethod &slot : publisherSlots()) {
        if (matchingSignal(slot).isValid())
            ++matched;
        else
            unmatched << QString::fromLatin1(slot.name());
    }
    QCOMPARE(matched, 178);
    QStringList expected;
    for (const Dispatcher &d : dispatcherTable())
        expected << QLatin1String(d.name);
    expected << "set_charger0_get_version" << "set_charger1_get_version" << "set_charger2_get_version";
    unmatched.sort();
    expected.sort();
    QCOMPARE(unmatched, expected);
    // Each transform names a slot that exists, and every slot whose signal has another shape
    // than its own parameters is in the table.
    for (auto it = transforms().cbegin(); it != transforms().cend(); ++it)
        QVERIFY2(findMethod(it.key(), QMetaMethod::Slot).isValid(), it.key());
    for (const QMetaMethod &slot : publisherSlots()) {
        const QMetaMethod signal = matchingSignal(slot);
        if (signal.isValid() && signal.parameterTypes() != slot.parameterTypes())
            QVERIFY2(transforms().contains(slot.name()), slot.methodSignature());
    }
}

void TestClientMembers::roundTrip_data()
{
    QTest::addColumn<QByteArray>("slotName");
    for (const QMetaMethod &slot : publisherSlots())
        if (matchingSignal(slot).isValid())
            QTest::newRow(slot.name().constData()) << slot.name();
}

void TestClientMembers::roundTrip()
{
    QFETCH(QByteArray, slotName);
    const QMetaMethod slot = findMethod(slotName, QMetaMethod::Slot);
    const QMetaMethod signal = matchingSignal(slot);
    const Transform transform = transforms().value(slotName, Transform(-1));

    QList<QVariant> values = samples(slot);
    if (transform == Transform::Channel)
        values[0] = 7;
    for (int i = 0; i < values.size(); ++i)
        QVERIFY2(values.at(i).isValid() && values.at(i).userType() == slot.parameterType(i),
                 qPrintable(QStringLiteral("no sample of %1").arg(QString::fromLatin1(slot.parameterTypes().at(i)))));

    // What the signal must carry.
    QList<QVariant> expected = values;
    switch (transform) {
    case Transform::Publisher: expected.prepend(QCoreApplication::applicationName()); break;
    case Transform::FloatOnWire:
        for (QVariant &v : expected)
            if (v.userType() == QMetaType::Float)
                v = float(double(v.toFloat()));
        break;
    case Transform::IntAsUint: expected[0] = int(uint(expected.at(0).toInt())); break;
    default: break;
    }

    QSignalSpy spy(receiver.get(), QByteArray("2" + signal.methodSignature()).constData());
    QVERIFY(spy.isValid());
    bool ok = false;
    QVERIFY(invoke(publisher.get(), slot, values, &ok));
    QVERIFY(ok);
    if (spy.isEmpty())
        QVERIFY(spy.wait(kWait));
    QCOMPARE(spy.size(), 1);
    QList<QVariant> got = spy.takeFirst();
    if (transform == Transform::Sender) {
        QCOMPARE(got.size(), expected.size() + 1);
        const ClientInfo from = got.takeLast().value<ClientInfo>();
        QCOMPARE(from.port, int(publisher->localPort()));
        QVERIFY(from.address.isLoopback());
    }
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(got.at(i) == expected.at(i),
                 qPrintable(QStringLiteral("parameter %1 of %2").arg(i).arg(QString::fromLatin1(signal.methodSignature()))));
}

// What three of the transforms look like on the wire, as a raw listener of a third client
// reads the records.
void TestClientMembers::wireForms()
{
    using N = zel_veldo_rpc_set_northstar_parameters_t;
    using O = zel_veldo_rpc_odometry_t;
    using M = mapData;
    Tap tap;
    PeerClient raw;
    QSignalSpy up(&raw, &Client::is_connected);
    raw.setAddress(QStringLiteral("127.0.0.1:%1").arg(server->port()));
    raw.connectToServer(zel::test::patience(5000));
    QVERIFY(up.wait(kWait));
    raw.registerTopicListener("zel_veldo_rpc_set_northstar_parameters",
                              QSharedPointer<zel::rpc::detail::TopicListener<Tap, N>>::create(&tap, &Tap::take<N>));
    raw.registerTopicListener("zel_veldo_rpc_set_odometry",
                              QSharedPointer<zel::rpc::detail::TopicListener<Tap, O>>::create(&tap, &Tap::take<O>));
    raw.registerTopicListener("zel_veldo_rpc_map",
                              QSharedPointer<zel::rpc::detail::TopicListener<Tap, M>>::create(&tap, &Tap::take<M>));
    QVERIFY(waitRegistered(raw, {"zel_veldo_rpc_set_northstar_parameters", "zel_veldo_rpc_set_odometry",
                                 "zel_veldo_rpc_map"}));

    QVERIFY(publisher->set_set_northstar_parameters(7u, 2.5f));
    QVERIFY(QTest::qWaitFor([&] { return tap.bytes.size() == 1; }, kWait));
    QCOMPARE(tap.bytes.at(0), zel::rpc::serialization::toByteArray(*gen::record<N>(&N::ceilingCal, 2.5f, &N::roomId, 7u)));

    QVERIFY(publisher->set_set_odometry(1.0, 2.0, 0.5));
    QVERIFY(QTest::qWaitFor([&] { return tap.bytes.size() == 2; }, kWait));
    QCOMPARE(tap.bytes.at(1), zel::rpc::serialization::toByteArray(*gen::record<O>(&O::x, 1.0, &O::y, 2.0, &O::phi, 0.5)));

    QVERIFY(publisher->set_map("png", 4, 3, 0.05f, -1.5f, 2.25f));
    QVERIFY(QTest::qWaitFor([&] { return tap.bytes.size() == 3; }, kWait));
    QCOMPARE(tap.bytes.at(2), zel::rpc::serialization::toByteArray(*gen::record<M>(
                                  &M::image, QByteArray("png"), &M::width, 4, &M::height, 3, &M::resolution,
                                  double(0.05f), &M::offsetx, -1.5, &M::offsety, 2.25)));

    // A double from another publisher arrives as its nearest float.
    // The receiver may still be handed the map published above first, so wait for this one.
    QSignalSpy map(receiver.get(), &Client::map_changed);
    publisher->publishTopic("zel_veldo_rpc_map", gen::record<M>(&M::image, QByteArray("x"), &M::resolution, 0.1,
                                                                &M::offsetx, 1e-3, &M::offsety, -7.3));
    QVERIFY(QTest::qWaitFor([&] { return !map.isEmpty() && map.last().at(0).toByteArray() == "x"; }, kWait));
    QCOMPARE(map.last().at(3).toFloat(), 0.1f);
    QCOMPARE(map.last().at(4).toFloat(), 1e-3f);
    QCOMPARE(map.last().at(5).toFloat(), -7.3f);
}

// set_display_text has an entry for each number of arguments; the missing ones take the
// defaults row 0, col 0, clear_before true, clear_after true.
void TestClientMembers::defaultArguments()
{
    QSignalSpy text(receiver.get(), &Client::display_text_changed);
    bool ok = false;
    QVERIFY(QMetaObject::invokeMethod(publisher.get(), "set_display_text", Qt::DirectConnection, Q_RETURN_ARG(bool, ok),
                                      Q_ARG(QString, "t")));
    QVERIFY(ok);
    QVERIFY(QMetaObject::invokeMethod(publisher.get(), "set_display_text", Qt::DirectConnection, Q_RETURN_ARG(bool, ok),
                                      Q_ARG(QString, "u"), Q_ARG(uint, 2)));
    QVERIFY(QTest::qWaitFor([&] { return text.size() == 2; }, kWait));
    QCOMPARE(text.at(0), (QVariantList{"t", 0u, 0u, true, true}));
    QCOMPARE(text.at(1), (QVariantList{"u", 2u, 0u, true, true}));
}

// Numbers 0 to 3 publish the numbered topic, as the numbered slot does; 4 gives the family's
// out-of-range behaviour, shown on a client without a connection: the text (or nothing), and
// no numbered publisher tried (it would log its own failure).
void TestClientMembers::dispatchers_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<uint>("index");
    for (const Dispatcher &d : dispatcherTable())
        for (uint index = 0; index <= 4; ++index)
            QTest::addRow("%s %u", d.name, index) << QByteArray(d.name) << index;
}

void TestClientMembers::dispatchers()
{
    QFETCH(QByteArray, name);
    QFETCH(uint, index);
    const Dispatcher *d = findDispatcher(name);
    const QMetaMethod slot = findMethod(name, QMetaMethod::Slot);
    QVERIFY(slot.isValid());
    QCOMPARE(slot.parameterType(0), int(QMetaType::UInt));
    QList<QVariant> values = samples(slot);
    values[0] = index;
    bool ok = true;
    if (index > 3) {
        Client lonely;
        QSignalSpy log(&lonely, &zel::rpc::Client::log);
        QVERIFY(invoke(&lonely, slot, values, &ok));
        QVERIFY(!ok);
        QCOMPARE(texts(log), d->outOfRange ? QStringList{QLatin1String(d->outOfRange)} : QStringList());
        return;
    }
    const QMetaMethod signal =
        findMethod(QString::fromLatin1(d->signal).arg(index).toLatin1(), QMetaMethod::Signal);
    QVERIFY(signal.isValid());
    QSignalSpy spy(receiver.get(), QByteArray("2" + signal.methodSignature()).constData());
    QVERIFY(invoke(publisher.get(), slot, values, &ok));
    QVERIFY(ok);
    if (spy.isEmpty())
        QVERIFY(spy.wait(kWait));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0), values.mid(1));
}

// A message on every channel arrives with its own number.
void TestClientMembers::everyJsonChannel()
{
    QSignalSpy spy(receiver.get(), &Client::json_message_with_data_changed);
    for (int channel = 0; channel < 64; ++channel)
        QVERIFY(publisher->set_json_message_with_data(channel, "{\"channel\":" + QByteArray::number(channel) + "}",
                                                      QByteArray(channel, char(channel))));
    QVERIFY(QTest::qWaitFor([&] { return spy.size() == 64; }, kWait));
    QSet<int> seen;
    for (const QList<QVariant> &args : spy) {
        const int channel = args.at(0).toInt();
        QCOMPARE(args.at(1).toByteArray(), "{\"channel\":" + QByteArray::number(channel) + "}");
        QCOMPARE(args.at(2).toByteArray(), QByteArray(channel, char(channel)));
        seen.insert(channel);
    }
    QCOMPARE(seen.size(), 64);
}

// An alias switches its channel's data listener, and a message there arrives with the
// channel's number.
void TestClientMembers::aliases_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<int>("channel");
    int n = 0;
    const catalogue::Alias *aliases = catalogue::aliases(&n);
    QCOMPARE(n, 14);
    for (int i = 0; i < n; ++i)
        QTest::newRow(aliases[i].alias) << QString::fromLatin1(aliases[i].alias) << aliases[i].channel;
}

void TestClientMembers::aliases()
{
    QFETCH(QString, alias);
    QFETCH(int, channel);
    PeerClient client;
    QSignalSpy up(&client, &Client::is_connected);
    client.setAddress(QStringLiteral("127.0.0.1:%1").arg(server->port()));
    client.connectToServer(zel::test::patience(5000));
    QVERIFY(up.wait(kWait));
    const QString name = QStringLiteral("zel_veldo_rpc_json_message_with_data_topic_%1").arg(channel);
    QCOMPARE(client.json_message_with_data_topics_alias(channel), alias);
    QVERIFY(client.setTopicEnabled(alias, true));
    QVERIFY(client.isTopicListenerRegistered(name));
    QVERIFY(!client.isTopicListenerRegistered(name + "__info"));
    QVERIFY(waitRegistered(client, {name}));
    QSignalSpy spy(&client, &Client::json_message_with_data_changed);
    QVERIFY(publisher->set_json_message_with_data(channel, alias.toUtf8(), "data"));
    QVERIFY(spy.wait(kWait));
    QCOMPARE(spy.at(0), (QVariantList{channel, alias.toUtf8(), QByteArray("data")}));
    QVERIFY(client.setTopicEnabled(alias, false));
    QVERIFY(!client.isTopicListenerRegistered(name));
}

void TestClientMembers::jsonChannelsOutOfRange()
{
    QSignalSpy log(publisher.get(), &zel::rpc::Client::log);
    for (int channel : {64, -1}) {
        log.clear();
        QVERIFY(!publisher->set_json_message_with_data_topic_Enabled(channel, true));
        QVERIFY(!publisher->set_json_message_with_data(channel, "{}", "x"));
        QCOMPARE(publisher->json_message_with_data_topics_alias(channel), QString());
        QCOMPARE(texts(log), (QStringList{
                                 QStringLiteral("Unknown json_message_with_data_topic %1").arg(channel),
                                 QStringLiteral("Error set_json_message_with_data for topic %1: No such topic. : "
                                                "zel_veldo_rpc_json_message_with_data_topic_%1")
                                     .arg(channel)}));
    }
}

// Every publisher slot on a client without a connection: false, and its own log text.
void TestClientMembers::publishWhileDisconnected_data()
{
    QTest::addColumn<QByteArray>("slotName");
    QTest::addColumn<QString>("text");
    int rows = 0;
    for (const QMetaMethod &slot : publisherSlots()) {
        QByteArray logName = slot.name();
        if (const Dispatcher *d = findDispatcher(slot.name())) {
            // Number 0 goes to the first numbered publisher, which logs its own text.
            logName = "set_" + QByteArray(d->signal).replace("%1", "0").replace("_changed", "");
        }
        QRegularExpressionMatch control =
            QRegularExpression("^set_set_camera(\\d)_control$").match(QString::fromLatin1(logName));
        QString text = QStringLiteral("Error %1: %2").arg(QString::fromLatin1(logName), kNoConnection);
        if (control.hasMatch()) // the camera controls name their topic without the second set_
            text = QStringLiteral("Error set_camera%1_control: %2").arg(control.captured(1), kNoConnection);
        if (logName == "set_log")
            text = QString(); // a failed log publication leaves no trace
        if (logName == "set_json_message_with_data")
            text = QStringLiteral("Error set_json_message_with_data for topic 0: ") + kNoConnection;
        QTest::newRow(slot.name().constData()) << slot.name() << text;
        ++rows;
    }
    QCOMPARE(rows, 196);
}

void TestClientMembers::publishWhileDisconnected()
{
    QFETCH(QByteArray, slotName);
    QFETCH(QString, text);
    const QMetaMethod slot = findMethod(slotName, QMetaMethod::Slot);
    QList<QVariant> values = samples(slot);
    if (findDispatcher(slotName) || slotName == "set_json_message_with_data")
        values[0] = slot.parameterType(0) == QMetaType::UInt ? QVariant(0u) : QVariant(0);
    Client lonely;
    QSignalSpy log(&lonely, &zel::rpc::Client::log);
    bool ok = true;
    QVERIFY(invoke(&lonely, slot, values, &ok));
    QVERIFY(!ok);
    QCOMPARE(texts(log), text.isEmpty() ? QStringList() : QStringList{text});
    if (!text.isEmpty())
        QCOMPARE(log.at(0).at(1).toInt(), 1);
}

// A set_log_level message addressed to this application also raises logLevelChanged.
void TestClientMembers::logLevel()
{
    QSignalSpy level(receiver.get(), &Client::logLevelChanged);
    QSignalSpy message(receiver.get(), &Client::set_log_level_changed);
    QVERIFY(publisher->set_set_log_level(QStringLiteral("Clientmembers"), 2));
    QVERIFY(publisher->set_set_log_level(QCoreApplication::applicationName(), 3));
    QVERIFY(QTest::qWaitFor([&] { return message.size() == 2; }, kWait));
    QCOMPARE(level.size(), 1);
    QCOMPARE(level.at(0).at(0).toInt(), 3);
}

// The fault mended: a value of the wrong type is dropped with one log line, not emitted
// with default fields; the next good value on the same topic arrives as usual.
void TestClientMembers::valuesWithAnErrorAreDropped()
{
    QSignalSpy battery(receiver.get(), &Client::battery_changed);
    QSignalSpy json(receiver.get(), &Client::json_message_with_data_changed);
    QSignalSpy log(receiver.get(), &zel::rpc::Client::log);
    publisher->publishTopic("zel_veldo_rpc_battery", zel::rpc::serialization::createPrimitive<qint32>(5));
    QVERIFY(publisher->set_battery(24.5f, 1.25f, true, 2, "LiFePO4", false, 9));
    using J = zel_veldo_rpc_json_message_t;
    publisher->publishTopic("zel_veldo_rpc_json_message_with_data_topic_9",
                            gen::record<J>(&J::jsonData, QByteArray("{}")));
    QVERIFY(publisher->set_json_message_with_data(9, "{\"ok\":1}", "d"));
    QVERIFY(QTest::qWaitFor([&] { return battery.size() == 1 && json.size() == 1; }, kWait));
    QCOMPARE(battery.at(0), (QVariantList{24.5f, 1.25f, true, 2, "LiFePO4", false, 9}));
    QCOMPARE(json.at(0), (QVariantList{9, QByteArray("{\"ok\":1}"), QByteArray("d")}));
    const QString wrong = Exception(zel::rpc::WrongDataFormat).getMessage();
    QCOMPARE(texts(log).count(QStringLiteral("Dropped a value of zel_veldo_rpc_battery: ") + wrong), 1);
    QCOMPARE(texts(log).count(QStringLiteral("Dropped a value of zel_veldo_rpc_json_message_with_data_topic_9: ") + wrong),
             1);
}

ZEL_TEST_GUILESS_MAIN(TestClientMembers)
#include "tst_clientmembers.moc"
