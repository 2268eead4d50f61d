// The fleet master's late site: with a site delay, a new connection gets the robot table and
// the localisation mode at once and the goal poses, stations and path network only after the
// delay, as they are then; connections made before are not affected. Each of those kinds and
// the two maps can have a delay of its own. Seen by bare bus clients, one per connection, that
// keep every frame in the order it arrived.

#include "rpc/serialization/serializable.h"
#include "simfleet/lateoptions.h"
#include "simfleet/scenario.h"
#include "simfleet/simfleet.h"
#include "tests/common/testtiming.h"
#include "tests/rpc/rawbusclient.h"
#include "veldo_rpc/catalogue.h"
#include "veldo_rpc/generatedsupport.h"
#include "veldo_rpc/records.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QtTest>

#include <memory>

using zel::rpc::test::RawBusClient;
using zel::simfleet::Document;
using zel::simfleet::LateKind;
using zel::simfleet::SimFleet;
using zel::simfleet::SiteMap;
namespace cat = zel::veldo::rpc::catalogue;
using Delays = QMap<LateKind, int>;

namespace {

const QStringList kSite = {QStringLiteral("smartlocations"), QStringLiteral("smartstations"),
                           QStringLiteral("pathnetwork")};
const QStringList kMaps = {QStringLiteral("map"), QStringLiteral("mapPlanner")};
const QStringList kOthers = {QStringLiteral("smartrobotinfo"), QStringLiteral("localizationMode")};

const LateKind kKinds[] = {LateKind::GoalPoses, LateKind::Stations, LateKind::PathNetwork, LateKind::LocalisationMap,
                           LateKind::NavigationMap};

// The topic of each kind, in the order of kKinds.
QString topicOf(LateKind kind)
{
    return (kSite + kMaps).at(int(kind));
}

// One connection to the master, registered on the site's and the maps' topics first, then on
// the others. Each topic's first frame is timed from `clock`.
struct Connection
{
    explicit Connection(const QString &name, const QElapsedTimer *clock = nullptr) : client(name)
    {
        if (clock) {
            QObject::connect(&client, &RawBusClient::topicReceived, &client, [this, clock](quint32 topic) {
                if (!firstMs.contains(topic))
                    firstMs.insert(topic, clock->elapsed());
            });
        }
    }

    bool open(quint16 port)
    {
        client.connectTcp(port);
        if (!RawBusClient::waitUntil([&] { return client.isReady(); }))
            return false;
        for (const QString &topic : kSite + kMaps + kOthers)
            client.registerChannel(id(topic));
        return true;
    }

    quint32 id(const QString &topic) const { return client.topicId(cat::prefix() + topic); }

    // The documents of the topic, in arrival order: a map's image, any other's JSON text.
    QList<QByteArray> documents(const QString &topic) const
    {
        QList<QByteArray> list;
        for (const RawBusClient::TopicFrame &frame : client.topicsOn(id(topic))) {
            if (kMaps.contains(topic)) {
                mapData map;
                zel::rpc::serialization::fromByteArray(frame.payload, map);
                list << map.image->ref();
            } else {
                zel_veldo_rpc_json_message_t message;
                zel::rpc::serialization::fromByteArray(frame.payload, message);
                list << message.jsonData->ref();
            }
        }
        return list;
    }

    // Where the topic's first frame is among all the frames received; -1 before it came.
    int firstIndex(const QString &topic) const
    {
        for (int i = 0; i < client.topics.size(); ++i) {
            if (client.topics.at(i).id == id(topic))
                return i;
        }
        return -1;
    }

    // Publishes an edited navigation map, as a console does.
    void editNavigationMap(const QByteArray &png)
    {
        const auto edit = zel::veldo::rpc::gen::record<mapData>(&mapData::image, png);
        client.publish(id(QStringLiteral("mapPlannerEdited")), zel::rpc::serialization::toByteArray(*edit));
    }

    bool has(const QStringList &topics) const
    {
        for (const QString &topic : topics) {
            if (client.topicsOn(id(topic)).isEmpty())
                return false;
        }
        return true;
    }

    bool hasAnyOf(const QStringList &topics) const
    {
        for (const QString &topic : topics) {
            if (!client.topicsOn(id(topic)).isEmpty())
                return true;
        }
        return false;
    }

    RawBusClient client;
    QHash<quint32, qint64> firstMs;
};

QByteArray twoStations()
{
    return R"({"DATA":[{"id":901,"x":2,"y":-5,"phi":0,"stationType":"Lathe","approachLocation":-1},)"
           R"({"id":902,"x":4,"y":-5,"phi":0,"stationType":"Lathe","approachLocation":-1}]})";
}

// A map other than the master's: a marker in the middle of its free space.
QByteArray otherMap()
{
    SiteMap map;
    map.markers << QPointF(map.widthMetres / 2, map.heightMetres / 2);
    return map.png();
}

// Delays of the kinds given, in units.
Delays delays(std::initializer_list<std::pair<LateKind, int>> given)
{
    Delays d;
    for (const auto &kind : given)
        d.insert(kind.first, kind.second);
    return d;
}

} // namespace

class TestLateSite : public QObject
{
    Q_OBJECT

private slots:
    void siteAfterTheDelay_data();
    void siteAfterTheDelay();
    void kindsAfterTheirOwnDelays_data();
    void kindsAfterTheirOwnDelays();
    void mapsHeldBack_data();
    void mapsHeldBack();
    void delaysFromTheCommandLine_data();
    void delaysFromTheCommandLine();
};

void TestLateSite::siteAfterTheDelay_data()
{
    QTest::addColumn<bool>("delayed");
    QTest::addColumn<bool>("changedMeanwhile"); // the stations change while the newcomer is held
    QTest::addColumn<bool>("earlierClient");    // a client connected before the delay was set

    QTest::newRow("no delay: the site with the other topics") << false << false << false;
    QTest::newRow("delay: the site after the other topics, not before the delay") << true << false << false;
    QTest::newRow("delay, the site changed meanwhile: the newcomer gets the current one") << true << true << false;
    QTest::newRow("delay, a client connected before: not held by the newcomer's hold") << true << true << true;
}

void TestLateSite::siteAfterTheDelay()
{
    QFETCH(bool, delayed);
    QFETCH(bool, changedMeanwhile);
    QFETCH(bool, earlierClient);
    // Long enough that the other topics, sent at once, come well before it even on a loaded
    // machine; the test waits for events, not for it.
    const int delayMs = zel::test::patience(1000);

    SimFleet fleet;
    QString error;
    QVERIFY2(fleet.start(&error), qPrintable(error));
    // Nothing but the changes made here.
    fleet.holdDocuments(true);

    Connection earlier(QStringLiteral("earlier"));
    if (earlierClient) {
        QVERIFY(earlier.open(fleet.masterPort()));
        QVERIFY(RawBusClient::waitUntil([&] { return earlier.has(kSite + kOthers); }));
    }
    fleet.setSiteDelay(delayed ? delayMs : 0);

    QElapsedTimer clock;
    clock.start();
    Connection newcomer(QStringLiteral("newcomer"));
    QVERIFY(newcomer.open(fleet.masterPort()));
    QVERIFY(RawBusClient::waitUntil([&] { return newcomer.has(kOthers); }));
    // The site's topics were registered first: without a delay their values came before the
    // others', with one none has come yet.
    if (delayed)
        QVERIFY(!newcomer.hasAnyOf(kSite));
    else
        QVERIFY(newcomer.has(kSite));

    if (changedMeanwhile) {
        QVERIFY(fleet.publish(Document{QStringLiteral("smartstations"), twoStations(), {}, {}}));
        if (earlierClient) {
            // The earlier client gets the change at once, while the newcomer is still held.
            QVERIFY(RawBusClient::waitUntil([&] { return earlier.documents(QStringLiteral("smartstations")).size() == 2; }));
            QCOMPARE(earlier.documents(QStringLiteral("smartstations")).last(), twoStations());
            QVERIFY(!newcomer.hasAnyOf(kSite));
        }
    }

    QVERIFY(RawBusClient::waitUntil([&] { return newcomer.has(kSite); }, 30000 + delayMs));
    if (delayed)
        QVERIFY2(clock.elapsed() >= delayMs, qPrintable(QStringLiteral("after %1 ms").arg(clock.elapsed())));

    // Later frames follow the released ones: once a republished localisation mode is there,
    // everything sent before it is.
    const int modes = newcomer.documents(QStringLiteral("localizationMode")).size();
    const int earlierModes = earlierClient ? earlier.documents(QStringLiteral("localizationMode")).size() : 0;
    QVERIFY(fleet.republish(QStringLiteral("localizationMode")));
    QVERIFY(RawBusClient::waitUntil([&] {
        return newcomer.documents(QStringLiteral("localizationMode")).size() > modes
               && (!earlierClient || earlier.documents(QStringLiteral("localizationMode")).size() > earlierModes);
    }));
    // The newcomer has each site document once, the one current when it was sent.
    for (const QString &topic : kSite) {
        QCOMPARE(newcomer.documents(topic).size(), 1);
        QCOMPARE(newcomer.documents(topic).first(), fleet.document(topic).json);
    }
    if (changedMeanwhile)
        QCOMPARE(newcomer.documents(QStringLiteral("smartstations")).first(), twoStations());
    // The newcomer's release sent the earlier client nothing again.
    if (earlierClient) {
        QCOMPARE(earlier.documents(QStringLiteral("smartstations")).size(), 2);
        QCOMPARE(earlier.documents(QStringLiteral("smartlocations")).size(), 1);
        QCOMPARE(earlier.documents(QStringLiteral("pathnetwork")).size(), 1);
    }
}

void TestLateSite::kindsAfterTheirOwnDelays_data()
{
    QTest::addColumn<int>("site");       // units, by setSiteDelay() or Options::siteDelayMs; -1: none
    QTest::addColumn<Delays>("own");     // units, each kind's own
    QTest::addColumn<bool>("atStart");   // given in the options rather than by the setters
    QTest::addColumn<Delays>("expected"); // units; a kind not named comes at once

    using K = LateKind;
    QTest::newRow("goal poses alone") << -1 << delays({{K::GoalPoses, 1}}) << false << delays({{K::GoalPoses, 1}});
    QTest::newRow("stations alone") << -1 << delays({{K::Stations, 1}}) << false << delays({{K::Stations, 1}});
    QTest::newRow("path network alone") << -1 << delays({{K::PathNetwork, 1}}) << false
                                        << delays({{K::PathNetwork, 1}});
    QTest::newRow("localisation map alone") << -1 << delays({{K::LocalisationMap, 1}}) << false
                                            << delays({{K::LocalisationMap, 1}});
    QTest::newRow("navigation map alone") << -1 << delays({{K::NavigationMap, 1}}) << false
                                          << delays({{K::NavigationMap, 1}});
    const Delays staggered = delays({{K::GoalPoses, 1}, {K::PathNetwork, 1}, {K::Stations, 2},
                                     {K::LocalisationMap, 3}, {K::NavigationMap, 3}});
    QTest::newRow("the stations after the goal poses and path network, the maps last, from the start")
        << -1 << staggered << true << staggered;
    QTest::newRow("site delay: the site's three kinds, the maps at once")
        << 1 << Delays() << false << delays({{K::GoalPoses, 1}, {K::Stations, 1}, {K::PathNetwork, 1}});
    QTest::newRow("site delay and the stations' own after it")
        << 1 << delays({{K::Stations, 2}}) << false << delays({{K::GoalPoses, 1}, {K::Stations, 2}, {K::PathNetwork, 1}});
    QTest::newRow("site delay and the stations' own, from the start")
        << 1 << delays({{K::Stations, 2}}) << true << delays({{K::GoalPoses, 1}, {K::Stations, 2}, {K::PathNetwork, 1}});
    QTest::newRow("site delay, the goal poses' own 0: at once")
        << 1 << delays({{K::GoalPoses, 0}}) << false << delays({{K::Stations, 1}, {K::PathNetwork, 1}});
}

void TestLateSite::kindsAfterTheirOwnDelays()
{
    QFETCH(int, site);
    QFETCH(Delays, own);
    QFETCH(bool, atStart);
    QFETCH(Delays, expected);
    // A unit long enough that what is sent at once comes before it even on a loaded machine;
    // the test waits for events, not for it.
    const int unitMs = zel::test::patience(300);

    SimFleet::Options options;
    if (atStart) {
        options.siteDelayMs = qMax(0, site) * unitMs;
        for (auto it = own.cbegin(); it != own.cend(); ++it)
            options.lateMs.insert(it.key(), it.value() * unitMs);
    }
    SimFleet fleet(options);
    QString error;
    QVERIFY2(fleet.start(&error), qPrintable(error));
    fleet.holdDocuments(true);
    if (!atStart) {
        if (site >= 0)
            fleet.setSiteDelay(site * unitMs);
        for (auto it = own.cbegin(); it != own.cend(); ++it)
            fleet.setLateDelay(it.key(), it.value() * unitMs);
    }

    QElapsedTimer clock;
    clock.start();
    Connection newcomer(QStringLiteral("newcomer"), &clock);
    QVERIFY(newcomer.open(fleet.masterPort()));
    QVERIFY(RawBusClient::waitUntil([&] { return newcomer.has(kSite + kMaps + kOthers); }, 30000 + 3 * unitMs));

    for (LateKind kind : kKinds) {
        const QString topic = topicOf(kind);
        const int units = expected.value(kind, 0);
        const qint64 firstMs = newcomer.firstMs.value(newcomer.id(topic));
        // Each kind after its own delay, not before.
        QVERIFY2(firstMs >= units * unitMs,
                 qPrintable(QStringLiteral("%1 after %2 ms, asked %3").arg(topic).arg(firstMs).arg(units * unitMs)));
        // After every kind of a shorter delay, and a late kind after the topics sent at once.
        for (LateKind other : kKinds) {
            if (expected.value(other, 0) < units)
                QVERIFY2(newcomer.firstIndex(topicOf(other)) < newcomer.firstIndex(topic),
                         qPrintable(QStringLiteral("%1 before %2").arg(topic, topicOf(other))));
        }
        for (const QString &now : kOthers) {
            if (units > 0)
                QVERIFY(newcomer.firstIndex(now) < newcomer.firstIndex(topic));
        }
    }

    // Once a republished localisation mode is there, everything sent before it is: each kind
    // came once, as it is at the master.
    const int modes = newcomer.documents(QStringLiteral("localizationMode")).size();
    QVERIFY(fleet.republish(QStringLiteral("localizationMode")));
    QVERIFY(RawBusClient::waitUntil([&] { return newcomer.documents(QStringLiteral("localizationMode")).size() > modes; }));
    for (LateKind kind : kKinds) {
        const QString topic = topicOf(kind);
        QCOMPARE(newcomer.documents(topic).size(), 1);
        QCOMPARE(newcomer.documents(topic).first(), fleet.document(topic).json);
    }
}

void TestLateSite::mapsHeldBack_data()
{
    QTest::addColumn<LateKind>("kind");
    QTest::addColumn<bool>("delayed");
    QTest::addColumn<bool>("editedByConsole"); // changed by an earlier console's edit, not by the master

    QTest::newRow("no delay: the navigation map at once") << LateKind::NavigationMap << false << true;
    QTest::newRow("navigation map held, another console's edit meanwhile: the newcomer gets the edit")
        << LateKind::NavigationMap << true << true;
    QTest::newRow("navigation map held, the master's changed meanwhile") << LateKind::NavigationMap << true << false;
    QTest::newRow("no delay: the localisation map at once") << LateKind::LocalisationMap << false << false;
    QTest::newRow("localisation map held, the master's changed meanwhile") << LateKind::LocalisationMap << true << false;
}

// A held map comes as it is when it is sent: a change meanwhile reaches the connections made
// before at once, the held one with its release, once.
void TestLateSite::mapsHeldBack()
{
    QFETCH(LateKind, kind);
    QFETCH(bool, delayed);
    QFETCH(bool, editedByConsole);
    const QString topic = topicOf(kind);
    const int delayMs = zel::test::patience(1000);

    SimFleet fleet;
    QString error;
    QVERIFY2(fleet.start(&error), qPrintable(error));
    fleet.holdDocuments(true);
    const QByteArray before = fleet.document(topic).json;

    Connection earlier(QStringLiteral("earlier"));
    QVERIFY(earlier.open(fleet.masterPort()));
    QVERIFY(RawBusClient::waitUntil([&] { return earlier.has(kSite + kMaps + kOthers); }));
    fleet.setLateDelay(kind, delayed ? delayMs : 0);

    QElapsedTimer clock;
    clock.start();
    Connection newcomer(QStringLiteral("newcomer"));
    QVERIFY(newcomer.open(fleet.masterPort()));
    QVERIFY(RawBusClient::waitUntil([&] { return newcomer.has(kOthers); }));
    QCOMPARE(newcomer.has({topic}), !delayed);

    const QByteArray changed = otherMap();
    QVERIFY(changed != before);
    if (editedByConsole) {
        earlier.editNavigationMap(changed);
    } else {
        Document d = fleet.document(topic);
        d.json = changed;
        QVERIFY(fleet.publish(d));
    }
    // The earlier connection has the change at once, while the newcomer is still held.
    QVERIFY(RawBusClient::waitUntil([&] { return earlier.documents(topic).size() == 2; }));
    QCOMPARE(earlier.documents(topic).last(), changed);
    QCOMPARE(fleet.document(topic).json, changed);
    if (delayed)
        QVERIFY(!newcomer.has({topic}));

    QVERIFY(RawBusClient::waitUntil([&] { return newcomer.documents(topic).contains(changed); }, 30000 + delayMs));
    if (delayed) {
        QVERIFY2(clock.elapsed() >= delayMs, qPrintable(QStringLiteral("after %1 ms").arg(clock.elapsed())));
        // Held, the newcomer never saw the map from before the change.
        QCOMPARE(newcomer.documents(topic), QList<QByteArray>{changed});
    } else {
        QCOMPARE(newcomer.documents(topic), (QList<QByteArray>{before, changed}));
    }
}

void TestLateSite::delaysFromTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("siteMs");
    QTest::addColumn<Delays>("own");

    using K = LateKind;
    QTest::newRow("none") << QStringList() << true << 0 << Delays();
    QTest::newRow("site") << QStringList{"--site-delay", "500"} << true << 500 << Delays();
    QTest::newRow("each kind its own")
        << QStringList{"--goal-poses-delay", "1", "--stations-delay", "2", "--path-network-delay", "3",
                       "--localisation-map-delay", "4", "--navigation-map-delay", "5"}
        << true << 0
        << delays({{K::GoalPoses, 1}, {K::Stations, 2}, {K::PathNetwork, 3}, {K::LocalisationMap, 4},
                   {K::NavigationMap, 5}});
    QTest::newRow("the stations' own before the site's") << QStringList{"--stations-delay", "9000", "--site-delay", "500"}
                                                         << true << 500 << delays({{K::Stations, 9000}});
    QTest::newRow("not a number") << QStringList{"--navigation-map-delay", "soon"} << false << 0 << Delays();
    QTest::newRow("negative") << QStringList{"--stations-delay", "-5"} << false << 0 << Delays();
}

// The options of the simulated fleet's programs, each into its kind.
void TestLateSite::delaysFromTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, taken);
    QFETCH(int, siteMs);
    QFETCH(Delays, own);
    const zel::simfleet::LateOptions late;
    QCommandLineParser parser;
    parser.addOptions(late.options());
    QVERIFY2(parser.parse(QStringList{QStringLiteral("program")} + arguments), qPrintable(parser.errorText()));
    SimFleet::Options options;
    QString reason;
    QTextStream err(&reason);
    QCOMPARE(late.take(parser, options, err), taken);
    err.flush();
    QCOMPARE(reason.isEmpty(), taken);
    if (!taken)
        return;
    QCOMPARE(options.siteDelayMs, siteMs);
    QCOMPARE(options.lateMs, own);
    // The names the two-consoles master's commands take are the options' own.
    QStringList optionNames;
    for (const QCommandLineOption &option : late.options())
        optionNames += option.names();
    for (LateKind kind : kKinds) {
        const QString name = zel::simfleet::lateKindName(kind);
        QVERIFY(optionNames.contains(name + QStringLiteral("-delay")));
        LateKind read = LateKind::GoalPoses;
        QVERIFY(zel::simfleet::readLateKind(name, &read));
        QVERIFY(read == kind);
    }
    LateKind read = LateKind::GoalPoses;
    QVERIFY(!zel::simfleet::readLateKind(QStringLiteral("site"), &read));
}

QTEST_GUILESS_MAIN(TestLateSite)
#include "tst_latesite.moc"
