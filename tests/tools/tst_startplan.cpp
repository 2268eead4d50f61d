// tools/startplan.sh, which decides what tools/start.sh starts and says so in the script's first
// line: against the demo fleet's own ports on loopback, held by the demo fleet (with or without
// the record an earlier tools/start.sh keeps of it) or by listeners of the test's own, on
// 127.0.0.1 or on another loopback address. Those ports are fixed (the console's default
// address), so a row whose ports another program holds on this machine is skipped, as
// tst_veldo_client does with port 12080.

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
    NotAMaster, // a listener of the test's own that greets as something else
    OtherAddress, // a listener of the test's own on 127.0.0.2, which the demo fleet, listening
                  // on every address, cannot share; 127.0.0.1 refuses
};

const QHostAddress OtherLoopback(QStringLiteral("127.0.0.2"));

// What the build folder records of a demo fleet started by an earlier tools/start.sh.
enum Record {
    NoRecord,
    FleetRecord, // the fleet's process id and start time, as tools/start.sh writes them
    OtherStart, // the fleet's process id with another start time: a later process under an
                // earlier fleet's id
};

// A port of 127.0.0.1 bound without listening: a connection to it is refused, and nobody else
// (another test, a demo fleet) can take it while the row runs.
bool reserve(QTcpSocket &socket, quint16 port)
{
    return socket.bind(QHostAddress(QHostAddress::LocalHost), port, QAbstractSocket::DontShareAddress);
}

// How the script names the test's own listener on a port: "program, pid N" as ss tells it,
// nothing where ss does not tell (another user's processes, no ss).
QString ownListener(quint16 port)
{
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-Hltnp"), QStringLiteral("sport = :%1").arg(port)});
    if (!ss.waitForFinished(zel::test::patience(10000))
        || !ss.readAllStandardOutput().contains("pid=" + QByteArray::number(QCoreApplication::applicationPid()) + ','))
        return QString();
    QFile comm(QStringLiteral("/proc/self/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QStringLiteral("%1, pid %2")
        .arg(QString::fromLocal8Bit(comm.readAll()).trimmed())
        .arg(QCoreApplication::applicationPid());
}

// A process's start time as /proc tells it, in clock ticks after boot: the 22nd field of its
// stat line, counted after the program's name in parentheses.
QByteArray startTime(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(") ") + 2).split(' ').value(19);
}

} // namespace

Q_DECLARE_METATYPE(Stored)
Q_DECLARE_METATYPE(Fleet)
Q_DECLARE_METATYPE(Record)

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
    QTest::addColumn<Record>("record");
    QTest::addColumn<bool>("stationTypesTaken"); // port 8153 held by a listener of the test's
    QTest::addColumn<QString>("plan"); // empty: nothing is started, the status is 1
    // {stored}: the stored address; {(holder)} and {; holder}: " (program, pid N)" and
    // "; program, pid N" of the test's own listener where ss can tell, else nothing; {fleet}:
    // the demo fleet's process id.
    QTest::addColumn<QString>("line");

    QTest::newRow("demo ports free") << false << Unset << NoFleet << NoRecord << false << "demo"
                                     << "Nothing answers at the stored fleet-master address {stored}: starting the "
                                        "demo fleet there and the console beside it.";
    QTest::newRow("--demo, demo ports free")
        << true << Unset << NoFleet << NoRecord << false << "demo"
        << "Nothing answers at 127.0.0.1:12080: starting the demo fleet there and the console beside it.";
    QTest::newRow("station-types port taken")
        << false << Unset << NoFleet << NoRecord << true << "alone"
        << "Nothing answers at the stored fleet-master address {stored}, and the demo fleet's station-types port "
           "127.0.0.1:8153 is taken by another program{(holder)}: starting the console alone.";
    QTest::newRow("station-types port taken, stored address elsewhere")
        << false << Elsewhere << NoFleet << NoRecord << true << "alone"
        << "Nothing answers at the stored fleet-master address {stored}, and the demo fleet's station-types port "
           "127.0.0.1:8153 is taken by another program{(holder)}: starting the console alone.";
    QTest::newRow("--demo, station-types port taken")
        << true << Unset << NoFleet << NoRecord << true << ""
        << "Port 8153 of 127.0.0.1, where the demo fleet serves its station types, is taken by another "
           "program{(holder)}: nothing started.";
    QTest::newRow("a fleet master") << false << Unset << DemoFleet << NoRecord << false << "alone"
                                    << "A fleet master answers at {stored}: starting the console.";
    QTest::newRow("the demo fleet of an earlier start")
        << false << Unset << DemoFleet << FleetRecord << false << "demo-running"
        << "A fleet master answers at {stored}, the demo fleet an earlier tools/start.sh started (pid {fleet}): "
           "starting the console beside it.";
    QTest::newRow("a later process under an earlier fleet's id")
        << false << Unset << DemoFleet << OtherStart << false << "alone"
        << "A fleet master answers at {stored}: starting the console.";
    QTest::newRow("--demo, the demo fleet of an earlier start")
        << true << Unset << DemoFleet << FleetRecord << false << ""
        << "Port 12080 of 127.0.0.1, where the demo fleet runs, is taken by the demo fleet an earlier "
           "tools/start.sh started (pid {fleet}): nothing started.";
    QTest::newRow("not a fleet master") << false << Unset << NotAMaster << NoRecord << false << "alone"
                                        << "Something at {stored} accepts connections but is not a fleet master "
                                           "(it greeted \"SSH-2.0-other\"{; holder}): starting the console alone, "
                                           "to be connected from its connect dialog.";
    QTest::newRow("not a fleet master, stored address elsewhere")
        << false << Elsewhere << NotAMaster << NoRecord << false << "alone"
        << "Nothing answers at the stored fleet-master address {stored}, and the demo fleet's port 127.0.0.1:12080 "
           "is taken by something that is not a fleet master (it greeted \"SSH-2.0-other\"{; holder}): starting "
           "the console alone.";
    QTest::newRow("--demo, not a fleet master")
        << true << Unset << NotAMaster << NoRecord << false << ""
        << "Port 12080 of 127.0.0.1, where the demo fleet runs, is taken by something that is not a fleet master "
           "(it greeted \"SSH-2.0-other\"{; holder}): nothing started.";
    QTest::newRow("port 12080 taken on another address")
        << false << Unset << OtherAddress << NoRecord << false << "alone"
        << "Nothing answers at the stored fleet-master address {stored}, and port 12080, which the demo fleet takes "
           "on every address, is taken on 127.0.0.2 by another program{(holder)}: starting the console alone.";
    QTest::newRow("port 12080 taken on another address, stored address elsewhere")
        << false << Elsewhere << OtherAddress << NoRecord << false << "alone"
        << "Nothing answers at the stored fleet-master address {stored}, and port 12080, which the demo fleet takes "
           "on every address, is taken on 127.0.0.2 by another program{(holder)}: starting the console alone.";
    QTest::newRow("--demo, port 12080 taken on another address")
        << true << Unset << OtherAddress << NoRecord << false << ""
        << "Port 12080, which the demo fleet takes on every address, is taken on 127.0.0.2 by another "
           "program{(holder)}: nothing started.";
}

// The plan on standard output and the first line on standard error, before anything is built.
void TestStartPlan::firstLine()
{
    QFETCH(bool, demoOption);
    QFETCH(Stored, stored);
    QFETCH(Fleet, fleet);
    QFETCH(Record, record);
    QFETCH(bool, stationTypesTaken);
    QFETCH(QString, plan);
    QFETCH(QString, line);

    QTemporaryDir config;
    QVERIFY(config.isValid());
    QTemporaryDir build; // where tools/start.sh builds the console and records its demo fleet
    QVERIFY(build.isValid());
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
    QTcpServer stationTypesListener;
    QTcpServer demoPortListener;
    QProcess demoFleet;
    if (fleet != DemoFleet) {
        if (fleet == NotAMaster ? !demoPortListener.listen(QHostAddress::LocalHost, DemoPort)
                                : !reserve(demoPortReserved, DemoPort))
            QSKIP("port 12080 of 127.0.0.1 is in use on this machine");
        if (fleet == OtherAddress && !demoPortListener.listen(OtherLoopback, DemoPort))
            QSKIP("port 12080 of 127.0.0.2 is in use on this machine");
        if (!(stationTypesTaken ? stationTypesListener.listen(QHostAddress::LocalHost, StationTypesPort)
                                : reserve(stationTypesPortReserved, StationTypesPort)))
            QSKIP("port 8153 of 127.0.0.1 is in use on this machine");
        // Greets as a server of another kind does, once the script's probe connects.
        QObject::connect(&demoPortListener, &QTcpServer::newConnection, &demoPortListener, [&demoPortListener] {
            while (QTcpSocket *peer = demoPortListener.nextPendingConnection())
                peer->write("SSH-2.0-other\r\n");
        });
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
        QByteArray started = startTime(demoFleet.processId());
        QVERIFY(!started.isEmpty());
        if (record == OtherStart)
            started = QByteArray::number(started.toLongLong() + 1);
        if (record != NoRecord) {
            QFile file(build.filePath(QStringLiteral("demo-fleet.pid")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::number(demoFleet.processId()) + ' ' + started + '\n');
        }
    }

    QProcess startPlan;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    startPlan.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral(START_PLAN)};
    if (demoOption)
        arguments << QStringLiteral("--demo");
    arguments << build.path();
    QSignalSpy finished(&startPlan, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    startPlan.start(QStringLiteral("bash"), arguments);
    QVERIFY(finished.wait(zel::test::patience(20000)));
    QCOMPARE(startPlan.exitStatus(), QProcess::NormalExit);

    line.replace(QLatin1String("{stored}"), storedAddress);
    line.replace(QLatin1String("{fleet}"), QString::number(demoFleet.processId()));
    const QString holder = stationTypesTaken ? ownListener(StationTypesPort)
                           : demoPortListener.isListening() ? ownListener(DemoPort)
                                                            : QString();
    line.replace(QLatin1String("{(holder)}"), holder.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(holder));
    line.replace(QLatin1String("{; holder}"), holder.isEmpty() ? QString() : QStringLiteral("; %1").arg(holder));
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
