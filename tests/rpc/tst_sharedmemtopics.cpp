// Shared-memory topics of a live bus server on a local socket: segment sizes and keys, the
// server writing into a segment and announcing it, a publication too large for its segment,
// client publications read from a segment in every state it can be left in, and a segment
// that cannot be created.

#include "tests/rpc/segmentstates.h"
#include "rawbusclient.h"

#include "rpc/configuration/configuration.h"
#include "rpc/messages.h"
#include "rpc/serialization/localtopic.h"
#include "rpc/serialization/primitive.h"
#include "rpc/server.h"
#include "rpc/sharedsegment.h"

#include <QCoreApplication>
#include <QSharedMemory>
#include <QtTest>

#include <climits>
#include <cstring>

using namespace zel::rpc;
using configuration::Configuration;
using serialization::Primitive;
using test::RawBusClient;

namespace {

QByteArray pattern(int bytes, int seed)
{
    QByteArray value(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        value[i] = char((i * 31 + seed) & 0xff);
    return value;
}

QByteArray blob(int bytes, int seed)
{
    return serialization::toByteArray(Primitive<QByteArray>(pattern(bytes, seed)));
}

struct Heard
{
    QByteArray value;
    ErrorCode code = NoError;
};

class BlobListener : public TopicListenerBase
{
public:
    explicit BlobListener(QList<Heard> *heard) : m_heard(heard) {}
    QSharedPointer<serialization::Serializable> createData() override
    {
        return QSharedPointer<Primitive<QByteArray>>::create();
    }
    void listen(const serialization::Serializable &data, const ClientInfo &, ErrorCode error) override
    {
        m_heard->append({static_cast<const Primitive<QByteArray> &>(data).value(), error});
    }

private:
    QList<Heard> *m_heard;
};

class SegmentServer : public Server
{
public:
    SegmentServer()
    {
        setPort(0);
        connect(this, &Server::log, [this](const QString &message, int) { logLines.append(message); });
    }
    using Server::addTopic;
    using Server::publishTopic;
    using Server::registerTopicListener;

    void publishBlob(const QString &topic, int bytes, int seed)
    {
        publishTopic(topic, QSharedPointer<Primitive<QByteArray>>::create(pattern(bytes, seed)));
    }
    QStringList logLines;
};

bool connectLocal(RawBusClient &client, quint16 port)
{
    client.connectLocal(port);
    return RawBusClient::waitUntil([&] { return client.isReady(); });
}

bool offers(RawBusClient &client, const QString &name)
{
    return RawBusClient::waitUntil([&] { return client.configuration().contains(name); });
}

// Every frame the client sent before has been taken up by the server.
bool barrier(RawBusClient &client)
{
    static quint32 sequence = 2000000;
    const quint32 mine = ++sequence;
    client.call(QStringLiteral("__getServerVersion__"), mine, QByteArray());
    return RawBusClient::waitUntil([&] { return client.responses.contains(mine); });
}

// What another process may leave in a segment's length field.
void pokeLength(const QString &key, qint32 length)
{
    QSharedMemory raw(key);
    QVERIFY(raw.attach());
    QVERIFY(raw.lock());
    std::memcpy(raw.data(), &length, sizeof length);
    raw.unlock();
}

} // namespace

class TestSharedMemTopics : public QObject
{
    Q_OBJECT

private slots:
    void segmentsOfNewTopics_data();
    void segmentsOfNewTopics();
    void serverPublishesThroughTheSegment();
    void tooLargeForTheSegmentGoesOverTheConnection();
    void clientPublicationFromTheSegment_data();
    void clientPublicationFromTheSegment();
    void segmentThatCannotBeCreatedIsNotOffered();
};

void TestSharedMemTopics::segmentsOfNewTopics_data()
{
    QTest::addColumn<int>("shmSize");
    QTest::addColumn<int>("segmentSize"); // 0: no segment
    QTest::newRow("1 byte: one page") << 1 << 4096;
    QTest::newRow("one page") << 4096 << 4096;
    QTest::newRow("one byte over a page") << 4097 << 8192;
    QTest::newRow("0: none") << 0 << 0;
    QTest::newRow("negative: none") << -1 << 0;
    QTest::newRow("beyond what can be rounded: none") << INT_MAX << 0;
}

void TestSharedMemTopics::segmentsOfNewTopics()
{
    QFETCH(int, shmSize);
    QFETCH(int, segmentSize);

    SegmentServer server;
    QVERIFY(server.listen(true));
    server.addTopic(QStringLiteral("image0"), shmSize);
    RawBusClient client(QStringLiteral("viewer"));
    QVERIFY(connectLocal(client, server.serverPort()));
    QVERIFY(offers(client, QStringLiteral("image0")));

    const Configuration &config = client.configuration();
    const configuration::Item item = config.item(QStringLiteral("image0"));
    QCOMPARE(config.contains(QStringLiteral("image0__local")), segmentSize > 0);
    if (segmentSize == 0) {
        QVERIFY(item.sharedMemKey.isEmpty());
        return;
    }
    QCOMPARE(config.id(QStringLiteral("image0__local")), item.id | Configuration::LocalFlag);
    QVERIFY2(QRegularExpression(QStringLiteral("^ZEL_RPC_%1_\\d+_image0_0$").arg(QCoreApplication::applicationPid()))
                 .match(item.sharedMemKey)
                 .hasMatch(),
             qPrintable(item.sharedMemKey));
    SharedSegment segment(item.sharedMemKey);
    QVERIFY(segment.attach());
    QCOMPARE(segment.size(), segmentSize);
}

void TestSharedMemTopics::serverPublishesThroughTheSegment()
{
    const int eightMiB = 8 * 1024 * 1024;
    SegmentServer server;
    QVERIFY(server.listen(true));
    server.addTopic(QStringLiteral("image"), eightMiB + 4096);
    RawBusClient client(QStringLiteral("viewer"));
    QVERIFY(connectLocal(client, server.serverPort()));
    const quint32 id = client.topicId(QStringLiteral("image"));
    client.registerChannel(id | Configuration::LocalFlag);
    QVERIFY(barrier(client));

    for (int seed = 1; seed <= 2; ++seed) {
        server.publishBlob(QStringLiteral("image"), eightMiB, seed);
        QVERIFY(RawBusClient::waitUntil([&] { return client.topicsOn(id | Configuration::LocalFlag).size() == seed; }));
        serialization::LocalTopic record;
        serialization::fromByteArray(client.topicsOn(id | Configuration::LocalFlag).last().payload, record);
        const QByteArray expected = blob(eightMiB, seed);
        QCOMPARE(record.marker, 1u);
        QCOMPARE(record.seq, seed);
        QCOMPARE(record.key, client.configuration().item(id).sharedMemKey);
        QCOMPARE(record.size, expected.size());

        SharedSegment segment(record.key);
        QVERIFY(segment.attach());
        QByteArray stored;
        QCOMPARE(int(segment.read(&stored)), int(NoError));
        QVERIFY(stored == expected);
    }
    // Only the small record crossed the connection.
    QVERIFY(client.topicsOn(id).isEmpty());
    QVERIFY(server.logLines.filter(QStringLiteral("too small")).isEmpty());
}

void TestSharedMemTopics::tooLargeForTheSegmentGoesOverTheConnection()
{
    SegmentServer server;
    QVERIFY(server.listen(true));
    server.addTopic(QStringLiteral("small"), 100); // one page
    RawBusClient local(QStringLiteral("local"));
    QVERIFY(connectLocal(local, server.serverPort()));
    const quint32 id = local.topicId(QStringLiteral("small"));
    local.registerChannel(id | Configuration::LocalFlag);
    QVERIFY(barrier(local));

    server.publishBlob(QStringLiteral("small"), 5000, 3);
    QVERIFY(RawBusClient::waitUntil([&] { return !local.topicsOn(id).isEmpty(); }));
    QCOMPARE(local.topicsOn(id).first().payload, blob(5000, 3));
    QVERIFY(local.topicsOn(id | Configuration::LocalFlag).isEmpty());
    QVERIFY(server.logLines.contains(QStringLiteral("shared memory too small: %1").arg(id)));

    // A value that fits goes through the segment again.
    server.publishBlob(QStringLiteral("small"), 100, 4);
    QVERIFY(RawBusClient::waitUntil([&] { return !local.topicsOn(id | Configuration::LocalFlag).isEmpty(); }));
    QCOMPARE(local.topicsOn(id).size(), 1);
}

void TestSharedMemTopics::clientPublicationFromTheSegment_data()
{
    test::addSegmentStateRows();
}

void TestSharedMemTopics::clientPublicationFromTheSegment()
{
    QFETCH(qint32, storedLength);
    QFETCH(bool, emptyKey);
    QFETCH(int, code);

    SegmentServer server;
    QList<Heard> heard;
    QVERIFY(server.listen(true));
    server.addTopic(QStringLiteral("scan"), 4096);
    server.registerTopicListener(QStringLiteral("scan"), QSharedPointer<BlobListener>::create(&heard));
    RawBusClient publisher(QStringLiteral("publisher"));
    RawBusClient reader(QStringLiteral("reader")); // on the plain channel
    QVERIFY(connectLocal(publisher, server.serverPort()));
    QVERIFY(connectLocal(reader, server.serverPort()));
    const quint32 id = publisher.topicId(QStringLiteral("scan"));
    reader.registerChannel(id);
    QVERIFY(barrier(reader));

    // The publisher writes the segment as a local client does, then announces it.
    const QString key = publisher.configuration().item(id).sharedMemKey;
    SharedSegment segment(key);
    QVERIFY(segment.attach());
    const QByteArray value = blob(300, 5);
    QVERIFY(segment.write(value));
    if (storedLength != -2)
        pokeLength(key, storedLength);
    const serialization::LocalTopic record(1, 1, emptyKey ? QString() : key, value.size());
    publisher.publish(id | Configuration::LocalFlag, serialization::toByteArray(record));

    QVERIFY(RawBusClient::waitUntil([&] { return !heard.isEmpty(); }));
    QCOMPARE(int(heard.first().code), code);
    QVERIFY(barrier(reader));
    if (code == NoError) {
        QCOMPARE(heard.first().value, pattern(300, 5));
        QVERIFY(RawBusClient::waitUntil([&] { return !reader.topicsOn(id).isEmpty(); }));
        QCOMPARE(reader.topicsOn(id).first().payload, value);
    } else {
        QVERIFY(heard.first().value.isEmpty());
        QVERIFY(reader.topicsOn(id).isEmpty());
    }
}

void TestSharedMemTopics::segmentThatCannotBeCreatedIsNotOffered()
{
    SegmentServer server;
    QVERIFY(server.listen(true));
    server.addTopic(QStringLiteral("probe"), 4096);
    RawBusClient client(QStringLiteral("viewer"));
    QVERIFY(connectLocal(client, server.serverPort()));
    QVERIFY(offers(client, QStringLiteral("probe")));

    // Someone holds the key the server will choose for the next topic.
    QString key = client.configuration().item(QStringLiteral("probe")).sharedMemKey;
    key.replace(QStringLiteral("_probe_0"), QStringLiteral("_blocked_0"));
    SharedSegment squatter(key);
    QVERIFY(squatter.create(4096));

    server.addTopic(QStringLiteral("blocked"), 4096);
    QVERIFY(offers(client, QStringLiteral("blocked")));
    QVERIFY(!client.configuration().contains(QStringLiteral("blocked__local")));
    QVERIFY(client.configuration().item(QStringLiteral("blocked")).sharedMemKey.isEmpty());
    QVERIFY2(!server.logLines.filter(key).isEmpty(), qPrintable(server.logLines.join('\n')));

    // The topic still works over the connection.
    const quint32 id = client.topicId(QStringLiteral("blocked"));
    client.registerChannel(id);
    QVERIFY(barrier(client));
    server.publishBlob(QStringLiteral("blocked"), 10, 1);
    QVERIFY(RawBusClient::waitUntil([&] { return !client.topicsOn(id).isEmpty(); }));
    QByteArray untouched;
    QCOMPARE(int(squatter.read(&untouched)), int(NullLocalSharedMemData));
}

QTEST_GUILESS_MAIN(TestSharedMemTopics)
#include "tst_sharedmemtopics.moc"
