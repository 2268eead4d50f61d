// The laser range finder component on a connection to the project's bus server: scans with
// and without intensities, parameters absent or malformed, a second component on the same
// scanner, and the readings record's copies.

#include "api2/com.h"
#include "api2/laserrangefinder.h"
#include "tests/api2/busserver.h"
#include "tests/common/testtiming.h"
#include "veldo_rpc/generatedsupport.h"
#include "veldo_rpc/records.h"

#include <QtTest>

using namespace zel::veldo::api2;
using zel::veldo::api2::test::BusServer;
using zel::veldo::api2::test::connectTo;
namespace gen = zel::veldo::rpc::gen;

namespace {

const int kWait = zel::test::patience(10000);

struct Scan
{
    unsigned int seq, stamp;
    float angle_min, angle_max, angle_increment, time_increment, scan_time, range_min, range_max;
    QByteArray frameId;
    QVector<float> ranges, intensities;
    bool intensitiesNull;

    explicit Scan(const LaserRangeFinderReadings &r)
        : seq(r.seq), stamp(r.stamp), angle_min(r.angle_min), angle_max(r.angle_max),
          angle_increment(r.angle_increment), time_increment(r.time_increment), scan_time(r.scan_time),
          range_min(r.range_min), range_max(r.range_max), frameId(r.frame_id),
          ranges(r.ranges, r.ranges + r.rangesSize), intensities(r.intensities, r.intensities + r.intensitiesSize),
          intensitiesNull(!r.intensities)
    {
    }
    bool operator==(const Scan &o) const
    {
        return seq == o.seq && stamp == o.stamp && angle_min == o.angle_min && angle_max == o.angle_max
            && angle_increment == o.angle_increment && time_increment == o.time_increment
            && scan_time == o.scan_time && range_min == o.range_min && range_max == o.range_max
            && frameId == o.frameId && ranges == o.ranges && intensities == o.intensities;
    }
};

class RecordingLaser : public LaserRangeFinder
{
public:
    using LaserRangeFinder::LaserRangeFinder;
    QList<Scan> scans;
    void scanEvent(const LaserRangeFinderReadings &scan) override { scans << Scan(scan); }
};

QVector<float> values(int n, float first)
{
    QVector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = first + i * 0.01f;
    return v;
}

QVariantMap fullParameters()
{
    return {{QStringLiteral("seq"), 1u},
            {QStringLiteral("stamp"), 1234u},
            {QStringLiteral("frame_id"), QStringLiteral("laser_front")},
            {QStringLiteral("angle_min"), -2.0},
            {QStringLiteral("angle_max"), 2.0f},
            {QStringLiteral("angle_increment"), 0.01f},
            {QStringLiteral("time_increment"), 0.0001f},
            {QStringLiteral("scan_time"), 0.04f},
            {QStringLiteral("range_min"), 0.05f},
            {QStringLiteral("range_max"), 30.0f}};
}

} // namespace

class TestLaserRangeFinder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void scans_data();
    void scans();
    void laterComponentGetsCopy();
    void readingsCopies();

private:
    void publishScan(RecordingLaser &laser, const QVector<float> &ranges, const QVector<float> &intensities,
                     const QVariantMap &parameters);

    BusServer *server = nullptr;
    Com *com = nullptr;
};

void TestLaserRangeFinder::initTestCase()
{
    server = new BusServer;
    QVERIFY(server->listen(true));
    com = new Com("laser", true, false);
    connectTo(*com, *server);
}

void TestLaserRangeFinder::cleanupTestCase()
{
    delete com;
    delete server;
}

// Each test's scanners are gone when it ends; the next one must not see their listener.
void TestLaserRangeFinder::cleanup()
{
    QTRY_VERIFY_WITH_TIMEOUT(!server->listened().contains(QStringLiteral("scan0")), kWait);
}

void TestLaserRangeFinder::publishScan(RecordingLaser &laser, const QVector<float> &ranges,
                                       const QVector<float> &intensities, const QVariantMap &parameters)
{
    QTRY_VERIFY_WITH_TIMEOUT(server->listened().contains(QStringLiteral("scan0")), kWait);
    const int before = laser.scans.size();
    using S = zel_veldo_rpc_scan_t;
    server->publish(QStringLiteral("scan0"), gen::record<S>(&S::ranges, ranges, &S::intensities, intensities,
                                                            &S::parameters, parameters));
    QTRY_VERIFY_WITH_TIMEOUT((com->processEvents(), laser.scans.size() > before), kWait);
}

void TestLaserRangeFinder::scans_data()
{
    QTest::addColumn<int>("rangeCount");
    QTest::addColumn<int>("intensityCount");
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<QByteArray>("frameId");
    QTest::addColumn<unsigned int>("seq");
    QTest::addColumn<float>("scanTime");

    QVariantMap next = fullParameters();
    next[QStringLiteral("seq")] = 2u;
    next[QStringLiteral("frame_id")] = QStringLiteral("laser_r\u00e9ar");
    QTest::newRow("with intensities") << 360 << 360 << next << QByteArray("laser_r\xe9" "ar") << 2u << 0.04f;
    QTest::newRow("without intensities") << 360 << 0 << next << QByteArray("laser_r\xe9" "ar") << 2u << 0.04f;
    QTest::newRow("sizes differ") << 10 << 3 << next << QByteArray("laser_r\xe9" "ar") << 2u << 0.04f;
    QVariantMap noFrame = next;
    noFrame.remove(QStringLiteral("frame_id"));
    QTest::newRow("no frame keeps the earlier one") << 5 << 0 << noFrame << QByteArray("laser_front") << 2u << 0.04f;
    QVariantMap malformed = next;
    malformed[QStringLiteral("seq")] = QStringLiteral("not a number");
    malformed[QStringLiteral("frame_id")] = QString();
    malformed.remove(QStringLiteral("scan_time"));
    QTest::newRow("malformed and absent give 0") << 0 << 0 << malformed << QByteArray("laser_front") << 0u << 0.0f;
}

// A first scan with every parameter, then the row's scan.
void TestLaserRangeFinder::scans()
{
    QFETCH(int, rangeCount);
    QFETCH(int, intensityCount);
    QFETCH(QVariantMap, parameters);
    QFETCH(QByteArray, frameId);
    QFETCH(unsigned int, seq);
    QFETCH(float, scanTime);

    RecordingLaser laser(com->id());
    publishScan(laser, values(360, 1.0f), values(360, 100.0f), fullParameters());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(laser.scans.last().frameId, QByteArray("laser_front"));
    publishScan(laser, values(rangeCount, 2.0f), values(intensityCount, 50.0f), parameters);
    if (QTest::currentTestFailed())
        return;
    const Scan &got = laser.scans.last();
    QCOMPARE(got.ranges, values(rangeCount, 2.0f));
    QCOMPARE(got.intensities, values(intensityCount, 50.0f));
    QCOMPARE(got.intensitiesNull, intensityCount == 0);
    QCOMPARE(got.frameId, frameId);
    QCOMPARE(got.seq, seq);
    QCOMPARE(got.stamp, 1234u);
    QCOMPARE(got.scan_time, scanTime);
    QCOMPARE(got.angle_min, -2.0f);
    QCOMPARE(got.range_max, 30.0f);
}

void TestLaserRangeFinder::laterComponentGetsCopy()
{
    RecordingLaser first(com->id());
    publishScan(first, values(180, 3.0f), values(180, 7.0f), fullParameters());
    if (QTest::currentTestFailed())
        return;

    RecordingLaser second(com->id());
    QVERIFY(second.scans.isEmpty()); // during construction only the base class's callback
    second.setComId(com->id());
    QCOMPARE(second.scans.size(), 1);
    QVERIFY(second.scans.first() == first.scans.last());

    // A third one coming and going leaves the others registered and reading.
    RecordingLaser *third = new RecordingLaser(com->id());
    third->setComId(com->id());
    QVERIFY(third->scans.last() == first.scans.last());
    delete third;
    publishScan(second, values(4, 1.0f), {}, fullParameters());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(first.scans.last().ranges, values(4, 1.0f));
}

void TestLaserRangeFinder::readingsCopies()
{
    LaserRangeFinderReadings a;
    QCOMPARE(QByteArray(a.frame_id), QByteArray());
    QVERIFY(!a.ranges && !a.intensities);
    const QVector<float> v = values(8, 1.0f);
    a.setRanges(v.constData(), 8);
    a.setIntensities(v.constData(), 8);
    a.setFrameId("front");
    a.scan_time = 0.5f;

    const float *buffer = a.ranges;
    a.setRanges(v.constData(), 8); // same count: the buffer is reused
    QCOMPARE(a.ranges, buffer);
    const LaserRangeFinderReadings &self = a;
    a = self;
    QCOMPARE(QByteArray(a.frame_id), QByteArray("front"));
    QCOMPARE(a.rangesSize, 8u);

    LaserRangeFinderReadings b(a);
    LaserRangeFinderReadings c;
    c = b;
    for (const LaserRangeFinderReadings *x : {&b, &c}) {
        QVERIFY(x->ranges != a.ranges && x->frame_id != a.frame_id);
        QCOMPARE(QVector<float>(x->intensities, x->intensities + x->intensitiesSize), v);
        QCOMPARE(x->scan_time, 0.5f);
    }
    c.setRanges(nullptr, 0);
    QVERIFY(!c.ranges);
    QCOMPARE(c.rangesSize, 0u);
    c.setFrameId(nullptr);
    QCOMPARE(QByteArray(c.frame_id), QByteArray());

    // Values taken from a vector are shared with it, by copies of the readings too, and
    // never written: copying values in afterwards gives a buffer of their own.
    const QVector<float> sent = values(8, 3.0f);
    LaserRangeFinderReadings d;
    d.setRanges(sent);
    d.setIntensities(sent);
    QCOMPARE(d.ranges, sent.constData());
    QCOMPARE(d.rangesSize, 8u);
    LaserRangeFinderReadings e(d);
    QCOMPARE(e.intensities, sent.constData());
    d.setRanges(v.constData(), 8);
    QVERIFY(d.ranges != sent.constData());
    QCOMPARE(QVector<float>(d.ranges, d.ranges + d.rangesSize), v);
    QCOMPARE(sent, values(8, 3.0f));
    d.setRanges(QVector<float>());
    QVERIFY(!d.ranges);
    QCOMPARE(d.rangesSize, 0u);
    e = d;
    QVERIFY(!e.ranges);
    QCOMPARE(QVector<float>(e.intensities, e.intensities + e.intensitiesSize), sent);
}

QTEST_GUILESS_MAIN(TestLaserRangeFinder)
#include "tst_laserrangefinder.moc"
