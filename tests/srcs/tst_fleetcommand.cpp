// Fleet commands leave through the process's fleet component and arrive at the simulated
// fleet master byte for byte: texts outside Latin-1 intact, numbers in the command form.

#include "srcs/base/fleetcommand.h"
#include "tests/common/testmain.h"
#include "tests/common/testtiming.h"
#include "tests/srcs/fleetlink.h"
#include "veldo_rpc/generatedsupport.h"
#include "veldo_rpc/records.h"

#include <QtTest>

using zel::simfleet::ClientFrame;
using zel::simfleet::SimFleet;
namespace gen = zel::veldo::rpc::gen;

namespace {

const int kWait = zel::test::patience(20000);
const QString Topic = QStringLiteral("fleetcom_request");

// The fleet-command record as the bus carries it.
QByteArray wireOf(const QString &text)
{
    using F = zel_veldo_rpc_fleetcom_t;
    return toByteArray(*gen::record<F>(&F::message, text));
}

} // namespace

class TestFleetCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void arrivesIntact_data();
    void arrivesIntact();
    void refused();
    void lineBreakRefused_data();
    void lineBreakRefused();

private:
    FleetLink m_link;
    SimFleet *m_fleet = nullptr;
};

void TestFleetCommand::initTestCase()
{
    QString error;
    QVERIFY2(m_link.start(true, &error), qPrintable(error));
    m_fleet = &m_link.fleet();
}

void TestFleetCommand::cleanupTestCase()
{
    m_link.stop();
}

void TestFleetCommand::arrivesIntact_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("umlaut in a map name")
        << FleetCommand(QStringLiteral("StartMapping %1 \"%2\"")).arg(2).arg(QStringLiteral("Halle ä")).text()
        << QStringLiteral("StartMapping 2 \"Halle \u00e4\"");
    QTest::newRow("degree sign and beyond Latin-1")
        << FleetCommand(QStringLiteral("StartMapping %1 \"%2\"")).arg(1).arg(QStringLiteral("90° Süd 東 🤖")).text()
        << QStringLiteral("StartMapping 1 \"90\u00b0 S\u00fcd \u6771 \U0001F916\"");
    QTest::newRow("pose") << FleetCommand(QStringLiteral("SetRobotPose %1 %2 %3 %4")).arg(3).arg(1.5).arg(-2.25).arg(90.0).text()
                          << QStringLiteral("SetRobotPose 3 1.5 -2.25 90");
    QTest::newRow("exponent forms")
        << FleetCommand(QStringLiteral("UpdateJob StartFollowPerson %1 %2 %3")).arg(65600).arg(2.5e6).arg(0.00001).text()
        << QStringLiteral("UpdateJob StartFollowPerson 65600 2.5e+06 1e-05");
    QTest::newRow("no arguments") << FleetCommand(QStringLiteral("AbortMapping")).text() << QStringLiteral("AbortMapping");
}

void TestFleetCommand::arrivesIntact()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
    m_fleet->clearFrames();
    QVERIFY(FleetCommand::send(text));
    QVERIFY(m_fleet->waitForFrames(Topic, 1, kWait));
    const QList<ClientFrame> frames = m_fleet->frames(Topic);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().text, expected);
    QCOMPARE(frames.first().wire, wireOf(expected));
}

void TestFleetCommand::refused()
{
    m_fleet->clearFrames();
    // A NUL would cut the command short on its way through the robot API.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("fleet command refused, it holds a NUL character"));
    QVERIFY(!FleetCommand::send(QStringLiteral("StartMapping 1 \"a") + QChar(0) + QStringLiteral("\"")));
    setFleetComponent(nullptr);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("fleet command dropped, no fleet component: AbortMapping"));
    QVERIFY(!FleetCommand(QStringLiteral("AbortMapping")).send());
    setFleetComponent(m_link.component());
    // What follows arrives alone: nothing of the refused commands went out before it.
    QVERIFY(FleetCommand::send(QStringLiteral("ClearError 4")));
    QVERIFY(m_fleet->waitForFrames(Topic, 1, kWait));
    const QList<ClientFrame> frames = m_fleet->frames(Topic);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().text, QStringLiteral("ClearError 4"));
}

void TestFleetCommand::lineBreakRefused_data()
{
    QTest::addColumn<QString>("text");
    for (const char16_t c : {u'\n', u'\r', u'\v', u'\f', u'\u0085', u'\u2028', u'\u2029'})
        QTest::addRow("U+%04X", unsigned(c)) << FleetCommand(QStringLiteral("StartMapping %1 \"%2\""))
                                                     .arg(1)
                                                     .arg(QStringLiteral("a") + QChar(c) + QStringLiteral("AbortMapping"))
                                                     .text();
}

void TestFleetCommand::lineBreakRefused()
{
    QFETCH(QString, text);
    m_fleet->clearFrames();
    // A text argument must not start a second command of its own.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("fleet command refused, it holds a line break"));
    QVERIFY(!FleetCommand::send(text));
    QVERIFY(FleetCommand::send(QStringLiteral("ClearError 4")));
    QVERIFY(m_fleet->waitForFrames(Topic, 1, kWait));
    const QList<ClientFrame> frames = m_fleet->frames(Topic);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().text, QStringLiteral("ClearError 4"));
}

ZEL_TEST_GUILESS_MAIN(TestFleetCommand)
#include "tst_fleetcommand.moc"
