#pragma once

// A plain bus client as the far end of the robot server in tests: it connects over TCP on
// loopback, calls remote functions without blocking (the server answers in the test's own
// thread), publishes any payload on any topic, and records what it receives on the topics it
// listens to, as the fields of the catalogue payload.

#include "rpc/client.h"
#include "rpc/notifierbase.h"
#include "tests/common/testtiming.h"
#include "tests/veldo_rpc/samplevalues.h"

#include <QtTest>

namespace zel {
namespace veldo {
namespace rpc {
namespace test {

// A payload given as its bytes (a value of any shape, a broken one included), or a result
// kept as its bytes.
class RawValue : public zel::rpc::serialization::Serializable
{
public:
    explicit RawValue(const QByteArray &bytes = QByteArray()) : bytes(bytes) {}
    QByteArray bytes;

protected:
    void serialize(QDataStream &stream) const override { stream.writeRawData(bytes.constData(), bytes.size()); }
    void deserialize(QDataStream &stream) override { bytes = stream.device()->readAll(); }
};

class BusPeer : public zel::rpc::Client
{
public:
    struct Received
    {
        Fields fields;
        zel::rpc::ClientInfo publisher;
        zel::rpc::ErrorCode error = zel::rpc::NoError;
    };

    using zel::rpc::Client::isTopicListenerRegistered;
    using zel::rpc::Client::publishTopic;
    using zel::rpc::Client::unregisterTopicListener;

    explicit BusPeer(const QString &name = QStringLiteral("peer"))
    {
        setName(name);
        setLocalIPCEnabled(false);
        setExpectedGreeting(QStringLiteral("Veldo RPC Server"));
    }

    bool connectTo(quint16 port)
    {
        QSignalSpy connectedSpy(this, &zel::rpc::Client::connected);
        setAddress(QStringLiteral("127.0.0.1:%1").arg(port));
        connectToServer(zel::test::patience(5000));
        return connectedSpy.wait(zel::test::patience(10000)) || !connectedSpy.isEmpty();
    }

    // How the server knows this client.
    zel::rpc::ClientInfo identity() const { return zel::rpc::ClientInfo(localAddress(), localPort()); }

    bool is(const zel::rpc::ClientInfo &info) const
    {
        return info.port == localPort() && info.address.isEqual(localAddress(), QHostAddress::TolerantConversion);
    }

    // A remote call answered in this thread's event loop: the error code, and the result
    // filled in. ExecutionTimeout when nothing came.
    zel::rpc::ErrorCode call(const QString &name, QSharedPointer<const zel::rpc::serialization::Serializable> param,
                             QSharedPointer<zel::rpc::serialization::Serializable> result)
    {
        auto notifier = QSharedPointer<Notifier>::create();
        registerNotifier(name, notifier);
        invoke(name, param, result, false);
        (void)QTest::qWaitFor([&] { return notifier->done; }, zel::test::patience(10000));
        unregisterNotifier(name);
        return notifier->done ? notifier->error : zel::rpc::ExecutionTimeout;
    }

    // Listens to a catalogue topic by its short name, or to its listener set by the short
    // name followed by "__info".
    void listen(const QString &shortName)
    {
        const bool info = shortName.endsWith(QLatin1String("__info"));
        const catalogue::Topic *topic = findTopic(info ? shortName.chopped(6) : shortName);
        QVERIFY2(topic, qPrintable(shortName));
        registerTopicListener(catalogue::prefix() + shortName,
                              QSharedPointer<Recorder>::create(this, shortName, info ? -1 : topic->payloadType));
    }

    QMap<QString, QList<Received>> received;

private:
    struct Notifier : zel::rpc::NotifierBase
    {
        bool done = false;
        zel::rpc::ErrorCode error = zel::rpc::NoError;
        void notify(const zel::rpc::serialization::Serializable &, zel::rpc::ErrorCode code) override
        {
            done = true;
            error = code;
        }
    };

    // Reads into the topic's own payload type (a listener set for payloadType -1).
    struct Recorder : zel::rpc::TopicListenerBase
    {
        Recorder(BusPeer *peer, const QString &topic, int payloadType)
            : peer(peer), topic(topic), payloadType(payloadType)
        {
        }
        QSharedPointer<zel::rpc::serialization::Serializable> createData() override
        {
            if (payloadType < 0)
                return QSharedPointer<zel::rpc::serialization::Primitive<zel::rpc::ClientInfoSet>>::create();
            return catalogue::createPayload(payloadType);
        }
        void listen(const zel::rpc::serialization::Serializable &data, const zel::rpc::ClientInfo &publisher,
                    zel::rpc::ErrorCode error) override
        {
            peer->received[topic].append({fieldsOf(data), publisher, error});
        }
        BusPeer *peer;
        QString topic;
        int payloadType;
    };
};

} // namespace test
} // namespace rpc
} // namespace veldo
} // namespace zel
