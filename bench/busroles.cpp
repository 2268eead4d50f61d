// The bus side of the relay benchmark: the library's own server and clients, over TCP on
// loopback (the local socket is switched off at both ends). The clients use the serializer
// kind the driver asks for; the server keeps its default.

#include "bench/arrivaltally.h"
#include "bench/benchserver.h"
#include "bench/childcontrol.h"
#include "bench/roleoptions.h"
#include "bench/roles.h"

#include "rpc/client.h"
#include "rpc/exception.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <vector>

namespace zel {
namespace bench {

namespace {

using rpc::serialization::Primitive;
using rpc::serialization::Serializable;

class BenchClient : public rpc::Client
{
public:
    using rpc::Client::invoke;
    using rpc::Client::publishTopic;
    using rpc::Client::registerTopicListener;
};

// Hands every value a subscriber connection receives to the tally, in the owner thread.
class CountingListener : public rpc::TopicListenerBase
{
public:
    CountingListener(ArrivalTally &tally, int subscriber) : m_tally(tally), m_subscriber(subscriber) {}
    QSharedPointer<Serializable> createData() override { return QSharedPointer<Primitive<QByteArray>>::create(); }
    void listen(const Serializable &, const rpc::ClientInfo &, rpc::ErrorCode error) override
    {
        if (error != rpc::NoError)
            ChildControl::fail(QStringLiteral("a value arrived with error %1").arg(int(error)));
        m_tally.add(m_subscriber, 1);
    }

private:
    ArrivalTally &m_tally;
    int m_subscriber;
};

void connectClient(BenchClient &client, const RoleOptions &options)
{
    const quint16 port = options.port;
    client.setLocalIPCEnabled(false);
    client.setMultiThreadedSerializationEnabled(options.multiThreaded);
    client.setAddress(QStringLiteral("127.0.0.1:%1").arg(port));
    QEventLoop loop;
    bool connected = false;
    QObject::connect(&client, &rpc::Client::connected, &loop, [&] {
        connected = true;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    client.connectToServer(20000);
    loop.exec();
    if (!connected)
        ChildControl::fail(QStringLiteral("no connection to the bus on port %1").arg(port));
}

int runServer()
{
    BenchServer server;
    QObject::connect(&server, &rpc::Server::registeredTopicListener, [](const QString &name, const rpc::ClientInfo &) {
        ChildControl::say(QStringLiteral("REGISTERED %1").arg(name));
    });
    if (!server.listen(true))
        ChildControl::fail(QStringLiteral("the bus server does not listen"));
    ChildControl::say(QStringLiteral("LISTENING %1").arg(server.serverPort()));
    const int code = QCoreApplication::exec();
    server.close(true);
    return code;
}

} // namespace

int runBusRole(const RoleOptions &options, ChildControl &control)
{
    if (options.role == QLatin1String("bus-server"))
        return runServer();

    if (options.role == QLatin1String("bus-publisher")) {
        BenchClient client;
        connectClient(client, options);
        const QByteArray value = QByteArray(qMax(0, options.size - 4), 'p');
        return runPublisher(options, control, [&] {
            client.publishTopic(BenchServer::Topic, QSharedPointer<Primitive<QByteArray>>::create(value));
        });
    }

    if (options.role == QLatin1String("bus-subscriber")) {
        ArrivalTally tally(options.clients, options.count, options.window);
        std::vector<std::unique_ptr<BenchClient>> clients;
        for (int i = 0; i < options.clients; ++i) {
            clients.push_back(std::make_unique<BenchClient>());
            clients.back()->registerTopicListener(BenchServer::Topic, QSharedPointer<CountingListener>::create(tally, i));
            connectClient(*clients.back(), options);
        }
        return runSubscriber(options, tally);
    }

    if (options.role == QLatin1String("bus-caller")) {
        BenchClient client;
        connectClient(client, options);
        auto parameter = QSharedPointer<const Primitive<QByteArray>>::create(QByteArray(options.size, 'q'));
        return runCaller(options, control, [&] {
            auto result = QSharedPointer<Primitive<QByteArray>>::create();
            try {
                client.invoke(BenchServer::Function, parameter, result, true);
            } catch (const rpc::Exception &) {
                return false;
            }
            return result->value().size() == options.size;
        });
    }
    ChildControl::fail(QStringLiteral("unknown role %1").arg(options.role));
    return 3;
}

} // namespace bench
} // namespace zel
