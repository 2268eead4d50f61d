// The fleet master's late site: with a site delay, a new connection gets the robot table and
// the localisation mode at once and the goal poses, stations and path network only after the
// delay, as they are then; connections made before are not affected. Seen by bare bus clients,
// one per connection, that keep every frame in the order it arrived.

#include "rpc/serialization/serializable.h"
#include "simfleet/simfleet.h"
#include "tests/common/testtiming.h"
#include "tests/rpc/rawbusclient.h"
#include "veldo_rpc/catalogue.h"
#include "veldo_rpc/records.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

using zel::rpc::test::RawBusClient;
using zel::simfleet::Document;
using zel::simfleet::SimFleet;
namespace cat = zel::veldo::rpc::catalogue;

namespace {

const QStringList kSite = {QStringLiteral("smartlocations"), QStringLiteral("smartstations"),
                           QStringLiteral("pathnetwork")};
const QStringList kOthers = {QStringLiteral("smartrobotinfo"), QStringLiteral("localizationMode")};

// One connection to the master, registered on the site's topics first, then on the others.
struct Connection
{
    explicit Connection(const QString &name) : client(name) {}

    bool open(quint16 port)
    {
        client.connectTcp(port);
        if (!RawBusClient::waitUntil([&] { return client.isReady(); }))
            return false;
        for (const QString &topic : kSite + kOthers)
            client.registerChannel(id(topic));
        return true;
    }

    quint32 id(const QString &topic) const { return client.topicId(cat::prefix() + topic); }

    // The documents of the topic, in arrival order.
    QList<QByteArray> documents(const QString &topic) const
    {
        QList<QByteArray> list;
        for (const RawBusClient::TopicFrame &frame : client.topicsOn(id(topic))) {
            zel_veldo_rpc_json_message_t message;
            zel::rpc::serialization::fromByteArray(frame.payload, message);
            list << message.jsonData->ref();
        }
        return list;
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
};

QByteArray twoStations()
{
    return R"({"DATA":[{"id":901,"x":2,"y":-5,"phi":0,"stationType":"Lathe","approachLocation":-1},)"
           R"({"id":902,"x":4,"y":-5,"phi":0,"stationType":"Lathe","approachLocation":-1}]})";
}

} // namespace

class TestLateSite : public QObject
{
    Q_OBJECT

private slots:
    void siteAfterTheDelay_data();
    void siteAfterTheDelay();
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

QTEST_GUILESS_MAIN(TestLateSite)
#include "tst_latesite.moc"
