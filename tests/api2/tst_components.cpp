// The drive, pose, power, shutdown and digital-output components on a connection to the
// project's bus server: switching of their topics, the coalesced data path, commands reaching
// the server, and components created and destroyed inside callbacks.

#include "api2/com.h"
#include "api2/digitaloutputreader.h"
#include "api2/omnidrive.h"
#include "api2/pose.h"
#include "api2/powermanagement.h"
#include "api2/shutdown.h"
#include "api2/veldoexception.h"
#include "api2/workerthread.h"
#include "rpc/serialization/primitive.h"
#include "tests/api2/busserver.h"
#include "tests/common/testtiming.h"
#include "veldo_rpc/generatedsupport.h"
#include "veldo_rpc/records.h"

#include <QtTest>

#include <utility>

using namespace zel::veldo::api2;
using zel::veldo::api2::test::BusServer;
using zel::veldo::api2::test::connectTo;
namespace gen = zel::veldo::rpc::gen;

namespace {

const int kWait = zel::test::patience(10000);

class TestCom : public Com
{
public:
    TestCom() : Com("components", true, false) {}
};

struct PoseValues
{
    double x, y, phi, errx, erry, errphi;
    unsigned int sequence;
    bool operator==(const PoseValues &o) const
    {
        return x == o.x && y == o.y && phi == o.phi && errx == o.errx && erry == o.erry && errphi == o.errphi
            && sequence == o.sequence;
    }
};

class RecordingPose : public Pose
{
public:
    using Pose::Pose;
    QList<PoseValues> received;
    std::function<void()> inside;
    void poseEvent(double x, double y, double phi, double errx, double erry, double errphi,
                   unsigned int sequence) override
    {
        received << PoseValues{x, y, phi, errx, erry, errphi, sequence};
        if (inside)
            inside();
    }
};

class RecordingPower : public PowerManagement
{
public:
    using PowerManagement::PowerManagement;
    QStringList types;
    QList<float> voltages;
    void readingsEvent(float battery_voltage, float, bool, int, const char *batteryType, bool, int) override
    {
        voltages << battery_voltage;
        types << QString::fromLatin1(batteryType);
    }
};

class RecordingDrive : public OmniDrive
{
public:
    using OmniDrive::OmniDrive;
    QList<QList<double>> layouts;
    void driveLayoutChangedEvent(double rb, double rw, double fctrl, double gear, double mer) override
    {
        layouts << QList<double>{rb, rw, fctrl, gear, mer};
    }
};

class RecordingOutputs : public DigitalOutputReader
{
public:
    using DigitalOutputReader::DigitalOutputReader;
    QList<QVector<bool>> values;
    void valuesChangedEvent(const bool *v, unsigned int size) override { values << QVector<bool>(v, v + size); }
};

// A pose reader that notes the thread its stores run in.
class ThreadNotingPoseImpl : public PoseImpl
{
public:
    using PoseImpl::PoseImpl;
    QAtomicPointer<QThread> storeThread;
    void store(double x, double y, double phi, double errx, double erry, double errphi, unsigned int sequence) override
    {
        storeThread.storeRelease(QThread::currentThread());
        PoseImpl::store(x, y, phi, errx, erry, errphi, sequence);
    }
};

// Calls a worker thread's storing slot as the client's signal would, in the calling thread.
template <typename... Args>
void deliver(const Com &com, const char *slot, Args... args)
{
    QVERIFY(QMetaObject::invokeMethod(WorkerThread::instance(com.id()), slot, Qt::DirectConnection, args...));
}

QSharedPointer<zel_veldo_rpc_pose_t> poseRecord(double x, unsigned int sequence)
{
    using P = zel_veldo_rpc_pose_t;
    return gen::record<P>(&P::x, x, &P::y, 2.0, &P::phi, 0.5, &P::errx, 0.1, &P::erry, 0.2, &P::errphi, 0.3,
                          &P::sequence, sequence);
}

} // namespace

class TestComponents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void poseEndToEnd();
    void mainPath();
    void coalescedStores();
    void dataBeforeItsConnectionsEnd_data();
    void dataBeforeItsConnectionsEnd();
    void nextConnectionDuringAPoll_data();
    void nextConnectionDuringAPoll();
    void topicsFollowComponents();
    void setComIdErrors();
    void driveLayout_data();
    void driveLayout();
    void batteryType();
    void digitalOutputs_data();
    void digitalOutputs();
    void commandsReachServer();
    void lastCommandWrittenBeforeTheClose();
    void sendAfterConnectionGone();
    void storesInWorkerThread();
    void componentsInsideCallbacks();

private:
    BusServer *server = nullptr;
    TestCom *com = nullptr;
};

void TestComponents::initTestCase()
{
    server = new BusServer;
    QVERIFY(server->listen(true));
    com = new TestCom;
    connectTo(*com, *server);
}

void TestComponents::cleanupTestCase()
{
    delete com;
    delete server;
}

void TestComponents::poseEndToEnd()
{
    RecordingPose pose(com->id());
    QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(QStringLiteral("pose")), kWait);
    server->publish(QStringLiteral("pose"), poseRecord(7.5, 42));
    QTRY_VERIFY_WITH_TIMEOUT((com->processEvents(), !pose.received.isEmpty()), kWait);
    QCOMPARE(pose.received.last(), (PoseValues{7.5, 2.0, 0.5, 0.1, 0.2, 0.3, 42}));
}

// The console's main path: components made before the first connect receive data once the
// connection is up, and again after the robot's server has stopped and started again on the
// same port and the console has connected again.
void TestComponents::mainPath()
{
    class EventCom : public TestCom
    {
    public:
        int connected = 0, closed = 0;
        void connectedEvent() override { ++connected; }
        void connectionClosedEvent() override { ++closed; }
    };
    QScopedPointer<BusServer> robot(new BusServer);
    QVERIFY(robot->listen(true));
    const int port = robot->freePort();
    EventCom console;
    RecordingPose pose(console.id());
    RecordingPower power(console.id());
    console.setAddress(robot->address().toUtf8().constData());
    using B = zel_veldo_rpc_battery_t;

    for (int round = 1; round <= 2; ++round) {
        if (round == 1)
            console.connectToServer(false);
        else
            console.connectToServer(true);
        QTRY_VERIFY_WITH_TIMEOUT((console.processEvents(), console.connected == round), kWait);
        for (const char *topic : {"pose", "battery"})
            QTRY_VERIFY_WITH_TIMEOUT(robot->listened().contains(QLatin1String(topic)), kWait);
        robot->publish(QStringLiteral("pose"), poseRecord(round, unsigned(round)));
        robot->publish(QStringLiteral("battery"), gen::record<B>(&B::battery_voltage, 20.0f + round));
        QTRY_VERIFY_WITH_TIMEOUT((console.processEvents(), !pose.received.isEmpty() && !power.voltages.isEmpty()
                                                               && pose.received.last().sequence == unsigned(round)
                                                               && power.voltages.last() == 20.0f + round),
                                 kWait);
        if (round == 2)
            break;
        // The robot's server goes away and comes back on the same port.
        robot.reset();
        QTRY_VERIFY_WITH_TIMEOUT((console.processEvents(), console.closed == 1), kWait);
        robot.reset(new BusServer);
        robot->setPort(port);
        QVERIFY(robot->listen(true));
    }
}

void TestComponents::coalescedStores()
{
    // Two poses between two polls: one callback, with the second values.
    RecordingPose pose(com->id());
    com->processEvents();
    pose.received.clear();
    deliver(*com, "on_pose_changed", Q_ARG(double, 1), Q_ARG(double, 2), Q_ARG(double, 3), Q_ARG(double, 4),
            Q_ARG(double, 5), Q_ARG(double, 6), Q_ARG(uint, 7));
    deliver(*com, "on_pose_changed", Q_ARG(double, 10), Q_ARG(double, 20), Q_ARG(double, 30), Q_ARG(double, 40),
            Q_ARG(double, 50), Q_ARG(double, 60), Q_ARG(uint, 70));
    com->processEvents();
    QCOMPARE(pose.received.size(), 1);
    QCOMPARE(pose.received.first(), (PoseValues{10, 20, 30, 40, 50, 60, 70}));
    com->processEvents();
    QCOMPARE(pose.received.size(), 1);
}

void TestComponents::dataBeforeItsConnectionsEnd_data()
{
    // What the old connection stores before its end and the next one after it, within one
    // poll: "pose", "battery" or both, joined by a comma; how many of each the application has
    // been handed when told of the end; the pose and battery it holds at last (the old
    // connection's are 7, the next one's 1; 0: no battery).
    QTest::addColumn<QString>("oldStores");
    QTest::addColumn<QString>("nextStores");
    QTest::addColumn<int>("posesAtEnd");
    QTest::addColumn<int>("batteriesAtEnd");
    QTest::addColumn<uint>("lastPose");
    QTest::addColumn<float>("lastBattery");
    QTest::newRow("the old connection's alone") << "pose" << "" << 1 << 0 << 7u << 0.0f;
    QTest::newRow("the next connection's after it") << "pose" << "pose" << 0 << 0 << 1u << 0.0f;
    QTest::newRow("the next connection's battery after it, the old pose before")
        << "pose" << "battery" << 1 << 0 << 7u << 1.0f;
    QTest::newRow("the next connection's pose after it, the old battery before")
        << "pose,battery" << "pose" << 0 << 1 << 1u << 7.0f;
    QTest::newRow("both topics on both sides") << "pose,battery" << "pose,battery" << 0 << 0 << 1u << 1.0f;
}

// A value that came before its connection ended is handed over before the end is: the
// application drops what a connection brought once told of its end, and a value handed over
// after it would pass for the next connection's. Where the next connection has stored a value
// of the same topic since (a reconnect within one poll), that one must not go before the end
// it follows: the topic's newest value then comes after the end. Each topic goes its own way.
void TestComponents::dataBeforeItsConnectionsEnd()
{
    QFETCH(QString, oldStores);
    QFETCH(QString, nextStores);
    QFETCH(int, posesAtEnd);
    QFETCH(int, batteriesAtEnd);
    QFETCH(uint, lastPose);
    QFETCH(float, lastBattery);
    class EndingCom : public TestCom
    {
    public:
        const RecordingPose *pose = nullptr;
        const RecordingPower *power = nullptr;
        int posesAtEnd = -1, batteriesAtEnd = -1;
        void connectionClosedEvent() override
        {
            posesAtEnd = pose->received.size();
            batteriesAtEnd = power->voltages.size();
        }
    };
    EndingCom ending;
    RecordingPose pose(ending.id());
    RecordingPower power(ending.id());
    ending.pose = &pose;
    ending.power = &power;
    ending.processEvents();
    const auto storeAll = [&](const QString &topics, uint sequence) {
        const QStringList names = topics.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (names.contains(QStringLiteral("pose")))
            deliver(ending, "on_pose_changed", Q_ARG(double, 1), Q_ARG(double, 2), Q_ARG(double, 3),
                    Q_ARG(double, 4), Q_ARG(double, 5), Q_ARG(double, 6), Q_ARG(uint, sequence));
        if (names.contains(QStringLiteral("battery")))
            deliver(ending, "on_battery_changed", Q_ARG(float, float(sequence)), Q_ARG(float, 0), Q_ARG(bool, false),
                    Q_ARG(int, 0), Q_ARG(QString, QString()), Q_ARG(bool, false), Q_ARG(int, 0));
    };
    // All in one poll.
    storeAll(oldStores, 7);
    deliver(ending, "on_is_disconnected");
    if (!nextStores.isEmpty()) {
        deliver(ending, "on_is_connected");
        storeAll(nextStores, 1);
    }
    ending.processEvents();
    QCOMPARE(ending.posesAtEnd, posesAtEnd);
    QCOMPARE(ending.batteriesAtEnd, batteriesAtEnd);
    // Each topic once: a topic stored on both sides hands over only the newest value.
    QCOMPARE(pose.received.size(), 1);
    QCOMPARE(pose.received.last().sequence, lastPose);
    QCOMPARE(power.voltages, lastBattery ? QList<float>{lastBattery} : QList<float>());
}

void TestComponents::nextConnectionDuringAPoll_data()
{
    QTest::addColumn<bool>("whileCallbacksRun"); // else before the poll
    QTest::newRow("while the poll's event callbacks run") << true;
    QTest::newRow("before the poll") << false;
}

// The connection ends, the next one starts and stores a pose, while a poll runs the callbacks
// of the events it took: that pose is the next connection's, and goes after the old end (told
// on the next poll), not before it; the application drops what a connection brought once told
// of its end. The same as when all of it came before the poll.
void TestComponents::nextConnectionDuringAPoll()
{
    QFETCH(bool, whileCallbacksRun);
    class EndingCom : public TestCom
    {
    public:
        const RecordingPose *pose = nullptr;
        std::function<void()> whenConnected;
        int posesAtEnd = -1;
        void connectedEvent() override
        {
            if (const std::function<void()> f = std::exchange(whenConnected, nullptr))
                f();
        }
        void connectionClosedEvent() override { posesAtEnd = pose->received.size(); }
    };
    EndingCom ending;
    RecordingPose pose(ending.id());
    ending.pose = &pose;
    ending.processEvents();
    const auto reconnectWithPose = [&ending] {
        deliver(ending, "on_is_disconnected");
        deliver(ending, "on_is_connected");
        deliver(ending, "on_pose_changed", Q_ARG(double, 1), Q_ARG(double, 2), Q_ARG(double, 3), Q_ARG(double, 4),
                Q_ARG(double, 5), Q_ARG(double, 6), Q_ARG(uint, 1));
    };
    deliver(ending, "on_is_connected");
    if (whileCallbacksRun)
        ending.whenConnected = reconnectWithPose;
    else
        reconnectWithPose();
    ending.processEvents();
    ending.processEvents();
    QCOMPARE(ending.posesAtEnd, 0);
    QCOMPARE(pose.received.size(), 1);
    QCOMPARE(pose.received.last().sequence, 1u);
}

void TestComponents::topicsFollowComponents()
{
    QTRY_VERIFY_WITH_TIMEOUT(!server->listened().contains(QStringLiteral("pose")), kWait);
    auto *first = new Pose(com->id());
    QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(QStringLiteral("pose")), kWait);
    auto *second = new Pose(com->id());
    delete first;
    // Give a wrong switch-off time to arrive before checking it did not happen.
    auto *power = new PowerManagement(com->id());
    QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(QStringLiteral("battery")), kWait);
    QVERIFY(server->listened().contains(QStringLiteral("pose")));
    delete second;
    QTRY_VERIFY_WITH_TIMEOUT(!server->listened().contains(QStringLiteral("pose")), kWait);
    // Unbinding with the null identity switches off as well, without throwing.
    power->setComId(ComId::null());
    QTRY_VERIFY_WITH_TIMEOUT(!server->listened().contains(QStringLiteral("battery")), kWait);
    delete power;
}

void TestComponents::setComIdErrors()
{
    // The constructor keeps an unknown identity quietly; setComId reports it and keeps it.
    RecordingPose pose(ComId(999999));
    try {
        pose.setComId(ComId(999998));
        QFAIL("no exception");
    } catch (const VeldoException &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("Invalid comID"));
    }
    // Bound again to a running connection, it receives.
    pose.setComId(com->id());
    deliver(*com, "on_pose_changed", Q_ARG(double, 1), Q_ARG(double, 1), Q_ARG(double, 1), Q_ARG(double, 1),
            Q_ARG(double, 1), Q_ARG(double, 1), Q_ARG(uint, 1));
    com->processEvents();
    QCOMPARE(pose.received.size(), 1);
}

void TestComponents::driveLayout_data()
{
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<QList<double>>("layout");
    QTest::newRow("all keys") << QVariantMap{{"pilotcore/DriveLayout/rb", 0.125},
                                             {"pilotcore/DriveLayout/rw", 0.04},
                                             {"pilotcore/DriveLayout/fctrl", 900.0},
                                             {"pilotcore/DriveLayout/gear", QStringLiteral("16")},
                                             {"pilotcore/DriveLayout/mer", 2000}}
                              << QList<double>{0.125, 0.04, 900, 16, 2000};
    QTest::newRow("no keys") << QVariantMap{{"other", 1}} << QList<double>{0, 0, 0, 0, 0};
    QTest::newRow("malformed") << QVariantMap{{"pilotcore/DriveLayout/rb", QStringLiteral("wide")}}
                               << QList<double>{0, 0, 0, 0, 0};
}

void TestComponents::driveLayout()
{
    QFETCH(QVariantMap, parameters);
    QFETCH(QList<double>, layout);
    RecordingDrive drive(com->id());
    deliver(*com, "on_parameters_changed", Q_ARG(QVariantMap, parameters));
    com->processEvents();
    QCOMPARE(drive.layouts.size(), 1);
    QCOMPARE(drive.layouts.first(), layout);
}

void TestComponents::batteryType()
{
    // A pending counter makes the first callback come before any battery message.
    deliver(*com, "on_battery_changed", Q_ARG(float, 1), Q_ARG(float, 0), Q_ARG(bool, false), Q_ARG(int, 0),
            Q_ARG(QString, QString()), Q_ARG(bool, false), Q_ARG(int, 0));
    RecordingPower power(com->id());
    com->processEvents();
    QCOMPARE(power.types, QStringList{QStringLiteral("Pb")});

    using B = zel_veldo_rpc_battery_t;
    QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(QStringLiteral("battery")), kWait);
    server->publish(QStringLiteral("battery"),
                    gen::record<B>(&B::battery_voltage, 24.5f, &B::batteryType, QStringLiteral("Li\u00f6n")));
    QTRY_VERIFY_WITH_TIMEOUT((com->processEvents(), power.types.size() == 2), kWait);
    QCOMPARE(power.types.last(), QStringLiteral("Li\u00f6n"));
    QCOMPARE(power.voltages.last(), 24.5f);
}

void TestComponents::digitalOutputs_data()
{
    QTest::addColumn<QVariantList>("stores"); // uint index/bool pairs, or a QVector<bool>
    QTest::addColumn<QVector<bool>>("expected");
    const bool f = false, t = true;
    QTest::newRow("one value") << QVariantList{QVariant::fromValue(QPair<uint, bool>(2, true))}
                               << QVector<bool>{f, f, t, f, f, f, f, f};
    QTest::newRow("index 8 ignored") << QVariantList{QVariant::fromValue(QPair<uint, bool>(8, true))}
                                     << QVector<bool>(8, false);
    QTest::newRow("three values keep the rest")
        << QVariantList{QVariant::fromValue(QVector<bool>(8, true)), QVariant::fromValue(QVector<bool>{f, t, f})}
        << QVector<bool>{f, t, f, t, t, t, t, t};
    QTest::newRow("ten values take eight")
        << QVariantList{QVariant::fromValue(QVector<bool>{t, t, t, t, t, t, t, t, f, f})} << QVector<bool>(8, true);
    QTest::newRow("value then array, one apply")
        << QVariantList{QVariant::fromValue(QPair<uint, bool>(7, true)), QVariant::fromValue(QVector<bool>{t})}
        << QVector<bool>{t, f, f, f, f, f, f, t};
}

void TestComponents::digitalOutputs()
{
    QFETCH(QVariantList, stores);
    QFETCH(QVector<bool>, expected);
    RecordingOutputs outputs(com->id());
    for (const QVariant &s : stores) {
        if (s.canConvert<QVector<bool>>() && s.userType() == qMetaTypeId<QVector<bool>>()) {
            deliver(*com, "on_set_digital_output_array_changed", Q_ARG(QVector<bool>, s.value<QVector<bool>>()));
        } else {
            const auto p = s.value<QPair<uint, bool>>();
            deliver(*com, "on_set_digital_output_changed", Q_ARG(uint, p.first), Q_ARG(bool, p.second));
        }
    }
    com->processEvents();
    QCOMPARE(outputs.values.size(), 1);
    QCOMPARE(outputs.values.first(), expected);
}

void TestComponents::commandsReachServer()
{
    server->record(QStringLiteral("omnidrive"));
    server->record(QStringLiteral("set_shutdown"));
    OmniDrive drive(com->id());
    using O = zel_veldo_rpc_omnidrive_t;
    // One command at a time: the bus keeps only the newest unsent value of a topic.
    const auto arrives = [&](float vx, float vy, float omega) {
        const QByteArray expected = toByteArray(*gen::record<O>(&O::vx, vx, &O::vy, vy, &O::omega, omega));
        QTRY_VERIFY_WITH_TIMEOUT((drive.setVelocity(vx, vy, omega),
                                  server->received(QStringLiteral("omnidrive")).contains(expected)),
                                 kWait);
    };
    arrives(0.25f, -0.5f, 1.5f);
    arrives(0, 0, 0);

    Shutdown shutdownComponent(com->id());
    QTRY_VERIFY_WITH_TIMEOUT((shutdownComponent.shutdown(), !server->received(QStringLiteral("set_shutdown")).isEmpty()),
                             kWait);
    QCOMPARE(server->received(QStringLiteral("set_shutdown")).first(),
             toByteArray(*zel::rpc::serialization::createPrimitive(true)));
}

// A connection closed with disconnectWhenWritten writes what its components sent before it
// goes: the command sent just before the close arrives, every time, and the drive component
// can tell whether a command would go now.
void TestComponents::lastCommandWrittenBeforeTheClose()
{
    server->record(QStringLiteral("omnidrive"));
    TestCom closing;
    connectTo(closing, *server);
    OmniDrive drive(closing.id());
    using O = zel_veldo_rpc_omnidrive_t;
    for (int round = 1; round <= 20; ++round) {
        QTRY_VERIFY_WITH_TIMEOUT(drive.canSend(), kWait);
        const float vx = float(round) / 100;
        drive.setVelocity(vx, 0, 0);
        closing.disconnectWhenWritten(1000);
        QVERIFY(!closing.isConnected());
        QVERIFY(!drive.canSend());
        const QByteArray expected = toByteArray(*gen::record<O>(&O::vx, vx, &O::vy, 0.0f, &O::omega, 0.0f));
        QTRY_VERIFY2_WITH_TIMEOUT(server->received(QStringLiteral("omnidrive")).contains(expected),
                                  qPrintable(QStringLiteral("round %1").arg(round)), kWait);
        closing.connectToServer(true);
    }
    closing.disconnectWhenWritten(1000);
}

void TestComponents::sendAfterConnectionGone()
{
    auto *other = new TestCom;
    OmniDrive drive(other->id());
    Shutdown off(other->id());
    Pose pose(other->id());
    delete other;
    QVERIFY_EXCEPTION_THROWN(drive.setVelocity(1, 0, 0), VeldoException);
    QVERIFY_EXCEPTION_THROWN(off.shutdown(), VeldoException);
    // Destroying components of a gone connection is quiet.
}

void TestComponents::storesInWorkerThread()
{
    Pose owner(ComId::null());
    ThreadNotingPoseImpl impl(&owner);
    WorkerThread *thread = WorkerThread::instance(com->id());
    thread->addPoseReader(&impl);
    QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(QStringLiteral("pose")), kWait);
    server->publish(QStringLiteral("pose"), poseRecord(1, 1));
    QTRY_VERIFY_WITH_TIMEOUT(impl.storeThread.loadAcquire() != nullptr, kWait);
    QCOMPARE(impl.storeThread.loadAcquire(), static_cast<QThread *>(thread));
    thread->removePoseReader(&impl);
}

// Every component starts bound to connection 1, so a component created inside a callback of
// connection 1 registers there while the callback's thread holds its data mutex. That works
// in every build; so does destroying a component whose callback is still due in the same pass
// (it is not called). What would wait for the worker thread is refused.
void TestComponents::componentsInsideCallbacks()
{
    RecordingPose pose(com->id());
    auto *other = new PowerManagement(com->id());
    auto *later = new RecordingPose(com->id());
    RecordingPose *created = nullptr;
    pose.inside = [&] {
        const QString refused = QStringLiteral("from inside one of its data callbacks would deadlock; refused");
        for (const char *what : {"a blocking connect", "a disconnect", "processEvents"})
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QLatin1String(what) + QStringLiteral(" on connection \\d+ ")
                                                                   + QRegularExpression::escape(refused)));
        created = new RecordingPose(com->id());
        delete other;
        other = nullptr;
        delete later;
        later = nullptr;
        com->connectToServer(true);
        com->disconnectFromServer();
        com->processEvents();
    };
    deliver(*com, "on_pose_changed", Q_ARG(double, 1), Q_ARG(double, 1), Q_ARG(double, 1), Q_ARG(double, 1),
            Q_ARG(double, 1), Q_ARG(double, 1), Q_ARG(uint, 1));
    com->processEvents();
    QCOMPARE(pose.received.size(), 1);
    pose.inside = nullptr;
    QVERIFY(com->isConnected());
    QVERIFY(created);
    // Registered on the connection: the next pose reaches it. A pose from the server (the one
    // an earlier function published, as the topic is listened to again) can land between the
    // delivery and the pass and take its place in the store: the delivery is repeated until a
    // pass has it.
    QTRY_VERIFY_WITH_TIMEOUT((deliver(*com, "on_pose_changed", Q_ARG(double, 2), Q_ARG(double, 1), Q_ARG(double, 1),
                                      Q_ARG(double, 1), Q_ARG(double, 1), Q_ARG(double, 1), Q_ARG(uint, 2)),
                              com->processEvents(), !created->received.isEmpty() && created->received.last().sequence == 2),
                             kWait);
    QCOMPARE(created->received.last().x, 2.0);
    delete created;
}

QTEST_GUILESS_MAIN(TestComponents)
#include "tst_components.moc"
