// tools/startplan.sh, which decides what tools/start.sh starts and says so in the script's first
// line: against the demo fleet's own ports on loopback, held by the demo fleet or by listeners of
// the test's own. Those ports are fixed (the console's default address), so a row whose ports
// another program holds on this machine is skipped, as tst_veldo_client does with port 12080.

#include "tests/common/refusingport.h"
#include "tests/common/testmain.h"
#include "tests/common/testtiming.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const quint16 DemoPort = 12080;
const quint16 StationTypesPort = 8153;

// The fleet-master address the console has stored.
enum Stored {
    Unset, // no settings: 127.0.0.1, where the demo fleet runs
    Elsewhere, // a loopback port where nobody answers
};

// What holds the demo fleet's bus port.
enum Fleet {
    NoFleet, // nobody: a connection is refused
    DemoFleet, // the demo fleet's program with the demo scenario, as tools/start.sh runs it
};

// A port of 127.0.0.1 bound without listening: a connection to it is refused, and nobody else
// (another test, a demo fleet) can take it while the row runs.
bool reserve(QTcpSocket &socket, quint16 port)
{
    return socket.bind(QHostAddress(QHostAddress::LocalHost), port, QAbstractSocket::DontShareAddress);
}

} // namespace

Q_DECLARE_METATYPE(Stored)
Q_DECLARE_METATYPE(Fleet)

class TestStartPlan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstLine_data();
    void firstLine();
};

void TestStartPlan::initTestCase()
{
    qRegisterMetaType<QProcess::ExitStatus>();
}

void TestStartPlan::firstLine_data()
{
    QTest::addColumn<bool>("demoOption");
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<Fleet>("fleet");
    QTest::addColumn<QString>("plan"); // empty: nothing is started, the status is 1
    QTest::addColumn<QString>("line"); // {stored}: the stored address

    QTest::newRow("demo ports free") << false << Unset << NoFleet << "demo"
                                     << "Nothing answers at the stored fleet-master address {stored}: starting the "
                                        "demo fleet there and the console beside it.";
    QTest::newRow("--demo, demo ports free")
        << true << Unset << NoFleet << "demo"
        << "Nothing answers at 127.0.0.1:12080: starting the demo fleet there and the console beside it.";
    QTest::newRow("a fleet master") << false << Unset << DemoFleet << "alone"
                                    << "A fleet master answers at {stored}: starting the console.";
}

// The plan on standard output and the first line on standard error, before anything is built.
void TestStartPlan::firstLine()
{
    QFETCH(bool, demoOption);
    QFETCH(Stored, stored);
    QFETCH(Fleet, fleet);
    QFETCH(QString, plan);
    QFETCH(QString, line);

    QTemporaryDir config;
    QVERIFY(config.isValid());
    QString storedAddress = QStringLiteral("127.0.0.1:%1").arg(DemoPort);
    zel::test::RefusingPort elsewhere;
    if (stored == Elsewhere) {
        QVERIFY(elsewhere.isValid());
        storedAddress = QStringLiteral("127.0.0.1:%1").arg(elsewhere.port());
        QVERIFY(QDir(config.path()).mkpath(QStringLiteral("ZEL GmbH")));
        QFile settings(config.filePath(QStringLiteral("ZEL GmbH/Ambrix.conf")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\naddress=" + storedAddress.toLatin1() + "\n");
    }

    QTcpSocket demoPortReserved;
    QTcpSocket stationTypesPortReserved;
    QProcess demoFleet;
    if (fleet == NoFleet) {
        if (!reserve(demoPortReserved, DemoPort))
            QSKIP("port 12080 of 127.0.0.1 is in use on this machine");
        if (!reserve(stationTypesPortReserved, StationTypesPort))
            QSKIP("port 8153 of 127.0.0.1 is in use on this machine");
    } else {
        demoFleet.setProcessChannelMode(QProcess::MergedChannels);
        demoFleet.start(QStringLiteral(SIMFLEET_PROGRAM),
                        {QStringLiteral("--scenario"), QStringLiteral(DEMO_SCENARIO), QStringLiteral("--address"),
                         QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(DemoPort)});
        QByteArray output;
        QVERIFY(QTest::qWaitFor(
            [&] {
                output += demoFleet.readAll();
                return output.contains("\nmaster ") || output.startsWith("master ")
                       || demoFleet.state() == QProcess::NotRunning;
            },
            zel::test::patience(30000)));
        if (demoFleet.state() == QProcess::NotRunning)
            QSKIP(qPrintable(QStringLiteral("the demo fleet's ports are in use on this machine: %1")
                                 .arg(QString::fromUtf8(output).trimmed())));
    }

    QProcess startPlan;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    startPlan.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral(START_PLAN)};
    if (demoOption)
        arguments << QStringLiteral("--demo");
    QSignalSpy finished(&startPlan, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    startPlan.start(QStringLiteral("bash"), arguments);
    QVERIFY(finished.wait(zel::test::patience(20000)));
    QCOMPARE(startPlan.exitStatus(), QProcess::NormalExit);

    line.replace(QLatin1String("{stored}"), storedAddress);
    const QStringList said = QString::fromUtf8(startPlan.readAllStandardError()).split(QLatin1Char('\n'));
    QCOMPARE(said.value(0), line);
    QCOMPARE(said.size(), 2); // that line alone, ended by a line feed
    QCOMPARE(startPlan.exitCode(), plan.isEmpty() ? 1 : 0);
    QCOMPARE(QString::fromUtf8(startPlan.readAllStandardOutput()).trimmed(), plan);

    if (demoFleet.state() != QProcess::NotRunning) {
        demoFleet.terminate();
        QVERIFY(demoFleet.waitForFinished(zel::test::patience(10000)));
    }
}

ZEL_TEST_GUILESS_MAIN(TestStartPlan)
#include "tst_startplan.moc"
