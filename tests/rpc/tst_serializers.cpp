// Serializers in both modes and the client's serializer front.

#include "rpc/client/serializer.h"
#include "rpc/serialization/forwarding.h"
#include "rpc/serialization/multithreadedserializer.h"
#include "rpc/serialization/primitive.h"
#include "rpc/serialization/singlethreadedserializer.h"
#include "tests/common/testtiming.h"

#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include "tests/common/testtiming.h"

#include <atomic>
#include <memory>

using namespace zel::rpc;
using serialization::Primitive;
using serialization::Serializable;

namespace {

// A value whose serialization takes a while, to let later work finish first; with padding,
// its bytes are that much longer.
class SlowValue : public Serializable
{
public:
    SlowValue(qint32 value, int sleepMs, int padding = 0) : m_value(value), m_sleepMs(sleepMs), m_padding(padding) {}

protected:
    void serialize(QDataStream &stream) const override
    {
        if (m_sleepMs > 0)
            QThread::msleep(m_sleepMs);
        stream << m_value;
        if (m_padding > 0)
            stream << QByteArray(m_padding, char('a' + m_value % 26));
    }

private:
    qint32 m_value;
    int m_sleepMs;
    int m_padding;
};

QByteArray intBytes(qint32 value)
{
    return serialization::toByteArray(Primitive<qint32>(value));
}

// A value that counts its live instances, to see that work dropped with its serializer
// releases what it held.
class CountedValue : public Primitive<qint32>
{
public:
    explicit CountedValue(qint32 value) : Primitive<qint32>(value) { ++alive; }
    ~CountedValue() override { --alive; }

    static std::atomic<int> alive;
};

std::atomic<int> CountedValue::alive{0};

enum class Work { Request, Response, Topic };

void handIn(serialization::Serializer &serializer, Work work, int i)
{
    const QSharedPointer<const Serializable> value(new CountedValue(i));
    switch (work) {
    case Work::Request:
        serializer.serializeRPCRequest(QStringLiteral("f"), quint32(i), value);
        break;
    case Work::Response:
        serializer.serializeRPCResponse(QStringLiteral("f"), quint32(i), NoError, value, quintptr(i));
        break;
    case Work::Topic:
        serializer.serializeTopicData(unsigned(i % 4), value);
        break;
    }
}

// Two signals of one type on each side, for forwardings that differ only in the signals.
class Source : public QObject
{
    Q_OBJECT
signals:
    void first(int value);
    void second(int value);
    void text(const QString &value);
};

class Sink : public QObject
{
    Q_OBJECT
signals:
    void first(int value);
    void second(int value);
};

std::unique_ptr<serialization::Serializer> make(bool multi)
{
    if (multi)
        return std::make_unique<serialization::MultiThreadedSerializer>();
    return std::make_unique<serialization::SingleThreadedSerializer>();
}

} // namespace

class TestSerializers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerMetaTypes(); }

    void modes_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::newRow("single-threaded") << false;
        QTest::newRow("multi-threaded") << true;
    }

    void topicOrderOnOneChannel_data() { modes_data(); }
    void topicOrderOnOneChannel()
    {
        QFETCH(bool, multi);
        auto serializer = make(multi);
        QSignalSpy spy(serializer.get(), &serialization::Serializer::topicDataSerialized);
        // A slow first value must not be overtaken by the quick ones behind it, and each
        // value's name and tag come back with its own bytes.
        serializer->serializeTopicData(7, QSharedPointer<const Serializable>(new SlowValue(1, 200)), QStringLiteral("a"), 11);
        serializer->serializeTopicData(7, QSharedPointer<const Serializable>(new Primitive<qint32>(2)), QStringLiteral("b"), 12);
        serializer->serializeTopicData(7, QSharedPointer<const Serializable>(new Primitive<qint32>(3)), QStringLiteral("c"), 13);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, zel::test::patience(10000));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(spy.at(i).at(0).toUInt(), 7u);
            QCOMPARE(spy.at(i).at(1).toByteArray(), intBytes(i + 1));
            QCOMPARE(spy.at(i).at(2).toString(), QString(QChar('a' + i)));
            QCOMPARE(spy.at(i).at(3).toULongLong(), quint64(11 + i));
        }
    }

    void sameBytesInBothModes()
    {
        const QSharedPointer<const Serializable> value(new Primitive<QString>(QStringLiteral("hello")));
        QByteArray bytes[2];
        for (int multi = 0; multi < 2; ++multi) {
            auto serializer = make(multi);
            QSignalSpy spy(serializer.get(), &serialization::Serializer::RPCRequestSerialized);
            serializer->serializeRPCRequest(QStringLiteral("f"), 42, value);
            QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, zel::test::patience(10000));
            QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("f"));
            QCOMPARE(spy.at(0).at(1).toUInt(), 42u);
            bytes[multi] = spy.at(0).at(2).toByteArray();
        }
        QCOMPARE(bytes[0], bytes[1]);
        QCOMPARE(bytes[0], serialization::toByteArray(*value));
    }

    void emptyValueAndResponsePassThrough_data() { modes_data(); }
    void emptyValueAndResponsePassThrough()
    {
        QFETCH(bool, multi);
        auto serializer = make(multi);
        QSignalSpy topics(serializer.get(), &serialization::Serializer::topicDataSerialized);
        QSignalSpy responses(serializer.get(), &serialization::Serializer::RPCResponseSerialized);
        // Emitted in the serializer's thread, never in a pool thread.
        QThread *emittedIn = nullptr;
        connect(serializer.get(), &serialization::Serializer::RPCResponseSerialized, serializer.get(),
                [&emittedIn] { emittedIn = QThread::currentThread(); }, Qt::DirectConnection);
        serializer->serializeTopicData(3, Serializable::empty);
        serializer->serializeRPCResponse(QStringLiteral("g"), 9, WrongDataFormat, Serializable::empty,
                                         quintptr(0xdeadbeef));
        QTRY_COMPARE_WITH_TIMEOUT(topics.count(), 1, zel::test::patience(10000));
        QTRY_COMPARE_WITH_TIMEOUT(responses.count(), 1, zel::test::patience(10000));
        QVERIFY(topics.at(0).at(1).toByteArray().isEmpty());
        const QList<QVariant> response = responses.at(0);
        QCOMPARE(response.at(0).toString(), QStringLiteral("g"));
        QCOMPARE(response.at(1).toUInt(), 9u);
        QCOMPARE(response.at(2).value<ErrorCode>(), WrongDataFormat);
        QVERIFY(response.at(3).toByteArray().isEmpty());
        QCOMPARE(response.at(4).value<quintptr>(), quintptr(0xdeadbeef));
        QCOMPARE(emittedIn, serializer->thread());
    }

    // Each forwarding passes on the signal it was given, also where an earlier one with the
    // same signal types was made, and one whose signals do not fit is refused.
    void forwardingFollowsTheSignalsPassed()
    {
        Source source;
        Sink sink;
        QSignalSpy first(&sink, &Sink::first);
        QSignalSpy second(&sink, &Sink::second);
        QVERIFY(serialization::forwardQueued(&source, &Source::first, &sink, &Sink::first));
        QVERIFY(serialization::forwardQueued(&source, &Source::second, &sink, &Sink::second));
        emit source.second(2);
        emit source.first(1);
        QVERIFY(first.isEmpty() && second.isEmpty()); // queued
        QCoreApplication::sendPostedEvents(&sink, QEvent::MetaCall);
        QCOMPARE(second.count(), 1);
        QCOMPARE(first.count(), 1);
        QCOMPARE(second.at(0).at(0).toInt(), 2);
        QCOMPARE(first.at(0).at(0).toInt(), 1);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^QObject::connect: Incompatible")));
        QVERIFY(!serialization::forwardQueued(&source, &Source::text, &sink, &Sink::first));
    }

    void singleThreadedKeepsCallOrderAcrossKinds()
    {
        serialization::SingleThreadedSerializer serializer;
        QStringList order;
        connect(&serializer, &serialization::Serializer::topicDataSerialized, &serializer, [&](unsigned int id, const QByteArray &) {
            order << QStringLiteral("t%1").arg(id);
            // Work handed in by a receiver, even one that runs a nested event loop, comes
            // after the work that was already waiting.
            if (id == 1) {
                serializer.serializeTopicData(3, Serializable::empty);
                QCoreApplication::processEvents();
            }
        });
        connect(&serializer, &serialization::Serializer::RPCRequestSerialized, &serializer,
                [&](const QString &name, quint32, const QByteArray &) { order << name; });
        serializer.serializeTopicData(1, Serializable::empty);
        serializer.serializeRPCRequest(QStringLiteral("a"), 0, Serializable::empty);
        serializer.serializeTopicData(2, Serializable::empty);
        serializer.serializeRPCRequest(QStringLiteral("b"), 1, Serializable::empty);
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 5, zel::test::patience(10000));
        QCOMPARE(order, (QStringList{"t1", "a", "t2", "b", "t3"}));
    }

    // Small values are serialized in batches by one pool task; large ones one at a time by
    // several tasks side by side, whose results must be put back in order.
    void multiThreadedStress_data()
    {
        QTest::addColumn<int>("perThread");
        QTest::addColumn<int>("padding");
        QTest::newRow("small values") << 1500 << 0;
        QTest::newRow("large values") << 150 << 100 * 1024;
    }

    // Many increasing values on one channel, some slow to serialize, from several threads
    // on channels of their own: every channel arrives complete and in order.
    void multiThreadedStress()
    {
        QFETCH(int, perThread);
        QFETCH(int, padding);
        serialization::MultiThreadedSerializer serializer;
        QMap<unsigned int, QList<QByteArray>> received;
        connect(&serializer, &serialization::Serializer::topicDataSerialized, &serializer,
                [&](unsigned int id, const QByteArray &bytes) { received[id] << bytes; });

        const int threads = 4;
        QList<QThread *> workers;
        for (int t = 0; t < threads; ++t) {
            workers << QThread::create([&serializer, t, perThread, padding] {
                for (int i = 0; i < perThread; ++i) {
                    const int sleep = (i % 97 == 0) ? 3 : 0;
                    serializer.serializeTopicData(100 + t, QSharedPointer<const Serializable>(new SlowValue(i, sleep, padding)));
                }
            });
        }
        for (QThread *w : workers)
            w->start();
        for (QThread *w : workers)
            QVERIFY(w->wait(zel::test::patience(60000)));
        qDeleteAll(workers);

        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int t = 0; t < threads; ++t)
                    if (received.value(100 + t).size() < perThread)
                        return false;
                return true;
            }(),
            zel::test::patience(60000));
        for (int t = 0; t < threads; ++t) {
            const QList<QByteArray> values = received.value(100 + t);
            QCOMPARE(values.size(), perThread);
            for (int i = 0; i < perThread; ++i)
                QCOMPARE(values.at(i), serialization::toByteArray(SlowValue(i, 0, padding)));
        }
    }

    void clientFrontForwardsAndSwitches()
    {
        client::Serializer front(false);
        QVERIFY(!front.isMultiThreaded());
        QSignalSpy topics(&front, &client::Serializer::topicDataSerialized);

        front.serializeTopicData(4, QSharedPointer<const Serializable>(new Primitive<qint32>(6)));
        QTRY_COMPARE_WITH_TIMEOUT(topics.count(), 1, zel::test::patience(10000));
        QCOMPARE(topics.at(0).at(1).toByteArray(), intBytes(6));

        client::Serializer::postSetupEvent(&front, true);
        QTRY_VERIFY_WITH_TIMEOUT(front.isMultiThreaded(), zel::test::patience(10000));
        front.serializeTopicData(4, QSharedPointer<const Serializable>(new Primitive<qint32>(7)));
        QTRY_COMPARE_WITH_TIMEOUT(topics.count(), 2, zel::test::patience(10000));
        QCOMPARE(topics.at(1).at(1).toByteArray(), intBytes(7));

        // The front has neither a request nor a response signal: calls are serialized by their callers.
        QCOMPARE(front.metaObject()->indexOfSignal("RPCResponseSerialized(QString,quint32,zel::rpc::ErrorCode,"
                                                   "QByteArray,quintptr)"),
                 -1);
        QCOMPARE(front.metaObject()->indexOfSignal("RPCRequestSerialized(QString,quint32,QByteArray)"), -1);
    }

    // A serializer deleted in its thread while pool tasks serialize and hand back its work (a
    // client reset, a connection going): what they made is dropped, and every value they held
    // is released. Under LeakSanitizer this also catches a connection that leaks when its
    // receiver goes while a pool thread queues a result to it.
    void deletedWhileSerializing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("requests") << int(Work::Request);
        QTest::newRow("responses") << int(Work::Response);
        QTest::newRow("topic values") << int(Work::Topic);
    }

    void deletedWhileSerializing()
    {
        QFETCH(int, kind);
        for (int round = 0; round < 300; ++round) {
            auto serializer = std::make_unique<serialization::MultiThreadedSerializer>();
            for (int i = 0; i < 40; ++i)
                handIn(*serializer, Work(kind), i);
            // Let some results arrive, so that the serializer goes with work in every state.
            if (round % 2 == 1)
                QCoreApplication::processEvents();
            serializer.reset();
        }
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(CountedValue::alive.load(), 0);
    }

    void replacedSerializerDropsItsWork()
    {
        client::Serializer front(false);
        QSignalSpy topics(&front, &client::Serializer::topicDataSerialized);
        front.serializeTopicData(1, Serializable::empty);
        // Replaced before its posted work ran.
        front.setup(true);
        front.serializeTopicData(2, Serializable::empty);
        QTRY_COMPARE_WITH_TIMEOUT(topics.count(), 1, zel::test::patience(10000));
        QCOMPARE(topics.at(0).at(0).toUInt(), 2u);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(topics.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSerializers)
#include "tst_serializers.moc"
