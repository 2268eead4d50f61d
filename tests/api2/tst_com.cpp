// Connections against the project's bus server on loopback: identities, connection events and
// when they are delivered, blocking connects, the event queue's bound, and what is left after
// the robot API has shut down.

#include "api2/com.h"
#include "api2/pose.h"
#include "api2/veldoexception.h"
#include "api2/workerthread.h"
#include "tests/api2/busserver.h"
#include "tests/common/testtiming.h"
#include "veldo_rpc/generatedsupport.h"
#include "veldo_rpc/records.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <cstring>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace zel::veldo::api2;
using zel::veldo::api2::test::BusServer;
using zel::veldo::api2::test::connectTo;
namespace gen = zel::veldo::rpc::gen;

namespace {

const int kWait = zel::test::patience(10000);

// Records each callback as one line, so order and count can be compared at once.
class RecordingCom : public Com
{
public:
    explicit RecordingCom(const char *name = "") : Com(name, true, false) {}
    QStringList calls;
    QList<QPair<QString, int>> logs;

    void connectedEvent() override { calls << QStringLiteral("connected"); }
    void connectionClosedEvent() override { calls << QStringLiteral("closed"); }
    void errorEvent(const char *errorString) override { calls << QStringLiteral("error ") + QLatin1String(errorString); }
    void logEvent(const char *message, int level) override { logs << qMakePair(QString::fromLatin1(message), level); }

    QStringList connectionCalls() const
    {
        QStringList out;
        for (const QString &c : calls)
            out << (c.startsWith(QLatin1String("error")) ? QStringLiteral("error") : c);
        return out;
    }
};

void queueLog(const Com &com, const QString &message)
{
    WorkerThread *thread = WorkerThread::instance(com.id());
    QVERIFY(QMetaObject::invokeMethod(thread, "on_log", Qt::DirectConnection, Q_ARG(QString, message), Q_ARG(int, 1)));
}

// While it lives, the calling thread can start no other thread: the limit on a user's tasks is
// set below what the user runs. Root is exempt from that limit, so a root thread takes another
// real user id and sets aside the capabilities that lift it, for itself only (raw system calls:
// the C library's wrappers would change every thread of the process).
class NoNewThreads
{
public:
    NoNewThreads()
    {
        getrlimit(RLIMIT_NPROC, &m_saved);
        if (geteuid() == 0) {
            if (syscall(SYS_capget, &m_header, m_caps) != 0)
                return;
            __user_cap_data_struct lowered[2];
            std::memcpy(lowered, m_caps, sizeof lowered);
            lowered[0].effective &= ~((1u << CAP_SYS_RESOURCE) | (1u << CAP_SYS_ADMIN));
            if (syscall(SYS_setresuid, 65534, -1, -1) != 0)
                return;
            m_uidChanged = true;
            if (syscall(SYS_capset, &m_header, lowered) != 0)
                return;
            m_capsChanged = true;
        }
        const rlimit lowered{0, m_saved.rlim_max};
        m_limited = setrlimit(RLIMIT_NPROC, &lowered) == 0;
    }
    ~NoNewThreads()
    {
        if (m_limited)
            setrlimit(RLIMIT_NPROC, &m_saved);
        if (m_capsChanged)
            syscall(SYS_capset, &m_header, m_caps);
        if (m_uidChanged)
            syscall(SYS_setresuid, 0, -1, -1);
    }
    bool limited() const { return m_limited; }

private:
    rlimit m_saved{};
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_caps[2]{};
    bool m_uidChanged = false;
    bool m_capsChanged = false;
    bool m_limited = false;
};

} // namespace

class TestCom : public QObject
{
    Q_OBJECT

private slots:
    void identities();
    void eventsOnlyInsideProcessEvents();
    void serverStopGivesClosed();
    void blockingConnectToClosedPortThrows();
    void blockingReconnect();
    void blockingConnectIgnoresOlderReports();
    void disconnectWhenNotConnected();
    void addressPerThread();
    void eventQueueBound();
    void destroyedWithQueuedEvents();
    void lookups();
    void afterShutdown();
    void shutdownWhileCallbackSends();
    void noWorkerThread();
};

void TestCom::identities()
{
    // The first connection of the process is 1; numbers are never handed out twice.
    QVERIFY(ComId::null().isNull());
    QVERIFY(ComId() == ComId::null());
    quint32 second = 0;
    {
        RecordingCom first;
        QCOMPARE(first.id().number(), 1u);
        RecordingCom next;
        second = next.id().number();
        QCOMPARE(second, 2u);
        QVERIFY(!next.id().isNull());
    }
    RecordingCom third;
    QCOMPARE(third.id().number(), 3u);
}

void TestCom::eventsOnlyInsideProcessEvents()
{
    BusServer server;
    QVERIFY(server.listen(true));
    RecordingCom com("events");
    com.setAddress(server.address().toUtf8().constData());
    QCOMPARE(QString::fromLatin1(com.address()), server.address());
    com.connectToServer(false);
    QTRY_VERIFY_WITH_TIMEOUT(com.isConnected(), kWait);
    QThread::msleep(100);
    QVERIFY(com.calls.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT((com.processEvents(), com.calls.contains(QStringLiteral("connected"))), kWait);
    // The bus and the catalogue client log what they do.
    QVERIFY(!com.logs.isEmpty());
    QVERIFY(std::any_of(com.logs.cbegin(), com.logs.cend(),
                        [](const QPair<QString, int> &l) { return l.first == QLatin1String("Connected"); }));
    com.calls.clear();
    com.processEvents();
    QVERIFY(com.calls.isEmpty());
}

void TestCom::serverStopGivesClosed()
{
    auto *server = new BusServer;
    QVERIFY(server->listen(true));
    RecordingCom com;
    com.setAddress(server->address().toUtf8().constData());
    com.connectToServer(true);
    QVERIFY(com.isConnected());
    server->close(true);
    delete server;
    QTRY_VERIFY_WITH_TIMEOUT((com.processEvents(), com.calls.contains(QStringLiteral("closed"))), kWait);
    QCOMPARE(com.calls.first(), QStringLiteral("connected"));
    QVERIFY(!com.isConnected());
}

void TestCom::blockingConnectToClosedPortThrows()
{
    RecordingCom com;
    com.setAddress(QStringLiteral("127.0.0.1:%1").arg(test::closedPort()).toUtf8().constData());
    QElapsedTimer timer;
    timer.start();
    try {
        com.connectToServer(true);
        QFAIL("no exception");
    } catch (const VeldoException &e) {
        QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("The connection has been refused."));
    }
    QVERIFY2(timer.elapsed() < zel::test::patience(5000), "the attempt is bounded by its 2 s limit");
    com.processEvents();
    QVERIFY(com.connectionCalls().contains(QStringLiteral("error")));
    QVERIFY(!com.calls.contains(QStringLiteral("connected")));
    // The Com stays usable.
    com.calls.clear();
    com.connectToServer(false);
    QTRY_VERIFY_WITH_TIMEOUT((com.processEvents(), com.connectionCalls().contains(QStringLiteral("error"))), kWait);
}

void TestCom::blockingReconnect()
{
    BusServer server;
    QVERIFY(server.listen(true));
    RecordingCom com;
    com.setAddress(server.address().toUtf8().constData());
    com.connectToServer(true);
    com.processEvents();
    QCOMPARE(com.calls, QStringList{QStringLiteral("connected")});
    com.calls.clear();
    com.connectToServer(true);
    QVERIFY(com.isConnected());
    com.processEvents();
    QCOMPARE(com.calls, (QStringList{QStringLiteral("closed"), QStringLiteral("connected")}));
    com.disconnectFromServer();
    QVERIFY(!com.isConnected());
}

void TestCom::blockingConnectIgnoresOlderReports()
{
    // A failed attempt's reports can still be on their way to the client when a blocking
    // connect to a working server starts; they must not end its wait with a refusal.
    BusServer server;
    QVERIFY(server.listen(true));
    for (int round = 0; round < 5; ++round) {
        RecordingCom com;
        com.setAddress(QStringLiteral("127.0.0.1:%1").arg(test::closedPort()).toUtf8().constData());
        com.connectToServer(false);
        QTRY_VERIFY_WITH_TIMEOUT((com.processEvents(), com.calls.contains(QStringLiteral("closed"))), kWait);
        com.setAddress(server.address().toUtf8().constData());
        try {
            com.connectToServer(true);
        } catch (const VeldoException &e) {
            QFAIL(e.what());
        }
        QVERIFY(com.isConnected());
        com.disconnectFromServer();
    }
}

void TestCom::disconnectWhenNotConnected()
{
    RecordingCom com;
    com.disconnectFromServer();
    com.processEvents();
    QVERIFY(com.calls.isEmpty());
}

void TestCom::addressPerThread()
{
    RecordingCom com;
    com.setAddress("10.1.2.3");
    const char *first = com.address();
    QCOMPARE(QByteArray(first), QByteArray("10.1.2.3"));
    QByteArray other;
    QThread *thread = QThread::create([&] {
        com.setAddress("10.1.2.4:12081");
        other = com.address();
    });
    thread->start();
    QVERIFY(thread->wait(kWait));
    delete thread;
    QCOMPARE(other, QByteArray("10.1.2.4:12081"));
    QCOMPARE(QByteArray(first), QByteArray("10.1.2.3"));
    // A second call in this thread sees the other thread's change.
    QCOMPARE(QByteArray(com.address()), QByteArray("10.1.2.4:12081"));
}

void TestCom::eventQueueBound()
{
    RecordingCom com;
    for (int i = 1; i <= 1002; ++i)
        queueLog(com, QString::number(i));
    com.processEvents();
    QCOMPARE(com.logs.size(), 1001);
    QCOMPARE(com.logs.at(999).first, QStringLiteral("1000"));
    QCOMPARE(com.logs.last().first, QStringLiteral("1002"));
}

void TestCom::destroyedWithQueuedEvents()
{
    // Nothing is delivered; LeakSanitizer checks the events are freed.
    auto *com = new RecordingCom;
    for (int i = 0; i < 10; ++i)
        queueLog(*com, QStringLiteral("pending"));
    delete com;
}

void TestCom::lookups()
{
    ComId gone;
    {
        RecordingCom com;
        gone = com.id();
        QCOMPARE(WorkerThread::instance(gone)->id(), gone);
    }
    for (const ComId &id : {gone, ComId::null(), ComId(100000)}) {
        try {
            WorkerThread::instance(id);
            QFAIL("no exception");
        } catch (const VeldoException &e) {
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Invalid comID"));
        }
    }
}

void TestCom::afterShutdown()
{
    BusServer server;
    QVERIFY(server.listen(true));
    auto *com = new RecordingCom;
    com->setAddress(server.address().toUtf8().constData());
    com->connectToServer(true);
    // Lookups racing the shutdown from another thread must neither crash nor hang, nor must
    // the questions a sender asks of a connection it found before the shutdown, while the
    // worker thread ends and deletes its client.
    QAtomicInt stop(0);
    const WorkerThread *found = WorkerThread::instance(com->id());
    QThread *looker = QThread::create([&] {
        while (!stop.loadAcquire()) {
            try {
                WorkerThread::instance(com->id());
            } catch (const VeldoException &) {
            }
            found->canPublish();
            found->isConnected();
        }
    });
    looker->start();
    shutdown();
    stop.storeRelease(1);
    QVERIFY(looker->wait(kWait));
    delete looker;

    QVERIFY_EXCEPTION_THROWN(WorkerThread::instance(com->id()), VeldoException);
    // No client any more: everything is a harmless no-op.
    QVERIFY(!com->isConnected());
    QCOMPARE(QByteArray(com->address()), QByteArray());
    com->setAddress("elsewhere");
    com->connectToServer(true);
    com->connectToServer(false);
    com->disconnectFromServer();
    com->processEvents();
    delete com;

    // A connection made afterwards starts the registry again.
    RecordingCom later;
    QCOMPARE(WorkerThread::instance(later.id()), WorkerThread::instance(later.id()));
}

// A data callback in another application thread sends (a send looks its connection up) while
// the robot API shuts down, and the worker thread waits for that callback's data mutex to
// store the next pose: the shutdown must not join the worker while holding the lock the
// lookup needs. The pauses only order the steps; nothing here is timed.
void TestCom::shutdownWhileCallbackSends()
{
    class SendingPose : public Pose
    {
    public:
        using Pose::Pose;
        std::function<void()> onPose;
        void poseEvent(double, double, double, double, double, double, unsigned int) override { onPose(); }
    };
    BusServer server;
    QVERIFY(server.listen(true));
    RecordingCom com;
    connectTo(com, server);
    SendingPose pose(com.id());
    QSemaphore inside, go;
    QAtomicInt called(0);
    pose.onPose = [&] {
        if (called.fetchAndAddOrdered(1))
            return;
        inside.release();
        go.acquire();
        QThread::msleep(200);
        try {
            WorkerThread::instance(com.id())->set_omnidrive(0, 0, 0);
        } catch (const VeldoException &) {
        }
    };
    QTRY_VERIFY_WITH_TIMEOUT(server.listened().contains(QStringLiteral("pose")), kWait);
    using P = zel_veldo_rpc_pose_t;
    server.publish(QStringLiteral("pose"), gen::record<P>(&P::sequence, 1u));
    QScopedPointer<QThread> application(QThread::create([&] {
        while (!called.loadAcquire()) {
            com.processEvents();
            QThread::msleep(5);
        }
    }));
    application->start();
    QVERIFY(inside.tryAcquire(1, kWait));
    // The worker takes the next pose and waits for the data mutex the callback holds.
    server.publish(QStringLiteral("pose"), gen::record<P>(&P::sequence, 2u));
    QThread::msleep(200);
    go.release();
    shutdown();
    QVERIFY(application->wait(kWait));
}

// A connection whose worker thread the system refuses says so and fails every attempt at
// once: nothing waits for a thread that never runs. Once threads can be made again, a new
// connection connects as usual.
void TestCom::noWorkerThread()
{
    BusServer server;
    QVERIFY(server.listen(true));
    const QByteArray address = server.address().toUtf8();
    {
        NoNewThreads limit;
        if (!limit.limited())
            QSKIP("the limit on threads could not be set here");
        QThread probe;
        probe.start();
        if (probe.isRunning()) {
            probe.quit();
            probe.wait();
            QSKIP("the system starts threads beyond the limit here");
        }
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("no worker thread could be made for connection")));
        RecordingCom com("threadless");
        com.setAddress(address.constData());
        QCOMPARE(QByteArray(com.address()), QByteArray());
        com.connectToServer(false);
        com.processEvents();
        QCOMPARE(com.calls, QStringList({QStringLiteral("error The connection's worker thread could not be started."),
                                         QStringLiteral("closed")}));
        QVERIFY(!com.isConnected());
        try {
            com.connectToServer(true);
            QFAIL("no exception");
        } catch (const VeldoException &e) {
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("The connection has been refused."));
        }
    }
    RecordingCom com("threaded");
    com.setAddress(address.constData());
    com.connectToServer(true);
    QVERIFY(com.isConnected());
}

QTEST_GUILESS_MAIN(TestCom)
#include "tst_com.moc"
