// A bounded stress run: the bus server floods pose and battery values from a thread of its own
// while the application thread binds, rebinds and destroys components and polls. Run under the
// sanitizers, it checks the locking between the worker thread's stores and the application.

#include "api2/com.h"
#include "api2/pose.h"
#include "api2/powermanagement.h"
#include "tests/api2/busserver.h"
#include "tests/common/testtiming.h"
#include "veldo_rpc/generatedsupport.h"
#include "veldo_rpc/records.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QtTest>

using namespace zel::veldo::api2;
using zel::veldo::api2::test::BusServer;
namespace gen = zel::veldo::rpc::gen;

namespace {

class CountingPose : public Pose
{
public:
    using Pose::Pose;
    unsigned int last = 0;
    int calls = 0;
    void poseEvent(double, double, double, double, double, double, unsigned int sequence) override
    {
        last = sequence;
        ++calls;
    }
};

class Counting : public Com
{
public:
    Counting() : Com("", true, false) {}
    int connected = 0;
    void connectedEvent() override { ++connected; }
};

} // namespace

class TestStress : public QObject
{
    Q_OBJECT

private slots:
    void floodWhileComponentsComeAndGo();
};

void TestStress::floodWhileComponentsComeAndGo()
{
    QString address;
    QSemaphore ready;
    QAtomicInt stop(0);
    QThread *publisher = QThread::create([&] {
        BusServer server;
        server.listen(true);
        address = server.address();
        ready.release();
        using P = zel_veldo_rpc_pose_t;
        using B = zel_veldo_rpc_battery_t;
        for (unsigned int i = 1; !stop.loadAcquire(); ++i) {
            server.publish(QStringLiteral("pose"), gen::record<P>(&P::x, double(i), &P::sequence, i));
            server.publish(QStringLiteral("battery"), gen::record<B>(&B::battery_voltage, float(i)));
            if (i % 50 == 0) {
                QCoreApplication::processEvents();
                QThread::msleep(1);
            }
        }
        server.close(true);
    });
    publisher->start();
    QVERIFY(ready.tryAcquire(1, zel::test::patience(10000)));

    Counting a, b;
    for (Com *com : {static_cast<Com *>(&a), static_cast<Com *>(&b)}) {
        com->setAddress(address.toUtf8().constData());
        com->connectToServer(true);
    }

    CountingPose steady(a.id());
    QList<ComObject *> transient;
    QRandomGenerator random(7);
    QElapsedTimer timer;
    timer.start();
    int polls = 0;
    while (timer.elapsed() < 3000) {
        const ComId id = random.bounded(2) ? a.id() : b.id();
        switch (random.bounded(4)) {
        case 0: transient << new CountingPose(id); break;
        case 1: transient << new PowerManagement(id); break;
        case 2:
            if (!transient.isEmpty())
                delete transient.takeAt(int(random.bounded(transient.size())));
            break;
        case 3:
            if (auto *p = dynamic_cast<Pose *>(transient.value(int(random.bounded(transient.size() + 1)))))
                p->setComId(id);
            break;
        }
        a.processEvents();
        b.processEvents();
        ++polls;
    }
    qDeleteAll(transient);
    stop.storeRelease(1);
    QVERIFY(publisher->wait(zel::test::patience(10000)));
    delete publisher;

    QVERIFY(polls > 0);
    QVERIFY(steady.calls > 0);
    QVERIFY(steady.last > 0);
    QCOMPARE(a.connected, 1);
}

QTEST_GUILESS_MAIN(TestStress)
#include "tst_stress.moc"
