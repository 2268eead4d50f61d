// The path-network editor's edit of the site against a simulated fleet master: one Accept sends
// the goal poses, the stations and the path network together or none of them; the master's
// documents during an edit leave it as it is when they are its own or the console's answers,
// and end it otherwise; a station's approach pose stays the master's until the operator
// deletes its goal pose; a refusal is told again after a readable document; the station types
// are asked for again once a request has ended at its time limit, and a stations document that
// waited for them when the editor opened is shown in the edit when they come; a site that
// arrives after the editor opened ends the edit with a notice that says so.

#include "simfleet/simfleet.h"
#include "api2/workerthread.h"
#include "srcs/base/fleetcommand.h"
#include "srcs/base/fleetcomponent.h"
#include "srcs/base/fleetsendgate.h"
#include "srcs/base/noticeboard.h"
#include "srcs/robots/masterrestclient.h"
#include "srcs/site/masterdocument.h"
#include "srcs/site/siteedit.h"
#include "srcs/site/sitearrival.h"
#include "tests/api2/busserver.h"
#include "tests/common/privatesettings.h"
#include "tests/common/testtiming.h"
#include "tests/srcs/edittesting.h"
#include "tests/srcs/fleetlink.h"
#include "tests/srcs/modelobjects.h"
#include "tests/srcs/pathnetworktesting.h"
#include "tests/srcs/sitestate.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using zel::simfleet::ClientFrame;
using zel::simfleet::Document;
using zel::simfleet::SimFleet;

using Edit = std::function<void(ModelObjects &)>;
Q_DECLARE_METATYPE(Edit)

namespace {

const int kWait = zel::test::patience(30000);
const QString CommandTopic = QStringLiteral("fleetcom_request");
const QString NetworkTopic = QStringLiteral("pathnetwork_edited");
const QString MasterSite = QStringLiteral("poses 1 1 1 0 pose; 3 4 1 90 parking | stations 1 4 3 90 Lathe 3"
                                          " | paths 1: 1 1, 4 1 | areas 0 0, 2 0, 2 2, 0 2");
// The master's site without a path network it could be read from.
const QString SiteWithoutNetwork = QStringLiteral("poses 1 1 1 0 pose; 3 4 1 90 parking | stations 1 4 3 90 Lathe 3"
                                                  " | paths  | areas ");

const char Scenario[] = R"({
  "maps": [{"name": "Hall", "width": 20, "height": 15, "resolution": 0.05, "offset": [0, 0], "markers": []}],
  "defaultMap": "Hall",
  "robots": [{"id": 2, "loop": [[1, 2], [5, 2]], "state": "idle", "sub-state": ""}],
  "locations": [{"id": 1, "x": 1, "y": 1, "phi": 0, "type": "pose"}, {"id": 3, "x": 4, "y": 1, "phi": 90, "type": "parking"}],
  "stations": [{"id": 1, "x": 4, "y": 3, "phi": 90, "stationType": "Lathe", "approachLocation": 3}],
  "stationTypes": [{"type-name": "Lathe"}],
  "paths": [{"direction": 1, "width": 1.0, "nodes": [[1, 1], [4, 1]]}],
  "areas": [[[0, 0], [2, 0], [2, 2], [0, 2]]],
  "jobs": []
})";

const QStringList SiteTopics{"smartlocations", "smartstations", "pathnetwork"};

// The scenario's station-type catalogue, as the simulated master serves it.
const QByteArray Catalogue = R"({"station-types":[{"type-name":"Lathe"}]})";
// An Accept while the stations wait for the types: what stays true, what holds until they come,
// then what holds until the request for them ends.
const QString TypesNotSent = QStringLiteral("Nothing was sent: the station types had not arrived from the fleet "
                                            "master. The edit is closed, and its changes are gone.");
const QString TypesMissingShown = QStringLiteral("The station types have not arrived from the fleet master, so the "
                                                 "stations shown are not its own.");
const QString TypesAskedFor = QStringLiteral("The console asks the fleet master for them again.");
const QString TypesAwaited = QStringLiteral("The console is still waiting for the fleet master to answer its request "
                                            "for them.");
const QString SiteChanged = QStringLiteral("The fleet master changed the site: the changes were not sent.");
const QString SiteArrived = QStringLiteral("The fleet master's site arrived after the editor opened: the changes were "
                                           "not sent.");
// A stations document other than the scenario's: its station 1, docked at goal pose 3, and a
// station 2.
const QByteArray TwoStations = R"({"DATA": [{"id": 1, "x": 4, "y": 3, "phi": 90, "stationType": "Lathe", "approachLocation": 3},
    {"id": 2, "x": 6, "y": 3, "phi": 0, "stationType": "Lathe", "approachLocation": 1}]})";

// An edit whose parts name goal poses: a path ending on a new goal pose, a goal pose inside the
// area, and station 1's approach pose deleted.
void editNamingGoalPoses(ModelObjects &m)
{
    m.network->addNode(6, 6);
    m.network->addNode(8, 6);
    m.network->acceptNewPath();
    m.goalPoses->addNewGoalPose(8, 6);
    m.goalPoses->addNewGoalPose(1.5, 1.5);
    m.goalPoses->removeGoalPose(3);
    // And a station the master could not take: a kind that cannot be read is told first.
    m.stations->findStation(1)->setStationType(QString());
}

// An edit of each kind, accepted in the tests of the master's answers.
struct KindEdit
{
    const char *name;
    QString topic;
    Edit edit;
};

QVector<KindEdit> kindEdits()
{
    return {
        {"path network", "pathnetwork",
         [](ModelObjects &m) {
             m.network->addNode(6, 6);
             m.network->addNode(8, 6);
             m.network->acceptNewPath();
         }},
        {"goal poses", "smartlocations", [](ModelObjects &m) { m.goalPoses->addNewGoalPose(9, 9); }},
        {"stations", "smartstations", [](ModelObjects &m) { m.stations->findStation(1)->setPose(5, 3, 90); }},
    };
}

// The scenario's path network as a master might write it itself: its own indentation and
// attribute order, another path id, numbers with digits the console does not write.
const QByteArray MasterOwnNetwork = R"(<root>
    <paths>
        <path width="1.0" id="5" direction="1">
            <nodes>
                <node id="1"><x>1.0</x><y>1</y></node>
                <node id="2"><x>4.00</x><y>1</y></node>
            </nodes>
        </path>
    </paths>
    <areas>
        <area id="0"><point y="0" x="0"/><point x="2" y="0"/><point x="2" y="2"/><point x="0" y="2"/></area>
    </areas>
</root>
)";

// The site with that network, whose path keeps the master's id.
const QString MasterOwnSite = QString(MasterSite).replace(QStringLiteral("paths 1:"), QStringLiteral("paths 5:"));

// The goal poses and stations held, as the master's documents would give them.
QByteArray locationsOf(const GoalPoseContainer *goalPoses)
{
    QJsonArray data;
    for (const QVariant &value : goalPoses->goalPoses()) {
        const GoalPose *g = value.value<GoalPose *>();
        data << QJsonObject{{"id", g->id()}, {"x", g->x()}, {"y", g->y()}, {"phi", g->phi()},
                            {"type", GoalPose::typeWord(g->type())}};
    }
    return QJsonDocument(QJsonObject{{"DATA", data}}).toJson(QJsonDocument::Compact);
}

QByteArray stationsOf(const StationsContainer *stations)
{
    QJsonArray data;
    for (const QVariant &value : stations->stations()) {
        const Station *s = value.value<Station *>();
        data << QJsonObject{{"id", s->id()},   {"x", s->x()},
                            {"y", s->y()},     {"phi", s->phi()},
                            {"stationType", s->stationType()}, {"approachLocation", s->dockingPoseId()}};
    }
    return QJsonDocument(QJsonObject{{"DATA", data}}).toJson(QJsonDocument::Compact);
}

// What the model holds of the kind of `topic`, as the master's document would give it back: its
// answer to an Accept of the kind.
QByteArray answerOf(const QString &topic, ModelObjects &m)
{
    if (topic == QLatin1String("pathnetwork"))
        return m.network->save() + ' ';
    return topic == QLatin1String("smartlocations") ? locationsOf(m.goalPoses) : stationsOf(m.stations);
}

// What an Accept held for kinds not come in this connection says, as a pattern with the kinds
// for %1: that it may go as it is after the bound, and what it then does at the master.
QString heldPattern()
{
    return QStringLiteral(
        "^Nothing was sent: the fleet master had not yet sent its %1 in this connection, so the map might not have "
        "shown its site\\. Press Accept again once that has come, or after \\d+ s to send the edit as it is: Accept "
        "then replaces the fleet master's goal poses, stations and path network with what the map shows, and a kind "
        "the map shows none of is emptied at the fleet master\\.$");
}

// How a request for the station types ends.
enum RequestEnd { Answered, Failed, GivenUp };

} // namespace

class TestSiteEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void kindUnreadSendsNothing_data();
    void kindUnreadSendsNothing();
    void oneCheckForTheWholeAccept_data();
    void oneCheckForTheWholeAccept();
    void topicNotTakenSendsNothing_data();
    void topicNotTakenSendsNothing();
    void connectionIsTheFirstReason();
    void typesAskedAgain_data();
    void typesAskedAgain();
    void typesStillAwaited();
    void typesComeDuringEdit_data();
    void typesComeDuringEdit();
    void stationsChangedWhileTypesWait_data();
    void stationsChangedWhileTypesWait();
    void movedAgainAfterCancelWhileTypesWait();
    void approachToAGoalPoseIdGivenAgain_data();
    void approachToAGoalPoseIdGivenAgain();
    void firstDocumentAfterEditorOpened_data();
    void firstDocumentAfterEditorOpened();
    void lostUpdate_data();
    void lostUpdate();
    void acceptWhileTheSiteArrives_data();
    void acceptWhileTheSiteArrives();
    void acceptBeforeTheSiteCame_data();
    void acceptBeforeTheSiteCame();
    void lastBytesOfAnEarlierConnection_data();
    void lastBytesOfAnEarlierConnection();
    void editAfterReconnectStandsOnNoEarlierWaiting();
    void earlierStationsDoNotCount_data();
    void earlierStationsDoNotCount();
    void boundCountedFromEachConnection();
    void acceptAfterTheConnectionEnded();
    void acceptAfterTheConnectionStored_data();
    void acceptAfterTheConnectionStored();
    void staleAnswersForgotten_data();
    void staleAnswersForgotten();
    void ownSiteAgainAfterAccept_data();
    void ownSiteAgainAfterAccept();
    void editReopenedBeforeTheAnswer_data();
    void editReopenedBeforeTheAnswer();
    void masterWrittenEchoKeepsTheEdit();
    void heldNetworkNotParsedAgain();
    void unreadThenTheSameNetworkKeepsTheEdit();
    void ownAnswerKeepsTheNextEdit();
    void approachPoseStaysTheMasters();
    void refusalToldAgainAfterReadable();
    void typesNoticesAfterAccept_data();
    void typesNoticesAfterAccept();
    void unreadToldWhileItHolds_data();
    void unreadToldWhileItHolds();
    void acceptLostWithTheConnection_data();
    void acceptLostWithTheConnection();

private:
    bool reconnect();
    // The console connected to `master`, which publishes nothing: the scenario's site delivered
    // as if it had, `own` in place of the master's document of its topic when given.
    bool takeOver(const zel::veldo::api2::test::BusServer &master, const QString &topic = QString(),
                  const QByteArray &own = QByteArray());
    void deliver(const QString &topic, const QByteArray &document);
    // `bus` taken over as the master (takeOver()), with the scenario's site shown, and `edit` of
    // it accepted there.
    void acceptedAt(const zel::veldo::api2::test::BusServer &bus, const Edit &edit);
    // The station types forgotten, and a stations document that then waits for them, while the
    // scenario's site stays shown.
    void stationsWaitForTypes(const QByteArray &stations);
    // The station types come, as `catalogue` gives them.
    void typesCome(const QByteArray &catalogue);
    // In a new connection, whose request for the station types the master holds (the caller
    // has it answer them again afterwards): `client`, a catalogue client made here, has its
    // request on its way, and the master's stations document waits for them.
    void stationsWaitForHeldTypes(std::unique_ptr<MasterRestClient> &client);
    // The commands that arrived at the master up to a last command of the test's own, which
    // arrives after every command sent before it, then the documents of other topics that
    // arrived, sorted: topics keep no order among themselves.
    QStringList framesUpToMarker();

    zel::test::PrivateSettings m_settings;
    std::unique_ptr<ModelObjects> m_model;
    std::unique_ptr<SiteEdit> m_edit;
    std::unique_ptr<MasterRestClient> m_catalogue;
    std::unique_ptr<SimFleet> m_sim;
    QMap<QString, QByteArray> m_originals;
};

void TestSiteEdit::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_settings.isValid());
    QString error;
    m_sim = startScenarioFleet(Scenario, &error);
    QVERIFY2(m_sim, qPrintable(error));
    // The site documents stay the ones given, without periodic copies between.
    m_sim->holdDocuments(true);
    for (const QString &topic : SiteTopics)
        m_originals.insert(topic, m_sim->document(topic).json);
    m_model = std::make_unique<ModelObjects>();
    m_model->com->setServerAddress(m_sim->masterEndpoint());
    m_edit = std::make_unique<SiteEdit>();
}

void TestSiteEdit::cleanupTestCase()
{
    m_edit.reset();
    m_catalogue.reset();
    m_model.reset();
    m_sim.reset();
}

// Each row starts on the scenario's site, in a connection of its own (a refusal is told once
// in each), with the station types known.
void TestSiteEdit::init()
{
    m_edit->cancel();
    m_model->com->setServerAddress(m_sim->masterEndpoint());
    m_edit->setSendCheck([](const QString &what) { return FleetSendGate::admitOrRefuse(what); });
    if (!m_catalogue)
        typesCome(Catalogue);
    for (const QString &topic : SiteTopics)
        QVERIFY(m_sim->publish(Document{topic, m_originals.value(topic), {}, {}}));
    // The wait below ends only once the new connection's own documents have come: a site that
    // already matched could let one of them arrive during the row, and end a refusal the row
    // has just made.
    const SiteDocuments masterSite{m_originals.value(QStringLiteral("smartlocations")),
                                   m_originals.value(QStringLiteral("smartstations")),
                                   m_originals.value(QStringLiteral("pathnetwork"))};
    QVERIFY(endConnectionWithSiteInOtherBytes(*m_model, masterSite, kWait));
    QVERIFY(reconnect());
    // A kind refused in the last row keeps showing its last site until the master's document of
    // it comes in the new connection: the site alone does not say that it came.
    const auto masterSiteRead = [this, &masterSite] {
        return holdsLastDocuments(*m_model, masterSite) && siteState() == MasterSite
               && !m_model->goalPoses->document().isUnread()
               && !m_model->stations->document().isUnread() && !m_model->network->document().isUnread();
    };
    QTRY_VERIFY_WITH_TIMEOUT(masterSiteRead(), kWait);
    m_sim->clearFrames();
}

bool TestSiteEdit::takeOver(const zel::veldo::api2::test::BusServer &master, const QString &topic, const QByteArray &own)
{
    m_model->com->setServerAddress(master.address());
    if (!reconnect())
        return false;
    for (const QString &kind : SiteTopics)
        deliver(kind, kind == topic ? own : m_originals.value(kind));
    return true;
}

bool TestSiteEdit::reconnect()
{
    return reconnectConsole(m_model->com, kWait);
}

void TestSiteEdit::deliver(const QString &topic, const QByteArray &document)
{
    if (topic == QLatin1String("smartlocations"))
        m_model->fleet->smartlocationsEvent(document.constData(), uint(document.size()));
    else if (topic == QLatin1String("smartstations"))
        m_model->fleet->smartstationsEvent(document.constData(), uint(document.size()));
    else
        m_model->fleet->pathnetworkEvent(document.constData(), uint(document.size()));
    // Site documents are applied in a turn of their own: what follows expects this one applied.
    QVERIFY(QTest::qWaitFor([this] { return !m_model->fleet->applyingSiteDocuments(); }, kWait));
}

void TestSiteEdit::acceptedAt(const zel::veldo::api2::test::BusServer &bus, const Edit &edit)
{
    QVERIFY(takeOver(bus));
    QCOMPARE(siteState(), MasterSite);
    m_edit->begin();
    edit(*m_model);
    QVERIFY(m_edit->acceptEdit().sent);
}

void TestSiteEdit::stationsWaitForTypes(const QByteArray &stations)
{
    m_catalogue.reset();
    deliver(QStringLiteral("smartstations"), stations);
    QVERIFY(m_model->stations->isWaiting());
    QCOMPARE(siteState(), MasterSite);
}

void TestSiteEdit::typesCome(const QByteArray &catalogue)
{
    m_catalogue = std::make_unique<MasterRestClient>(m_model->com);
    connect(m_catalogue.get(), &MasterRestClient::stationTypesReceived, m_model->stations,
            &StationsContainer::stationTypesReceived);
    m_catalogue->takeCatalogue(catalogue);
}

void TestSiteEdit::stationsWaitForHeldTypes(std::unique_ptr<MasterRestClient> &client)
{
    m_catalogue.reset();
    m_sim->setStationTypesReply(zel::simfleet::StationTypesServer::Reply::Held);
    client = std::make_unique<MasterRestClient>(m_model->com);
    connect(client.get(), &MasterRestClient::stationTypesReceived, m_model->stations,
            &StationsContainer::stationTypesReceived);
    connect(client.get(), &MasterRestClient::stationTypesFailed, m_model->stations,
            &StationsContainer::stationTypesFailed);
    // Long enough for the test to press Accept before it.
    client->setTimeout(10 * kWait);
    QVERIFY(reconnect());
    QTRY_VERIFY_WITH_TIMEOUT(client->isAsking(), kWait);
    deliver(QStringLiteral("smartstations"), m_originals.value(QStringLiteral("smartstations")) + ' ');
    QVERIFY(m_model->stations->isWaiting());
}

QStringList TestSiteEdit::framesUpToMarker()
{
    m_model->fleet->clearError(99);
    const QString marker = QStringLiteral("fleetcom_request ClearError");
    QStringList commands, documents;
    // Without the marker the list lacks it, and the caller's comparison says so.
    if (!QTest::qWaitFor([&] {
            commands.clear();
            documents.clear();
            for (const ClientFrame &frame : m_sim->frames()) {
                if (frame.topic == CommandTopic)
                    commands << frame.topic + QLatin1Char(' ') + frame.text.section(' ', 0, 0);
                else
                    documents << frame.topic + QLatin1Char(' ');
            }
            return commands.contains(marker);
        }, kWait))
        qWarning("the marker command did not arrive");
    commands = commands.mid(0, commands.indexOf(marker) + 1);
    documents.sort();
    m_sim->clearFrames();
    return commands + documents;
}

void TestSiteEdit::kindUnreadSendsNothing_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("whileOpen");
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<QString>("after");

    const QString goalPoses = QStringLiteral("Nothing was sent: the fleet master's last goal poses could not be read.");
    const QString stations = QStringLiteral("Nothing was sent: the fleet master's last stations could not be read.");
    const QString network = QStringLiteral("Nothing was sent: the fleet master's last path network could not be read.");
    const QByteArray badJson(R"({"DATA": [)");
    const QByteArray badXml("<root><paths>");
    for (const bool open : {false, true}) {
        const char *when = open ? ", refused while the editor is open" : "";
        QTest::addRow("goal poses unread%s", when)
            << "smartlocations" << badJson << open << QStringList{goalPoses} << MasterSite;
        QTest::addRow("stations unread%s", when)
            << "smartstations" << badJson << open << QStringList{stations} << MasterSite;
        QTest::addRow("path network unread%s", when)
            << "pathnetwork" << badXml << open << QStringList{network} << SiteWithoutNetwork;
    }
    // Not the master's either: they may dock at a goal pose the edit deletes.
    // No catalogue client: nothing asks for them, and the notice does not say it does.
    QTest::addRow("stations waiting for their types")
        << "smartstations" << QByteArray() << false
        << QStringList{TypesNotSent, TypesMissingShown}
        << MasterSite;
}

// While the copy of one kind is not the master's, Accept sends no kind at all, since the others
// name its goal poses: the edit ends as Cancel does, with a notice naming the kind. A refusal
// while the editor is open says at once that Accept will send nothing.
void TestSiteEdit::kindUnreadSendsNothing()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, document);
    QFETCH(bool, whileOpen);
    QFETCH(QStringList, notices);
    QFETCH(QString, after);

    NoticeBoard board;
    MasterDocument &kind = topic == QLatin1String("smartlocations") ? m_model->goalPoses->document()
                           : topic == QLatin1String("smartstations") ? m_model->stations->document()
                                                                     : m_model->network->document();
    QSignalSpy told(&kind, &MasterDocument::unread);
    if (whileOpen)
        m_edit->begin();
    if (document.isEmpty()) {
        // The catalogue goes, and a stations document comes: it waits for the types.
        m_catalogue.reset();
        deliver(topic, m_originals.value(topic) + ' ');
        QVERIFY(m_model->stations->isWaiting());
    } else {
        // Ten copies, each in other bytes, so that each is read: the operator is told once.
        for (int i = 0; i < 10; ++i)
            deliver(topic, document + QByteArray(i, ' '));
        QCOMPARE(told.count(), 1);
        const QString text = told.first().at(0).toString();
        QVERIFY2(text.startsWith(QStringLiteral("The fleet master's ")), qPrintable(text));
        QCOMPARE(board.text().contains(QStringLiteral("Accept will send nothing of this edit.")), whileOpen);
    }
    if (!whileOpen)
        m_edit->begin();
    editNamingGoalPoses(*m_model);
    QVERIFY(siteState() != after);
    // Stations that will be thrown away are not for the operator to mend.
    if (m_model->stations->document().isUnread())
        QCOMPARE(m_model->stations->refusalReason(), QString());

    const SiteEdit::Outcome outcome = m_edit->acceptEdit();
    QVERIFY(!outcome.sent);
    QVERIFY(!outcome.open);
    QVERIFY(!m_edit->isOpen());
    QCOMPARE(outcome.notices, notices);
    runDeferredDeletes();
    QCOMPARE(siteState(), after);
    QCOMPARE(framesUpToMarker(), QStringList{"fleetcom_request ClearError"});
    m_catalogue.reset();
}

void TestSiteEdit::oneCheckForTheWholeAccept_data()
{
    QTest::addColumn<bool>("firstAnswer");
    QTest::newRow("yes once, then no") << true;
    QTest::newRow("no") << false;
}

// The connection is asked once for the whole Accept: a connection that ends between the parts
// cannot send some and not the others.
void TestSiteEdit::oneCheckForTheWholeAccept()
{
    QFETCH(bool, firstAnswer);
    int asked = 0;
    m_edit->setSendCheck([&](const QString &) {
        ++asked;
        return asked == 1 && firstAnswer ? fleetComponent() : nullptr;
    });
    m_edit->begin();
    m_model->network->addNode(6, 6);
    m_model->network->addNode(8, 6);
    m_model->goalPoses->addNewGoalPose(8, 6);
    m_model->stations->findStation(1)->setPose(4, 3.5, 90);

    const SiteEdit::Outcome outcome = m_edit->acceptEdit();
    QCOMPARE(asked, 1);
    QCOMPARE(outcome.sent, firstAnswer);
    QVERIFY(!outcome.open);
    QVERIFY(outcome.notices.isEmpty());
    m_edit->setSendCheck([](const QString &what) { return FleetSendGate::admitOrRefuse(what); });
    // The network's document on a topic of its own, which need not arrive before the marker.
    if (firstAnswer)
        QVERIFY(m_sim->waitForFrames(QStringLiteral("pathnetwork_edited"), 1, kWait));
    const QStringList all{"fleetcom_request ReplacePositions", "fleetcom_request ReplaceStations",
                          "fleetcom_request ClearError", "pathnetwork_edited "};
    QCOMPARE(framesUpToMarker(), firstAnswer ? all : QStringList{"fleetcom_request ClearError"});
    if (!firstAnswer) {
        runDeferredDeletes();
        QCOMPARE(siteState(), MasterSite);
    }
}

void TestSiteEdit::topicNotTakenSendsNothing_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("networkAlone"); // only the path network edited
    QTest::addColumn<QString>("notice");
    const QString why = QStringLiteral("every Accept of the site sends the path network, the goal poses and the "
                                       "stations together, edited or not, since the path network and the stations "
                                       "name goal poses.");
    QTest::newRow("path network") << NetworkTopic << false
                                  << "The fleet master does not take the path network from this console: nothing was "
                                     "sent.\nThis Accept would have sent the path network on it: "
                                         + why;
    const QString commands = "The fleet master does not take fleet commands from this console: nothing was sent.\n"
                             "This Accept would have sent the goal poses and stations on it: "
                             + why;
    QTest::newRow("fleet commands") << CommandTopic << false << commands;
    // The goal poses and stations go as fleet commands even when only the network was edited.
    QTest::newRow("fleet commands, network edited alone") << CommandTopic << true << commands;
}

// One Accept uses two topics. A master whose configuration keeps one of them from this console
// (its own, as a server may declare it) gets nothing of the edit, not the parts on the other
// topic; the operator is told which, and the edit stays open.
void TestSiteEdit::topicNotTakenSendsNothing()
{
    QFETCH(QString, topic);
    QFETCH(bool, networkAlone);
    QFETCH(QString, notice);
    zel::veldo::api2::test::BusServer master({topic});
    QVERIFY(master.listen(true));
    master.record(NetworkTopic);
    master.record(CommandTopic);
    QVERIFY(takeOver(master));
    QCOMPARE(siteState(), MasterSite);

    m_edit->begin();
    m_model->network->addNode(6, 6);
    m_model->network->addNode(8, 6);
    if (!networkAlone) {
        m_model->goalPoses->addNewGoalPose(8, 6);
        m_model->stations->findStation(1)->setPose(4, 3.5, 90);
    }
    const QString drawn = siteState();
    const SiteEdit::Outcome outcome = m_edit->acceptEdit();
    QVERIFY(!outcome.sent);
    QVERIFY(outcome.open);
    QVERIFY(m_edit->isOpen());
    QCOMPARE(outcome.notices, QStringList{notice});
    QCOMPARE(siteState(), drawn);
    QCOMPARE(m_model->network->newPathCount(), 2);

    // A marker on the other topic, which the master takes, arrives after anything sent before it.
    const QString open = topic == NetworkTopic ? CommandTopic : NetworkTopic;
    if (open == CommandTopic)
        QVERIFY(FleetCommand::send(QStringLiteral("ClearError 99")));
    else
        fleetComponent()->sendPathnetworkEdited("marker", 6);
    QTRY_COMPARE_WITH_TIMEOUT(master.received(open).size(), 1, kWait);
    QVERIFY(master.received(topic).isEmpty());
    m_edit->cancel();
}

// With the connection down, Accept says so first (through the send gate), whatever else
// would keep the edit from going: the connection is what the operator can mend first.
void TestSiteEdit::connectionIsTheFirstReason()
{
    QSignalSpy refused(FleetSendGate::instance(), &FleetSendGate::sendRefused);
    deliver(QStringLiteral("smartlocations"), QByteArray(R"({"DATA": [)"));
    QVERIFY(m_model->goalPoses->document().isUnread());
    m_edit->begin();
    m_model->network->addNode(6, 6);
    m_model->network->addNode(8, 6);
    m_model->com->closeConnection();
    const SiteEdit::Outcome outcome = m_edit->acceptEdit();
    QVERIFY(!outcome.sent);
    QVERIFY(!outcome.open);
    QCOMPARE(outcome.notices, QStringList());
    QCOMPARE(refused.count(), 1);
}

void TestSiteEdit::typesAskedAgain_data()
{
    QTest::addColumn<zel::simfleet::StationTypesServer::Reply>("reply");
    QTest::newRow("held") << zel::simfleet::StationTypesServer::Reply::Held;
    // A byte now and then keeps a time limit between bytes from ever running out: 64 bytes each
    // 100 ms, for some 100 s.
    QTest::newRow("trickling") << zel::simfleet::StationTypesServer::Reply::Slow;
}

// A fleet master that holds its station-type answer, or lets it trickle in, past the console's
// time limit leaves the stations waiting: the request ends at its limit. The next Accept is
// refused, says that the console asks again, and asks; once the answer to that comes, the
// Accept after it sends.
void TestSiteEdit::typesAskedAgain()
{
    QFETCH(zel::simfleet::StationTypesServer::Reply, reply);
    m_catalogue.reset();
    if (reply == zel::simfleet::StationTypesServer::Reply::Slow) {
        QByteArray padded = Catalogue;
        padded.insert(padded.size() - 1, ",\"padding\":\"" + QByteArray(64 * 1024, 'x') + '"');
        m_sim->setStationTypes(padded);
    }
    m_sim->setStationTypesReply(reply);
    const auto answerTypes = qScopeGuard([this] {
        m_sim->setStationTypesReply(zel::simfleet::StationTypesServer::Reply::Catalogue);
        m_sim->setStationTypes(Catalogue);
    });
    MasterRestClient client(m_model->com);
    connect(&client, &MasterRestClient::stationTypesReceived, m_model->stations, &StationsContainer::stationTypesReceived);
    QSignalSpy received(&client, &MasterRestClient::stationTypesReceived);
    // Short, for the test: the whole answer takes longer.
    client.setTimeout(500);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^station-type request failed: its whole answer did not come within 500 ms$"));
    QVERIFY(reconnect());
    QTRY_VERIFY_WITH_TIMEOUT(client.isAsking(), kWait);
    // The master's stations, in the new connection, wait for the types.
    deliver(QStringLiteral("smartstations"), m_originals.value(QStringLiteral("smartstations")) + ' ');
    QVERIFY(m_model->stations->isWaiting());
    // The request ends at its limit, with nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!client.isAsking(), kWait);
    QCOMPARE(received.count(), 0);
    m_sim->setStationTypes(Catalogue);
    m_sim->setStationTypesReply(zel::simfleet::StationTypesServer::Reply::Catalogue);
    QVERIFY(m_model->stations->isWaiting());

    m_edit->begin();
    m_model->goalPoses->addNewGoalPose(8, 6);
    SiteEdit::Outcome outcome = m_edit->acceptEdit();
    QVERIFY(!outcome.sent);
    QCOMPARE(outcome.notices, (QStringList{TypesNotSent, TypesMissingShown, TypesAskedFor}));
    // Asked again, as told.
    QVERIFY(client.isAsking());
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->stations->isWaiting(), kWait);
    QCOMPARE(client.stationTypeNames(), QStringList{"Lathe"});

    m_edit->begin();
    m_model->goalPoses->addNewGoalPose(8, 6);
    outcome = m_edit->acceptEdit();
    QVERIFY(outcome.sent);
    QVERIFY(outcome.notices.isEmpty());
    // All of it at the master before the next function gives it its site back.
    QVERIFY(m_sim->waitForFrames(NetworkTopic, 1, kWait));
    QCOMPARE(framesUpToMarker(), (QStringList{"fleetcom_request ReplacePositions", "fleetcom_request ReplaceStations",
                                              "fleetcom_request ClearError", "pathnetwork_edited "}));
}

// An Accept while the request for the types is still on its way says that the console waits
// for its answer, and asks nothing more; the answer, when it comes, lets the next Accept send.
void TestSiteEdit::typesStillAwaited()
{
    const auto answerTypes = qScopeGuard(
        [this] { m_sim->setStationTypesReply(zel::simfleet::StationTypesServer::Reply::Catalogue); });
    std::unique_ptr<MasterRestClient> asking;
    stationsWaitForHeldTypes(asking);
    if (QTest::currentTestFailed())
        return;
    MasterRestClient &client = *asking;
    const auto onTheirWay = [&client] {
        const QList<QNetworkReply *> replies = client.findChildren<QNetworkReply *>();
        return std::count_if(replies.cbegin(), replies.cend(), [](const QNetworkReply *r) { return !r->isFinished(); });
    };
    QCOMPARE(onTheirWay(), 1);
    QCOMPARE(m_model->stations->waitingNotices(), (QStringList{TypesMissingShown, TypesAwaited}));

    m_edit->begin();
    m_model->goalPoses->addNewGoalPose(8, 6);
    SiteEdit::Outcome outcome = m_edit->acceptEdit();
    QVERIFY(!outcome.sent);
    QCOMPARE(outcome.notices, (QStringList{TypesNotSent, TypesMissingShown, TypesAwaited}));
    QCOMPARE(onTheirWay(), 1);

    // The master answers the request it held.
    m_sim->setStationTypesReply(zel::simfleet::StationTypesServer::Reply::Catalogue);
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->stations->isWaiting(), kWait);
    QVERIFY(!client.isAsking());
    m_edit->begin();
    m_model->goalPoses->addNewGoalPose(8, 6);
    outcome = m_edit->acceptEdit();
    QVERIFY(outcome.sent);
    QVERIFY(m_sim->waitForFrames(NetworkTopic, 1, kWait));
    QCOMPARE(framesUpToMarker(), (QStringList{"fleetcom_request ReplacePositions", "fleetcom_request ReplaceStations",
                                              "fleetcom_request ClearError", "pathnetwork_edited "}));
}

void TestSiteEdit::typesComeDuringEdit_data()
{
    QTest::addColumn<QByteArray>("later"); // a stations document that came after the editor opened
    QTest::addColumn<QString>("notice");   // the one that ends the edit; none: the edit stays
    QTest::addColumn<QString>("stations"); // the stations then held, as siteState() gives them
    QTest::addColumn<bool>("openedAgain");  // the editor opened again after the later one came

    QTest::newRow("the one that waited") << QByteArray() << QString()
                                         << "stations 1 4 3 90 Lathe -1; 2 6 3 0 Lathe 1; 3 9 9 0  -1" << false;
    QTest::newRow("a later one, the same stations in other bytes")
        << QByteArray(TwoStations).replace(": ", ":") << QString()
        << "stations 1 4 3 90 Lathe -1; 2 6 3 0 Lathe 1; 3 9 9 0  -1" << false;
    QTest::newRow("a later one, other stations")
        << QByteArray(TwoStations).replace(R"("x": 6)", R"("x": 7)") << SiteChanged
        << "stations 1 4 3 90 Lathe 3; 2 7 3 0 Lathe 1" << false;
    // Opening the open edit again changes nothing: it still stands on the one that waited when
    // it opened, against which the later one is another site.
    QTest::newRow("a later one, other stations, the open edit opened again")
        << QByteArray(TwoStations).replace(R"("x": 6)", R"("x": 7)") << SiteChanged
        << "stations 1 4 3 90 Lathe 3; 2 7 3 0 Lathe 1" << true;
}

// A stations document waits for the station types when the editor opens: the console shows the
// stations it held before. The operator adds a goal pose and a station (2, the smallest id free
// here), and deletes goal pose 3, at which the waiting document's station 1 docks. The types
// come: that document is what the edit stands on. It is shown in the edit, which stays open:
// the operator's station keeps its place under the smallest id free beside the master's, without
// a type until the operator gives it one, and station 1 has lost its approach, as it would have
// had it been shown; the Accept sends all three kinds. A later stations document is held
// against the one that waited: another site ends the edit, as always.
void TestSiteEdit::typesComeDuringEdit()
{
    QFETCH(QByteArray, later);
    QFETCH(QString, notice);
    QFETCH(QString, stations);
    QFETCH(bool, openedAgain);
    stationsWaitForTypes(TwoStations);
    if (QTest::currentTestFailed())
        return;

    m_edit->begin();
    m_model->goalPoses->addNewGoalPose(8, 6);
    m_model->goalPoses->removeGoalPose(3);
    m_model->stations->addNewStation(9, 9);
    QCOMPARE(m_model->stations->findStation(2)->stationType(), QString());
    if (!later.isEmpty()) {
        deliver(QStringLiteral("smartstations"), later);
        QVERIFY(m_model->stations->isWaiting());
    }
    if (openedAgain)
        m_edit->begin();
    QSignalSpy ended(m_edit.get(), &SiteEdit::ended);
    typesCome(Catalogue);
    QVERIFY(!m_model->stations->isWaiting());
    runDeferredDeletes();
    QCOMPARE(siteState().section(QStringLiteral(" | "), 1, 1), stations);
    if (!notice.isEmpty()) {
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().at(0).toString(), notice);
        QVERIFY(!m_edit->isOpen());
        QCOMPARE(siteState().section(QStringLiteral(" | "), 0, 0), MasterSite.section(QStringLiteral(" | "), 0, 0));
        return;
    }
    QCOMPARE(ended.count(), 0);
    QVERIFY(m_edit->isOpen());
    QCOMPARE(siteState().section(QStringLiteral(" | "), 0, 0), QStringLiteral("poses 1 1 1 0 pose; 2 8 6 0 pose"));

    // The station added has no type: the Accept holds the edit for the operator to give one.
    SiteEdit::Outcome outcome = m_edit->acceptEdit();
    QVERIFY(!outcome.sent);
    QVERIFY(outcome.open);
    QCOMPARE(outcome.notices, QStringList{"Nothing was sent.\nStation 3 has no station type."});
    m_model->stations->findStation(3)->setStationType(QStringLiteral("Lathe"));
    outcome = m_edit->acceptEdit();
    QVERIFY(outcome.sent);
    QVERIFY(m_sim->waitForFrames(NetworkTopic, 1, kWait));
    QVERIFY(m_sim->waitForFrames(CommandTopic, 2, kWait));
    QStringList commands;
    for (const ClientFrame &frame : m_sim->frames(CommandTopic))
        commands << frame.text;
    QCOMPARE(commands, (QStringList{"ReplacePositions Position 1 1 1 0 pose Position 2 8 6 0 pose",
                                    "ReplaceStations Station 1 4 3 90 Lathe -1 Station 2 6 3 0 Lathe 1 Station 3 9 9 0 "
                                    "Lathe -1"}));
    QCOMPARE(framesUpToMarker(), (QStringList{"fleetcom_request ReplacePositions", "fleetcom_request ReplaceStations",
                                              "fleetcom_request ClearError", "pathnetwork_edited "}));
}

void TestSiteEdit::stationsChangedWhileTypesWait_data()
{
    QTest::addColumn<QByteArray>("waiting"); // the stations document that waits for the types
    QTest::addColumn<Edit>("edit");          // the operator's, on the stations shown meanwhile
    QTest::addColumn<QString>("stations");   // the stations held once the types came
    QTest::addColumn<QString>("command");    // what the Accept then sends; none: the edit ended

    const Edit move = [](ModelObjects &m) { m.stations->findStation(1)->setPose(5, 5, 90); };
    const Edit retype = [](ModelObjects &m) { m.stations->findStation(1)->setStationType(QStringLiteral("Mill")); };
    const Edit remove = [](ModelObjects &m) { m.stations->removeStation(1); };
    const QByteArray moved = QByteArray(TwoStations).replace(R"("x": 4)", R"("x": 8)");
    const QByteArray without = R"({"DATA": [{"id": 2, "x": 6, "y": 3, "phi": 0, "stationType": "Lathe", "approachLocation": 1}]})";

    QTest::newRow("moved, held as shown") << TwoStations << move << "stations 1 5 5 90 Lathe 3; 2 6 3 0 Lathe 1"
                                          << "ReplaceStations Station 1 5 5 90 Lathe 3 Station 2 6 3 0 Lathe 1";
    QTest::newRow("type changed, held as shown")
        << TwoStations << retype << "stations 1 4 3 90 Mill 3; 2 6 3 0 Lathe 1"
        << "ReplaceStations Station 1 4 3 90 Mill 3 Station 2 6 3 0 Lathe 1";
    QTest::newRow("removed, held as shown") << TwoStations << remove << "stations 2 6 3 0 Lathe 1"
                                            << "ReplaceStations Station 2 6 3 0 Lathe 1";
    QTest::newRow("removed, removed there too") << without << remove << "stations 2 6 3 0 Lathe 1"
                                                << "ReplaceStations Station 2 6 3 0 Lathe 1";
    // The same change on both sides loses neither.
    QTest::newRow("moved, moved there the same way")
        << QByteArray(TwoStations).replace(R"("x": 4, "y": 3)", R"("x": 5, "y": 5)") << move
        << "stations 1 5 5 90 Lathe 3; 2 6 3 0 Lathe 1"
        << "ReplaceStations Station 1 5 5 90 Lathe 3 Station 2 6 3 0 Lathe 1";
    QTest::newRow("type changed, changed there the same way")
        << QByteArray(TwoStations).replace(R"("stationType": "Lathe", "approachLocation": 3)",
                                           R"("stationType": "Mill", "approachLocation": 3)")
        << retype << "stations 1 4 3 90 Mill 3; 2 6 3 0 Lathe 1"
        << "ReplaceStations Station 1 4 3 90 Mill 3 Station 2 6 3 0 Lathe 1";
    QTest::newRow("moved, moved there") << moved << move << "stations 1 8 3 90 Lathe 3; 2 6 3 0 Lathe 1" << QString();
    QTest::newRow("moved, removed there") << without << move << "stations 2 6 3 0 Lathe 1" << QString();
    QTest::newRow("removed, moved there") << moved << remove << "stations 1 8 3 90 Lathe 3; 2 6 3 0 Lathe 1"
                                          << QString();
}

// After a reconnect the stations document waits for the station types, and the console shows the
// stations it held before; the editor opens on the waiting document, and the operator moves,
// changes or removes one of the stations shown. When the types come, the document is shown in the
// edit with the operator's change laid over it where it holds that station as it was shown; where
// it holds it otherwise, or not at all, one of the two changes would be lost without a word: the
// edit ends, and says so.
void TestSiteEdit::stationsChangedWhileTypesWait()
{
    QFETCH(QByteArray, waiting);
    QFETCH(Edit, edit);
    QFETCH(QString, stations);
    QFETCH(QString, command);
    stationsWaitForTypes(waiting);
    if (QTest::currentTestFailed())
        return;

    m_edit->begin();
    edit(*m_model);
    QSignalSpy ended(m_edit.get(), &SiteEdit::ended);
    typesCome(R"({"station-types": [{"type-name": "Lathe"}, {"type-name": "Mill"}]})");
    QVERIFY(!m_model->stations->isWaiting());
    runDeferredDeletes();
    QCOMPARE(siteState().section(QStringLiteral(" | "), 1, 1), stations);
    if (command.isEmpty()) {
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().at(0).toString(),
                 QStringLiteral("The fleet master's stations, shown once their station types came, differ at a station "
                                "you changed meanwhile: the changes were not sent."));
        QVERIFY(!m_edit->isOpen());
        return;
    }
    QCOMPARE(ended.count(), 0);
    QVERIFY(m_edit->isOpen());
    const SiteEdit::Outcome outcome = m_edit->acceptEdit();
    QVERIFY(outcome.sent);
    QVERIFY(m_sim->waitForFrames(CommandTopic, 2, kWait));
    QStringList replaced;
    for (const ClientFrame &frame : m_sim->frames(CommandTopic)) {
        if (frame.text.startsWith(QLatin1String("ReplaceStations")))
            replaced << frame.text;
    }
    QCOMPARE(replaced, QStringList{command});
}

// The operator moves station 1; the stations document then waits for the types; Cancel; the
// editor is opened again and station 1 moved to (6, 6); the types come. What the operator
// changed meanwhile is what differs from the stations Cancel showed, not from those shown when
// the document began to wait: the move stays, and goes with the Accept.
void TestSiteEdit::movedAgainAfterCancelWhileTypesWait()
{
    m_edit->begin();
    m_model->stations->findStation(1)->setPose(5, 5, 90);
    m_catalogue.reset();
    deliver(QStringLiteral("smartstations"), m_originals.value(QStringLiteral("smartstations")) + ' ');
    QVERIFY(m_model->stations->isWaiting());
    m_edit->cancel();
    QCOMPARE(siteState(), MasterSite);

    m_edit->begin();
    m_model->stations->findStation(1)->setPose(6, 6, 90);
    QSignalSpy ended(m_edit.get(), &SiteEdit::ended);
    typesCome(Catalogue);
    QVERIFY(!m_model->stations->isWaiting());
    QCOMPARE(ended.count(), 0);
    QVERIFY(m_edit->isOpen());
    QCOMPARE(siteState().section(QStringLiteral(" | "), 1, 1), QStringLiteral("stations 1 6 6 90 Lathe 3"));
    QVERIFY(m_edit->acceptEdit().sent);
    QVERIFY(m_sim->waitForFrames(CommandTopic, 2, kWait));
    QCOMPARE(m_sim->frames(CommandTopic).last().text, QStringLiteral("ReplaceStations Station 1 6 6 90 Lathe 3"));
}

void TestSiteEdit::approachToAGoalPoseIdGivenAgain_data()
{
    QTest::addColumn<bool>("waiting"); // the stations document waits for the types meanwhile
    QTest::newRow("the stations waiting for their types") << true;
    QTest::newRow("the types known") << false;
}

// The operator deletes goal pose 3, at which station 1 docks, places two goal poses (the second
// takes the id 3 again) and makes the new goal pose 3 station 1's approach. Whether or not the
// stations waited for their types meanwhile, station 1 keeps the approach the operator gave it,
// and the Accept sends it so: the deletion cleared the approach of the station it cleared then,
// not of whichever station names the id later.
void TestSiteEdit::approachToAGoalPoseIdGivenAgain()
{
    QFETCH(bool, waiting);
    if (waiting) {
        stationsWaitForTypes(m_originals.value(QStringLiteral("smartstations")) + ' ');
        if (QTest::currentTestFailed())
            return;
    }
    m_edit->begin();
    m_model->goalPoses->removeGoalPose(3);
    QCOMPARE(m_model->stations->findStation(1)->dockingPoseId(), -1);
    m_model->goalPoses->addNewGoalPose(8, 6);
    m_model->goalPoses->addNewGoalPose(9, 6);
    QVERIFY(m_model->goalPoses->findGoalPose(3));
    m_model->stations->findStation(1)->setDockingPoseId(3);
    if (waiting) {
        QSignalSpy ended(m_edit.get(), &SiteEdit::ended);
        typesCome(Catalogue);
        QVERIFY(!m_model->stations->isWaiting());
        QCOMPARE(ended.count(), 0);
    }
    QVERIFY(m_edit->isOpen());
    QCOMPARE(m_model->stations->findStation(1)->dockingPoseId(), 3);
    QVERIFY(m_edit->acceptEdit().sent);
    QVERIFY(m_sim->waitForFrames(CommandTopic, 2, kWait));
    QStringList commands;
    for (const ClientFrame &frame : m_sim->frames(CommandTopic))
        commands << frame.text;
    QCOMPARE(commands, (QStringList{"ReplacePositions Position 1 1 1 0 pose Position 2 8 6 0 pose Position 3 9 6 0 pose",
                                    "ReplaceStations Station 1 4 3 90 Lathe 3"}));
}

void TestSiteEdit::firstDocumentAfterEditorOpened_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("held"); // the first document is the site held, in other bytes
    QTest::addColumn<bool>("typesKnown");

    for (const QString &topic : SiteTopics) {
        QTest::addRow("%s, the site held", qPrintable(topic)) << topic << true << true;
        QTest::addRow("%s, another site", qPrintable(topic)) << topic << false << true;
    }
    // Compared when the types come: none waited when the editor opened.
    QTest::newRow("smartstations, waiting for the types, another site") << "smartstations" << false << false;
}

// The editor opens on a new connection before the master's documents have come: it stands on
// what the console held from the last connection. The first document of a kind that is that
// site leaves the edit open, and another site after it is the master's change; another site
// first ends it, with a notice that says that the site arrived after the editor opened (the
// master need not have changed anything).
void TestSiteEdit::firstDocumentAfterEditorOpened()
{
    QFETCH(QString, topic);
    QFETCH(bool, held);
    QFETCH(bool, typesKnown);
    const QByteArray other = topic == QLatin1String("smartlocations")
                                 ? QByteArray(R"({"DATA": [{"id": 1, "x": 2, "y": 2, "phi": 0, "type": "pose"}]})")
                             : topic == QLatin1String("smartstations") ? TwoStations
                                                                       : QByteArray(MasterOwnNetwork).replace("<x>4.00</x>", "<x>5</x>");
    zel::veldo::api2::test::BusServer bus;
    QVERIFY(bus.listen(true));
    m_model->com->setServerAddress(bus.address());
    QVERIFY(reconnect());
    if (!typesKnown)
        m_catalogue.reset();
    QCOMPARE(siteState(), MasterSite);

    m_edit->begin();
    m_model->network->addNode(10, 10);
    m_model->network->addNode(12, 10);
    const QString drawn = siteState();
    QSignalSpy ended(m_edit.get(), &SiteEdit::ended);
    deliver(topic, held ? m_originals.value(topic) + ' ' : other);
    if (!typesKnown) {
        QVERIFY(m_model->stations->isWaiting());
        QCOMPARE(ended.count(), 0);
        typesCome(Catalogue);
    }
    if (held) {
        QCOMPARE(ended.count(), 0);
        QVERIFY(m_edit->isOpen());
        QCOMPARE(siteState(), drawn);
        // The edit stands on a document of this connection now: another site is the master's
        // change.
        deliver(topic, other);
    }
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.first().at(0).toString(), held ? SiteChanged : SiteArrived);
    QVERIFY(!m_edit->isOpen());
    runDeferredDeletes();
    QVERIFY(siteState() != MasterSite);
}

void TestSiteEdit::lostUpdate_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("master"); // the master's document, in its own form
    QTest::addColumn<Edit>("edit");         // what the master cannot see: it gets the same numbers
    QTest::addColumn<QByteArray>("other");  // another console's site

    QTest::newRow("path network, unchanged")
        << "pathnetwork" << MasterOwnNetwork << Edit([](ModelObjects &) {})
        << QByteArray(MasterOwnNetwork).replace("<x>4.00</x>", "<x>5</x>");
    QTest::newRow("goal poses, below six digits")
        << "smartlocations" << m_originals.value("smartlocations")
        << Edit([](ModelObjects &m) { m.goalPoses->findGoalPose(1)->setPose(1.000001, 1, 0); })
        << QByteArray(R"({"DATA": [{"id": 1, "x": 2, "y": 2, "phi": 0, "type": "pose"}]})");
    QTest::newRow("stations, below six digits")
        << "smartstations" << m_originals.value("smartstations")
        << Edit([](ModelObjects &m) { m.stations->findStation(1)->setPose(4.000001, 3, 90); })
        << QByteArray(R"({"DATA": [{"id": 1, "x": 5, "y": 3, "phi": 90, "stationType": "Lathe", "approachLocation": 3}]})");
}

// An Accept that changes nothing the master can see awaits no answer: the master's answer is
// its last document again, byte for byte, which is not read. Another console's change, and its
// revert in other bytes while the operator draws, is then someone else's site: the edit ends.
// Had the Accept awaited its answer, the revert would pass for it, and the next Accept would
// send the edit over the other console's change.
void TestSiteEdit::lostUpdate()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, master);
    QFETCH(Edit, edit);
    QFETCH(QByteArray, other);
    zel::veldo::api2::test::BusServer bus;
    QVERIFY(bus.listen(true));
    QVERIFY(takeOver(bus, topic, master));
    const QString site = master == MasterOwnNetwork ? MasterOwnSite : MasterSite;
    QCOMPARE(siteState(), site);

    m_edit->begin();
    edit(*m_model);
    QVERIFY(m_edit->acceptEdit().sent);
    // The master's answer: its document as it was.
    deliver(topic, master);
    deliver(topic, other);
    QVERIFY(siteState() != site);

    m_edit->begin();
    m_model->network->addNode(10, 10);
    m_model->network->addNode(12, 10);
    QSignalSpy ended(m_edit.get(), &SiteEdit::ended);
    deliver(topic, master + '\n');
    QCOMPARE(ended.count(), 1);
    QVERIFY(!m_edit->isOpen());
    runDeferredDeletes();
    QCOMPARE(siteState(), site);
}

void TestSiteEdit::acceptWhileTheSiteArrives_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("other"); // another console's site, or a layout or status
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<bool>("held");

    const Edit movePose = [](ModelObjects &m) { m.goalPoses->findGoalPose(1)->setPose(2, 2, 0); };
    const Edit drawPath = [](ModelObjects &m) {
        m.network->addNode(6, 6);
        m.network->addNode(8, 6);
    };
    const QByteArray otherPoses = R"({"DATA": [{"id": 1, "x": 7, "y": 7, "phi": 0, "type": "pose"},
                                               {"id": 3, "x": 4, "y": 1, "phi": 90, "type": "parking"}]})";
    QTest::newRow("goal poses") << "smartlocations" << otherPoses << movePose << true;
    // The network names goal poses: theirs count for an edit of the network alone.
    QTest::newRow("goal poses, network edited") << "smartlocations" << otherPoses << drawPath << true;
    QTest::newRow("stations")
        << "smartstations"
        << QByteArray(R"({"DATA": [{"id": 1, "x": 5, "y": 3, "phi": 90, "stationType": "Lathe", "approachLocation": 3}]})")
        << movePose << true;
    QTest::newRow("path network")
        << "pathnetwork" << QByteArray(MasterOwnNetwork).replace("<x>4.00</x>", "<x>5</x>") << movePose << true;
    // The master's own document again, byte for byte, changes nothing: it holds nothing.
    QTest::newRow("goal poses, the bytes of the last") << "smartlocations" << m_originals.value("smartlocations")
                                                       << movePose << false;
    // The live state of the paths is no part of an edit.
    QTest::newRow("path layout") << "mclayout" << QByteArray(R"({"DATA":[{"id":1},{"id":2}]})") << drawPath
                                 << false;
    QTest::newRow("path status") << "mcstatus" << QByteArray(R"({"STATUS":[{"id":1,"sts":2}]})") << drawPath
                                 << false;
}

// A site document of another console's, handed to the console before the press but not yet
// applied (it is read off the GUI thread), is not sent over: the edit stays open, nothing goes,
// the operator is told to press again, and the document then ends the edit as any other would.
// The path layout and status, which come all the time while robots move, hold nothing.
void TestSiteEdit::acceptWhileTheSiteArrives()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, other);
    QFETCH(Edit, edit);
    QFETCH(bool, held);

    m_edit->begin();
    edit(*m_model);
    QSignalSpy ended(m_edit.get(), &SiteEdit::ended);
    if (topic == QLatin1String("mclayout"))
        m_model->fleet->mclayoutEvent(other.constData(), uint(other.size()));
    else if (topic == QLatin1String("mcstatus"))
        m_model->fleet->mcstatusEvent(other.constData(), uint(other.size()));
    else if (topic == QLatin1String("smartlocations"))
        m_model->fleet->smartlocationsEvent(other.constData(), uint(other.size()));
    else if (topic == QLatin1String("smartstations"))
        m_model->fleet->smartstationsEvent(other.constData(), uint(other.size()));
    else
        m_model->fleet->pathnetworkEvent(other.constData(), uint(other.size()));
    const SiteEdit::Outcome outcome = m_edit->acceptEdit();
    QVERIFY(QTest::qWaitFor([this] { return !m_model->fleet->applyingSiteDocuments(); }, kWait));
    QCOMPARE(outcome.held, held);
    if (!held) {
        QVERIFY(outcome.sent);
        QVERIFY(!outcome.open);
        QVERIFY(outcome.notices.isEmpty());
        QCOMPARE(framesUpToMarker(),
                 QStringList({"fleetcom_request ReplacePositions", "fleetcom_request ReplaceStations",
                              "fleetcom_request ClearError", "pathnetwork_edited "}));
        return;
    }
    QVERIFY(!outcome.sent);
    QVERIFY(outcome.open);
    QCOMPARE(outcome.notices,
             QStringList{"Nothing was sent: the fleet master's site is arriving. Press Accept again once it is shown."});
    // Applied: someone else's site, which ends the edit with its notice.
    QCOMPARE(ended.count(), 1);
    QVERIFY(!m_edit->isOpen());
    QCOMPARE(framesUpToMarker(), QStringList{"fleetcom_request ClearError"});
}

void TestSiteEdit::acceptBeforeTheSiteCame_data()
{
    QTest::addColumn<QStringList>("before"); // the kinds the master sends before the Accept
    QTest::addColumn<bool>("noSite");         // the console holds no site from an earlier connection
    QTest::addColumn<QString>("comes");       // what the master sends after the Accept that was held
    QTest::addColumn<QString>("notice");      // the held Accept's, as a pattern; none: the Accept sends

    const QString all = QStringLiteral("goal poses, stations and path network");
    const QString pattern = heldPattern();
    QTest::newRow("the earlier connection's site shown, the same site comes")
        << QStringList() << false << "the same site" << pattern.arg(all);
    QTest::newRow("the earlier connection's site shown, another site comes")
        << QStringList() << false << "another site" << pattern.arg(all);
    QTest::newRow("no site shown, the master's comes") << QStringList() << true << "the same site" << pattern.arg(all);
    QTest::newRow("the path network not come") << QStringList{"smartlocations", "smartstations"} << false
                                                << "the same site" << pattern.arg(QStringLiteral("path network"));
    QTest::newRow("the stations never come: the Accept goes once the bound has passed")
        << QStringList{"smartlocations", "pathnetwork"} << false << QString()
        << pattern.arg(QStringLiteral("stations"));
    QTest::newRow("all three came") << SiteTopics << false << QString() << QString();
}

// A fleet master that sends a new connection its site late: an Accept pressed before each kind's
// first document of the connection has come would replace the master's site with what an
// earlier connection left, or with nothing. It sends nothing, of no kind, and says why in words
// that stay true should nothing come; what comes then decides as any document during an edit
// does: the site the edit stood on keeps it open, and the next Accept sends; another site ends
// it. A master that never sends a kind does not hold the Accept past the bound after the
// connection came up.
void TestSiteEdit::acceptBeforeTheSiteCame()
{
    QFETCH(QStringList, before);
    QFETCH(bool, noSite);
    QFETCH(QString, comes);
    QFETCH(QString, notice);
    // Far longer than the row takes, however loaded the machine: the row says when it passes.
    SiteArrival::setFirstSiteBound(kWait * 4);
    const auto bound = qScopeGuard([] { SiteArrival::setFirstSiteBound(SiteArrival::DefaultFirstSiteBoundMs); });
    if (noSite) {
        deliver(QStringLiteral("smartlocations"), R"({"DATA": []})");
        deliver(QStringLiteral("smartstations"), R"({"DATA": []})");
        deliver(QStringLiteral("pathnetwork"), "<root><paths/><areas/></root>");
        QCOMPARE(siteState(), QStringLiteral("poses  | stations  | paths  | areas "));
    }
    zel::veldo::api2::test::BusServer bus;
    QVERIFY(bus.listen(true));
    bus.record(CommandTopic);
    bus.record(NetworkTopic);
    m_model->com->setServerAddress(bus.address());
    QVERIFY(reconnect());
    for (const QString &topic : before)
        deliver(topic, m_originals.value(topic) + ' ');

    m_edit->begin();
    m_model->goalPoses->addNewGoalPose(8, 6);
    const QString drawn = siteState();
    QSignalSpy ended(m_edit.get(), &SiteEdit::ended);
    SiteEdit::Outcome outcome = m_edit->acceptEdit();
    if (!notice.isEmpty()) {
        QVERIFY(!outcome.sent);
        QVERIFY(outcome.open);
        QVERIFY(outcome.held);
        QCOMPARE(outcome.notices.size(), 1);
        QVERIFY2(QRegularExpression(notice).match(outcome.notices.first()).hasMatch(), qPrintable(outcome.notices.first()));
        QVERIFY(m_edit->isOpen());
        QCOMPARE(siteState(), drawn);
        // Nothing of it at the master: a marker sent after it arrives alone.
        QVERIFY(FleetCommand::send(QStringLiteral("ClearError 99")));
        QTRY_COMPARE_WITH_TIMEOUT(bus.received(CommandTopic).size(), 1, kWait);
        QVERIFY(carries(bus.received(CommandTopic).first(), QStringLiteral("ClearError 99")));
        QVERIFY(bus.received(NetworkTopic).isEmpty());

        if (comes.isEmpty()) {
            // The bound passes with nothing come.
            SiteArrival::setFirstSiteBound(0);
        } else {
            for (const QString &topic : SiteTopics) {
                if (before.contains(topic))
                    continue;
                const bool other = comes == QLatin1String("another site") && topic == QLatin1String("smartlocations");
                deliver(topic, other ? QByteArray(R"({"DATA": [{"id": 1, "x": 2, "y": 2, "phi": 0, "type": "pose"}]})")
                                     : m_originals.value(topic) + ' ');
            }
            const bool arrived = noSite || comes == QLatin1String("another site");
            if (arrived) {
                // What the edit stood on was not the master's: it ends, unsent.
                QCOMPARE(ended.count(), 1);
                QCOMPARE(ended.first().at(0).toString(), SiteArrived);
                QVERIFY(!m_edit->isOpen());
                runDeferredDeletes();
                QVERIFY(siteState() != drawn);
                QCOMPARE(bus.received(CommandTopic).size(), 1);
                QVERIFY(bus.received(NetworkTopic).isEmpty());
                return;
            }
            QCOMPARE(ended.count(), 0);
            QCOMPARE(siteState(), drawn);
        }
        outcome = m_edit->acceptEdit();
    }
    QVERIFY(outcome.sent);
    QVERIFY(!m_edit->isOpen());
    QCOMPARE(ended.count(), 0);
    const auto sent = [&bus](const QString &command) {
        const QList<QByteArray> commands = bus.received(CommandTopic);
        return std::count_if(commands.cbegin(), commands.cend(),
                             [&command](const QByteArray &record) { return carries(record, command); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(sent(QStringLiteral("ReplacePositions")) == 1 && sent(QStringLiteral("ReplaceStations")) == 1
                                 && bus.received(NetworkTopic).size() == 1,
                             kWait);
}

void TestSiteEdit::lastBytesOfAnEarlierConnection_data()
{
    QTest::addColumn<bool>("reconnected");
    QTest::newRow("the first document of the next connection") << true;
    QTest::newRow("within the connection") << false;
}

// A goal-pose document in the bytes of the last one is on its way to be read when Accept is
// pressed. Within a connection it changes nothing and holds nothing: the Accept sends. As the
// first document of the next connection it is read in full (what the console shows may be an
// Accept the master never took), so the Accept waits for it as the reader does.
void TestSiteEdit::lastBytesOfAnEarlierConnection()
{
    QFETCH(bool, reconnected);
    zel::veldo::api2::test::BusServer bus;
    QVERIFY(bus.listen(true));
    QVERIFY(takeOver(bus));
    const QByteArray last = m_model->goalPoses->document().last();
    if (reconnected) {
        QVERIFY(reconnect());
        // No kind is awaited for itself: only what is on its way holds the Accept.
        SiteArrival::setFirstSiteBound(0);
    }
    const auto bound = qScopeGuard([] { SiteArrival::setFirstSiteBound(SiteArrival::DefaultFirstSiteBoundMs); });
    m_edit->begin();
    m_model->network->addNode(6, 6);
    m_model->network->addNode(8, 6);
    m_model->fleet->smartlocationsEvent(last.constData(), uint(last.size()));
    const SiteEdit::Outcome outcome = m_edit->acceptEdit();
    QVERIFY(QTest::qWaitFor([this] { return !m_model->fleet->applyingSiteDocuments(); }, kWait));
    QCOMPARE(outcome.held, reconnected);
    QCOMPARE(outcome.sent, !reconnected);
    // Read, it is the site the edit stood on: the edit stays open for the next press.
    QCOMPARE(m_edit->isOpen(), reconnected);
    m_edit->cancel();
}

// The stations waited for their types in the last connection when it was lost; in the next one
// the operator opens the editor before its stations have come. The edit stands on what was read,
// not on the earlier connection's waiting document: once the types come and that one is read,
// it is the site arriving after the editor opened, and the edit ends.
void TestSiteEdit::editAfterReconnectStandsOnNoEarlierWaiting()
{
    zel::veldo::api2::test::BusServer bus;
    QVERIFY(bus.listen(true));
    QVERIFY(takeOver(bus));
    stationsWaitForTypes(TwoStations);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(reconnect());
    QVERIFY(m_model->stations->isWaiting());

    m_edit->begin();
    m_model->goalPoses->addNewGoalPose(8, 6);
    QSignalSpy ended(m_edit.get(), &SiteEdit::ended);
    typesCome(Catalogue);
    QVERIFY(!m_model->stations->isWaiting());
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.first().at(0).toString(), SiteArrived);
    QVERIFY(!m_edit->isOpen());
}

void TestSiteEdit::earlierStationsDoNotCount_data()
{
    QTest::addColumn<bool>("waiting"); // the stations waited for their types when the last connection was lost
    QTest::newRow("the last connection's stations waiting for their types") << true;
    QTest::newRow("none waiting") << false;
}

// The stations waited for their types when the last connection was lost. In the next one the
// master sends its goal poses and path network, and the types come, before its stations: the
// document that waited is read then, but it is the last connection's, and this one's stations
// may be another site. They have not come in this connection: the Accept is held for them, as
// when nothing waited, and sends nothing of any kind. What comes then decides as it would have.
void TestSiteEdit::earlierStationsDoNotCount()
{
    QFETCH(bool, waiting);
    // Far longer than the row takes, however loaded the machine.
    SiteArrival::setFirstSiteBound(kWait * 4);
    const auto bound = qScopeGuard([] { SiteArrival::setFirstSiteBound(SiteArrival::DefaultFirstSiteBoundMs); });
    zel::veldo::api2::test::BusServer bus;
    QVERIFY(bus.listen(true));
    bus.record(CommandTopic);
    bus.record(NetworkTopic);
    QVERIFY(takeOver(bus));
    if (waiting) {
        stationsWaitForTypes(TwoStations);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(reconnect());
    for (const QString &topic : {QStringLiteral("smartlocations"), QStringLiteral("pathnetwork")})
        deliver(topic, m_originals.value(topic) + ' ');
    if (waiting) {
        QVERIFY(m_model->stations->isWaiting());
        typesCome(Catalogue);
        QVERIFY(!m_model->stations->isWaiting());
        QCOMPARE(m_model->stations->count(), 2);
    }
    QVERIFY(!m_model->stations->document().cameInConnection());

    m_edit->begin();
    m_model->goalPoses->addNewGoalPose(8, 6);
    const QString drawn = siteState();
    QSignalSpy ended(m_edit.get(), &SiteEdit::ended);
    const SiteEdit::Outcome held = m_edit->acceptEdit();
    QVERIFY(held.held);
    QVERIFY(!held.sent);
    QVERIFY(m_edit->isOpen());
    QCOMPARE(held.notices.size(), 1);
    QVERIFY2(QRegularExpression(heldPattern().arg(QStringLiteral("stations"))).match(held.notices.first()).hasMatch(),
             qPrintable(held.notices.first()));
    // Nothing of it at the master: a marker sent after it arrives alone.
    QVERIFY(FleetCommand::send(QStringLiteral("ClearError 99")));
    QTRY_COMPARE_WITH_TIMEOUT(bus.received(CommandTopic).size(), 1, kWait);
    QVERIFY(carries(bus.received(CommandTopic).first(), QStringLiteral("ClearError 99")));
    QVERIFY(bus.received(NetworkTopic).isEmpty());

    // This connection's stations: the scenario's. Beside the stations that waited, the edit was
    // made on a site that is not the master's, and ends; beside the master's own, the next
    // Accept sends.
    deliver(QStringLiteral("smartstations"), m_originals.value(QStringLiteral("smartstations")) + ' ');
    if (waiting) {
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().at(0).toString(), SiteArrived);
        QVERIFY(!m_edit->isOpen());
        return;
    }
    QCOMPARE(ended.count(), 0);
    QCOMPARE(siteState(), drawn);
    QVERIFY(m_edit->acceptEdit().sent);
    QTRY_COMPARE_WITH_TIMEOUT(bus.received(NetworkTopic).size(), 1, kWait);
}

// The bound after which a kind not come is taken to be none runs from each connection's start:
// past it in one connection, a reconnect holds the Accept again for the kinds the new one has
// not brought.
void TestSiteEdit::boundCountedFromEachConnection()
{
    SiteArrival::setFirstSiteBound(kWait * 4);
    const auto restore = qScopeGuard([] { SiteArrival::setFirstSiteBound(SiteArrival::DefaultFirstSiteBoundMs); });
    zel::veldo::api2::test::BusServer bus;
    QVERIFY(bus.listen(true));
    m_model->com->setServerAddress(bus.address());
    QVERIFY(reconnect());
    QElapsedTimer first;
    first.start();
    QCOMPARE(m_model->fleet->siteAwaited().size(), 3);
    // The first connection outlives a bound far longer than the few calls between the second
    // connection's start and the question.
    const int bound = zel::test::patience(500);
    QTRY_VERIFY_WITH_TIMEOUT(first.hasExpired(bound), kWait);
    SiteArrival::setFirstSiteBound(bound);
    QCOMPARE(m_model->fleet->siteAwaited(), QList<MasterDocument::Kind>());

    QVERIFY(reconnect());
    int msLeft = 0;
    const QList<MasterDocument::Kind> awaited = m_model->fleet->siteAwaited(&msLeft);
    QCOMPARE(awaited, (QList<MasterDocument::Kind>{MasterDocument::GoalPoses, MasterDocument::Stations,
                                                   MasterDocument::PathNetwork}));
    QVERIFY(msLeft > 0);
    QVERIFY(msLeft <= bound);
}

// The connection has ended but the console has not polled it yet when Accept is pressed: the
// Accept's hand-over delivers the end, which ends the edit as a lost connection does, and the
// Accept, finding it ended, goes no further: it asks the send gate nothing, and says that the
// connection ended it.
void TestSiteEdit::acceptAfterTheConnectionEnded()
{
    QObject context;
    connect(m_model->com, &MyCom::connectionStatusChanged, &context, [this](int status) {
        if (status == MyCom::NotConnected)
            m_edit->endUnasked(EditorEnd::ConnectionLost);
    });
    m_edit->begin();
    m_model->goalPoses->addNewGoalPose(8, 6);
    // Closed, and the end stored by the connection's worker, without a poll since.
    m_model->com->closeConnection();
    QCOMPARE(m_model->com->connectionStatus(), int(MyCom::Connected));
    const quint64 refusals = FleetSendGate::instance()->refusals();

    const SiteEdit::Outcome outcome = m_edit->acceptEdit();
    QVERIFY(!outcome.sent);
    QVERIFY(!outcome.open);
    QCOMPARE(outcome.reason, SiteEdit::ConnectionLost);
    QCOMPARE(outcome.notices, QStringList());
    QCOMPARE(m_model->com->connectionStatus(), int(MyCom::NotConnected));
    QCOMPARE(FleetSendGate::instance()->refusals(), refusals);
    QVERIFY(!m_edit->isOpen());
    runDeferredDeletes();
    QCOMPARE(siteState(), MasterSite);
}

void TestSiteEdit::acceptAfterTheConnectionStored_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("other"); // another console's site

    QTest::newRow("goal poses") << "smartlocations"
                                << QByteArray(R"({"DATA": [{"id": 1, "x": 7, "y": 7, "phi": 0, "type": "pose"},
                                                           {"id": 3, "x": 4, "y": 1, "phi": 90, "type": "parking"}]})");
    QTest::newRow("stations")
        << "smartstations"
        << QByteArray(R"({"DATA": [{"id": 1, "x": 5, "y": 3, "phi": 90, "stationType": "Lathe", "approachLocation": 3}]})");
    QTest::newRow("path network") << "pathnetwork" << QByteArray(MasterOwnNetwork).replace("<x>4.00</x>", "<x>5</x>");
}

// Another console's site that the connection has stored but not handed over yet (its poll runs
// on the GUI thread, which is busy: the press comes before the next poll) is not sent over
// either: the Accept takes what the connection holds before it decides, and the site then ends
// the edit as any other would.
void TestSiteEdit::acceptAfterTheConnectionStored()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, other);

    m_edit->begin();
    m_model->goalPoses->findGoalPose(1)->setPose(2, 2, 0);
    QSignalSpy ended(m_edit.get(), &SiteEdit::ended);
    zel::veldo::api2::WorkerThread *worker = zel::veldo::api2::WorkerThread::instance(m_model->com->id());
    const quint64 stored = worker->storeCount();
    QVERIFY(m_sim->publish(Document{topic, other, {}, {}}));
    // Without a return to the event loop, so that no poll of the connection's comes between.
    QDeadlineTimer patience(kWait);
    while (worker->storeCount() == stored && !patience.hasExpired())
        QThread::yieldCurrentThread();
    QVERIFY(worker->storeCount() > stored);

    const SiteEdit::Outcome outcome = m_edit->acceptEdit();
    QVERIFY(!outcome.sent);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kWait);
    QCOMPARE(ended.first().at(0).toString(), SiteChanged);
    QVERIFY(!m_edit->isOpen());
    QCOMPARE(framesUpToMarker(), QStringList{"fleetcom_request ClearError"});
}

void TestSiteEdit::staleAnswersForgotten_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("way"); // how the awaited answer goes stale
    enum { ConnectionLost, SendFailed, BoundPassed };
    const struct
    {
        const char *name;
        QString topic;
        Edit edit;
    } kinds[] = {
        {"path network", "pathnetwork",
         [](ModelObjects &m) {
             m.network->addNode(6, 6);
             m.network->addNode(8, 6);
         }},
        {"goal poses", "smartlocations", [](ModelObjects &m) { m.goalPoses->findGoalPose(1)->setPose(2, 2, 0); }},
        {"stations", "smartstations", [](ModelObjects &m) { m.stations->findStation(1)->setPose(5, 3, 90); }},
    };
    for (const auto &kind : kinds) {
        QTest::addRow("%s, connection lost", kind.name) << kind.topic << kind.edit << int(ConnectionLost);
        QTest::addRow("%s, send failed", kind.name) << kind.topic << kind.edit << int(SendFailed);
        QTest::addRow("%s, bound passed", kind.name) << kind.topic << kind.edit << int(BoundPassed);
    }
}

// The master has not answered an Accept when the connection ends, when a send of the kind
// fails, or when the bound for its answer has passed: the answer is no longer awaited. The
// master's own site comes again, and the operator opens the editor on it; another console's site
// equal to that stale send, which comes while the operator draws, ends the edit. (Opened before
// any document came after the send, the edit stands on what was sent, which the map shows then:
// that site, come from anywhere, is the one it was made on.)
void TestSiteEdit::staleAnswersForgotten()
{
    QFETCH(QString, topic);
    QFETCH(Edit, edit);
    QFETCH(int, way);
    zel::veldo::api2::test::BusServer bus;
    QVERIFY(bus.listen(true));
    QVERIFY(takeOver(bus));
    const auto bound = qScopeGuard([] { MasterDocument::setAnswerBound(MasterDocument::DefaultAnswerBoundMs); });
    if (way == 2)
        MasterDocument::setAnswerBound(0);

    m_edit->begin();
    edit(*m_model);
    QVERIFY(m_edit->acceptEdit().sent);
    // What was sent, as another console's document of it would read.
    const QByteArray sent = answerOf(topic, *m_model);
    const QString sentState = siteState();
    if (way == 0) {
        QVERIFY(takeOver(bus));
    } else {
        if (way == 1) {
            const QString publisher = topic == QLatin1String("pathnetwork") ? "set_pathnetwork_edited" : "set_fleetcom_request";
            QVERIFY(FleetSendGate::instance()->takeConnectionReport(QStringLiteral("Error %1: Access denied.").arg(publisher)));
        }
        deliver(topic, m_originals.value(topic) + ' ');
    }
    QCOMPARE(siteState(), MasterSite);

    m_edit->begin();
    m_model->network->addNode(10, 10);
    m_model->network->addNode(12, 10);
    QSignalSpy ended(m_edit.get(), &SiteEdit::ended);
    deliver(topic, sent);
    QCOMPARE(ended.count(), 1);
    QVERIFY(!m_edit->isOpen());
    runDeferredDeletes();
    QCOMPARE(siteState(), sentState);
}

void TestSiteEdit::ownSiteAgainAfterAccept_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<bool>("answered"); // the master's answer read before its own document
    for (const KindEdit &kind : kindEdits()) {
        QTest::addRow("%s, the answer replaced on the way", kind.name) << kind.topic << kind.edit << false;
        QTest::addRow("%s, the answer read first", kind.name) << kind.topic << kind.edit << true;
    }
}

// After an Accept the master holds its own site again (another console put it back) before the
// console has read the master's answer: the robot API hands over only the newest document of a
// topic, and the site reader reads only the newest of a kind, so the answer never reaches the
// container and the master's document, byte for byte the one read before the edit, comes next.
// It says what the master holds and the map shows that, not what was sent.
void TestSiteEdit::ownSiteAgainAfterAccept()
{
    QFETCH(QString, topic);
    QFETCH(Edit, edit);
    QFETCH(bool, answered);
    zel::veldo::api2::test::BusServer bus;
    QVERIFY(bus.listen(true));
    acceptedAt(bus, edit);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(siteState() != MasterSite);
    if (answered)
        deliver(topic, answerOf(topic, *m_model));
    deliver(topic, m_originals.value(topic));
    runDeferredDeletes();
    QCOMPARE(siteState(), MasterSite);
    QCOMPARE(m_model->goalPoses->document().last(), m_originals.value(QStringLiteral("smartlocations")));
    QCOMPARE(m_model->stations->document().last(), m_originals.value(QStringLiteral("smartstations")));
    QCOMPARE(m_model->network->document().last(), m_originals.value(QStringLiteral("pathnetwork")));
}

void TestSiteEdit::editReopenedBeforeTheAnswer_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("comes"); // what the master sends while the edit opened again is open
    QTest::addColumn<QString>("shown"); // the kind's part of the site shown then; empty: the edit stays
    // Each kind's part of the scenario's site, and another site of the kind with its part.
    const QMap<QString, QStringList> sites{
        {"smartlocations",
         {"poses 1 1 1 0 pose; 3 4 1 90 parking", R"({"DATA": [{"id": 1, "x": 2, "y": 2, "phi": 0, "type": "pose"}]})",
          "poses 1 2 2 0 pose"}},
        {"smartstations",
         {"stations 1 4 3 90 Lathe 3",
          R"({"DATA": [{"id": 1, "x": 6, "y": 3, "phi": 90, "stationType": "Lathe", "approachLocation": 3}]})",
          "stations 1 6 3 90 Lathe 3"}},
        {"pathnetwork",
         {"paths 1: 1 1, 4 1 | areas 0 0, 2 0, 2 2, 0 2",
          QString::fromUtf8(QByteArray(MasterOwnNetwork).replace("<x>4.00</x>", "<x>5</x>")),
          "paths 5: 1 1, 5 1 | areas 0 0, 2 0, 2 2, 0 2"}},
    };
    for (const KindEdit &kind : kindEdits()) {
        const QStringList site = sites.value(kind.topic);
        QTest::addRow("%s, the site before the Accept in its last bytes", kind.name)
            << kind.topic << kind.edit << "earlier" << site.at(0);
        QTest::addRow("%s, the site before the Accept in other bytes", kind.name)
            << kind.topic << kind.edit << "earlier in other bytes" << site.at(0);
        QTest::addRow("%s, the master's answer", kind.name) << kind.topic << kind.edit << "answer" << QString();
        QTest::addRow("%s, another site", kind.name) << kind.topic << kind.edit << site.at(1) << site.at(2);
    }
}

// The operator accepts, and opens the editor again before the master's answer has come: the map
// shows what was sent, and the edit is made on that. The master's answer leaves it open. The site
// from before the Accept (the master did not take it, or another console put it back and the
// answer was replaced on its way) is another site: it ends the edit, whose next Accept would
// otherwise be sent over it, and it is shown.
void TestSiteEdit::editReopenedBeforeTheAnswer()
{
    QFETCH(QString, topic);
    QFETCH(Edit, edit);
    QFETCH(QString, comes);
    QFETCH(QString, shown);
    zel::veldo::api2::test::BusServer bus;
    QVERIFY(bus.listen(true));
    acceptedAt(bus, edit);
    if (QTest::currentTestFailed())
        return;
    const QString accepted = siteState();
    const QByteArray answer = answerOf(topic, *m_model);

    m_edit->begin();
    m_model->network->addNode(10, 10);
    m_model->network->addNode(12, 10);
    const QString drawn = siteState();
    QSignalSpy ended(m_edit.get(), &SiteEdit::ended);
    const QByteArray document = comes == QLatin1String("earlier")                   ? m_originals.value(topic)
                                : comes == QLatin1String("earlier in other bytes") ? m_originals.value(topic) + ' '
                                : comes == QLatin1String("answer")                 ? answer
                                                                                    : comes.toUtf8();
    deliver(topic, document);
    if (shown.isEmpty()) {
        QCOMPARE(ended.count(), 0);
        QVERIFY(m_edit->isOpen());
        QCOMPARE(siteState(), drawn);
        m_edit->cancel();
        runDeferredDeletes();
        QCOMPARE(siteState(), accepted);
        return;
    }
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.first().at(0).toString(), SiteChanged);
    QVERIFY(!m_edit->isOpen());
    runDeferredDeletes();
    QVERIFY2(siteState().contains(shown), qPrintable(siteState()));
}

// The master's copy of the console's network, written in its own form (paths numbered its own
// way, its own indentation, a coordinate written 6.0000001), comes while the operator draws: it
// is the answer, the drawing stays.
void TestSiteEdit::masterWrittenEchoKeepsTheEdit()
{
    zel::veldo::api2::test::BusServer bus;
    QVERIFY(bus.listen(true));
    QVERIFY(takeOver(bus));
    m_edit->begin();
    m_model->network->addNode(6, 6);
    m_model->network->addNode(8, 6);
    QVERIFY(m_edit->acceptEdit().sent);
    const QByteArray echo = m_model->network->save()
                                .replace("<path id=\"1\"", "<path id=\"17\"")
                                .replace("<path id=\"2\"", "<path id=\"4\"")
                                .replace("\n ", "\n\t ")
                                .replace("<x>6</x>", "<x>6.0000001</x>");
    QVERIFY(echo.contains("6.0000001"));
    QVERIFY(echo.contains("id=\"17\""));

    m_edit->begin();
    m_model->network->addNode(10, 10);
    m_model->network->addNode(12, 10);
    m_model->goalPoses->addNewGoalPose(9, 9);
    const QString drawn = siteState();
    QSignalSpy ended(m_edit.get(), &SiteEdit::ended);
    deliver(QStringLiteral("pathnetwork"), echo);
    QCOMPARE(ended.count(), 0);
    QVERIFY(m_edit->isOpen());
    QCOMPARE(siteState(), drawn);
    QCOMPARE(m_model->network->newPathCount(), 2);
    QCOMPARE(m_model->network->document().last(), echo);
    m_edit->cancel();
}

// What the editor stands on is what was read: opening it, and a network that comes while it is
// open, parse nothing of the document held again (a network of many attributes took seconds).
void TestSiteEdit::heldNetworkNotParsedAgain()
{
    zel::veldo::api2::test::BusServer bus;
    QVERIFY(bus.listen(true));
    QByteArray attributes;
    for (int i = 0; i < 60; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + '"';
    QByteArray many = MasterOwnNetwork;
    many.replace("<node id=\"1\"", "<node id=\"1\"" + attributes).replace("<node id=\"2\"", "<node id=\"2\"" + attributes);
    QVERIFY(takeOver(bus, QStringLiteral("pathnetwork"), many));
    QCOMPARE(siteState(), MasterOwnSite);

    static int parsed = 0;
    parsed = 0;
    QLoggingCategory::setFilterRules(QStringLiteral("console.pathnetwork.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        if (text.startsWith(QLatin1String("path-network document parsed:")))
            ++parsed;
    });
    const auto restore = qScopeGuard([previous] {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    });
    m_edit->begin();
    m_model->network->addNode(10, 10);
    m_model->network->addNode(12, 10);
    QCOMPARE(parsed, 0);
    // The same site in other bytes: that document is parsed, once, and the edit stays.
    deliver(QStringLiteral("pathnetwork"), many + '\n');
    QCOMPARE(parsed, 1);
    QVERIFY(m_edit->isOpen());
    m_edit->cancel();
    QCOMPARE(parsed, 1);
}

// A network that is not XML comes while the operator draws, then the master's network as the
// edit started from: the edit stays, and its Accept sends again.
void TestSiteEdit::unreadThenTheSameNetworkKeepsTheEdit()
{
    zel::veldo::api2::test::BusServer bus;
    QVERIFY(bus.listen(true));
    QVERIFY(takeOver(bus));
    m_edit->begin();
    m_model->network->addNode(10, 10);
    m_model->network->addNode(12, 10);
    const QString drawn = siteState();
    QSignalSpy ended(m_edit.get(), &SiteEdit::ended);
    deliver(QStringLiteral("pathnetwork"), "<root><paths>");
    QVERIFY(m_model->network->document().isUnread());
    QCOMPARE(siteState(), drawn);
    deliver(QStringLiteral("pathnetwork"), m_originals.value(QStringLiteral("pathnetwork")) + ' ');
    QVERIFY(!m_model->network->document().isUnread());
    QCOMPARE(ended.count(), 0);
    QVERIFY(m_edit->isOpen());
    QCOMPARE(siteState(), drawn);
    QVERIFY(m_edit->acceptEdit().sent);
}

// The master's answers to the console's own Accept may come after the editor was opened again
// and more was drawn: they are what was sent, read back (numbers to the digits sent, paths by
// their place), so the new drawing stays, and Cancel returns to them. Another site of the
// master's meanwhile ends the edit, with a notice, and is shown.
void TestSiteEdit::ownAnswerKeepsTheNextEdit()
{
    m_edit->begin();
    m_model->network->addNode(6, 6);
    m_model->network->addNode(8, 6);
    m_model->goalPoses->addNewGoalPose(8.1234567, 6.7654321);
    m_model->goalPoses->findGoalPose(1)->setPose(1.00000049, 1, 33.3333333);
    QVERIFY(m_edit->acceptEdit().sent);
    const QString accepted = siteState();
    const QString goalPosesSent = m_model->goalPoses->contentKey();
    const QString stationsSent = m_model->stations->contentKey();
    const QString networkSent = m_model->network->contentKey();

    // Opened again before the answers are read: a path, an area and a goal pose drawn.
    m_edit->begin();
    m_model->network->addNode(10, 10);
    m_model->network->addNode(12, 10);
    m_model->areas->createNewArea();
    m_model->areas->newArea()->addPoint(QPointF(5, 5));
    m_model->areas->newArea()->addPoint(QPointF(7, 5));
    m_model->goalPoses->addNewGoalPose(9, 9);
    const QString drawn = siteState();
    QSignalSpy ended(m_edit.get(), &SiteEdit::ended);

    QTRY_COMPARE_WITH_TIMEOUT(m_model->network->document().readKey(), networkSent, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_model->goalPoses->document().readKey(), goalPosesSent, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_model->stations->document().readKey(), stationsSent, kWait);
    QVERIFY(m_edit->isOpen());
    QCOMPARE(ended.count(), 0);
    QCOMPARE(siteState(), drawn);
    QCOMPARE(m_model->network->newPathCount(), 2);
    QVERIFY(m_model->areas->newArea());
    QCOMPARE(m_model->areas->newArea()->pointList().size(), 2);

    // Cancel returns to the answers: the site as accepted.
    m_edit->cancel();
    runDeferredDeletes();
    QCOMPARE(siteState(), accepted);
    m_sim->clearFrames();

    // Open again, draw, and another site comes: the edit ends before it is read.
    m_edit->begin();
    m_model->network->addNode(10, 10);
    m_model->network->addNode(12, 10);
    m_model->goalPoses->addNewGoalPose(9, 9);
    const QByteArray other(R"({"DATA": [{"id": 1, "x": 2, "y": 2, "phi": 0, "type": "pose"}]})");
    QVERIFY(m_sim->publish(Document{"smartlocations", other, {}, {}}));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kWait);
    QCOMPARE(ended.first().at(0).toString(), QStringLiteral("The fleet master changed the site: the changes were not sent."));
    QVERIFY(!m_edit->isOpen());
    runDeferredDeletes();
    QCOMPARE(siteState().section(QStringLiteral(" | "), 0, 0), QStringLiteral("poses 1 2 2 0 pose"));
    QCOMPARE(siteState().section(QStringLiteral(" | "), 1), accepted.section(QStringLiteral(" | "), 1));
    QCOMPARE(framesUpToMarker(), QStringList{"fleetcom_request ClearError"});
}

// A station docks at its goal pose as the master says until the operator deletes that goal pose
// in the editor: a locations document that leaves it out, and a later one that brings it back,
// leave the link as it is, and the next Accept sends it.
void TestSiteEdit::approachPoseStaysTheMasters()
{
    const QByteArray withoutThree(R"({"DATA": [{"id": 1, "x": 1, "y": 1, "phi": 0, "type": "pose"}]})");
    QVERIFY(m_sim->publish(Document{"smartlocations", withoutThree, {}, {}}));
    QTRY_COMPARE_WITH_TIMEOUT(m_model->goalPoses->count(), 1, kWait);
    QCOMPARE(m_model->stations->findStation(1)->dockingPoseId(), 3);
    QVERIFY(m_sim->publish(Document{"smartlocations", m_originals.value("smartlocations"), {}, {}}));
    QTRY_COMPARE_WITH_TIMEOUT(siteState(), MasterSite, kWait);

    // The operator's deletion clears it; Cancel brings it back.
    m_edit->begin();
    m_model->goalPoses->removeGoalPose(3);
    QCOMPARE(m_model->stations->findStation(1)->dockingPoseId(), -1);
    m_edit->cancel();
    QCOMPARE(siteState(), MasterSite);

    m_edit->begin();
    QVERIFY(m_edit->acceptEdit().sent);
    QVERIFY(m_sim->waitForFrames(CommandTopic, 2, kWait));
    QStringList commands;
    for (const ClientFrame &frame : m_sim->frames(CommandTopic))
        commands << frame.text;
    QCOMPARE(commands.last(), QStringLiteral("ReplaceStations Station 1 4 3 90 Lathe 3"));
}

// Refused, readable, refused in one connection: told twice. Cancel with a path network that
// could not be read reads nothing again, and logs nothing.
void TestSiteEdit::refusalToldAgainAfterReadable()
{
    QSignalSpy told(&m_model->network->document(), &MasterDocument::unread);
    const QByteArray bad("<root><paths>");
    const QByteArray good = m_originals.value("pathnetwork");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^PathNetwork::setNetwork invalid XML data"));
    deliver("pathnetwork", bad);
    deliver("pathnetwork", good);
    QCOMPARE(siteState(), MasterSite);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^PathNetwork::setNetwork invalid XML data"));
    deliver("pathnetwork", bad);
    QCOMPARE(told.count(), 2);

    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            logged << text;
    });
    m_edit->begin();
    m_model->network->addNode(6, 6);
    m_edit->cancel();
    m_model->network->rejectChanges();
    m_model->areas->rejectChanges();
    qInstallMessageHandler(previous);
    QCOMPARE(logged, QStringList());
    QCOMPARE(siteState(), SiteWithoutNetwork);
}

void TestSiteEdit::typesNoticesAfterAccept_data()
{
    QTest::addColumn<bool>("shownBefore"); // the master's stations were shown before its document waited
    QTest::addColumn<int>("end");          // how the request for the types on its way ends (RequestEnd)
    QTest::newRow("stations shown, the request answered") << true << int(Answered);
    QTest::newRow("stations shown, the request failed") << true << int(Failed);
    QTest::newRow("stations shown, the request given up for a newer connection's") << true << int(GivenUp);
    QTest::newRow("none shown, a station added, the request failed") << false << int(Failed);
}

// The stations wait for their types while a request for them is on its way, and the operator's
// Accept is refused for it: the box says that nothing was sent, what the map shows of the
// stations once the edit is gone (none of the master's, or stations that are not its own), and
// that the console awaits the answer to its request. Each goes when it stops being true: the
// request's words when the request ends, however it ends; what the map shows when the types
// come; what is said of that twice shows once.
void TestSiteEdit::typesNoticesAfterAccept()
{
    QFETCH(bool, shownBefore);
    QFETCH(int, end);
    NoticeBoard board;
    const QString missing = shownBefore
                                ? QStringLiteral("The station types have not arrived from the fleet master, so the "
                                                 "stations shown are not its own.")
                                : QStringLiteral("The station types have not arrived from the fleet master, so its "
                                                 "stations are not shown.");
    if (!shownBefore)
        deliver(QStringLiteral("smartstations"), R"({"DATA": []})");
    const auto answerTypes = qScopeGuard(
        [this] { m_sim->setStationTypesReply(zel::simfleet::StationTypesServer::Reply::Catalogue); });
    std::unique_ptr<MasterRestClient> asking;
    stationsWaitForHeldTypes(asking);
    if (QTest::currentTestFailed())
        return;
    const MasterRestClient &client = *asking;
    board.dismiss();

    m_edit->begin();
    m_model->goalPoses->addNewGoalPose(8, 6);
    m_model->stations->addNewStation(9, 9);
    const SiteEdit::Outcome outcome = m_edit->acceptEdit();
    QVERIFY(!outcome.sent);
    QVERIFY(!m_edit->isOpen());
    runDeferredDeletes();
    QCOMPARE(m_model->stations->count(), shownBefore ? 1 : 0);
    // What the box says of the stations is what the map shows now that the edit is gone.
    const QString told = board.text();
    QVERIFY2(told.startsWith(boxOf({TypesNotSent})), qPrintable(told));
    QVERIFY2(told.contains(shownBefore ? QStringLiteral("the stations shown are not") : QStringLiteral("stations are not shown")),
             qPrintable(told));
    QVERIFY2(!told.contains(shownBefore ? QStringLiteral("stations are not shown") : QStringLiteral("the stations shown are not")),
             qPrintable(told));
    QVERIFY2(told.contains(TypesAwaited), qPrintable(told));

    switch (end) {
    case Answered:
        m_sim->setStationTypesReply(zel::simfleet::StationTypesServer::Reply::Catalogue);
        QTRY_VERIFY_WITH_TIMEOUT(!m_model->stations->isWaiting(), kWait);
        QCOMPARE(board.text(), boxOf({TypesNotSent}));
        return;
    case Failed:
        m_sim->setStationTypesReply(zel::simfleet::StationTypesServer::Reply::NotJson);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^station-type reply refused:"));
        QTRY_VERIFY_WITH_TIMEOUT(!client.isAsking(), kWait);
        break;
    case GivenUp:
        // The next connection asks again; its request is on its way, nobody has said so.
        QVERIFY(reconnect());
        QTRY_VERIFY_WITH_TIMEOUT(client.isAsking(), kWait);
        break;
    }
    QVERIFY(m_model->stations->isWaiting());
    QCOMPARE(board.text(), boxOf({TypesNotSent, missing}));
    typesCome(Catalogue);
    QCOMPARE(board.text(), boxOf({TypesNotSent}));
}

void TestSiteEdit::unreadToldWhileItHolds_data()
{
    QTest::addColumn<bool>("inEdit");
    QTest::addColumn<QString>("then"); // what follows the document that cannot be read
    QTest::addColumn<QStringList>("after");
    QTest::newRow("a readable one comes") << false << "readable" << QStringList();
    QTest::newRow("the connection is lost") << false << "lost" << QStringList();
    QTest::newRow("in an edit, which is cancelled")
        << true << "cancel" << QStringList{"The fleet master's goal poses could not be read: illegal value"};
    QTest::newRow("in an edit, the one it stands on comes again") << true << "readable" << QStringList();
    QTest::newRow("in an edit, another site comes") << true << "another" << QStringList{SiteChanged};
}

// A goal-pose document of the master's that cannot be read: the box says so until a readable one
// of the kind comes or the connection is lost, whether or not an edit was open. What an open
// edit adds (that its Accept will send nothing) goes when the edit ends, or when the kind can be
// read again.
void TestSiteEdit::unreadToldWhileItHolds()
{
    QFETCH(bool, inEdit);
    QFETCH(QString, then);
    QFETCH(QStringList, after);
    NoticeBoard board;
    const QString topic = QStringLiteral("smartlocations");
    if (inEdit) {
        m_edit->begin();
        m_model->network->addNode(6, 6);
        m_model->network->addNode(8, 6);
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^goal-pose document refused:|^locations document refused:"));
    deliver(topic, "not JSON");
    QVERIFY(m_model->goalPoses->document().isUnread());
    const QString told = board.text();
    QVERIFY2(told.startsWith(QStringLiteral("The fleet master's goal poses could not be read:")), qPrintable(told));
    QCOMPARE(told.contains(QStringLiteral("Accept will send nothing of this edit.")), inEdit);

    if (then == QLatin1String("readable")) {
        deliver(topic, m_originals.value(topic) + ' ');
        QVERIFY(!m_model->goalPoses->document().isUnread());
        QCOMPARE(m_edit->isOpen(), inEdit);
    } else if (then == QLatin1String("lost")) {
        QVERIFY(reconnect());
    } else if (then == QLatin1String("cancel")) {
        m_edit->cancel();
    } else {
        deliver(topic, R"({"DATA": [{"id": 1, "x": 2, "y": 2, "phi": 0, "type": "pose"}]})");
        QVERIFY(!m_edit->isOpen());
    }
    QCOMPARE(board.text(), boxOf(after));
    m_edit->cancel();
}

void TestSiteEdit::acceptLostWithTheConnection_data()
{
    QTest::addColumn<QStringList>("answered"); // the kinds whose answer came before the connection ended
    QTest::addColumn<bool>("withTheEnd");      // handed over in the poll that delivers the end, not read yet
    QTest::addColumn<bool>("boundPassed");     // the answers are awaited no longer: their bound has passed
    QTest::addColumn<bool>("told");
    QTest::newRow("no answer come") << QStringList() << false << false << true;
    QTest::newRow("the path network's answer come, not the others'") << QStringList{"pathnetwork"} << false << false
                                                                      << true;
    QTest::newRow("every answer come") << SiteTopics << false << false << false;
    QTest::newRow("every answer handed over with the end") << SiteTopics << true << false << false;
    QTest::newRow("the path network's answer handed over with the end, not the others'")
        << QStringList{"pathnetwork"} << true << false << true;
    QTest::newRow("no answer come, past its bound") << QStringList() << false << true << false;
}

// The connection ends while the master's answer to an Accept is awaited: the console cannot
// know what of it the master took (the goal poses and stations may never have reached it), and
// what is shown after the next connection is what the master holds. The operator is told so;
// nothing is sent again. Once every answer came, the end says nothing of the Accept: also when
// the answers came in the poll that delivers the end, which hands them over before it, to be
// read (away from the GUI thread) after it. An answer past its bound is awaited no longer.
void TestSiteEdit::acceptLostWithTheConnection()
{
    QFETCH(QStringList, answered);
    QFETCH(bool, withTheEnd);
    QFETCH(bool, boundPassed);
    QFETCH(bool, told);
    NoticeBoard board;
    zel::veldo::api2::test::BusServer bus;
    QVERIFY(bus.listen(true));
    QVERIFY(takeOver(bus));
    const auto restore = qScopeGuard([] { MasterDocument::setAnswerBound(MasterDocument::DefaultAnswerBoundMs); });
    if (boundPassed)
        MasterDocument::setAnswerBound(0);
    m_edit->begin();
    m_model->network->addNode(6, 6);
    m_model->network->addNode(8, 6);
    m_model->goalPoses->addNewGoalPose(8, 6);
    m_model->stations->findStation(1)->setPose(4, 3.5, 90);
    QVERIFY(m_edit->acceptEdit().sent);
    QVERIFY(m_model->goalPoses->document().awaitsAnswer());
    MyCom *com = m_model->com;
    if (withTheEnd) {
        // Closed, its end stored by the connection's worker and not polled yet; the answers
        // handed over, then the end, in one poll, without a return to the event loop between.
        com->closeConnection();
        QCOMPARE(com->connectionStatus(), int(MyCom::Connected));
        for (const QString &topic : answered) {
            const QByteArray document = answerOf(topic, *m_model);
            if (topic == QLatin1String("smartlocations"))
                m_model->fleet->smartlocationsEvent(document.constData(), uint(document.size()));
            else if (topic == QLatin1String("smartstations"))
                m_model->fleet->smartstationsEvent(document.constData(), uint(document.size()));
            else
                m_model->fleet->pathnetworkEvent(document.constData(), uint(document.size()));
        }
        com->processEvents();
        QCOMPARE(com->connectionStatus(), int(MyCom::NotConnected));
        // Not read on the GUI thread: the documents are still being read after the end.
        QCOMPARE(m_model->fleet->readingEndedAnswers(), !answered.isEmpty());
    } else {
        // The master's answers: what was sent, as its documents give it.
        for (const QString &topic : answered)
            deliver(topic, answerOf(topic, *m_model));
        QCOMPARE(board.text(), QString());
        com->closeConnection();
        QTRY_COMPARE_WITH_TIMEOUT(com->connectionStatus(), int(MyCom::NotConnected), kWait);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->fleet->readingEndedAnswers(), kWait);
    const QString lost = QStringLiteral("The connection to the fleet master was lost before it answered the last "
                                        "Accept: it may not have taken all of it. What is shown once the console is "
                                        "connected again is what the fleet master holds.");
    QCOMPARE(board.text(), told ? boxOf({lost}) : QString());
    // None of the ended connection's documents was applied after its end.
    if (withTheEnd)
        QVERIFY(m_model->network->document().readsNextInFull());
}

QTEST_GUILESS_MAIN(TestSiteEdit)
#include "tst_siteedit.moc"
