#include "tests/api2/busserver.h"

#include "veldo_rpc/catalogue.h"

#include <QTcpServer>

namespace zel {
namespace veldo {
namespace api2 {
namespace test {

namespace {

int unusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString shortName(const QString &wire)
{
    return wire.startsWith(zel::veldo::rpc::catalogue::prefix()) ? wire.mid(zel::veldo::rpc::catalogue::prefix().size())
                                                                  : wire;
}

// Keeps the bytes of each value a client publishes, whatever its type.
class Recorder : public zel::rpc::TopicListenerBase
{
public:
    Recorder(int payloadType, std::function<void(const QByteArray &)> sink)
        : payloadType(payloadType), sink(std::move(sink))
    {
    }
    QSharedPointer<zel::rpc::serialization::Serializable> createData() override
    {
        return zel::veldo::rpc::catalogue::createPayload(payloadType);
    }
    void listen(const zel::rpc::serialization::Serializable &data, const zel::rpc::ClientInfo &,
                zel::rpc::ErrorCode error) override
    {
        if (error == zel::rpc::NoError)
            sink(zel::rpc::serialization::toByteArray(data));
    }

private:
    int payloadType;
    std::function<void(const QByteArray &)> sink;
};

} // namespace

int closedPort()
{
    return unusedPort();
}

void connectTo(Com &com, const BusServer &server)
{
    com.setAddress(server.address().toUtf8().constData());
    com.connectToServer(true);
}

BusServer::BusServer(const QStringList &refused)
{
    namespace cat = zel::veldo::rpc::catalogue;
    setPort(unusedPort());
    setLocalIPCEnabled(false);
    setGreeting(QStringLiteral("Veldo RPC Server"));
    int n = 0;
    const cat::ServerTopic *topics = cat::serverTopics(&n);
    beginAddTopicGroup();
    for (int i = 0; i < n; ++i) {
        const QString wire = cat::prefix() + QLatin1String(topics[i].shortName);
        const bool serverOnly = topics[i].serverOnly || refused.contains(QLatin1String(topics[i].shortName));
        switch (topics[i].kind) {
        case cat::ServerKind::Plain: addTopic(wire, 0, serverOnly); break;
        case cat::ServerKind::Permanent: addPermanentTopic(wire, 0, serverOnly); break;
        case cat::ServerKind::Enqueued: addEnqueuedTopic(wire, serverOnly); break;
        }
    }
    endAddTopicGroup();
    connect(this, &Server::registeredTopicListener, this, [this](const QString &name, const zel::rpc::ClientInfo &) {
        QMutexLocker locker(&mutex);
        listeners << shortName(name);
    });
    connect(this, &Server::unregisteredTopicListener, this, [this](const QString &name, const zel::rpc::ClientInfo &) {
        QMutexLocker locker(&mutex);
        listeners.removeOne(shortName(name));
    });
}

void BusServer::publish(const QString &topic, QSharedPointer<const zel::rpc::serialization::Serializable> data)
{
    publishTopic(zel::veldo::rpc::catalogue::prefix() + topic, data);
}

void BusServer::record(const QString &topic)
{
    namespace cat = zel::veldo::rpc::catalogue;
    int n = 0;
    const cat::Topic *topics = cat::topics(&n);
    for (int i = 0; i < n; ++i) {
        if (QLatin1String(topics[i].shortName) == topic) {
            registerTopicListener(cat::prefix() + topic,
                                  QSharedPointer<Recorder>::create(topics[i].payloadType, [this, topic](const QByteArray &b) {
                                      onReceived(topic, b);
                                  }));
            return;
        }
    }
    qFatal("BusServer::record: no topic %s", qPrintable(topic));
}

void BusServer::onReceived(const QString &topic, const QByteArray &bytes)
{
    QMutexLocker locker(&mutex);
    values[topic] << bytes;
}

QList<QByteArray> BusServer::received(const QString &topic) const
{
    QMutexLocker locker(&mutex);
    return values.value(topic);
}

QStringList BusServer::listened() const
{
    QMutexLocker locker(&mutex);
    return listeners;
}

} // namespace test
} // namespace api2
} // namespace veldo
} // namespace zel
