// The robot table's bounds: robots beyond the setting "maxRobots" or beyond the file descriptors
// left stay out with a warning that names them, every robot of a table is made at once while
// their connections open a few per turn, and a newer table wins over connections still to be
// opened. The descriptor bound is run against the simulated fleet's 253 robots in a process of
// their own, with this process's limit on open files lowered so that only some of them fit.

#include "simfleet/simfleet.h"
#include "srcs/robots/mycom.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/base/platform.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcom.h"
#include "srcs/robots/robotcontainer.h"
#include "tests/common/childprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include "tests/common/privatesettings.h"
#include "tests/common/testtiming.h"

#include <sys/resource.h>

using zel::simfleet::SimFleet;

namespace {

QMutex warningsMutex;
QStringList warnings;
QtMessageHandler previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg) {
        QMutexLocker lock(&warningsMutex);
        warnings << message;
    }
    previousHandler(type, context, message);
}

QStringList takeWarnings()
{
    QMutexLocker lock(&warningsMutex);
    return std::exchange(warnings, QStringList());
}

QByteArray table(const QList<int> &ids, const QString &address)
{
    QJsonArray lines;
    for (int id : ids)
        lines << QJsonObject{{"id", id},           {"state", "idle"},        {"sub-state", ""},
                             {"fleet-type", "slave"}, {"timeliness", "intime"}, {"ipaddress", address}};
    return QJsonDocument(QJsonObject{{"DATA", lines}}).toJson(QJsonDocument::Compact);
}

QList<int> range(int first, int last)
{
    QList<int> ids;
    for (int id = first; id <= last; ++id)
        ids << id;
    return ids;
}

// The ids a warning names after its " - ": "3, 7-9" gives 3, 7, 8, 9.
QList<int> namedIds(const QString &warning)
{
    QList<int> ids;
    const QString list = warning.section(QStringLiteral(" - "), -1);
    for (const QString &part : list.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        const QStringList bounds = part.split(QLatin1Char('-'));
        for (int id = bounds.first().toInt(); id <= bounds.last().toInt(); ++id)
            ids << id;
    }
    return ids;
}

} // namespace

class TestRobotTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void boundBySetting_data();
    void boundBySetting();
    void newerTableWinsOverPendingConnections_data();
    void newerTableWinsOverPendingConnections();
    void boundByOpenFiles();

private:
    void applyTable(const QByteArray &document);

    zel::test::PrivateSettings m_settings;
    MyCom *m_com = nullptr;
    RobotContainer *m_robots = nullptr;
    MyAmbrix4 *m_fleet = nullptr;
    rlimit m_limit{};
};

void TestRobotTable::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_settings.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("ZEL GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("Ambrix robot table test"));
    // As the console does at start-up; the bound by descriptors is lowered in its own test.
    Platform::raiseOpenFileLimit();
    QVERIFY(getrlimit(RLIMIT_NOFILE, &m_limit) == 0);
    previousHandler = qInstallMessageHandler(collectWarnings);
    // The fleet component binds to the process's first connection.
    m_com = new MyCom;
    QCOMPARE(m_com->id().number(), 1u);
}

void TestRobotTable::init()
{
    takeWarnings();
    m_robots = new RobotContainer;
    m_fleet = new MyAmbrix4;
}

void TestRobotTable::cleanup()
{
    delete m_fleet;
    delete m_robots;
    m_fleet = nullptr;
    m_robots = nullptr;
    m_com->closeConnection();
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &m_limit), 0);
}

void TestRobotTable::cleanupTestCase()
{
    delete m_com;
    qInstallMessageHandler(previousHandler);
}

void TestRobotTable::applyTable(const QByteArray &document)
{
    QSignalSpy taken(m_fleet, &MyAmbrix4::smartRobotInfoChanged);
    m_fleet->smartrobotinfoEvent(document.constData(), uint(document.size()));
    QCOMPARE(taken.count(), 1);
    // The registry follows on a later turn of the event loop; the connections after it.
    QCoreApplication::sendPostedEvents(m_fleet, QEvent::MetaCall);
}

void TestRobotTable::boundBySetting_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<QList<int>>("held");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QList<int>>("expected");
    QTest::addColumn<QList<int>>("leftOut");

    QTest::newRow("unset: every robot of a table larger than the fleet's 253")
        << QVariant() << QList<int>() << range(1, 260) << range(1, 260) << QList<int>();
    QTest::newRow("the lowest ids up to the setting")
        << QVariant(3) << QList<int>() << QList<int>({9, 2, 5, 7, 4}) << QList<int>({2, 4, 5})
        << QList<int>({7, 9});
    QTest::newRow("held robots keep their places, a lower new id stays out")
        << QVariant(3) << QList<int>({4, 5, 6}) << QList<int>({1, 4, 5, 6}) << QList<int>({4, 5, 6})
        << QList<int>({1});
    QTest::newRow("a robot that leaves makes room in the same table")
        << QVariant(3) << QList<int>({4, 5, 6}) << QList<int>({1, 2, 5, 6}) << QList<int>({1, 5, 6})
        << QList<int>({2});
    QTest::newRow("zero: no robot") << QVariant(0) << QList<int>() << QList<int>({1, 2}) << QList<int>()
                                    << QList<int>({1, 2});
    QTest::newRow("not a number: the default") << QVariant(QStringLiteral("many")) << QList<int>()
                                               << range(1, 10) << range(1, 10) << QList<int>();
}

void TestRobotTable::boundBySetting()
{
    QFETCH(QVariant, setting);
    QFETCH(QList<int>, held);
    QFETCH(QList<int>, ids);
    QFETCH(QList<int>, expected);
    QFETCH(QList<int>, leftOut);
    // No address: the robots never connect, this is about the registry.
    if (!held.isEmpty())
        applyTable(table(held, QString()));
    if (setting.isValid())
        QSettings().setValue(QLatin1String(MyAmbrix4::MaxRobotsKey), setting);
    takeWarnings();
    applyTable(table(ids, QString()));
    QCOMPARE(m_robots->robotMap().keys(), expected);
    const QStringList seen = takeWarnings().filter(QStringLiteral("\"maxRobots\""));
    if (leftOut.isEmpty()) {
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
    } else {
        QCOMPARE(seen.size(), 1);
        QCOMPARE(namedIds(seen.first()), leftOut);
    }
    // The same table again is not named again; the robots that are in all get connections.
    applyTable(table(ids, QString()));
    QVERIFY(takeWarnings().filter(QStringLiteral("\"maxRobots\"")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_fleet->pendingConnections(), 0, zel::test::patience(60000));
    for (Robot *robot : m_robots->robotMap())
        QVERIFY(robot->isConnectionOpen());
}

void TestRobotTable::newerTableWinsOverPendingConnections_data()
{
    QTest::addColumn<int>("turns");
    QTest::newRow("before any connection opened") << 0;
    QTest::newRow("after the first turn of openings") << 1;
}

void TestRobotTable::newerTableWinsOverPendingConnections()
{
    QFETCH(int, turns);
    SimFleet::Options options;
    options.robots = 2;
    SimFleet sim(options);
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    const QString before = sim.robotEndpoint(0);
    const QString after = sim.robotEndpoint(1);

    const int count = 60;
    applyTable(table(range(1, count), before));
    // Every robot is there at once, none connected yet: their connections wait for the loop.
    QCOMPARE(m_robots->count(), count);
    QCOMPARE(m_fleet->pendingConnections(), count);
    for (Robot *robot : m_robots->robotMap())
        QVERIFY(!robot->isConnectionOpen());
    QList<QPointer<Robot>> leaving;
    for (int id = 1; id <= count / 2; ++id)
        leaving << m_robots->findRobot(id);
    // After a turn some are open (with the old address), the rest still wait.
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents();

    // The newer table: the first half gone, the second half at another address.
    applyTable(table(range(count / 2 + 1, count), after));
    QCOMPARE(m_robots->robotMap().keys(), range(count / 2 + 1, count));
    for (const QPointer<Robot> &robot : leaving)
        QVERIFY(robot.isNull());
    QTRY_COMPARE_WITH_TIMEOUT(m_fleet->pendingConnections(), 0, zel::test::patience(20000));
    const auto allConnected = [this] {
        for (Robot *robot : m_robots->robotMap()) {
            if (!robot->robotCom()->isConnected())
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allConnected(), zel::test::patience(30000));
    for (Robot *robot : m_robots->robotMap())
        QCOMPARE(robot->address(), after);
    applyTable("{}");
}

void TestRobotTable::boundByOpenFiles()
{
    // The fleet in a process of its own, started before this process's limit is lowered.
    zel::test::ChildProcess fleet(QStringLiteral(SIMFLEET_PROGRAM));
    const int fleetSize = 253;
    QVERIFY(fleet.start({QStringLiteral("--robots"), QString::number(fleetSize), QStringLiteral("--address"),
                         QStringLiteral("auto")},
                        QStringLiteral("master ")));
    QVERIFY(fleet.waitForLine(QStringLiteral("robot "), fleetSize, zel::test::patience(60000)));
    const QString master = fleet.linesStartingWith(QStringLiteral("master ")).first().section(QLatin1Char(' '), 1, 1);
    QList<int> fleetIds;
    for (const QString &line : fleet.linesStartingWith(QStringLiteral("robot ")))
        fleetIds << line.section(QLatin1Char(' '), 1, 1).toInt();
    std::sort(fleetIds.begin(), fleetIds.end());
    QCOMPARE(fleetIds.size(), fleetSize);

    // Room for about 40 robots beside what is open now and what robots never take.
    const int fitting = 40;
    rlimit lowered = m_limit;
    lowered.rlim_cur = rlim_t(Platform::openFileCount() + MyAmbrix4::FilesKeptFree + fitting * MyAmbrix4::FilesPerRobot);
    QVERIFY(lowered.rlim_cur < m_limit.rlim_cur);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &lowered), 0);

    QSignalSpy tables(m_fleet, &MyAmbrix4::smartRobotInfoChanged);
    m_com->setServerAddress(master);
    m_com->establishConnection();
    QVERIFY(tables.wait(zel::test::patience(20000)));
    QTRY_VERIFY_WITH_TIMEOUT(m_robots->count() > 0 && m_fleet->pendingConnections() == 0, zel::test::patience(20000));
    const QList<int> in = m_robots->robotMap().keys();
    QVERIFY2(in.size() < fleetSize && in.size() >= fitting / 2, qPrintable(QString::number(in.size())));

    // Those that fit connect.
    const auto allConnected = [this] {
        for (Robot *robot : m_robots->robotMap()) {
            if (!robot->robotCom()->isConnected())
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allConnected(), zel::test::patience(60000));
    QCOMPARE(m_robots->robotMap().keys(), in);

    // One warning names every robot left out, and why.
    const QStringList seen = takeWarnings().filter(QStringLiteral("too few file descriptors"));
    QCOMPARE(seen.size(), 1);
    QList<int> expected = fleetIds;
    for (int id : in)
        expected.removeOne(id);
    QCOMPARE(namedIds(seen.first()), expected);

    m_com->closeConnection();
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &m_limit), 0);
    // The fleet stops cleanly on SIGTERM.
    fleet.process().terminate();
    QVERIFY(fleet.process().waitForFinished(zel::test::patience(20000)));
}

QTEST_GUILESS_MAIN(TestRobotTable)
#include "tst_robottable.moc"
