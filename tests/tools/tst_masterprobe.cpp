// tools/masterprobe.sh, with which tools/start.sh tells what answers at a fleet master's
// address: against the project's own bus servers and other listeners on loopback.

#include "rpc/errorcode.h"
#include "rpc/server.h"
#include "tests/common/refusingport.h"
#include "tests/common/testmain.h"
#include "tests/common/testtiming.h"
#include "veldo_rpc/server.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// The probe's exit statuses.
enum Status { FleetMaster = 0, NothingAnswers = 1, NotAFleetMaster = 2, NotAnAddress = 3 };

// What the probe is pointed at.
enum Peer {
    CatalogueServer, // the robots' and the fleet master's bus server
    PlainBusServer, // a bus server with the library's own greeting
    SilentListener, // accepts connections and never writes
    OtherProtocol, // greets first, in a protocol of its own
    RefusedPort, // nobody listens
    NoAddress, // not an address the console takes
};

} // namespace

Q_DECLARE_METATYPE(Peer)

class TestMasterProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tellsWhatAnswers_data();
    void tellsWhatAnswers();
};

void TestMasterProbe::initTestCase()
{
    zel::rpc::registerMetaTypes();
}

void TestMasterProbe::tellsWhatAnswers_data()
{
    QTest::addColumn<Peer>("peer");
    QTest::addColumn<int>("status");

    QTest::newRow("fleet master") << CatalogueServer << int(FleetMaster);
    QTest::newRow("bus server with another greeting") << PlainBusServer << int(NotAFleetMaster);
    QTest::newRow("listener that does not greet") << SilentListener << int(NotAFleetMaster);
    QTest::newRow("listener of another protocol") << OtherProtocol << int(NotAFleetMaster);
    QTest::newRow("nothing listening") << RefusedPort << int(NothingAnswers);
    QTest::newRow("not an address") << NoAddress << int(NotAnAddress);
}

// The status, and on standard output what came instead of a fleet master's greeting: the
// peer's first line without its control characters, nothing when it sent none.
void TestMasterProbe::tellsWhatAnswers()
{
    QFETCH(Peer, peer);
    QFETCH(int, status);

    std::unique_ptr<zel::rpc::Server> busServer;
    QTcpServer listener;
    zel::test::RefusingPort refusedPort;
    QString address;
    QString printed;
    const QByteArray otherGreeting = QByteArrayLiteral("SSH-2.0-Other_1.0\r\n");
    switch (peer) {
    case CatalogueServer:
    case PlainBusServer:
        if (peer == CatalogueServer)
            busServer = std::make_unique<zel::veldo::rpc::Server>();
        else
            busServer = std::make_unique<zel::rpc::Server>();
        busServer->setPort(0);
        QVERIFY(busServer->listen(true));
        address = QStringLiteral("127.0.0.1:%1").arg(busServer->serverPort());
        if (peer == PlainBusServer)
            printed = busServer->greeting() + QLatin1Char('\n');
        break;
    case SilentListener:
    case OtherProtocol:
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        address = QStringLiteral("127.0.0.1:%1").arg(listener.serverPort());
        if (peer == OtherProtocol) {
            connect(&listener, &QTcpServer::newConnection, &listener, [&] {
                while (QTcpSocket *socket = listener.nextPendingConnection())
                    socket->write(otherGreeting);
            });
            printed = QStringLiteral("SSH-2.0-Other_1.0\n");
        } else {
            printed = QStringLiteral("\n");
        }
        break;
    case RefusedPort:
        QVERIFY(refusedPort.isValid());
        address = QStringLiteral("127.0.0.1:%1").arg(refusedPort.port());
        break;
    case NoAddress:
        address = QStringLiteral("localhost:12080");
        break;
    }

    // The probe runs while this thread's event loop serves the peers above.
    QProcess probe;
    QSignalSpy finished(&probe, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    probe.start(QStringLiteral("bash"), {QStringLiteral(MASTER_PROBE), address});
    QVERIFY2(finished.wait(zel::test::patience(20000)), qPrintable(address));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), status);
    QCOMPARE(QString::fromLatin1(probe.readAllStandardOutput()), printed);
}

ZEL_TEST_GUILESS_MAIN(TestMasterProbe)
#include "tst_masterprobe.moc"
