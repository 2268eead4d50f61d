// The bus client's remote calls against a scripted peer: outcomes, notifiers, time limits,
// late answers and the end of the connection while a caller waits.

#include "rpc/client.h"
#include "rpc/exception.h"
#include "rpc/messages.h"
#include "rpc/serialization/primitive.h"
#include "rpc/serialization/versioninfo.h"
#include "tests/common/testtiming.h"
#include "tests/rpc/scriptedpeer.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>

using namespace zel::rpc;
using serialization::Primitive;
using serialization::Serializable;
using zel::rpc::test::ScriptedPeer;

namespace {

const QByteArray kDocument = "<configuration>\n <item id=\"0\" name=\"a\"/>\n</configuration>\n";

class TestClient : public Client
{
public:
    using Client::invoke;
    using Client::isNotifierRegistered;
    using Client::registerNotifier;
    using Client::unregisterNotifier;
};

struct Answer
{
    bool answer = true;
    quint16 code = 0;
    QByteArray result;
    int delayMs = 0;
    QString nameOverride;
};

// A peer that greets, sends the configuration, and answers each request by the table.
class CallPeer : public ScriptedPeer
{
public:
    std::function<Answer(const QString &name)> answerFor = [](const QString &) { return Answer(); };
    QList<quint32> sequenceNumbers;

    CallPeer()
    {
        setScript({waitForHandshake(), write(greeting() + configurationFrame(kDocument))});
        setFrameHook([this](ScriptedPeer &peer, const Frame &frame) {
            if (frame.kind != messages::RPCRequestKind)
                return;
            QString name;
            unsigned int sequence = 0;
            QByteArray param;
            if (!messages::RPCRequest::decode(frame.body, &name, &sequence, &param))
                return;
            sequenceNumbers << sequence;
            const Answer a = answerFor(name);
            if (!a.answer)
                return;
            const QByteArray response = messages::RPCResponse::encode(
                a.nameOverride.isEmpty() ? name : a.nameOverride, sequence, a.code, a.result);
            if (a.delayMs > 0)
                QTimer::singleShot(a.delayMs, &peer, [&peer, response] { peer.send(response); });
            else
                peer.send(response);
        });
    }
};

class RecordingNotifier : public NotifierBase
{
public:
    void notify(const Serializable &result, ErrorCode error) override
    {
        const auto *value = dynamic_cast<const Primitive<qint32> *>(&result);
        outcomes << qMakePair(int(error), value ? value->value() : -1);
        threads << QThread::currentThread();
    }
    QList<QPair<int, qint32>> outcomes;
    QList<QThread *> threads;
};

QByteArray intBytes(qint32 v)
{
    return serialization::toByteArray(Primitive<qint32>(v));
}

// Runs a blocking call in a thread of its own, so that this thread's event loop (and the
// peer in it) keeps going. Returns the code it ended with.
class BlockingCall
{
public:
    BlockingCall(TestClient &client, const QString &name, QSharedPointer<Primitive<qint32>> result)
    {
        m_thread = QThread::create([this, &client, name, result] {
            try {
                client.invoke(name, QSharedPointer<const Serializable>(new Primitive<qint32>(1)), result, true);
                m_code = 0;
            } catch (const Exception &e) {
                m_code = int(e.errorCode());
            }
        });
        m_thread->start();
    }
    ~BlockingCall()
    {
        m_thread->wait();
        delete m_thread;
    }
    bool finished() const { return m_thread->isFinished(); }
    int code() const { return m_code; }

private:
    QThread *m_thread;
    std::atomic<int> m_code{-1};
};

bool connectTo(CallPeer &peer, Client &client)
{
    QSignalSpy connected(&client, &Client::connected);
    client.setLocalIPCEnabled(false);
    client.setAddress(peer.address());
    client.connectToServer(zel::test::patience(5000));
    return connected.wait(zel::test::patience(10000));
}

} // namespace

class TestClientCalls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerMetaTypes(); }

    void outcomes_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("serverCode");
        QTest::addColumn<QByteArray>("resultBytes");
        QTest::addColumn<int>("expectedCode");
        QTest::addColumn<int>("expectedValue");

        QTest::newRow("success") << true << 0 << intBytes(42) << 0 << 42;
        for (int code = 2; code <= 13; ++code)
            QTest::newRow(qPrintable(QStringLiteral("server error %1").arg(code)))
                << true << code << QByteArray() << code << 0;
        QTest::newRow("server error with a result") << true << 5 << intBytes(9) << 5 << 9;
        QTest::newRow("result of the wrong type") << true << 0 << QByteArray("\x01\x02", 2) << 7 << -2;
        QTest::newRow("silence") << false << 0 << QByteArray() << 6 << 0;
    }

    void outcomes()
    {
        QFETCH(bool, answer);
        QFETCH(int, serverCode);
        QFETCH(QByteArray, resultBytes);
        QFETCH(int, expectedCode);
        QFETCH(int, expectedValue);

        CallPeer peer;
        peer.answerFor = [&](const QString &) {
            Answer a;
            a.answer = answer;
            a.code = quint16(serverCode);
            a.result = resultBytes;
            return a;
        };
        QVERIFY(peer.listen());
        TestClient client;
        // Only silence needs the call's limit to run out; an answer must come within it however
        // slow the machine is.
        client.setMsTimeout(uint(answer ? zel::test::patience(5000) : 500));
        QVERIFY(connectTo(peer, client));

        // Blocking.
        auto result = QSharedPointer<Primitive<qint32>>::create(0);
        {
            BlockingCall call(client, QStringLiteral("f"), result);
            QTRY_VERIFY_WITH_TIMEOUT(call.finished(), zel::test::patience(10000));
            QCOMPARE(call.code(), expectedCode);
        }
        if (expectedValue >= 0)
            QCOMPARE(result->value(), expectedValue);

        // Non-blocking: the notifier of the function's name gets the same outcome.
        auto notifier = QSharedPointer<RecordingNotifier>::create();
        client.registerNotifier(QStringLiteral("f"), notifier);
        client.invoke(QStringLiteral("f"), QSharedPointer<const Serializable>(new Primitive<qint32>(1)),
                      QSharedPointer<Primitive<qint32>>::create(0), false);
        QTRY_COMPARE_WITH_TIMEOUT(notifier->outcomes.size(), 1, zel::test::patience(10000));
        QCOMPARE(notifier->outcomes.first().first, expectedCode);
        if (expectedValue >= 0)
            QCOMPARE(notifier->outcomes.first().second, expectedValue);
        QCOMPARE(notifier->threads.first(), QThread::currentThread());
    }

    void lateResponseIsIgnored()
    {
        CallPeer peer;
        peer.answerFor = [](const QString &name) {
            Answer a;
            a.result = intBytes(name == QLatin1String("slow") ? 1 : 2);
            a.delayMs = name == QLatin1String("slow") ? 600 : 0;
            return a;
        };
        QVERIFY(peer.listen());
        TestClient client;
        client.setMsTimeout(200);
        QVERIFY(connectTo(peer, client));
        auto notifier = QSharedPointer<RecordingNotifier>::create();
        client.registerNotifier(QStringLiteral("slow"), notifier);

        auto result = QSharedPointer<Primitive<qint32>>::create(0);
        {
            BlockingCall call(client, QStringLiteral("slow"), result);
            QTRY_VERIFY_WITH_TIMEOUT(call.finished(), zel::test::patience(10000));
            QCOMPARE(call.code(), 6);
        }
        // The answer arrives after the limit: it fills nothing and tells nobody.
        QTest::qWait(800);
        QCOMPARE(result->value(), 0);
        QVERIFY(notifier->outcomes.isEmpty());
        // The connection is still in step.
        client.setMsTimeout(uint(zel::test::patience(5000)));
        auto second = QSharedPointer<Primitive<qint32>>::create(0);
        {
            BlockingCall call(client, QStringLiteral("quick"), second);
            QTRY_VERIFY_WITH_TIMEOUT(call.finished(), zel::test::patience(10000));
            QCOMPARE(call.code(), 0);
        }
        QCOMPARE(second->value(), 2);
    }

    void endOfConnectionWakesBlockedCaller_data()
    {
        QTest::addColumn<bool>("local");
        QTest::newRow("this side disconnects") << true;
        QTest::newRow("peer closes") << false;
    }

    void endOfConnectionWakesBlockedCaller()
    {
        QFETCH(bool, local);
        CallPeer peer;
        peer.answerFor = [](const QString &) {
            Answer a;
            a.answer = false;
            return a;
        };
        QVERIFY(peer.listen());
        TestClient client;
        client.setMsTimeout(uint(zel::test::patience(60000)));
        QVERIFY(connectTo(peer, client));
        auto result = QSharedPointer<Primitive<qint32>>::create(0);
        BlockingCall call(client, QStringLiteral("never"), result);
        QTRY_COMPARE_WITH_TIMEOUT(peer.sequenceNumbers.size(), 1, zel::test::patience(10000));
        if (local)
            client.disconnectFromServer();
        else
            peer.dropConnection();
        // Long before the call's own limit.
        QTRY_VERIFY_WITH_TIMEOUT(call.finished(), zel::test::patience(10000));
        QCOMPARE(call.code(), 1);
    }

    void endOfConnectionTellsNotifier()
    {
        CallPeer peer;
        peer.answerFor = [](const QString &) {
            Answer a;
            a.answer = false;
            return a;
        };
        QVERIFY(peer.listen());
        TestClient client;
        client.setMsTimeout(uint(zel::test::patience(60000)));
        QVERIFY(connectTo(peer, client));
        auto notifier = QSharedPointer<RecordingNotifier>::create();
        client.registerNotifier(QStringLiteral("never"), notifier);
        client.invoke(QStringLiteral("never"), Serializable::empty, QSharedPointer<Primitive<qint32>>::create(), false);
        QTRY_COMPARE_WITH_TIMEOUT(peer.sequenceNumbers.size(), 1, zel::test::patience(10000));
        client.disconnectFromServer();
        QTRY_COMPARE_WITH_TIMEOUT(notifier->outcomes.size(), 1, zel::test::patience(10000));
        QCOMPARE(notifier->outcomes.first().first, 1);
    }

    void responseMatchedBySequenceNumber()
    {
        CallPeer peer;
        peer.answerFor = [](const QString &) {
            Answer a;
            a.result = intBytes(77);
            a.nameOverride = QStringLiteral("someone_else");
            return a;
        };
        QVERIFY(peer.listen());
        TestClient client;
        QVERIFY(connectTo(peer, client));
        auto mine = QSharedPointer<RecordingNotifier>::create();
        auto other = QSharedPointer<RecordingNotifier>::create();
        client.registerNotifier(QStringLiteral("mine"), mine);
        client.registerNotifier(QStringLiteral("someone_else"), other);
        client.invoke(QStringLiteral("mine"), Serializable::empty, QSharedPointer<Primitive<qint32>>::create(), false);
        QTRY_COMPARE_WITH_TIMEOUT(mine->outcomes.size(), 1, zel::test::patience(10000));
        QCOMPARE(mine->outcomes.first(), qMakePair(0, qint32(77)));
        QTest::qWait(100);
        QVERIFY(other->outcomes.isEmpty());
    }

    void nullArgumentsRaise()
    {
        CallPeer peer;
        QVERIFY(peer.listen());
        TestClient client;
        QVERIFY(connectTo(peer, client));
        for (int blocking = 0; blocking < 2; ++blocking) {
            try {
                client.invoke(QStringLiteral("f"), QSharedPointer<const Serializable>(),
                              QSharedPointer<Primitive<qint32>>::create(), blocking);
                QFAIL("a null parameter was accepted");
            } catch (const Exception &e) {
                QCOMPARE(e.errorCode(), WrongDataFormat);
            }
            try {
                client.invoke(QStringLiteral("f"), Serializable::empty, QSharedPointer<Serializable>(), blocking);
                QFAIL("a null result was accepted");
            } catch (const Exception &e) {
                QCOMPARE(e.errorCode(), WrongDataFormat);
            }
        }
        QTest::qWait(100);
        QVERIFY(peer.sequenceNumbers.isEmpty());
    }

    void notConnected()
    {
        TestClient client;
        try {
            client.invoke(QStringLiteral("f"), Serializable::empty, QSharedPointer<Primitive<qint32>>::create(), false);
            QFAIL("no exception");
        } catch (const Exception &e) {
            QCOMPARE(e.errorCode(), NoConnection);
        }
        try {
            client.getServerVersion();
            QFAIL("no exception");
        } catch (const Exception &e) {
            QCOMPARE(e.errorCode(), NoConnection);
        }
    }

    void sequenceNumbersKeepCounting()
    {
        CallPeer peer;
        QVERIFY(peer.listen());
        TestClient client;
        client.setAutoReconnectEnabled(true, 100);
        QVERIFY(connectTo(peer, client));
        client.invoke(QStringLiteral("f"), Serializable::empty, QSharedPointer<Serializable>::create(), false);
        client.invoke(QStringLiteral("f"), Serializable::empty, QSharedPointer<Serializable>::create(), false);
        QTRY_COMPARE_WITH_TIMEOUT(peer.sequenceNumbers, (QList<quint32>{0, 1}), zel::test::patience(10000));
        QSignalSpy connected(&client, &Client::connected);
        peer.dropConnection();
        QVERIFY(connected.wait(zel::test::patience(10000)));
        client.invoke(QStringLiteral("f"), Serializable::empty, QSharedPointer<Serializable>::create(), false);
        QTRY_COMPARE_WITH_TIMEOUT(peer.sequenceNumbers, (QList<quint32>{0, 1, 2}), zel::test::patience(10000));
    }

    void notifierRegistry()
    {
        TestClient client;
        QVERIFY(!client.isNotifierRegistered(QStringLiteral("n")));
        client.registerNotifier(QStringLiteral("n"), QSharedPointer<RecordingNotifier>::create());
        QVERIFY(client.isNotifierRegistered(QStringLiteral("n")));
        client.unregisterNotifier(QStringLiteral("n"));
        QVERIFY(!client.isNotifierRegistered(QStringLiteral("n")));
    }

    void serverVersion()
    {
        CallPeer peer;
        peer.answerFor = [](const QString &name) {
            Answer a;
            if (name == QLatin1String("__getServerVersion__"))
                a.result = serialization::toByteArray(serialization::VersionInfo(1, 0, 0, 100, QStringLiteral("na")));
            else
                a.code = UnsupportedFunction;
            return a;
        };
        QVERIFY(peer.listen());
        TestClient client;
        QVERIFY(connectTo(peer, client));
        QString text;
        QThread *thread = QThread::create([&] { text = client.getServerVersion(); });
        thread->start();
        QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), zel::test::patience(10000));
        delete thread;
        QCOMPARE(text, QStringLiteral("1.0.0na Build 100"));
    }
};

QTEST_GUILESS_MAIN(TestClientCalls)
#include "tst_client_calls.moc"
