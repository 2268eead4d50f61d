// The bus client against the library's own server, over TCP and over the local socket.

#include "rpc/client.h"
#include "rpc/client/client.h"
#include "rpc/exception.h"
#include "rpc/rpcfunction.h"
#include "rpc/serialization/primitive.h"
#include "rpc/server.h"
#include "tests/common/peakmemory.h"
#include "tests/common/testtiming.h"

#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

#include "tests/common/testtiming.h"

#include <atomic>
#include <functional>

using namespace zel::rpc;
using serialization::Primitive;
using serialization::Serializable;

namespace {

class TestServer : public Server
{
public:
    TestServer()
    {
        addTopic(QStringLiteral("t"));
        addEnqueuedTopic(QStringLiteral("e"));
    }
    using Server::publishTopic;
};

// Blocking calls of these tests carry megabytes and run beside other suites: their time limit
// follows the suite's time scale, not the library's two-second default.
class TestClient : public Client
{
public:
    TestClient() { setMsTimeout(zel::test::patience(20000)); }

    using Client::invoke;
    using Client::publishTopic;
    using Client::registerTopicListener;
};

class IntListener : public TopicListenerBase
{
public:
    QSharedPointer<Serializable> createData() override { return QSharedPointer<Primitive<qint32>>::create(-1); }
    void listen(const Serializable &data, const ClientInfo &, ErrorCode error) override
    {
        values << static_cast<const Primitive<qint32> &>(data).value();
        errors << int(error);
    }
    QList<qint32> values;
    QList<int> errors;
};

// A counter and a large block; the block is shared by every value made from it.
using Tagged = Primitive<QPair<qint32, QByteArray>>;

class TaggedListener : public TopicListenerBase
{
public:
    QSharedPointer<Serializable> createData() override { return QSharedPointer<Tagged>::create(); }
    void listen(const Serializable &data, const ClientInfo &, ErrorCode) override
    {
        QMutexLocker locker(&lock);
        tags << static_cast<const Tagged &>(data).value().first;
    }
    QList<qint32> received() const
    {
        QMutexLocker locker(&lock);
        return tags;
    }
    mutable QMutex lock;
    QList<qint32> tags;
};

class BytesListener : public TopicListenerBase
{
public:
    QSharedPointer<Serializable> createData() override { return QSharedPointer<Primitive<QByteArray>>::create(); }
    void listen(const Serializable &data, const ClientInfo &, ErrorCode) override
    {
        QMutexLocker locker(&lock);
        values << static_cast<const Primitive<QByteArray> &>(data).value();
    }
    QList<QByteArray> received() const
    {
        QMutexLocker locker(&lock);
        return values;
    }
    mutable QMutex lock;
    QList<QByteArray> values;
};

// Answers "echo" with its parameter.
class EchoServer : public TestServer
{
public:
    EchoServer()
    {
        using Echo = detail::RPCFunction<EchoServer, Primitive<QByteArray>, Primitive<QByteArray>>;
        registerFunction(QStringLiteral("echo"), QSharedPointer<Echo>::create(this, &EchoServer::echo));
    }
    void echo(const Primitive<QByteArray> &param, Primitive<QByteArray> &result, const ClientInfo &)
    {
        result.setValue(param.value());
    }
};

class FloodServer : public Server
{
public:
    FloodServer()
    {
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            addTopic(name);
    }
    using Server::publishTopic;
};

// A context object of this program's own class, so that the thread check sees its events.
class Context : public QObject
{
};

// Runs f in the thread of context and waits for it; the semaphore orders what f did before
// whatever the caller does next.
template <typename F>
void runIn(Context *context, F f)
{
    QSemaphore done;
    QMetaObject::invokeMethod(context, [&] {
        f();
        done.release();
    });
    done.acquire();
}

// A client whose owner thread is a thread of its own, so that a test can keep it busy. setup
// runs on the new client in that thread before it connects to the server on port.
class ClientInOwnThread
{
public:
    ClientInOwnThread(quint16 port, const std::function<void(TestClient &)> &setup)
    {
        m_owner.start();
        m_context.moveToThread(&m_owner);
        runIn(&m_context, [&] {
            m_client = new TestClient;
            m_client->setLocalIPCEnabled(false);
            QObject::connect(m_client, &Client::connected, m_client, [this] { m_connected = true; });
            setup(*m_client);
            m_client->setAddress(QStringLiteral("127.0.0.1:%1").arg(port));
            m_client->connectToServer(zel::test::patience(5000));
        });
    }
    // Ends the owner thread also when a check failed while it was held.
    ~ClientInOwnThread()
    {
        m_gate.release();
        runIn(&m_context, [this] { delete m_client; });
        m_owner.quit();
        m_owner.wait();
    }
    bool isConnected() const { return m_connected; }
    // Keeps the owner thread busy until release().
    void hold()
    {
        QMetaObject::invokeMethod(&m_context, [this] { m_gate.acquire(); });
    }
    void release() { m_gate.release(); }

private:
    QThread m_owner;
    Context m_context;
    TestClient *m_client = nullptr;
    QSemaphore m_gate;
    std::atomic<bool> m_connected{false};
};

QSharedPointer<const Serializable> intValue(qint32 v)
{
    return QSharedPointer<const Serializable>(new Primitive<qint32>(v));
}

} // namespace

class TestClientServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerMetaTypes(); }

    void roundTrip_data()
    {
        QTest::addColumn<bool>("local");
        QTest::newRow("tcp") << false;
        QTest::newRow("local socket") << true;
    }

    void roundTrip()
    {
        QFETCH(bool, local);
        int port;
        {
            // A port nobody else on this machine uses right now.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        TestServer server;
        server.setPort(port);
        server.setLocalIPCEnabled(local);
        QVERIFY(server.listen(true));

        TestClient listener;
        TestClient publisher;
        auto received = QSharedPointer<IntListener>::create();
        listener.registerTopicListener(QStringLiteral("t"), received);
        for (TestClient *client : {&listener, &publisher}) {
            QSignalSpy connected(client, &Client::connected);
            client->setLocalIPCEnabled(local);
            QVERIFY(client->setAddress(QStringLiteral("127.0.0.1:%1").arg(port)));
            client->connectToServer(zel::test::patience(5000));
            QVERIFY(connected.wait(zel::test::patience(10000)));
        }
        if (local)
            QVERIFY(listener.peerAddress().isNull());

        QString version;
        int unknownCode = 0;
        QThread *caller = QThread::create([&] {
            version = publisher.getServerVersion();
            try {
                publisher.invoke(QStringLiteral("nosuchfunction"), Serializable::empty,
                                 QSharedPointer<Serializable>::create(), true);
            } catch (const Exception &e) {
                unknownCode = int(e.errorCode());
            }
        });
        caller->start();
        QTRY_VERIFY_WITH_TIMEOUT(caller->isFinished(), zel::test::patience(10000));
        delete caller;
        QCOMPARE(version, QStringLiteral("1.0.0na Build 100"));
        QCOMPARE(unknownCode, int(UnsupportedFunction));

        // The server may still be registering the listener's channel; publish until it arrives.
        QVERIFY(QTest::qWaitFor([&] {
            publisher.publishTopic(QStringLiteral("t"), intValue(5));
            return QTest::qWaitFor([&] { return !received->values.isEmpty(); }, 200);
        }, zel::test::patience(10000)));
        QCOMPARE(received->values.last(), 5);
        QCOMPARE(received->errors.last(), 0);

        server.publishTopic(QStringLiteral("t"), intValue(6));
        QTRY_COMPARE_WITH_TIMEOUT(received->values.last(), 6, zel::test::patience(10000));

        QSignalSpy disconnected(&listener, &Client::disconnected);
        server.close(true);
        QVERIFY(disconnected.wait(zel::test::patience(10000)));
        QCOMPARE(disconnected.first().first().value<ErrorCode>(), NoError);
    }

    // Calls and their answers are written by the calling threads themselves while the
    // connection is idle; a frame larger than the system takes at once is finished by the
    // connection's thread. Calls of several threads, small and larger than any socket buffer,
    // with topic values flowing beside them: every answer is its own call's, and the values
    // arrive whole and in order.
    void concurrentCallsKeepTheirFrames_data() { roundTrip_data(); }

    void concurrentCallsKeepTheirFrames()
    {
        QFETCH(bool, local);
        EchoServer server;
        server.setPort(0);
        server.setLocalIPCEnabled(local);
        QVERIFY(server.listen(true));
        TestClient client;
        auto received = QSharedPointer<IntListener>::create();
        client.registerTopicListener(QStringLiteral("e"), received);
        QSignalSpy connected(&client, &Client::connected);
        client.setLocalIPCEnabled(local);
        QVERIFY(client.setAddress(QStringLiteral("127.0.0.1:%1").arg(server.serverPort())));
        client.connectToServer(zel::test::patience(5000));
        QVERIFY(connected.wait(zel::test::patience(10000)));
        // The listener's channel is registered once a first value arrives.
        QVERIFY(QTest::qWaitFor([&] {
            server.publishTopic(QStringLiteral("e"), intValue(-1));
            return QTest::qWaitFor([&] { return !received->values.isEmpty(); }, 200);
        }, zel::test::patience(10000)));
        received->values.clear();

        const int threads = 4;
        const int calls = 12;
        std::atomic<int> wrong{0};
        std::atomic<int> failed{0};
        QList<QThread *> callers;
        for (int t = 0; t < threads; ++t) {
            callers << QThread::create([&, t] {
                for (int i = 0; i < calls; ++i) {
                    const int size = (i + t) % 3 == 0 ? 3 * 1024 * 1024 + t : 16;
                    const QByteArray param(size, char('a' + (t * calls + i) % 26));
                    auto result = QSharedPointer<Primitive<QByteArray>>::create();
                    try {
                        client.invoke(QStringLiteral("echo"), QSharedPointer<const Primitive<QByteArray>>::create(param),
                                      result, true);
                        if (result->value() != param)
                            ++wrong;
                    } catch (const Exception &) {
                        ++failed;
                    }
                }
            });
            callers.last()->start();
        }
        const int values = 200;
        for (qint32 v = 0; v < values; ++v) {
            server.publishTopic(QStringLiteral("e"), intValue(v));
            QCoreApplication::processEvents();
        }
        for (QThread *caller : qAsConst(callers))
            QTRY_VERIFY_WITH_TIMEOUT(caller->isFinished(), zel::test::patience(60000));
        qDeleteAll(callers);
        QCOMPARE(failed.load(), 0);
        QCOMPARE(wrong.load(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(received->values.size(), values, zel::test::patience(10000));
        for (qint32 v = 0; v < values; ++v)
            QCOMPARE(received->values.at(v), v);
        QVERIFY(client.isConnected());
    }

    // Large values are serialized and read into buffers that the process reuses once nobody
    // holds them, and written to the system directly, the part it does not take at once
    // through the device. A publisher that publishes faster than a busy subscriber takes the
    // values keeps buffers in use all along the way, and values larger than the system's
    // socket buffers are written in parts: every value arrives whole and in order.
    void largeValuesKeepTheirBytes()
    {
        TestServer server;
        server.setPort(0);
        server.setLocalIPCEnabled(false);
        QVERIFY(server.listen(true));

        auto listener = QSharedPointer<BytesListener>::create();
        ClientInOwnThread subscriber(server.serverPort(), [&](TestClient &fresh) {
            fresh.registerTopicListener(QStringLiteral("e"), listener);
        });
        TestClient publisher;
        QSignalSpy connected(&publisher, &Client::connected);
        publisher.setLocalIPCEnabled(false);
        QVERIFY(publisher.setAddress(QStringLiteral("127.0.0.1:%1").arg(server.serverPort())));
        publisher.connectToServer(zel::test::patience(5000));
        QVERIFY(connected.wait(zel::test::patience(10000)));
        QTRY_VERIFY_WITH_TIMEOUT(subscriber.isConnected(), zel::test::patience(10000));
        auto value = [](int i) { return QByteArray(2 * 1024 * 1024 + i, char('A' + i % 26)); };
        auto publish = [&](int i) {
            publisher.publishTopic(QStringLiteral("e"), QSharedPointer<Primitive<QByteArray>>::create(value(i)));
        };
        // The channel is registered once a first value arrives.
        QVERIFY(QTest::qWaitFor([&] {
            publish(0);
            return QTest::qWaitFor([&] { return !listener->received().isEmpty(); }, 200);
        }, zel::test::patience(10000)));
        QTRY_VERIFY_WITH_TIMEOUT(listener->received().last() == value(0), zel::test::patience(10000));

        subscriber.hold();
        const int count = 12;
        for (int i = 1; i <= count; ++i) {
            publish(i);
            QCoreApplication::processEvents();
        }
        QTest::qWait(300);
        subscriber.release();

        // More than one first value may have been on its way; all come before the others.
        QTRY_VERIFY_WITH_TIMEOUT(listener->received().last().size() == value(count).size(), zel::test::patience(20000));
        const QList<QByteArray> all = listener->received();
        QVERIFY(all.size() >= count + 1);
        const QList<QByteArray> received = all.mid(all.size() - count);
        QCOMPARE(all.at(all.size() - count - 1), value(0));
        for (int i = 1; i <= count; ++i)
            QVERIFY2(received.at(i - 1) == value(i), qPrintable(QStringLiteral("value %1 arrived changed").arg(i)));
    }

    // A connect request made while the first attempt was opening, but handled only after it
    // had succeeded, leaves the established connection alone.
    void lateConnectRequestKeepsConnection()
    {
        TestServer server;
        server.setPort(0);
        server.setLocalIPCEnabled(false);
        QVERIFY(server.listen(true));
        client::Client engine;
        engine.setLocalIPCEnabled(false);
        QVERIFY(engine.setAddress(QStringLiteral("127.0.0.1:%1").arg(server.serverPort())));
        QSignalSpy connected(&engine, &client::Client::connected);
        QSignalSpy disconnected(&engine, &client::Client::disconnected);
        engine.connectToServer(zel::test::patience(5000));
        QVERIFY(connected.wait(zel::test::patience(10000)));

        QCoreApplication::postEvent(&engine, new client::Client::ConnectToHostEvent(
                                                 QHostAddress::LocalHost, server.serverPort(), 200));
        QTest::qWait(800);
        QCOMPARE(disconnected.count(), 0);
        QCOMPARE(connected.count(), 1);
        QVERIFY(engine.isConfigured());
    }

    // Fault: every received value was posted to the owner thread as an event of its own, so
    // an owner thread that was busy for a while found them all waiting, however many came.
    // Now a plain topic keeps its newest value while the owner thread is busy.
    void blockedOwnerThreadUnderFlood()
    {
        FloodServer server;
        server.setPort(0);
        server.setLocalIPCEnabled(false);
        QVERIFY(server.listen(true));

        // The client's owner thread is a thread of its own, so that it can be kept busy.
        QList<QSharedPointer<TaggedListener>> listeners;
        ClientInOwnThread client(server.serverPort(), [&](TestClient &fresh) {
            for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
                listeners << QSharedPointer<TaggedListener>::create();
                fresh.registerTopicListener(name, listeners.last());
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(client.isConnected(), zel::test::patience(10000));
        const QByteArray block(256 * 1024, 'f');
        auto publishAll = [&](qint32 tag) {
            for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
                server.publishTopic(name, QSharedPointer<Tagged>::create(qMakePair(tag, block)));
        };
        // Every channel registered: a first value reaches each listener.
        QVERIFY(QTest::qWaitFor([&] {
            publishAll(-1);
            return QTest::qWaitFor([&] {
                for (const auto &listener : listeners) {
                    if (listener->received().isEmpty())
                        return false;
                }
                return true;
            }, 200);
        }, zel::test::patience(10000)));

        client.hold();
        if (!zel::test::resetPeakMemory())
            QSKIP("the peak resident size cannot be reset here");
        const qint64 before = zel::test::peakMemory();
        const int flood = 300;
        for (qint32 tag = 0; tag < flood; ++tag) {
            publishAll(tag);
            QCoreApplication::processEvents();
        }
        publishAll(flood);
        // Time for the flood to reach the client while its owner thread is still busy.
        QTest::qWait(2000);
        client.release();

        for (const auto &listener : listeners)
            QTRY_VERIFY_WITH_TIMEOUT(!listener->received().isEmpty() && listener->received().last() == flood, zel::test::patience(30000));
        const qint64 grown = zel::test::peakMemory() - before;
        const qint64 sent = qint64(flood) * 3 * block.size();
        // The flood was 225 MiB; what waited for the owner thread was a value per channel.
        QVERIFY2(grown < 64 * 1024 * 1024,
                 qPrintable(QStringLiteral("peak grew by %1 bytes for %2 published").arg(grown).arg(sent)));
    }
};

QTEST_GUILESS_MAIN(TestClientServer)
#include "tst_client_server.moc"
