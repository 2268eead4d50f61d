// The topic catalogue as the generator writes it from veldo_rpc/catalogue.table:
// the documented counts and names, checked on the generated code.

#include "veldo_rpc/catalogue.h"

#include <QtTest>

using namespace zel::veldo::rpc::catalogue;

namespace {

QVector<Topic> allTopics()
{
    int n = 0;
    const Topic *t = topics(&n);
    return QVector<Topic>(t, t + n);
}

QVector<PayloadType> allPayloadTypes()
{
    int n = 0;
    const PayloadType *t = payloadTypes(&n);
    return QVector<PayloadType>(t, t + n);
}

QString payloadName(const Topic &t) { return QLatin1String(allPayloadTypes().at(t.payloadType).name); }

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void counts();
    void payloadKinds_data();
    void payloadKinds();
    void records();
    void publishOnlyAndSignalOnly();
    void jsonChannels();
    void aliases();
    void names();
    void infoNames();
    void serverTopics();
    void payloadRegistry();
};

void TestCatalogue::counts()
{
    int listenable = 0, publishOnly = 0, both = 0, listenOnly = 0, json = 0;
    for (const Topic &t : allTopics()) {
        listenable += t.listenable();
        publishOnly += t.access == ClientAccess::PublishOnly;
        both += t.access == ClientAccess::ListenAndPublish;
        listenOnly += t.access == ClientAccess::ListenOnly;
        json += t.access == ClientAccess::JsonChannel;
    }
    QCOMPARE(listenable, 261);
    QCOMPARE(publishOnly, 3);
    QCOMPARE(both, 177);
    QCOMPARE(listenOnly, 20);
    QCOMPARE(json, 64);
    // 177 named publishers and three publish-only ones: 180 named topics to publish.
    int publishers = 0;
    for (const Topic &t : allTopics())
        publishers += t.publisher != nullptr;
    QCOMPARE(publishers, 180);
}

void TestCatalogue::payloadKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("topicCount");
    QTest::addColumn<int>("typeCount");
    QTest::newRow("records") << int(PayloadKind::Record) << 168 << 43;
    QTest::newRow("primitives") << int(PayloadKind::Primitive) << 77 << 14;
    QTest::newRow("strings") << int(PayloadKind::String) << 8 << 1;
    QTest::newRow("empty") << int(PayloadKind::Empty) << 8 << 1;
}

// The topics by payload type, and the 59 listener instances.
void TestCatalogue::payloadKinds()
{
    QFETCH(int, kind);
    QFETCH(int, topicCount);
    QFETCH(int, typeCount);
    int topics = 0;
    QSet<int> types, all;
    for (const Topic &t : allTopics()) {
        if (!t.listenable())
            continue;
        all.insert(t.payloadType);
        if (int(allPayloadTypes().at(t.payloadType).kind) != kind)
            continue;
        ++topics;
        types.insert(t.payloadType);
    }
    QCOMPARE(topics, topicCount);
    QCOMPARE(types.size(), typeCount);
    QCOMPARE(all.size(), 59);
}

void TestCatalogue::records()
{
    QStringList versions11;
    int records = 0, rpcOnly = 0;
    for (const PayloadType &p : allPayloadTypes()) {
        if (p.kind != PayloadKind::Record)
            continue;
        ++records;
        rpcOnly += p.remoteFunctionOnly;
        const QString name = QLatin1String(p.recordName);
        QVERIFY(name.startsWith(QLatin1String(p.name) + QLatin1Char('_')));
        if (name.endsWith(QLatin1String("_1.1")))
            versions11 << QLatin1String(p.name);
        else
            QVERIFY(name.endsWith(QLatin1String("_1.0")));
    }
    QCOMPARE(records, 46);
    QCOMPARE(rpcOnly, 3);
    versions11.sort();
    QCOMPARE(versions11, (QStringList{"zel_veldo_rpc_battery_t", "zel_veldo_rpc_kinect_depth_t", "zel_veldo_rpc_scan_t"}));
}

void TestCatalogue::publishOnlyAndSignalOnly()
{
    QStringList publishOnly, signalOnly;
    for (const Topic &t : allTopics()) {
        if (t.access == ClientAccess::PublishOnly) {
            publishOnly << QLatin1String(t.shortName);
            QCOMPARE(payloadName(t), QStringLiteral("zel::rpc::serialization::Serializable"));
            QCOMPARE(QLatin1String(t.publisher), QLatin1String("set_") + QLatin1String(t.shortName));
        }
        if (t.access == ClientAccess::SignalOnly)
            signalOnly << QLatin1String(t.shortName);
    }
    QCOMPARE(publishOnly, (QStringList{"charger0_get_version", "charger1_get_version", "charger2_get_version"}));
    QCOMPARE(signalOnly, QStringList{"current_controller"});
}

void TestCatalogue::jsonChannels()
{
    QVector<int> channels;
    for (const Topic &t : allTopics()) {
        if (t.access != ClientAccess::JsonChannel) {
            QCOMPARE(t.jsonChannel, -1);
            continue;
        }
        QCOMPARE(t.wireName(), QStringLiteral("zel_veldo_rpc_json_message_with_data_topic_%1").arg(t.jsonChannel));
        QCOMPARE(payloadName(t), QStringLiteral("zel_veldo_rpc_json_message_with_data_t"));
        QVERIFY(!t.publisher);
        channels << t.jsonChannel;
    }
    QVector<int> expected(64);
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(channels, expected);
    // The last 64 topics of the catalogue order.
    QCOMPARE(allTopics().last().wireName(), QStringLiteral("zel_veldo_rpc_json_message_with_data_topic_63"));
}

void TestCatalogue::aliases()
{
    int n = 0;
    const Alias *a = zel::veldo::rpc::catalogue::aliases(&n);
    QMap<int, QString> table;
    for (int i = 0; i < n; ++i)
        table.insert(a[i].channel, QLatin1String(a[i].alias));
    const QMap<int, QString> expected{{0, "smartNavigationPlanner_response"},
                                      {1, "smartCdl"},
                                      {2, "smartPersonTracker"},
                                      {3, "fileSystem_request"},
                                      {4, "fileSystem_response"},
                                      {32, "smartNavigationPlanner"},
                                      {33, "ledd"},
                                      {34, "customVis"},
                                      {35, "mapDirWithData"},
                                      {36, "smartNavigationCostMap"},
                                      {37, "imageinfo"},
                                      {48, "smartNavigationPlanner_request"},
                                      {49, "Tessaro_server_request"},
                                      {50, "Tessaro_server_response"}};
    QCOMPARE(n, 14);
    QCOMPARE(table, expected);
}

void TestCatalogue::names()
{
    QSet<QString> shortNames;
    for (const Topic &t : allTopics()) {
        const QString name = QLatin1String(t.shortName);
        QVERIFY2(!name.contains(QLatin1String("__")), t.shortName);
        QVERIFY2(!shortNames.contains(name), t.shortName);
        shortNames.insert(name);
        QVERIFY(t.wireName().startsWith(QLatin1String("zel_veldo_rpc_")));
    }
    // No short name is another listenable short name followed by "_info".
    for (const Topic &t : allTopics())
        if (t.listenable())
            QVERIFY2(!shortNames.contains(QLatin1String(t.shortName) + QLatin1String("_info")), t.shortName);
    QVERIFY(shortNames.contains("charger0_info"));
    QVERIFY(!shortNames.contains("charger0"));
    QVERIFY(!shortNames.contains("json_message_with_data_topic_64"));
    QVERIFY(!shortNames.contains("json_message_with_data_topic_07"));
}

void TestCatalogue::infoNames()
{
    for (const Topic &t : allTopics()) {
        if (QLatin1String(t.shortName) == QLatin1String("charger0_info"))
            QCOMPARE(t.infoWireName(), QStringLiteral("zel_veldo_rpc_charger0_info__info"));
        if (QLatin1String(t.shortName) == QLatin1String("battery"))
            QCOMPARE(t.infoWireName(), QStringLiteral("zel_veldo_rpc_battery__info"));
    }
}

// The server declares every listenable topic and current_controller.
void TestCatalogue::serverTopics()
{
    int n = 0;
    const ServerTopic *s = zel::veldo::rpc::catalogue::serverTopics(&n);
    int constructor = 0, plain = 0, permanent = 0, enqueued = 0, init = 0;
    QStringList serverOnly;
    QSet<QString> names;
    for (int i = 0; i < n; ++i) {
        names.insert(QLatin1String(s[i].shortName));
        if (s[i].addedByInit) {
            ++init;
            QVERIFY(s[i].sizeParameter);
            QCOMPARE(s[i].kind, ServerKind::Plain);
            continue;
        }
        ++constructor;
        plain += s[i].kind == ServerKind::Plain;
        permanent += s[i].kind == ServerKind::Permanent;
        enqueued += s[i].kind == ServerKind::Enqueued;
        if (s[i].serverOnly)
            serverOnly << QLatin1String(s[i].shortName);
    }
    QCOMPARE(constructor, 242);
    QCOMPARE(plain, 119);
    QCOMPARE(permanent, 95);
    QCOMPARE(enqueued, 28);
    QCOMPARE(init, 20);
    QCOMPARE(serverOnly, (QStringList{"current_controller", "clients_connected", "parameters"}));
    QSet<QString> expected;
    for (const Topic &t : allTopics())
        if (t.listenable() || t.access == ClientAccess::SignalOnly)
            expected.insert(QLatin1String(t.shortName));
    QCOMPARE(names, expected);
    QCOMPARE(QLatin1String(s[0].shortName), QLatin1String("process_status"));
    QCOMPARE(QLatin1String(s[constructor - 1].shortName), QLatin1String("mapPlannerEdited"));
}

void TestCatalogue::payloadRegistry()
{
    const QVector<PayloadType> types = allPayloadTypes();
    for (int i = 0; i < types.size(); ++i) {
        const auto payload = createPayload(i);
        QVERIFY2(payload, types.at(i).name);
        if (types.at(i).kind == PayloadKind::Empty)
            QCOMPARE(payload, zel::rpc::serialization::Serializable::empty);
    }
    QVERIFY(!createPayload(-1));
    QVERIFY(!createPayload(types.size()));
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
