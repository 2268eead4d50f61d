// Stations and the station-type catalogue against a simulated fleet master: stations wait for
// the catalogue, which comes from port 8153 of the fleet master's host; hostile catalogue
// replies leave the table as it was; the operator is told when the stations wait for types that
// are not coming; stations documents are loaded and merged; edits are accepted as one
// replacement command, byte for byte at the fleet master, or rejected.

#include "srcs/base/fleetcommand.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/robots/masterrestclient.h"
#include "srcs/robots/mycom.h"
#include "srcs/base/numberformat.h"
#include "srcs/base/pose.h"
#include "srcs/site/station.h"
#include "srcs/site/stationscontainer.h"
#include "tests/common/privatesettings.h"
#include "tests/common/testmain.h"
#include "tests/srcs/fleetlink.h"

#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <functional>

using zel::simfleet::SimFleet;
using zel::simfleet::StationTypesServer;

using Edit = std::function<void(StationsContainer &)>;
Q_DECLARE_METATYPE(Edit)

// How the fleet master fails a request for the catalogue.
enum class TypesFailure { Closed, PastDeadline, NotAList };
Q_DECLARE_METATYPE(TypesFailure)

namespace {

const int kWait = FleetLink::Wait;

const QByteArray Base = R"({"DATA": [
    {"id": 1, "x": 17, "y": 12, "phi": 90, "stationType": "Lathe", "approachLocation": 2},
    {"id": 2, "x": 10, "y": 3, "phi": 0, "stationType": "Conveyor", "approachLocation": -1}]})";
const QString BaseState = QStringLiteral("1 17 12 90 Lathe 2; 2 10 3 0 Conveyor -1");
const QByteArray Newer = R"({"DATA": [{"id": 7, "x": 1, "y": 2, "phi": 3, "stationType": "Lathe", "approachLocation": -1}]})";
// The simulated fleet master's catalogue.
const QByteArray ScenarioCatalogue = R"({"station-types": [{"type-name": "Lathe", "number-of-belts": 1},
    {"type-name": "Conveyor", "number-of-belts": 2}]})";
// What an Accept would tell, its notices joined by a blank.
const QString TypesNotArrived = QStringLiteral("The station types have not arrived from the fleet master, so the stations shown are not its own. The console asks the fleet master for them again.");
const QString TypesNotArrivedNoneShown = QStringLiteral("The station types have not arrived from the fleet master, so its stations are not shown. The console asks the fleet master for them again.");

// Runs `f` while no station type is known, as after a catalogue without types; the scenario's
// catalogue is back afterwards. A stations document loaded meanwhile waits for the types.
void withoutTypes(const std::function<void()> &f)
{
    MasterRestClient *client = MasterRestClient::instance();
    client->takeCatalogue(R"({"station-types": []})");
    f();
    client->takeCatalogue(ScenarioCatalogue);
}

// "id x y phi type approach" of every station, in id order.
QString state(const StationsContainer &container)
{
    QStringList parts;
    for (const QVariant &value : container.stations()) {
        const Station *s = value.value<Station *>();
        parts << QStringLiteral("%1 %2 %3 %4 %5 %6")
                     .arg(s->id())
                     .arg(formatReal(s->pose()->x()), formatReal(s->pose()->y()), formatReal(s->pose()->phi()),
                          s->stationType())
                     .arg(s->dockingPoseId());
    }
    return parts.join(QStringLiteral("; "));
}

// Warnings of the station category, for waiting on a refused catalogue reply.
QStringList stationWarnings;
QtMessageHandler previousHandler = nullptr;

void recordStationWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && qstrcmp(context.category, "console.stations") == 0) {
        stationWarnings << text;
        return;
    }
    previousHandler(type, context, text);
}

} // namespace

class TestStations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void catalogueUrl_data();
    void catalogueUrl();
    // First: the catalogue is fetched when the fleet connection comes up.
    void stationsWaitForCatalogue();
    void catalogue_data();
    void catalogue();
    void hostileCatalogue_data();
    void hostileCatalogue();
    void typesNotComing_data();
    void typesNotComing();
    void typesNotComingForNoStations();
    void typesFailureToldOnce_data();
    void typesFailureToldOnce();
    void load_data();
    void load();
    void merge();
    void accept_data();
    void accept();
    void reject_data();
    void reject();
    void goalPoseRemoved();
    void editing();

private:
    // Connects to the simulated master unless a connection is up or being made; the
    // catalogue is fetched when it comes up.
    void connectToMaster();
    // Connects unless connected and waits until the station types are known, so that each
    // function that needs them passes alone, not only after stationsWaitForCatalogue.
    bool stationTypesKnown();
    // Fetches the catalogue again, as a new fleet connection would.
    void fetchCatalogue();

    zel::test::PrivateSettings m_settings;
    // The fleet-master connection must be the process's first, so it is made before the link.
    std::unique_ptr<MyCom> m_comOwner;
    MyCom *m_com = nullptr;
    FleetLink m_link;
    SimFleet *m_fleet = nullptr;
    MasterRestClient *m_client = nullptr;
};

void TestStations::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_settings.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("ZEL GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("Ambrix stations test"));
    m_comOwner = std::make_unique<MyCom>();
    m_com = m_comOwner.get();
    m_client = new MasterRestClient(m_com);
    QString error;
    QVERIFY2(m_link.start(false, &error), qPrintable(error));
    m_fleet = &m_link.fleet();
}

void TestStations::cleanupTestCase()
{
    delete m_client;
    m_link.stop();
    m_comOwner.reset();
}

void TestStations::connectToMaster()
{
    if (m_com->connectionStatus() != MyCom::NotConnected)
        return;
    m_com->setServerAddress(m_fleet->masterEndpoint());
    m_com->establishConnection();
}

bool TestStations::stationTypesKnown()
{
    connectToMaster();
    return QTest::qWaitFor([this] { return !m_client->stationTypeNames().isEmpty(); }, kWait);
}

void TestStations::fetchCatalogue()
{
    QVERIFY(QMetaObject::invokeMethod(m_client, "on_mycom_connectionStatusChanged", Q_ARG(int, MyCom::Connected)));
}

void TestStations::catalogueUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("url");
    QTest::newRow("address") << "10.1.2.3" << "http://10.1.2.3:8153/data/station-types";
    QTest::newRow("address with a port") << "10.1.2.3:9000" << "http://10.1.2.3:8153/data/station-types";
    QTest::newRow("host name") << "master.local:12080" << "http://master.local:8153/data/station-types";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("only a port") << ":9000" << "";
    QTest::newRow("a path in the host") << "10.1.2.3/x?y:1" << "";
}

void TestStations::catalogueUrl()
{
    QFETCH(QString, address);
    QFETCH(QString, url);
    QCOMPARE(MasterRestClient::catalogueUrl(address).toString(), url);
}

void TestStations::stationsWaitForCatalogue()
{
    QCOMPARE(m_client->stationTypes().toStringList(), QStringList());
    StationsContainer stations;
    connect(m_client, &MasterRestClient::stationTypesReceived, &stations, &StationsContainer::stationTypesReceived);
    stations.load(m_fleet->document(QStringLiteral("smartstations")).json);
    QVERIFY(stations.isWaiting());
    QCOMPARE(stations.count(), 0);

    // The fleet master's address carries its port; the catalogue still comes from host:8153.
    QVERIFY(m_fleet->masterEndpoint().endsWith(QLatin1Char(':') + QString::number(m_fleet->masterPort())));
    QVERIFY(m_fleet->masterPort() != 8153);
    QSignalSpy received(m_client, &MasterRestClient::stationTypesReceived);
    connectToMaster();
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, kWait);
    QCOMPARE(stations.count(), 2);
    QVERIFY(!stations.isWaiting());
    QCOMPARE(state(stations), BaseState);
}

void TestStations::catalogue_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVariant>("belts");
    QTest::newRow("names sorted, a repeated name: the later")
        << QByteArray(R"({"station-types": [{"type-name": "Zeta", "number-of-belts": 3},
            {"type-name": "Alpha"}, {"type-name": "Zeta", "number-of-belts": 4, "size": [1, {"a": true}]}]})")
        << QStringList{"Alpha", "Zeta"} << QVariant(4.0);
    QTest::newRow("empty catalogue") << QByteArray(R"({"station-types": []})") << QStringList() << QVariant();
    QTest::newRow("no catalogue key") << QByteArray(R"({"types": [1]})") << QStringList() << QVariant();
}

void TestStations::catalogue()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, names);
    QFETCH(QVariant, belts);
    QVERIFY(stationTypesKnown());
    const QByteArray scenario = m_fleet->document(QStringLiteral("smartstations")).json;
    m_fleet->setStationTypes(body);
    QSignalSpy received(m_client, &MasterRestClient::stationTypesReceived);
    fetchCatalogue();
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, kWait);
    QCOMPARE(m_client->stationTypes().toStringList(), names);
    QCOMPARE(m_client->stationValue(QStringLiteral("Zeta"), QStringLiteral("number-of-belts")), belts);
    QVERIFY(!m_client->stationValue(QStringLiteral("Alpha"), QStringLiteral("number-of-belts")).isValid());
    QVERIFY(!m_client->stationValue(QStringLiteral("Lathe"), QStringLiteral("number-of-belts")).isValid());

    // Without a known type, stations wait.
    StationsContainer stations;
    stations.load(scenario);
    QCOMPARE(stations.isWaiting(), names.isEmpty());

    // Back to the scenario's catalogue.
    m_fleet->setStationTypes(ScenarioCatalogue);
    fetchCatalogue();
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, kWait);
    QCOMPARE(m_client->stationTypes().toStringList(), (QStringList{"Conveyor", "Lathe"}));
    QCOMPARE(m_client->stationValue(QStringLiteral("Lathe"), QStringLiteral("number-of-belts")), QVariant(1.0));
}

void TestStations::hostileCatalogue_data()
{
    QTest::addColumn<StationTypesServer::Reply>("reply");
    QTest::addColumn<QString>("warning");
    QTest::newRow("404 page") << StationTypesServer::Reply::NotFoundPage << "station-type request failed:.*404 Not Found";
    QTest::newRow("not JSON") << StationTypesServer::Reply::NotJson << "station-type reply refused: .*station-types: none";
    QTest::newRow("huge body") << StationTypesServer::Reply::Huge << "station-type reply refused: longer than 1048576 bytes";
}

void TestStations::hostileCatalogue()
{
    QFETCH(StationTypesServer::Reply, reply);
    QFETCH(QString, warning);
    QVERIFY(stationTypesKnown());
    const QVariant before = m_client->stationTypes();
    QVERIFY(!before.toStringList().isEmpty());
    QSignalSpy received(m_client, &MasterRestClient::stationTypesReceived);
    m_fleet->setStationTypesReply(reply);
    stationWarnings.clear();
    previousHandler = qInstallMessageHandler(recordStationWarnings);
    fetchCatalogue();
    const bool warned = QTest::qWaitFor([] { return !stationWarnings.isEmpty(); }, kWait);
    qInstallMessageHandler(previousHandler);
    m_fleet->setStationTypesReply(StationTypesServer::Reply::Catalogue);
    QVERIFY(warned);
    QCOMPARE(stationWarnings.size(), 1);
    QVERIFY2(QRegularExpression(warning).match(stationWarnings.first()).hasMatch(), qPrintable(stationWarnings.first()));
    QCOMPARE(received.count(), 0);
    QCOMPARE(m_client->stationTypes(), before);
}

void TestStations::typesNotComing_data()
{
    QTest::addColumn<TypesFailure>("failure");
    // Stations of an earlier document shown when the newer one comes.
    QTest::addColumn<bool>("shown");
    // The request has failed when the document comes; otherwise it fails while the document waits.
    QTest::addColumn<bool>("failsFirst");
    QTest::addColumn<QString>("warning");

    const QString closed = QStringLiteral("^station-type request failed: .*refused");
    const QString deadline = QStringLiteral("^station-type request failed: its whole answer did not come within 500 ms$");
    const QString notAList = QStringLiteral("^station-type reply refused: \"station-types\" is not a list");
    QTest::newRow("closed, before the document") << TypesFailure::Closed << false << true << closed;
    QTest::newRow("closed, stations shown") << TypesFailure::Closed << true << false << closed;
    QTest::newRow("past the deadline") << TypesFailure::PastDeadline << false << false << deadline;
    QTest::newRow("types not a list") << TypesFailure::NotAList << false << false << notAList;
    QTest::newRow("types not a list, before the document, stations shown")
        << TypesFailure::NotAList << true << true << notAList;
}

// A console without station types whose request for them fails: the stations document waits,
// and the operator is told so at once, in words that fit what the map shows, and once for the
// failure, however many documents wait after it. The failure is in the log.
void TestStations::typesNotComing()
{
    QFETCH(TypesFailure, failure);
    QFETCH(bool, shown);
    QFETCH(bool, failsFirst);
    QFETCH(QString, warning);
    QVERIFY(stationTypesKnown());
    QTRY_VERIFY_WITH_TIMEOUT(!m_client->isAsking(), kWait);
    StationsContainer stations;
    connect(m_client, &MasterRestClient::stationTypesReceived, &stations, &StationsContainer::stationTypesReceived);
    connect(m_client, &MasterRestClient::stationTypesFailed, &stations, &StationsContainer::stationTypesFailed);
    if (shown)
        stations.load(Base);
    // No types known, as on a console whose first request for them fails.
    m_client->takeCatalogue(R"({"station-types": []})");

    // The master answers again, and is asked.
    const auto answer = [this] {
        m_fleet->setStationTypesReachable(true);
        m_fleet->setStationTypesReply(StationTypesServer::Reply::Catalogue);
        m_fleet->setStationTypes(ScenarioCatalogue);
        m_client->setTimeout(MasterRestClient::DefaultTimeoutMs);
        fetchCatalogue();
    };
    auto answerAgain = qScopeGuard(answer);
    QString error;
    switch (failure) {
    case TypesFailure::Closed:
        QVERIFY2(m_fleet->setStationTypesReachable(false, &error), qPrintable(error));
        break;
    case TypesFailure::PastDeadline:
        m_fleet->setStationTypesReply(StationTypesServer::Reply::Held);
        // Short, for the test: the held answer never comes.
        m_client->setTimeout(500);
        break;
    case TypesFailure::NotAList:
        m_fleet->setStationTypes(R"({"station-types": 5})");
        break;
    }

    QSignalSpy told(&stations, &StationsContainer::typesMissing);
    stationWarnings.clear();
    previousHandler = qInstallMessageHandler(recordStationWarnings);
    auto recorded = qScopeGuard([] { qInstallMessageHandler(previousHandler); });
    fetchCatalogue();
    if (failsFirst)
        QTRY_VERIFY_WITH_TIMEOUT(!m_client->isAsking(), kWait);
    else
        QVERIFY(m_client->isAsking());
    stations.load(Newer);
    QVERIFY(stations.isWaiting());
    // The request on its way may still bring the types.
    if (!failsFirst)
        QCOMPARE(told.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), kWait);
    recorded.dismiss();
    qInstallMessageHandler(previousHandler);
    QCOMPARE(stationWarnings.size(), 1);
    QVERIFY2(QRegularExpression(warning).match(stationWarnings.first()).hasMatch(), qPrintable(stationWarnings.first()));

    QCOMPARE(stations.count(), shown ? 2 : 0);
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first().at(0).toString(),
             shown ? QStringLiteral("The station types have not arrived from the fleet master, so the stations shown "
                                    "are not its own.")
                   : QStringLiteral("The station types have not arrived from the fleet master, so its stations are "
                                    "not shown."));
    // What an Accept would say now, before any is pressed.
    QCOMPARE(stations.waitingNotices().join(QLatin1Char(' ')), shown ? TypesNotArrived : TypesNotArrivedNoneShown);
    // Another document, waiting as well: told already.
    stations.load(Newer + ' ');
    QVERIFY(stations.isWaiting());
    QCOMPARE(told.count(), 1);

    // Once the master answers, the types come with the next request and the stations are shown.
    answerAgain.dismiss();
    answer();
    QTRY_VERIFY_WITH_TIMEOUT(!stations.isWaiting(), kWait);
    QCOMPARE(state(stations), QStringLiteral("7 1 2 3 Lathe -1"));
    QCOMPARE(told.count(), 1);
}

// A master without stations, beside a map that shows none, misses nothing for want of the
// station types: a catalogue without types says nothing then; once a document with stations
// waits, it does.
void TestStations::typesNotComingForNoStations()
{
    StationsContainer stations;
    connect(m_client, &MasterRestClient::stationTypesReceived, &stations, &StationsContainer::stationTypesReceived);
    QSignalSpy told(&stations, &StationsContainer::typesMissing);
    m_client->takeCatalogue(R"({"station-types": []})");
    stations.load(R"({"DATA": []})");
    QVERIFY(stations.isWaiting());
    m_client->takeCatalogue(R"({"station-types": []})");
    QCOMPARE(told.count(), 0);
    stations.load(Newer);
    QVERIFY(stations.isWaiting());
    m_client->takeCatalogue(R"({"station-types": []})");
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first().at(0).toString(),
             QStringLiteral("The station types have not arrived from the fleet master, so its stations are not shown."));
    m_client->takeCatalogue(ScenarioCatalogue);
    QVERIFY(!stations.isWaiting());
}

void TestStations::typesFailureToldOnce_data()
{
    QTest::addColumn<bool>("earlierConnection"); // an earlier connection's request on its way too
    QTest::addColumn<QString>("newerAddress");   // the newer connection's address; empty: the master's
    QTest::newRow("one request") << false << QString();
    QTest::newRow("an earlier connection's request held, the newer failing first") << true << QString();
    // No request can go to it: the earlier one is given up all the same, and none is left.
    QTest::newRow("an earlier connection's request held, the newer connection's address naming no host")
        << true << ":9000";
}

// The stations wait for their types, and the request for them fails: the operator is told once,
// when no request that may still bring them is left. A request of an earlier connection is given
// up when the next connection asks (its master may be another), so it neither holds the news
// back nor tells it a second time when it ends.
void TestStations::typesFailureToldOnce()
{
    QFETCH(bool, earlierConnection);
    QFETCH(QString, newerAddress);
    QVERIFY(stationTypesKnown());
    QTRY_VERIFY_WITH_TIMEOUT(!m_client->isAsking(), kWait);
    StationsContainer stations;
    connect(m_client, &MasterRestClient::stationTypesReceived, &stations, &StationsContainer::stationTypesReceived);
    connect(m_client, &MasterRestClient::stationTypesFailed, &stations, &StationsContainer::stationTypesFailed);
    const auto requestsOnTheirWay = [this] {
        const auto replies = m_client->findChildren<QNetworkReply *>();
        return std::count_if(replies.cbegin(), replies.cend(), [](const QNetworkReply *r) { return !r->isFinished(); });
    };
    const auto answerAgain = qScopeGuard([this] {
        m_com->setServerAddress(m_fleet->masterEndpoint());
        m_fleet->setStationTypesReply(StationTypesServer::Reply::Catalogue);
        m_client->setTimeout(MasterRestClient::DefaultTimeoutMs);
        fetchCatalogue();
        QTRY_VERIFY_WITH_TIMEOUT(!m_client->stationTypeNames().isEmpty(), kWait);
    });
    m_client->takeCatalogue(R"({"station-types": []})");
    m_fleet->setStationTypesReply(StationTypesServer::Reply::Held);
    QSignalSpy failed(m_client, &MasterRestClient::stationTypesFailed);
    QSignalSpy told(&stations, &StationsContainer::typesMissing);
    if (earlierConnection)
        fetchCatalogue();
    // The newer request runs out of its time first; an earlier one would be held for longer.
    m_client->setTimeout(300);
    if (!newerAddress.isEmpty()) {
        m_com->setServerAddress(newerAddress);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^no station types fetched, the fleet-master address names no host"));
    }
    fetchCatalogue();
    stations.load(Newer);
    QVERIFY(stations.isWaiting());
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kWait);
    QCOMPARE(told.count(), 1);
    // Whatever is still held is answered now, as a failure too.
    m_fleet->setStationTypesReply(StationTypesServer::Reply::NotJson);
    QTRY_COMPARE_WITH_TIMEOUT(requestsOnTheirWay(), 0, kWait);
    QVERIFY(!m_client->isAsking());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(told.count(), 1);
}

void TestStations::load_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("refused");
    QTest::newRow("stations") << Base << BaseState << false;
    QTest::newRow("missing keys and wrong kinds")
        << QByteArray(R"({"DATA": [{"id": 5, "stationType": 3}, {"id": 4, "x": "1", "approachLocation": 7.5}]})")
        << QStringLiteral("4 0 0 0  7; 5 0 0 0  0") << false;
    QTest::newRow("a repeated id: the later entry")
        << QByteArray(R"({"DATA": [{"id": 3, "stationType": "Lathe"}, {"id": 3, "stationType": "Conveyor"}]})")
        << QStringLiteral("3 0 0 0 Conveyor 0") << false;
    QTest::newRow("no DATA") << QByteArray("{}") << QString() << false;
    QTest::newRow("not JSON") << QByteArray("{\"DATA\": [") << BaseState << true;
    QTest::newRow("a key twice") << QByteArray(R"({"DATA": [], "DATA": []})") << BaseState << true;
}

void TestStations::load()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, expected);
    QFETCH(bool, refused);
    QVERIFY(stationTypesKnown());
    StationsContainer stations;
    if (refused) {
        stations.load(Base);
        // By the container, or by the reader for what the toolkit would read otherwise.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("stations document refused|refused: the stations document"));
    }
    stations.load(document);
    QCOMPARE(state(stations), expected);
    for (const QVariant &value : stations.stations())
        QCOMPARE(value.value<Station *>()->parent(), &stations);
}

void TestStations::merge()
{
    QVERIFY(stationTypesKnown());
    StationsContainer stations;
    stations.load(Base);
    QPointer<Station> kept = stations.findStation(1);
    QPointer<Station> gone = stations.findStation(2);
    QSignalSpy count(&stations, &StationsContainer::countChanged);
    QSignalSpy type(kept.data(), &Station::stationTypeChanged);
    QSignalSpy docking(kept.data(), &Station::dockingPoseIdChanged);
    QSignalSpy pose(kept.data(), &Station::poseChanged);
    QSignalSpy removed(gone.data(), &Station::removed);

    // The same bytes are ignored, unless forced.
    stations.load(Base);
    QCOMPARE(count.count(), 0);
    stations.load(Base, true);
    QCOMPARE(count.count(), 1);

    // Type and approach location change without their signals; the scene reads them after countChanged.
    stations.load(R"({"DATA": [{"id": 1, "x": 17, "y": 12.5, "phi": 90, "stationType": "Conveyor", "approachLocation": 3},
        {"id": 6, "x": 1, "y": 2, "phi": 3, "stationType": "Lathe", "approachLocation": -1}]})");
    QCOMPARE(state(stations), QStringLiteral("1 17 12.5 90 Conveyor 3; 6 1 2 3 Lathe -1"));
    QCOMPARE(stations.findStation(1), kept.data());
    QVERIFY(!gone);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(pose.count(), 1);
    QCOMPARE(type.count(), 0);
    QCOMPARE(docking.count(), 0);
    QCOMPARE(count.count(), 2);
    QCOMPARE(count.last().first().toInt(), 2);

    // Nothing before and nothing now: no merge.
    StationsContainer empty;
    QSignalSpy emptyCount(&empty, &StationsContainer::countChanged);
    empty.load(R"({"DATA": []})");
    QCOMPARE(emptyCount.count(), 0);
}

void TestStations::accept_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("notice");
    QTest::newRow("as loaded") << Edit([](StationsContainer &) {})
                               << QStringLiteral("ReplaceStations Station 1 17 12 90 Lathe 2 Station 2 10 3 0 Conveyor -1")
                               << QString() << QString();
    QTest::newRow("none") << Edit([](StationsContainer &c) {
        c.removeStation(1);
        c.removeStation(2);
    }) << QStringLiteral("ReplaceStations") << QString() << QString();
    QTest::newRow("a document without stations") << Edit([](StationsContainer &c) {
        c.load(R"({"DATA": []})");
    }) << QStringLiteral("ReplaceStations") << QString() << QString();
    QTest::newRow("moved, retyped, new with the first type")
        << Edit([](StationsContainer &c) {
               c.findStation(1)->setPose(1.5, -2.25, 33.333333);
               c.findStation(1)->setDockingPoseId(3);
               c.findStation(2)->setStationType(QStringLiteral("Lathe"));
               c.addNewStation(4, 5);
           })
        << QStringLiteral("ReplaceStations Station 1 1.5 -2.25 33.3333 Lathe 3 Station 2 10 3 0 Lathe -1 "
                          "Station 3 4 5 0 Conveyor -1")
        << QString() << QString();
    // A type that is empty or holds white space would shift the words of the command; the
    // operator is told which station holds back the whole set.
    QTest::newRow("a blank in a type") << Edit([](StationsContainer &c) {
        c.findStation(2)->setStationType(QStringLiteral("Big Lathe"));
    }) << QString() << QStringLiteral("The station type of station 2 holds white space.") << QString();
    QTest::newRow("a tab in a type") << Edit([](StationsContainer &c) {
        c.findStation(1)->setStationType(QStringLiteral("Lathe\t1"));
    }) << QString() << QStringLiteral("The station type of station 1 holds white space.") << QString();
    QTest::newRow("a line break in a type") << Edit([](StationsContainer &c) {
        c.findStation(1)->setStationType(QStringLiteral("Lathe\nAbortMapping"));
    }) << QString() << QStringLiteral("The station type of station 1 holds white space.") << QString();
    QTest::newRow("an empty type") << Edit([](StationsContainer &c) {
        c.findStation(1)->setStationType(QString());
    }) << QString() << QStringLiteral("Station 1 has no station type.") << QString();
    QTest::newRow("the first of two in id order") << Edit([](StationsContainer &c) {
        c.findStation(2)->setStationType(QString());
        c.findStation(1)->setStationType(QStringLiteral("Big Lathe"));
    }) << QString() << QStringLiteral("The station type of station 1 holds white space.") << QString();
    // While the master's document waits for the types, the set here is not the master's:
    // replacing the master's with it would delete the master's stations.
    QTest::newRow("nothing shown, the document waits") << Edit([](StationsContainer &c) {
        c.load(R"({"DATA": []})");
        withoutTypes([&] { c.load(Base); });
    }) << QString() << QString() << TypesNotArrivedNoneShown;
    QTest::newRow("a newer document waits") << Edit([](StationsContainer &c) {
        withoutTypes([&] { c.load(Newer); });
    }) << QString() << QString() << TypesNotArrived;
    // No type can be chosen for it meanwhile: the waiting, not the station, holds the stations back.
    QTest::newRow("a station added while the document waits") << Edit([](StationsContainer &c) {
        withoutTypes([&] {
            c.load(Newer);
            c.addNewStation(4, 5);
        });
    }) << QString() << QString() << TypesNotArrived;
}

void TestStations::accept()
{
    QFETCH(Edit, edit);
    QFETCH(QString, command);
    QFETCH(QString, refusal);
    QFETCH(QString, notice);
    QVERIFY(stationTypesKnown());
    // The request of an Accept before this one has been answered: this one asks again.
    QTRY_VERIFY_WITH_TIMEOUT(!m_client->isAsking(), kWait);
    StationsContainer stations;
    stations.load(Base);
    edit(stations);
    const QString local = state(stations);
    QCOMPARE(stations.refusalReason(), refusal);
    QCOMPARE(stations.waitingNotices().join(QLatin1Char(' ')), notice);
    m_fleet->clearFrames();
    if (command.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(notice.isEmpty() ? "stations not sent: station \\d+ has the station type"
                                                                               : "stations not sent: the stations document waits"));
    stations.acceptChanges();
    // A marker after it: what arrives first shows whether the stations went out.
    QVERIFY(FleetCommand::send(QStringLiteral("ClearError 4")));
    QCOMPARE(m_link.commands(command.isEmpty() ? 1 : 2),
             (command.isEmpty() ? QStringList{"ClearError 4"} : QStringList{command, "ClearError 4"}));
    QCOMPARE(state(stations), local);
}

void TestStations::reject_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::newRow("nothing changed") << Edit([](StationsContainer &) {});
    QTest::newRow("moved and retyped") << Edit([](StationsContainer &c) {
        c.findStation(1)->setPose(0, 0, 0);
        c.findStation(2)->setStationType(QStringLiteral("Lathe"));
        c.findStation(2)->setDockingPoseId(1);
    });
    QTest::newRow("added and removed") << Edit([](StationsContainer &c) {
        c.addNewStation(1, 1);
        c.removeStation(1);
    });
}

void TestStations::reject()
{
    QFETCH(Edit, edit);
    QVERIFY(stationTypesKnown());
    StationsContainer stations;
    stations.load(Base);
    edit(stations);
    stations.rejectChanges();
    QCOMPARE(state(stations), BaseState);
}

void TestStations::goalPoseRemoved()
{
    QVERIFY(stationTypesKnown());
    GoalPoseContainer goalPoses;
    StationsContainer stations;
    stations.load(R"({"DATA": [{"id": 1, "stationType": "Lathe", "approachLocation": 2},
        {"id": 2, "stationType": "Lathe", "approachLocation": 3}, {"id": 3, "stationType": "Lathe", "approachLocation": 2}]})");
    QSignalSpy first(stations.findStation(1), &Station::dockingPoseIdChanged);
    QSignalSpy second(stations.findStation(2), &Station::dockingPoseIdChanged);
    goalPoses.removeGoalPose(2);
    QCOMPARE(state(stations), QStringLiteral("1 0 0 0 Lathe -1; 2 0 0 0 Lathe 3; 3 0 0 0 Lathe -1"));
    QCOMPARE(first.count(), 1);
    QCOMPARE(second.count(), 0);
}

void TestStations::editing()
{
    QVERIFY(stationTypesKnown());
    StationsContainer stations;
    stations.load(R"({"DATA": [{"id": 1, "x": 1, "stationType": "Lathe"}, {"id": 3, "x": 2, "stationType": "Lathe"}]})");
    stations.addNewStation(0.25, 0.5);
    QCOMPARE(state(stations), QStringLiteral("1 1 0 0 Lathe 0; 2 0.25 0.5 0 Conveyor -1; 3 2 0 0 Lathe 0"));
    QCOMPARE(stations.findStationAt(0.9, 0.1).value<Station *>()->id(), 1);
    QVERIFY(!stations.findStationAt(2.5, 0).isValid());

    // Writing the pose copies the values; the station keeps its own pose object.
    Station *station = stations.findStation(3);
    Pose *own = station->pose();
    Pose other(4, 5, 6);
    QSignalSpy pose(station, &Station::poseChanged);
    QVERIFY(station->setProperty("pose", QVariant::fromValue(&other)));
    QCOMPARE(station->pose(), own);
    QCOMPARE(state(stations).section(QStringLiteral("; "), 2), QStringLiteral("3 4 5 6 Lathe 0"));
    QCOMPARE(pose.count(), 1);

    QSignalSpy count(&stations, &StationsContainer::countChanged);
    QPointer<Station> removed = station;
    stations.removeStation(3);
    stations.removeStation(9);
    QVERIFY(!removed);
    QCOMPARE(count.count(), 2);
    QCOMPARE(stations.count(), 2);
}

ZEL_TEST_GUILESS_MAIN(TestStations)
#include "tst_stations.moc"
