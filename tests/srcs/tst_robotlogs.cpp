// A robot's log files: the answers read by direct calls (the list, the download's steps, and
// every hostile answer refused), and a whole download from a simulated robot whose archive
// arrives byte for byte in a temporary download folder.

#include "recordingplatform.h"
#include "simfleet/loopbackrelay.h"
#include "simfleet/robotassets.h"
#include "simfleet/simfleet.h"
#include "srcs/base/noticeboard.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcom.h"
#include "srcs/robots/veldosmartlog.h"
#include "tests/common/testtiming.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

using zel::simfleet::LogFault;
using zel::simfleet::SimFleet;

namespace {

const int kWait = zel::test::patience(30000);

// Asks for the log list until it comes: the robot's answers reach the console only once the
// connection has subscribed to them, which may be a moment after it is up.
bool logListArrives(Robot &robot, QSignalSpy &lists)
{
    QDeadlineTimer deadline(kWait);
    while (lists.isEmpty() && !deadline.hasExpired()) {
        if (robot.robotCom()->isConnected())
            robot.getLogList();
        lists.wait(200);
    }
    return !lists.isEmpty();
}

QByteArray json(const QVariantMap &answer)
{
    return QJsonDocument(QJsonObject::fromVariantMap(answer)).toJson(QJsonDocument::Compact);
}

QVariantMap getlog(const QString &action, const QVariantMap &more = {}, const QString &name = QStringLiteral("60"))
{
    QVariantMap answer{{QStringLiteral("RESPONSE"), QStringLiteral("getlog")},
                       {QStringLiteral("NAME"), name},
                       {QStringLiteral("ACTION"), action}};
    for (auto i = more.cbegin(); i != more.cend(); ++i)
        answer.insert(i.key(), i.value());
    return answer;
}

QVariantMap with(QVariantMap map, const QString &key, const QVariant &value)
{
    map.insert(key, value);
    return map;
}

QVariantMap finished(const QVariant &size)
{
    return getlog(QStringLiteral("compress"), {{QStringLiteral("STATUS"), QStringLiteral("finished")}, {QStringLiteral("FILESIZE"), size}});
}

} // namespace

class TestRobotLogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void logList_data();
    void logList();
    void longLogList();
    void longTextsCutForTheScene();
    void compressStatuses_data();
    void compressStatuses();
    void downloadInParts_data();
    void downloadInParts();
    void ignoredAnswers_data();
    void ignoredAnswers();
    void refusedAnswers_data();
    void refusedAnswers();
    void archiveNames_data();
    void archiveNames();
    void missingOrUnwritableFolder_data();
    void missingOrUnwritableFolder();
    void fromASimulatedRobot();
    void hostileSimulatedRobot_data();
    void hostileSimulatedRobot();
    void downloadEndsWithItsConnection_data();
    void downloadEndsWithItsConnection();

private:
    // One answer as the robot API delivers it; the statuses it gives rise to.
    QList<QVariantMap> answer(const QVariantMap &response, const QByteArray &payload = QByteArray());
    QVariantMap lastStatus() const { return m_statuses->isEmpty() ? QVariantMap() : m_statuses->last().at(0).toMap(); }

    QTemporaryDir m_downloads;
    RecordingPlatform *m_platform = nullptr;
    RobotCom *m_robotCom = nullptr;
    QSignalSpy *m_statuses = nullptr;
    SimFleet *m_fleet = nullptr;
};

void TestRobotLogs::initTestCase()
{
    // Two hours east of UTC, so the dates below are fixed texts.
    qputenv("TZ", "UTC-02:00");
    tzset();
    QVERIFY(m_downloads.isValid());
    m_platform = new RecordingPlatform(m_downloads.path());
    m_fleet = new SimFleet;
    QString error;
    QVERIFY2(m_fleet->start(&error), qPrintable(error));
}

void TestRobotLogs::cleanupTestCase()
{
    delete m_fleet;
    delete m_platform;
}

void TestRobotLogs::init()
{
    m_robotCom = new RobotCom(nullptr, 4);
    m_statuses = new QSignalSpy(m_robotCom, &RobotCom::downloadLogStatusChanged);
    m_robotCom->smartLog()->downloadLog(QStringLiteral("robot"), QStringLiteral("60"));
}

void TestRobotLogs::cleanup()
{
    delete m_statuses;
    delete m_robotCom;
    for (const QString &file : QDir(m_downloads.path()).entryList(QDir::Files))
        QFile::remove(m_downloads.filePath(file));
}

QList<QVariantMap> TestRobotLogs::answer(const QVariantMap &response, const QByteArray &payload)
{
    const int before = m_statuses->count();
    const QByteArray text = json(response);
    m_robotCom->smartLog()->smartLogEvent(text.constData(), unsigned(text.size()), payload.constData(), unsigned(payload.size()));
    QList<QVariantMap> statuses;
    for (int i = before; i < m_statuses->count(); ++i)
        statuses << m_statuses->at(i).at(0).toMap();
    return statuses;
}

void TestRobotLogs::logList_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("crashes");
    QTest::newRow("a minute after the epoch")
        << QVariantMap{{"NAME", "60"}, {"CRASHES", QVariantList{1, 2}}} << "1970/01/01 02:01:00" << 2;
    QTest::newRow("a name that is no number") << QVariantMap{{"NAME", "robot"}} << "1970/01/01 02:00:00" << 0;
    QTest::newRow("crashes not a list") << QVariantMap{{"NAME", "3600"}, {"CRASHES", 5}} << "1970/01/01 03:00:00" << 0;
}

void TestRobotLogs::logList()
{
    QFETCH(QVariantMap, entry);
    QFETCH(QString, date);
    QFETCH(int, crashes);
    QSignalSpy lists(m_robotCom, &RobotCom::logListChanged);
    answer({{"RESPONSE", "getloglist"}, {"LOGS", QVariantList{entry, QVariantMap{{"NAME", "0"}}}}});
    QCOMPARE(lists.count(), 1);
    const QVariantList logs = lists.first().at(0).toList();
    QCOMPARE(logs.size(), 2);
    const QVariantMap first = logs.first().toMap();
    QCOMPARE(first.value("DATE").toString(), date);
    QCOMPARE(first.value("NUMCRASHES").toInt(), crashes);
    QCOMPARE(first.value("NAME"), entry.value("NAME"));
    answer({{"RESPONSE", "getloglist"}});
    QCOMPARE(lists.count(), 2);
    QVERIFY(lists.last().at(0).toList().isEmpty());
}

void TestRobotLogs::longLogList()
{
    // A robot that has kept its logs for years, each with its crashes: all of them are shown.
    QVariantList logs;
    for (int i = 0; i < 3000; ++i) {
        QVariantList crashes;
        for (int c = 0; c < 3; ++c) {
            crashes << QVariantMap{{"TIME", QString::number(1600000000 + 86400 * i + c)},
                                   {"PROCESS", "navigation"},
                                   {"SIGNAL", "SIGSEGV"},
                                   {"FILE", QStringLiteral("core.%1.%2").arg(i).arg(c)}};
        }
        logs << QVariantMap{{"NAME", QString::number(1600000000 + 86400 * i)},
                            {"TYPE", "robot"},
                            {"ISCURRENT", i == 2999},
                            {"SIZE", 4096 * i},
                            {"CRASHES", crashes}};
    }
    QSignalSpy lists(m_robotCom, &RobotCom::logListChanged);
    answer({{"RESPONSE", "getloglist"}, {"LOGS", logs}});
    QCOMPARE(lists.count(), 1);
    const QVariantList shown = lists.first().at(0).toList();
    QCOMPARE(shown.size(), 3000);
    QCOMPARE(shown.last().toMap().value("NUMCRASHES").toInt(), 3);
}

// The log manager shows a log's name and type and the robot's texts of a download whole:
// they reach it cut, while the name and type the console sends back stay whole.
void TestRobotLogs::longTextsCutForTheScene()
{
    const QString name(5000, QLatin1Char('n'));
    const QString type(3000, QLatin1Char('t'));
    QSignalSpy lists(m_robotCom, &RobotCom::logListChanged);
    answer({{"RESPONSE", "getloglist"}, {"LOGS", QVariantList{QVariantMap{{"NAME", name}, {"TYPE", type}}}}});
    QCOMPARE(lists.count(), 1);
    const QVariantMap entry = lists.first().at(0).toList().value(0).toMap();
    QCOMPARE(entry.value("NAME").toString(), name);
    QCOMPARE(entry.value("TYPE").toString(), type);
    QCOMPARE(entry.value("SHOWNNAME").toString(), name.left(1024));
    QCOMPARE(entry.value("SHOWNTYPE").toString(), type.left(1024));

    // The download runs under the whole name: the robot's answers naming it are taken.
    m_robotCom->smartLog()->downloadLog(type, name);
    const QList<QVariantMap> statuses =
        answer(getlog("compress", {{"STATUS", "compressing"}}, name), "adding " + QByteArray(5000, 'f'));
    QCOMPARE(statuses.size(), 1);
    QCOMPARE(statuses.first().value("LASTADDED").toString(), QStringLiteral("adding ") + QString(1017, QLatin1Char('f')));
    QCOMPARE(statuses.first().value("NAME").toString(), name.left(1024));
}

void TestRobotLogs::compressStatuses_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QVariant>("lastAdded");
    QTest::newRow("compressing") << "compressing" << QByteArray("abc adding x.log") << QVariant("adding x.log");
    QTest::newRow("compressing, nothing added") << "compressing" << QByteArray("abc") << QVariant();
    QTest::newRow("stack walk") << "stackwalk" << QByteArray("thread 1") << QVariant("thread 1");
    QTest::newRow("stack walk, empty") << "stackwalk" << QByteArray() << QVariant();
    QTest::newRow("other") << "waiting" << QByteArray("adding") << QVariant();
}

void TestRobotLogs::compressStatuses()
{
    QFETCH(QString, status);
    QFETCH(QByteArray, payload);
    QFETCH(QVariant, lastAdded);
    const QList<QVariantMap> statuses = answer(getlog("compress", {{"STATUS", status}}), payload);
    QCOMPARE(statuses.size(), 1);
    QCOMPARE(statuses.first().value("LASTADDED"), lastAdded);
    QCOMPARE(statuses.first().value("DOWNLOADPROGRESS"), QVariant(0));
    QCOMPARE(statuses.first().value("STATUS").toString(), status);
}

void TestRobotLogs::downloadInParts_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("answers naming the log") << true;
    // An answer that names no log is the running download's.
    QTest::newRow("answers without NAME") << false;
}

void TestRobotLogs::downloadInParts()
{
    QFETCH(bool, named);
    const auto sent = [named](QVariantMap response) {
        if (!named)
            response.remove(QStringLiteral("NAME"));
        return response;
    };
    QByteArray archive(250000, 0);
    for (int i = 0; i < archive.size(); ++i)
        archive[i] = char(i * 13);
    QCOMPARE(answer(sent(finished(250000))).size(), 1);
    QList<double> progress;
    for (int offset = 0; offset < archive.size(); offset += VeldoSmartLog::PartSize) {
        // "Part" with a capital letter is a part all the same.
        const QList<QVariantMap> statuses =
            answer(sent(getlog(offset ? "part" : "Part")), archive.mid(offset, VeldoSmartLog::PartSize));
        QCOMPARE(statuses.size(), 1);
        progress << statuses.first().value("DOWNLOADPROGRESS").toDouble();
    }
    QCOMPARE(progress, QList<double>({0.4, 0.8, 1.0}));
    const QString path = m_downloads.filePath("60.zip");
    QCOMPARE(lastStatus().value("FILENAME").toString(), path);
    QVERIFY(!lastStatus().contains("ERROR"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), archive);
    // The download is over: a further answer is ignored.
    QVERIFY(answer(sent(getlog("part")), "x").isEmpty());
}

void TestRobotLogs::ignoredAnswers_data()
{
    QTest::addColumn<QVariantMap>("response");
    QTest::addColumn<QString>("warning");
    QTest::newRow("GetLog") << QVariantMap{{"RESPONSE", "GetLog"}, {"NAME", "60"}, {"ACTION", "part"}} << "";
    QTest::newRow("another name") << getlog("compress", {{"STATUS", "finished"}, {"FILESIZE", 10}}, "61") << "another log";
    QTest::newRow("a name that climbs out") << with(finished(10), "NAME", "../../60") << "another log";
    QTest::newRow("not an object") << QVariantMap() << "";
}

void TestRobotLogs::ignoredAnswers()
{
    QFETCH(QVariantMap, response);
    QFETCH(QString, warning);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QVERIFY(answer(response).isEmpty());
    // The download still runs: the right answer is taken.
    QCOMPARE(answer(finished(1)).size(), 1);
}

void TestRobotLogs::refusedAnswers_data()
{
    QTest::addColumn<QVariant>("fileSize");
    QTest::addColumn<QVariantMap>("part");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("error");
    const QVariantMap part = getlog("part");
    QTest::newRow("size 0") << QVariant(0) << QVariantMap() << QByteArray() << "announced an archive of 0 bytes";
    QTest::newRow("size 2^31") << QVariant(2147483648.0) << QVariantMap() << QByteArray() << "archive of 2147483648 bytes";
    QTest::newRow("size above the cap") << QVariant(VeldoSmartLog::MaxArchiveSize + 1) << QVariantMap() << QByteArray() << "archive of";
    QTest::newRow("negative size") << QVariant(-5) << QVariantMap() << QByteArray() << "archive of -5 bytes";
    QTest::newRow("empty part") << QVariant(1000) << part << QByteArray() << "part of 0 bytes";
    QTest::newRow("part longer than asked") << QVariant(500000) << part << QByteArray(VeldoSmartLog::PartSize + 1, 'L') << "part of 100001 bytes";
    QTest::newRow("part beyond the size") << QVariant(1000) << part << QByteArray(1001, 'L') << "part of 1001 bytes";
    QTest::newRow("part from another offset") << QVariant(1000) << with(part, "OFFSET", 500) << QByteArray(10, 'L') << "from offset 500";
}

void TestRobotLogs::refusedAnswers()
{
    QFETCH(QVariant, fileSize);
    QFETCH(QVariantMap, part);
    QFETCH(QByteArray, payload);
    QFETCH(QString, error);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("log download of 60 stopped: .*" + error));
    QList<QVariantMap> statuses = answer(finished(fileSize));
    if (!part.isEmpty())
        statuses = answer(part, payload);
    QCOMPARE(statuses.size(), 1);
    QVERIFY2(statuses.first().value("ERROR").toString().contains(QRegularExpression(error)),
             qPrintable(statuses.first().value("ERROR").toString()));
    QVERIFY(!statuses.first().contains("DOWNLOADPROGRESS"));
    QVERIFY(!statuses.first().contains("FILENAME"));
    // The download is over.
    QVERIFY(answer(getlog("part"), "x").isEmpty());
    QVERIFY(QDir(m_downloads.path()).entryList(QDir::Files).isEmpty());
}

void TestRobotLogs::archiveNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::newRow("seconds") << "1700000000" << "1700000000";
    QTest::newRow("climbing out") << "../../etc/x" << "etcx";
    QTest::newRow("absolute") << "/tmp/x.log" << "tmpx.log";
    QTest::newRow("hidden") << ".profile" << "profile";
    QTest::newRow("only points") << ".." << "log";
    QTest::newRow("blanks and others") << "a b\\c:d\u00e9" << "abcd";
}

void TestRobotLogs::archiveNames()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    QCOMPARE(VeldoSmartLog::archiveName(name), file);
    m_robotCom->smartLog()->downloadLog(QStringLiteral("robot"), name);
    answer(with(finished(3), "NAME", name));
    answer(getlog("part", {}, name), "zip");
    QCOMPARE(lastStatus().value("FILENAME").toString(), m_downloads.filePath(file + ".zip"));
    QCOMPARE(QDir(m_downloads.path()).entryList(QDir::Files), QStringList(file + ".zip"));
}

void TestRobotLogs::missingOrUnwritableFolder_data()
{
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("error");
    QTest::newRow("no download folder") << true << "No download folder";
    QTest::newRow("a file in the way") << false << "Error writing .*60.zip";
}

void TestRobotLogs::missingOrUnwritableFolder()
{
    QFETCH(bool, missing);
    QFETCH(QString, error);
    QTemporaryDir other;
    // A folder named like the archive stands where the file would go.
    QVERIFY(QDir(other.path()).mkdir("60.zip"));
    {
        RecordingPlatform platform(missing ? QString() : other.path());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(missing ? "log download of 60 stopped" : "Error writing log file"));
        answer(finished(3));
        answer(getlog("part"), "zip");
    }
    Platform::install(m_platform);
    QVERIFY2(lastStatus().value("ERROR").toString().contains(QRegularExpression(error)), qPrintable(lastStatus().value("ERROR").toString()));
    QVERIFY(!lastStatus().contains("DOWNLOADPROGRESS"));
    QVERIFY(!lastStatus().contains("FILENAME"));
}

void TestRobotLogs::fromASimulatedRobot()
{
    Robot robot(m_fleet->robotId(0));
    robot.setAddress(m_fleet->robotEndpoint(0));
    QSignalSpy lists(&robot, &Robot::logListChanged);
    QVERIFY(logListArrives(robot, lists));
    const QVariantMap newest = lists.first().at(0).toList().first().toMap();
    QVERIFY(!newest.value("DATE").toString().isEmpty());
    const QString name = newest.value("NAME").toString();

    QSignalSpy statuses(&robot, &Robot::downloadLogStatusChanged);
    robot.downloadLog(newest.value("TYPE").toString(), name);
    QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty() && statuses.last().at(0).toMap().contains("FILENAME"), kWait);
    QVERIFY(!statuses.last().at(0).toMap().contains("ERROR"));
    QFile file(m_downloads.filePath(name + ".zip"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), zel::simfleet::RobotAssets().logArchive);
    // Parts were asked for one after the other, from offset 0.
    QStringList offsets;
    for (const auto &frame : m_fleet->frames(QStringLiteral("json_message_with_data_topic_3"), 0)) {
        const QJsonObject request = QJsonDocument::fromJson(frame.json).object();
        if (request.value("ACTION").toString() == QLatin1String("part"))
            offsets << QString::number(request.value("OFFSET").toInt());
    }
    QVERIFY(offsets.size() >= 2);
    for (int i = 0; i < offsets.size(); ++i)
        QCOMPARE(offsets.at(i), QString::number(i * VeldoSmartLog::PartSize));
}

void TestRobotLogs::hostileSimulatedRobot_data()
{
    QTest::addColumn<LogFault>("fault");
    QTest::addColumn<QString>("refusal"); // a pattern of the last status's ERROR, or "ignored"
    QTest::newRow("traversal name") << LogFault::TraversalName << "ignored";
    QTest::newRow("other name") << LogFault::OtherName << "ignored";
    QTest::newRow("file size 0") << LogFault::ZeroSize << "announced an archive of 0 bytes";
    QTest::newRow("file size 2^31") << LogFault::HugeSize << "announced an archive of";
    QTest::newRow("empty part") << LogFault::EmptyPart << "part of 0 bytes";
    QTest::newRow("part longer than asked") << LogFault::LongPart << "part of [0-9]+ bytes for 100000 bytes";
}

void TestRobotLogs::hostileSimulatedRobot()
{
    QFETCH(LogFault, fault);
    QFETCH(QString, refusal);
    static int warnings = 0;
    warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtWarningMsg && (text.contains("stopped:") || text.contains("ignored")))
            ++warnings;
    });
    m_fleet->setLogFault(0, fault);
    {
        Robot robot(m_fleet->robotId(0));
        robot.setAddress(m_fleet->robotEndpoint(0));
        QSignalSpy statuses(&robot, &Robot::downloadLogStatusChanged);
        QSignalSpy lists(&robot, &Robot::logListChanged);
        QVERIFY(logListArrives(robot, lists));
        robot.downloadLog(QStringLiteral("robot"), QStringLiteral("60"));
        QTRY_VERIFY_WITH_TIMEOUT(warnings > 0, kWait);
        if (refusal == QLatin1String("ignored")) {
            QVERIFY(statuses.isEmpty());
        } else {
            // The status reaches the robot queued, after the warning.
            const auto error = [&] {
                return statuses.isEmpty() ? QString() : statuses.last().at(0).toMap().value("ERROR").toString();
            };
            QTRY_VERIFY_WITH_TIMEOUT(!error().isEmpty(), kWait);
            QVERIFY2(error().contains(QRegularExpression(refusal)), qPrintable(error()));
        }
    }
    m_fleet->setLogFault(0, LogFault::None);
    qInstallMessageHandler(previous);
    QVERIFY(QDir(m_downloads.path()).entryList(QDir::Files).isEmpty());
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/simfleet-escaped.zip")));
}

void TestRobotLogs::downloadEndsWithItsConnection_data()
{
    QTest::addColumn<bool>("downloading");
    QTest::newRow("a download under way") << true;
    QTest::newRow("no download") << false;
}

// A robot answers a download on the connection it was asked on. When that connection ends the
// download ends, and the operator is told; otherwise it would wait for parts that never come.
void TestRobotLogs::downloadEndsWithItsConnection()
{
    QFETCH(bool, downloading);
    NoticeBoard board;
    // In front of the robot, so that the connection can end while the robot runs on.
    zel::simfleet::LoopbackRelay relay;
    const QString endpoint = m_fleet->robotEndpoint(0);
    QString error;
    QVERIFY2(relay.listen(QHostAddress(QHostAddress::LocalHost), 0, QHostAddress(endpoint.section(QLatin1Char(':'), 0, 0)),
                          quint16(endpoint.section(QLatin1Char(':'), 1, 1).toUInt()), &error),
             qPrintable(error));
    const int robotId = m_fleet->robotId(0);
    Robot robot(robotId);
    robot.setAddress(QStringLiteral("127.0.0.1:%1").arg(relay.port()));
    QSignalSpy lists(&robot, &Robot::logListChanged);
    QVERIFY(logListArrives(robot, lists));
    QSignalSpy statuses(&robot, &Robot::downloadLogStatusChanged);
    QSignalSpy ended(&robot, &Robot::downloadLogEnded);
    QSignalSpy down(robot.robotCom(), &RobotCom::disconnected);
    m_fleet->setLogStepping(true);
    const auto restore = qScopeGuard([this] {
        m_fleet->setLogStepping(false);
        m_fleet->releaseLogStep(0);
    });
    if (downloading) {
        robot.downloadLog(QStringLiteral("robot"), QStringLiteral("60"));
        // The robot compresses, and waits.
        QTRY_VERIFY_WITH_TIMEOUT(m_fleet->isWaitingForLogRelease(0) && !statuses.isEmpty(), kWait);
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("log download of 60 stopped: the connection to robot %1 ended").arg(robotId)));
    }
    const int before = statuses.count();
    relay.close();
    relay.dropAll();
    QTRY_VERIFY_WITH_TIMEOUT(down.count() > 0, kWait);
    // What the connection's end tells the robot comes queued.
    QCoreApplication::sendPostedEvents(&robot, QEvent::MetaCall);
    QCOMPARE(statuses.count(), before);
    if (!downloading) {
        QCOMPARE(ended.count(), 0);
        QCOMPARE(board.text(), QString());
        return;
    }
    QCOMPARE(ended.count(), 1);
    QCOMPARE(board.text(), QStringLiteral("The connection to robot %1 ended: the log download stopped.").arg(robotId));
    // Ended: the robot's next answer, had it come, would find no download.
    const QByteArray next = json(finished(3));
    robot.robotCom()->smartLog()->smartLogEvent(next.constData(), unsigned(next.size()), nullptr, 0);
    QCoreApplication::sendPostedEvents(&robot, QEvent::MetaCall);
    QCOMPARE(statuses.count(), before);
}

QTEST_GUILESS_MAIN(TestRobotLogs)
#include "tst_robotlogs.moc"
