// The bus client's topics against a scripted peer: registering, publishing, receiving, and
// listeners that follow a server renumbering its topics between connections.

#include "rpc/client.h"
#include "rpc/exception.h"
#include "rpc/messages.h"
#include "rpc/serialization/primitive.h"
#include "tests/common/testtiming.h"
#include "tests/rpc/scriptedpeer.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <climits>

using namespace zel::rpc;
using serialization::Primitive;
using serialization::Serializable;
using zel::rpc::test::ScriptedPeer;

namespace {

// a is 7, b is 3 (enqueued), srv is server-only, a__info is a's info companion.
const QByteArray kFirst = "<configuration>\n"
                          " <item id=\"7\" name=\"a\"/>\n"
                          " <item id=\"3\" name=\"b\" enqueued=\"true\"/>\n"
                          " <item id=\"5\" name=\"srv\" serveronly=\"true\"/>\n"
                          " <item id=\"2147483655\" name=\"a__info\" serveronly=\"true\"/>\n"
                          "</configuration>\n";
// The same server after a restart: a and b swapped their ids, c is new.
const QByteArray kSecond = "<configuration>\n"
                           " <item id=\"3\" name=\"a\"/>\n"
                           " <item id=\"7\" name=\"b\"/>\n"
                           " <item id=\"0\" name=\"c\"/>\n"
                           "</configuration>\n";

class TestClient : public Client
{
public:
    using Client::invoke;
    using Client::isTopicListenerRegistered;
    using Client::registerNotifier;
    using Client::publishTopic;
    using Client::registerTopicListener;
    using Client::unregisterTopicListener;
};

class IntListener : public TopicListenerBase
{
public:
    QSharedPointer<Serializable> createData() override { return QSharedPointer<Primitive<qint32>>::create(-1); }
    void listen(const Serializable &data, const ClientInfo &publisher, ErrorCode error) override
    {
        values << static_cast<const Primitive<qint32> &>(data).value();
        errors << int(error);
        publishers << publisher;
        threads << QThread::currentThread();
    }
    QList<qint32> values;
    QList<int> errors;
    QList<ClientInfo> publishers;
    QList<QThread *> threads;
};

// Notes how many values a listener had heard when an answer came.
class AnswerNotifier : public NotifierBase
{
public:
    explicit AnswerNotifier(const IntListener *listener) : m_listener(listener) {}
    void notify(const Serializable &, ErrorCode) override { heardBefore << m_listener->values.size(); }
    QList<int> heardBefore;

private:
    const IntListener *m_listener;
};

QByteArray intBytes(qint32 v)
{
    return serialization::toByteArray(Primitive<qint32>(v));
}

QSharedPointer<const Serializable> intValue(qint32 v)
{
    return QSharedPointer<const Serializable>(new Primitive<qint32>(v));
}

QList<QPair<quint32, QByteArray>> topics(const ScriptedPeer &peer)
{
    QList<QPair<quint32, QByteArray>> out;
    for (const ScriptedPeer::Frame &frame : peer.frames()) {
        unsigned int id = 0;
        if (frame.kind == messages::TopicKind && messages::Topic::decode(frame.body, &id, nullptr))
            out << qMakePair(quint32(id), frame.body.mid(messages::Topic::payloadOffset(frame.body)));
    }
    return out;
}

// A value whose serialization waits at a gate: it stays "being serialized" for as long as a
// test wants.
class GatedValue : public Serializable
{
public:
    GatedValue(QSemaphore *gate, qint32 value) : m_gate(gate), m_value(value) {}

private:
    void serialize(QDataStream &stream) const override
    {
        m_gate->acquire();
        stream << m_value;
    }
    QSemaphore *m_gate;
    qint32 m_value;
};

ScriptedPeer::Step holdConfiguration()
{
    return ScriptedPeer::waitForBytes(INT_MAX);
}

bool connectTo(ScriptedPeer &peer, Client &client, bool waitForConfiguration = true)
{
    QSignalSpy connected(&client, &Client::connected);
    client.setLocalIPCEnabled(false);
    client.setAddress(peer.address());
    client.connectToServer(zel::test::patience(5000));
    if (waitForConfiguration)
        return connected.wait(zel::test::patience(10000));
    return QTest::qWaitFor([&] { return client.isConnected() && peer.received().size() > 8; }, zel::test::patience(10000));
}

int publishCode(TestClient &client, const QString &name)
{
    try {
        client.publishTopic(name, intValue(1));
        return 0;
    } catch (const Exception &e) {
        return int(e.errorCode());
    }
}

} // namespace

class TestClientTopics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerMetaTypes(); }

    void publish_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("expectedCode");
        QTest::addColumn<int>("channel");

        QTest::newRow("before the configuration") << false << "a" << 1 << -1;
        QTest::newRow("after the configuration") << true << "a" << 0 << 7;
        QTest::newRow("enqueued topic") << true << "b" << 0 << 3;
        QTest::newRow("unknown name") << true << "nosuch" << 8 << -1;
        QTest::newRow("server-only topic") << true << "srv" << 11 << -1;
        QTest::newRow("info companion") << true << "a__info" << 11 << -1;
    }

    void publish()
    {
        QFETCH(bool, configured);
        QFETCH(QString, name);
        QFETCH(int, expectedCode);
        QFETCH(int, channel);

        ScriptedPeer peer;
        peer.setScript({ScriptedPeer::waitForHandshake(), ScriptedPeer::write(ScriptedPeer::greeting()),
                        holdConfiguration()});
        QVERIFY(peer.listen());
        TestClient client;
        QVERIFY(connectTo(peer, client, false));
        if (configured) {
            QSignalSpy connected(&client, &Client::connected);
            peer.send(ScriptedPeer::configurationFrame(kFirst));
            QVERIFY(connected.wait(zel::test::patience(10000)));
        }
        // Asked first, the question gives the answer the publication then gives.
        QCOMPARE(client.mayPublish(name), expectedCode == 0);
        QCOMPARE(publishCode(client, name), expectedCode);
        if (channel < 0)
            return;
        QTRY_COMPARE_WITH_TIMEOUT(topics(peer).size(), 1, zel::test::patience(10000));
        QCOMPARE(topics(peer).first(), qMakePair(quint32(channel), intBytes(1)));
    }

    void publishWithoutConnection()
    {
        TestClient client;
        QCOMPARE(publishCode(client, QStringLiteral("a")), 1);
        // A null value is nothing to send.
        client.publishTopic(QStringLiteral("a"), QSharedPointer<const Serializable>());
    }

    void registerAndUnregister()
    {
        ScriptedPeer peer;
        peer.setScript({ScriptedPeer::waitForHandshake(), ScriptedPeer::write(ScriptedPeer::greeting()),
                        holdConfiguration()});
        QVERIFY(peer.listen());
        TestClient client;
        auto listener = QSharedPointer<IntListener>::create();

        // Before the configuration: kept by name, nothing sent.
        client.registerTopicListener(QStringLiteral("a"), listener);
        QVERIFY(!client.isTopicListenerRegistered(QStringLiteral("a")));
        QVERIFY(connectTo(peer, client, false));
        QTest::qWait(100);
        QVERIFY(peer.registrations().isEmpty());

        // The configuration resolves it, registers it, and only then reports connected.
        QSignalSpy connected(&client, &Client::connected);
        peer.send(ScriptedPeer::configurationFrame(kFirst));
        QVERIFY(connected.wait(zel::test::patience(10000)));
        QTRY_COMPARE_WITH_TIMEOUT(peer.registrations(), QStringList{"+7"}, zel::test::patience(10000));
        QVERIFY(client.isTopicListenerRegistered(QStringLiteral("a")));

        // Registering twice replaces the listener without a second frame.
        auto replacement = QSharedPointer<IntListener>::create();
        client.registerTopicListener(QStringLiteral("a"), replacement);
        // An unknown name is refused while a configuration is known.
        try {
            client.registerTopicListener(QStringLiteral("nosuch"), listener);
            QFAIL("no exception");
        } catch (const Exception &e) {
            QCOMPARE(e.errorCode(), NoSuchTopic);
            QCOMPARE(e.detail(), QStringLiteral("nosuch"));
        }
        // The info companion is an ordinary topic to listen to.
        client.registerTopicListener(QStringLiteral("a__info"), listener);
        QTRY_COMPARE_WITH_TIMEOUT(peer.registrations(), (QStringList{"+7", "+2147483655"}), zel::test::patience(10000));

        peer.send(ScriptedPeer::topicFrame(7, intBytes(5)));
        QTRY_COMPARE_WITH_TIMEOUT(replacement->values, QList<qint32>{5}, zel::test::patience(10000));
        QVERIFY(listener->values.isEmpty());
        // A listener replaced after values came hears the next one.
        auto third = QSharedPointer<IntListener>::create();
        client.registerTopicListener(QStringLiteral("a"), third);
        peer.send(ScriptedPeer::topicFrame(7, intBytes(6)));
        QTRY_COMPARE_WITH_TIMEOUT(third->values, QList<qint32>{6}, zel::test::patience(10000));

        client.unregisterTopicListener(QStringLiteral("a"));
        client.unregisterTopicListener(QStringLiteral("a"));
        client.unregisterTopicListener(QStringLiteral("nosuch"));
        QTRY_COMPARE_WITH_TIMEOUT(peer.registrations(), (QStringList{"+7", "+2147483655", "-7"}), zel::test::patience(10000));
        QVERIFY(!client.isTopicListenerRegistered(QStringLiteral("a")));
        QTest::qWait(100);
        QCOMPARE(peer.registrations().size(), 3);
        // A value that still comes for it after the unregistration is heard by nobody; the
        // value behind it shows that it was read.
        peer.send(ScriptedPeer::topicFrame(7, intBytes(7)) + ScriptedPeer::topicFrame(2147483655u, intBytes(8)));
        QTRY_COMPARE_WITH_TIMEOUT(listener->values, QList<qint32>{8}, zel::test::patience(10000));
        QCOMPARE(third->values, QList<qint32>{6});
        QCOMPARE(replacement->values, QList<qint32>{5});
    }

    void receiveInOwnerThread()
    {
        ScriptedPeer peer;
        peer.setScript({ScriptedPeer::waitForHandshake(),
                        ScriptedPeer::write(ScriptedPeer::greeting() + ScriptedPeer::configurationFrame(kFirst))});
        QVERIFY(peer.listen());
        TestClient client;
        auto listener = QSharedPointer<IntListener>::create();
        client.registerTopicListener(QStringLiteral("b"), listener);
        QVERIFY(connectTo(peer, client));
        QTRY_COMPARE_WITH_TIMEOUT(peer.registrations(), QStringList{"+3"}, zel::test::patience(10000));

        QByteArray info;
        {
            QDataStream stream(&info, QIODevice::WriteOnly);
            stream << ClientInfo(QHostAddress(QStringLiteral("10.1.2.3")), 4711);
        }
        peer.send(ScriptedPeer::topicFrame(3, intBytes(1), info) + ScriptedPeer::topicFrame(3, intBytes(2))
                  + ScriptedPeer::topicFrame(3, QByteArray("\x01", 1)) + ScriptedPeer::topicFrame(7, intBytes(9)));
        QTRY_COMPARE_WITH_TIMEOUT(listener->values.size(), 3, zel::test::patience(10000));
        QCOMPARE(listener->values.mid(0, 2), (QList<qint32>{1, 2}));
        QCOMPARE(listener->errors, (QList<int>{0, 0, 7}));
        QCOMPARE(listener->publishers.at(0).address, QHostAddress(QStringLiteral("10.1.2.3")));
        QCOMPARE(listener->publishers.at(0).port, 4711);
        QCOMPARE(listener->publishers.at(1).port, -1);
        for (QThread *thread : listener->threads)
            QCOMPARE(thread, QThread::currentThread());
    }

    // Values that come before a call's answer, in one piece with it, reach their listener
    // before the answer reaches its notifier.
    void valuesBeforeAnAnswerComeFirst()
    {
        // A constant: the frame hook reads it without capturing it.
        constexpr int count = 200;
        ScriptedPeer peer;
        peer.setScript({ScriptedPeer::waitForHandshake(),
                        ScriptedPeer::write(ScriptedPeer::greeting() + ScriptedPeer::configurationFrame(kFirst))});
        peer.setFrameHook([](ScriptedPeer &self, const ScriptedPeer::Frame &frame) {
            QString name;
            unsigned int sequence = 0;
            QByteArray parameter;
            if (frame.kind != messages::RPCRequestKind
                || !messages::RPCRequest::decode(frame.body, &name, &sequence, &parameter))
                return;
            QByteArray bytes;
            for (int i = 0; i < count; ++i)
                bytes += ScriptedPeer::topicFrame(3, intBytes(i));
            self.send(bytes + messages::RPCResponse::encode(name, sequence, 0, intBytes(-5)));
        });
        QVERIFY(peer.listen());
        TestClient client;
        auto listener = QSharedPointer<IntListener>::create();
        auto notifier = QSharedPointer<AnswerNotifier>::create(listener.data());
        client.registerTopicListener(QStringLiteral("b"), listener);
        client.registerNotifier(QStringLiteral("f"), notifier);
        QVERIFY(connectTo(peer, client));
        QTRY_COMPARE_WITH_TIMEOUT(peer.registrations(), QStringList{"+3"}, zel::test::patience(10000));

        client.invoke(QStringLiteral("f"), intValue(1), QSharedPointer<Primitive<qint32>>::create(), false);
        QTRY_COMPARE_WITH_TIMEOUT(notifier->heardBefore.size(), 1, zel::test::patience(10000));
        QCOMPARE(notifier->heardBefore.first(), count);
        QCOMPARE(listener->values.size(), count);
        QCOMPARE(listener->values.last(), count - 1);
    }

    // The server renumbers its topics between two connections: each listener follows its
    // name, and a name the new configuration lacks does not end the connection.
    void renumberedTopicsReachTheRightListener()
    {
        ScriptedPeer peer;
        peer.setScript({ScriptedPeer::waitForHandshake(),
                        ScriptedPeer::write(ScriptedPeer::greeting() + ScriptedPeer::configurationFrame(kFirst))});
        QVERIFY(peer.listen());
        TestClient client;
        client.setAutoReconnectEnabled(true, 100);
        QSignalSpy disconnected(&client, &Client::disconnected);
        auto a = QSharedPointer<IntListener>::create();
        auto b = QSharedPointer<IntListener>::create();
        auto srvListener = QSharedPointer<IntListener>::create();
        client.registerTopicListener(QStringLiteral("a"), a);
        client.registerTopicListener(QStringLiteral("b"), b);
        client.registerTopicListener(QStringLiteral("srv"), srvListener);
        QVERIFY(connectTo(peer, client));
        QTRY_COMPARE_WITH_TIMEOUT(peer.registrations(), (QStringList{"+3", "+5", "+7"}), zel::test::patience(10000));
        peer.send(ScriptedPeer::topicFrame(7, intBytes(1)) + ScriptedPeer::topicFrame(3, intBytes(2)));
        QTRY_COMPARE_WITH_TIMEOUT(a->values, QList<qint32>{1}, zel::test::patience(10000));
        QTRY_COMPARE_WITH_TIMEOUT(b->values, QList<qint32>{2}, zel::test::patience(10000));

        // The next connection gets the renumbered configuration.
        peer.setScript({ScriptedPeer::waitForHandshake(),
                        ScriptedPeer::write(ScriptedPeer::greeting() + ScriptedPeer::configurationFrame(kSecond))});
        QSignalSpy connected(&client, &Client::connected);
        peer.dropConnection();
        QVERIFY(connected.wait(zel::test::patience(10000)));
        QCOMPARE(disconnected.count(), 1);
        QCOMPARE(disconnected.first().first().value<ErrorCode>(), NoError);
        QTRY_COMPARE_WITH_TIMEOUT(peer.registrations(), (QStringList{"+3", "+7"}), zel::test::patience(10000));
        QVERIFY(client.isTopicListenerRegistered(QStringLiteral("a")));
        QVERIFY(!client.isTopicListenerRegistered(QStringLiteral("srv")));

        peer.send(ScriptedPeer::topicFrame(3, intBytes(10)) + ScriptedPeer::topicFrame(7, intBytes(20))
                  + ScriptedPeer::topicFrame(0, intBytes(30)));
        QTRY_COMPARE_WITH_TIMEOUT(a->values, (QList<qint32>{1, 10}), zel::test::patience(10000));
        QTRY_COMPARE_WITH_TIMEOUT(b->values, (QList<qint32>{2, 20}), zel::test::patience(10000));
        QTest::qWait(100);
        QVERIFY(srvListener->values.isEmpty());
        QCOMPARE(disconnected.count(), 1);

        // Publishing uses the new ids.
        client.publishTopic(QStringLiteral("a"), intValue(99));
        QTRY_COMPARE_WITH_TIMEOUT(topics(peer).size(), 1, zel::test::patience(10000));
        QCOMPARE(topics(peer).first().first, 3u);
    }

    // Between two connections nothing may be published with the old ids.
    void publishBetweenConnections()
    {
        ScriptedPeer peer;
        peer.setScript({ScriptedPeer::waitForHandshake(),
                        ScriptedPeer::write(ScriptedPeer::greeting() + ScriptedPeer::configurationFrame(kFirst))});
        QVERIFY(peer.listen());
        TestClient client;
        QVERIFY(connectTo(peer, client));
        QCOMPARE(publishCode(client, QStringLiteral("a")), 0);

        peer.setScript({ScriptedPeer::waitForHandshake(), ScriptedPeer::write(ScriptedPeer::greeting()),
                        holdConfiguration()});
        QSignalSpy disconnected(&client, &Client::disconnected);
        peer.dropConnection();
        QVERIFY(disconnected.wait(zel::test::patience(10000)));
        QVERIFY(connectTo(peer, client, false));
        QCOMPARE(publishCode(client, QStringLiteral("a")), 1);
        QTest::qWait(100);
        QVERIFY(topics(peer).isEmpty());
    }

    // Fault: a value still being serialized when its connection ended went out on the next
    // connection under the id its topic had on the old one, which may name another topic.
    // It is sent under the topic's new id, or dropped when the new server lacks the topic.
    void publicationOutlivesItsConnection()
    {
        ScriptedPeer peer;
        peer.setScript({ScriptedPeer::waitForHandshake(),
                        ScriptedPeer::write(ScriptedPeer::greeting() + ScriptedPeer::configurationFrame(kFirst))});
        QVERIFY(peer.listen());
        TestClient client;
        client.setMultiThreadedSerializationEnabled(true);
        QVERIFY(connectTo(peer, client));

        QSemaphore gate;
        // a is 7 and b is 3 on this connection.
        client.publishTopic(QStringLiteral("a"), QSharedPointer<GatedValue>::create(&gate, 41));
        client.publishTopic(QStringLiteral("b"), QSharedPointer<GatedValue>::create(&gate, 42));
        // Whatever happens below, the serializations end.
        const auto release = qScopeGuard([&] { gate.release(2); });

        // The next server has a under b's old id, and no b.
        peer.setScript({ScriptedPeer::waitForHandshake(),
                        ScriptedPeer::write(ScriptedPeer::greeting()
                                            + ScriptedPeer::configurationFrame("<configuration>\n"
                                                                               " <item id=\"3\" name=\"a\"/>\n"
                                                                               "</configuration>\n"))});
        client.setAutoReconnectEnabled(true, 100);
        QSignalSpy connected(&client, &Client::connected);
        peer.dropConnection();
        QVERIFY(connected.wait(zel::test::patience(10000)));
        gate.release(2);

        // a's value goes out under a's new id; b's is dropped, never sent as a.
        QTRY_COMPARE_WITH_TIMEOUT(topics(peer).size(), 1, zel::test::patience(10000));
        client.publishTopic(QStringLiteral("a"), intValue(43));
        QTRY_COMPARE_WITH_TIMEOUT(topics(peer).size(), 2, zel::test::patience(10000));
        QCOMPARE(topics(peer), (QList<QPair<quint32, QByteArray>>{qMakePair(3u, intBytes(41)),
                                                                 qMakePair(3u, intBytes(43))}));
    }

    void lastValuesReachAPeerThatReadsLate_data()
    {
        QTest::addColumn<bool>("readsLate");
        QTest::newRow("the peer reads along") << false;
        QTest::newRow("the peer reads late, its window full") << true;
    }

    // Fault: a close after the last writes closed as soon as the system had taken them. What the
    // system still held, waiting for the peer's window, went with the close: the unread input
    // of a peer that keeps sending made it a reset. The last value (a robot's stop) reaches a
    // peer that reads again within the limit.
    void lastValuesReachAPeerThatReadsLate()
    {
        QFETCH(bool, readsLate);
        ScriptedPeer peer;
        // Late, its window closes after a few kilobytes while it does not read.
        peer.setSmallReceiveBuffer(readsLate, 2048);
        peer.setScript({ScriptedPeer::waitForHandshake(),
                        ScriptedPeer::write(ScriptedPeer::greeting() + ScriptedPeer::configurationFrame(kFirst))});
        QVERIFY(peer.listen());
        TestClient client;
        QVERIFY(connectTo(peer, client));
        // The peer keeps sending, as a robot its pose, whatever the client does.
        QTimer stream;
        qint32 sent = 0;
        connect(&stream, &QTimer::timeout, [&] {
            if (peer.isConnected())
                peer.send(ScriptedPeer::topicFrame(7, intBytes(++sent)));
        });
        stream.start(2);

        if (readsLate)
            peer.setReadPace(0);
        // More than the peer's window, less than the system's send buffer: the last values are
        // with the system, not yet with the peer, when the socket has written everything.
        const qint32 last = 600;
        for (qint32 value = 1; value <= last; ++value)
            client.publishTopic(QStringLiteral("b"), intValue(value));
        client.disconnectWhenWritten(quint32(zel::test::patience(5000)));
        // Reads again a moment later, well within the limit.
        if (readsLate)
            QTimer::singleShot(200, &peer, [&peer] { peer.setReadPace(-1); });
        QTRY_VERIFY_WITH_TIMEOUT(!client.isConnected(), zel::test::patience(10000));
        QTRY_VERIFY2_WITH_TIMEOUT(!topics(peer).isEmpty() && topics(peer).last() == qMakePair(3u, intBytes(last)),
                                  qPrintable(QStringLiteral("%1 of %2 values arrived").arg(topics(peer).size()).arg(last)),
                                  zel::test::patience(10000));
        QCOMPARE(topics(peer).size(), int(last));
    }
};

QTEST_GUILESS_MAIN(TestClientTopics)
#include "tst_client_topics.moc"
