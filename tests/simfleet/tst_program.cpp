// The program ambrix-simfleet: it prints the addresses it serves, a client reaches them, it
// refuses bad arguments, and it stops cleanly on SIGTERM.

#include "api2/ambrix4.h"
#include "api2/com.h"
#include "api2/pose.h"
#include "tests/simfleet/processuntil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>
#include <QtTest>

using namespace zel::veldo::api2;
using zel::simfleet::test::kWait;
using zel::simfleet::test::processUntil;

namespace {

class RobotTable : public Ambrix4
{
public:
    QByteArray table;
    void smartrobotinfoEvent(const char *d, const unsigned int n) override { table = QByteArray(d, int(n)); }
};

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void servesWhatItPrints();
    void refusesBadArguments_data();
    void refusesBadArguments();
};

void TestProgram::servesWhatItPrints()
{
    QProcess program;
    program.start(QStringLiteral(SIMFLEET_PROGRAM), {QStringLiteral("--address"), QStringLiteral("auto"),
                                                     QStringLiteral("--robots"), QStringLiteral("3")});
    QVERIFY(program.waitForStarted(kWait));
    QStringList lines;
    QTRY_VERIFY_WITH_TIMEOUT((lines += QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                              lines.size() >= 4),
                             kWait);
    QVERIFY2(lines.first().startsWith(QLatin1String("master 127.")), qPrintable(lines.first()));
    const QString master = lines.first().section(QLatin1Char(' '), 1, 1);
    QVERIFY(lines.first().endsWith(master.section(QLatin1Char(':'), 0, 0) + QStringLiteral(":8153")));
    QCOMPARE(lines.size(), 4);

    Com fleet("fleet", true, false);
    fleet.setAddress(master.toUtf8().constData());
    fleet.connectToServer(true);
    RobotTable table;
    QVERIFY(processUntil(fleet, [&] { return !table.table.isEmpty(); }));
    const QJsonArray robots = QJsonDocument::fromJson(table.table).object().value(QLatin1String("DATA")).toArray();
    QCOMPARE(robots.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // "robot <id> <address:port>"
        const QStringList words = lines.at(1 + i).split(QLatin1Char(' '));
        QCOMPARE(words.value(1).toInt(), robots.at(i)[QLatin1String("id")].toInt());
        QCOMPARE(words.value(2), robots.at(i)[QLatin1String("ipaddress")].toString());
    }
    Com robot("robot", true, false);
    robot.setAddress(lines.at(1).section(QLatin1Char(' '), 2, 2).toUtf8().constData());
    robot.connectToServer(true);
    struct P : Pose
    {
        using Pose::Pose;
        int calls = 0;
        void poseEvent(double, double, double, double, double, double, unsigned int) override { ++calls; }
    } pose(robot.id());
    QVERIFY(processUntil(robot, [&] { return pose.calls > 0; }));

    program.terminate();
    QVERIFY(program.waitForFinished(kWait));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void TestProgram::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("robots not a number") << QStringList{"--robots", "many"} << 2;
    QTest::newRow("negative robots") << QStringList{"--robots", "-1"} << 2;
    QTest::newRow("too many robots") << QStringList{"--address", "auto", "--robots", "300"} << 1;
    QTest::newRow("address not loopback") << QStringList{"--address", "10.1.2.3"} << 2;
    QTest::newRow("address a name") << QStringList{"--address", "localhost"} << 2;
    QTest::newRow("port out of range") << QStringList{"--port", "70000"} << 2;
    QTest::newRow("site delay not a number") << QStringList{"--site-delay", "soon"} << 2;
    QTest::newRow("negative site delay") << QStringList{"--site-delay", "-5"} << 2;
    QTest::newRow("navigation map delay not a number") << QStringList{"--navigation-map-delay", "soon"} << 2;
    QTest::newRow("missing scenario") << QStringList{"--address", "auto", "--scenario", "/nonexistent/site.json"} << 1;
    QTest::newRow("scenario not JSON") << QStringList{"--address", "auto", "--scenario", "NOTJSON"} << 1;
    QTest::newRow("map of resolution 0") << QStringList{"--address", "auto", "--scenario", "ZERORES"} << 1;
}

void TestProgram::refusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QTemporaryFile notJson;
    QVERIFY(notJson.open());
    notJson.write("{ robots: [");
    notJson.close();
    arguments.replaceInStrings(QStringLiteral("NOTJSON"), notJson.fileName());
    QTemporaryFile zeroResolution;
    QVERIFY(zeroResolution.open());
    zeroResolution.write("{\"maps\":[{\"name\":\"flat\",\"resolution\":0}]}");
    zeroResolution.close();
    arguments.replaceInStrings(QStringLiteral("ZERORES"), zeroResolution.fileName());
    QProcess program;
    program.start(QStringLiteral(SIMFLEET_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(kWait));
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY(!program.readAllStandardError().isEmpty());
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
