#include "simfleet/simserver.h"

#include "rpc/exception.h"
#include "simfleet/logging.h"
#include "veldo_rpc/catalogue.h"
#include "veldo_rpc/generatedsupport.h"
#include "veldo_rpc/records.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace zel {
namespace simfleet {

namespace {

namespace cat = zel::veldo::rpc::catalogue;
namespace gen = zel::veldo::rpc::gen;
using Serializable = zel::rpc::serialization::Serializable;

int payloadTypeOf(const QString &topic)
{
    int n = 0;
    const cat::Topic *topics = cat::topics(&n);
    for (int i = 0; i < n; ++i) {
        if (QLatin1String(topics[i].shortName) == topic)
            return topics[i].payloadType;
    }
    return -1;
}

// The parts of a received value, by its record type.
ClientFrame frameOf(const QString &topic, const Serializable &value)
{
    ClientFrame frame;
    frame.topic = topic;
    frame.wire = zel::rpc::serialization::toByteArray(value);
    if (const auto *command = dynamic_cast<const zel_veldo_rpc_fleetcom_t *>(&value)) {
        frame.text = command->message->ref();
    } else if (const auto *json = dynamic_cast<const zel_veldo_rpc_json_message_t *>(&value)) {
        frame.json = json->jsonData->ref();
    } else if (const auto *pair = dynamic_cast<const zel_veldo_rpc_json_message_with_data_t *>(&value)) {
        frame.json = pair->jsonData->ref();
        frame.data = pair->data->ref();
    } else if (const auto *map = dynamic_cast<const mapData *>(&value)) {
        frame.json = map->image->ref();
    } else if (const auto *drive = dynamic_cast<const zel_veldo_rpc_omnidrive_t *>(&value)) {
        frame.json = QJsonDocument(QJsonObject{{QStringLiteral("vx"), drive->vx->ref()},
                                               {QStringLiteral("vy"), drive->vy->ref()},
                                               {QStringLiteral("omega"), drive->omega->ref()}})
                         .toJson(QJsonDocument::Compact);
    } else if (const auto *flag = dynamic_cast<const zel::rpc::serialization::Primitive<bool> *>(&value)) {
        frame.text = flag->ref() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return frame;
}

// Hands each value a client publishes on one topic to a handler, decoded by the catalogue's
// payload type. Values that failed to decode are logged and dropped.
class FrameListener : public zel::rpc::TopicListenerBase
{
public:
    FrameListener(const QString &topic, int payloadType, SimServer::FrameHandler handler)
        : topic(topic), payloadType(payloadType), handler(std::move(handler))
    {
    }
    QSharedPointer<Serializable> createData() override { return cat::createPayload(payloadType); }
    void listen(const Serializable &data, const zel::rpc::ClientInfo &publisher, zel::rpc::ErrorCode error) override
    {
        if (error != zel::rpc::NoError) {
            qCWarning(lcSimFleet).noquote() << "dropped a value of" << topic << "from"
                                            << publisher.address.toString() << ":"
                                            << zel::rpc::Exception::messageFromErrorCode(error);
            return;
        }
        ClientFrame frame = frameOf(topic, data);
        frame.publisher = QStringLiteral("%1:%2").arg(publisher.address.toString()).arg(publisher.port);
        handler(frame);
    }

private:
    const QString topic;
    const int payloadType;
    const SimServer::FrameHandler handler;
};

} // namespace

SimServer::SimServer(QObject *parent)
    : zel::veldo::rpc::Server(parent)
{
    setLocalIPCEnabled(false);
    connect(this, &zel::rpc::Server::log, this, [](const QString &message, int) {
        qCDebug(lcSimFleet).noquote() << message;
    });
    connect(this, &zel::rpc::Server::registeredTopicListener, this, &SimServer::onListenerRegistered);
}

SimServer::~SimServer()
{
    close(true);
}

bool SimServer::start(quint16 port, QString *error)
{
    if (isListening())
        return true;
    setPort(port);
    if (!listen(true)) {
        if (error)
            *error = port == 0 ? QStringLiteral("the bus server did not start")
                               : QStringLiteral("the bus server did not start on port %1").arg(port);
        return false;
    }
    return true;
}

quint16 SimServer::port() const
{
    return isListening() ? serverPort() : 0;
}

QString SimServer::channelTopic(int channel)
{
    return QStringLiteral("json_message_with_data_topic_%1").arg(channel);
}

bool SimServer::publishRecord(const QString &topic, QSharedPointer<const zel::rpc::serialization::Serializable> value)
{
    try {
        publishTopic(cat::prefix() + topic, value);
    } catch (const zel::rpc::Exception &e) {
        qCWarning(lcSimFleet).noquote() << "publishing" << topic << "failed:" << e.what();
        return false;
    }
    return true;
}

bool SimServer::publishJson(const QString &topic, const QByteArray &json)
{
    using J = zel_veldo_rpc_json_message_t;
    return publishRecord(topic, gen::record<J>(&J::jsonData, json));
}

bool SimServer::publishPair(const QString &topic, const QByteArray &json, const QByteArray &data)
{
    return publishRecord(topic, gen::jsonMessage(json, data));
}

bool SimServer::publishMap(const QString &topic, const QByteArray &image, const MapGeometry &g)
{
    using M = mapData;
    return publishRecord(topic, gen::record<M>(&M::image, image, &M::width, g.width, &M::height, g.height,
                                               &M::resolution, g.resolution, &M::offsetx, g.offsetx, &M::offsety,
                                               g.offsety));
}

bool SimServer::publishImage(const QString &topic, const QByteArray &jpeg, int width, int height)
{
    using I = zel_veldo_rpc_image_t;
    return publishRecord(topic, gen::record<I>(&I::data, jpeg, &I::width, uint(width), &I::height, uint(height),
                                               &I::format, QStringLiteral("jpg")));
}

void SimServer::setLateTopic(const QString &topic, int ms)
{
    const QString name = cat::prefix() + topic;
    m_lateMs.insert(name, qMax(0, ms));
    setTopicHeldForNewListeners(name, ms > 0);
}

void SimServer::onListenerRegistered(const QString &name, const zel::rpc::ClientInfo &client)
{
    // Every registration of a late topic is released in its time, also when it was not held
    // (releasing it then does nothing): the delay may have changed between the registration
    // and this report of it.
    if (!m_lateMs.contains(name) || client == zel::rpc::ClientInfo::serverIdentity())
        return;
    const auto release = [this, name, client] {
        if (releaseTopicListener(name, client))
            qCDebug(lcSimFleet).noquote() << "sent" << name << "late to" << client.address.toString() << client.port;
    };
    const int ms = m_lateMs.value(name);
    if (ms == 0) {
        release();
    } else {
        // Precise: a coarse timer may fire up to 5 % early, and the delay is a lower bound.
        QTimer::singleShot(ms, Qt::PreciseTimer, this, release);
    }
}

void SimServer::listenTo(const QString &topic, FrameHandler handler)
{
    const int type = payloadTypeOf(topic);
    Q_ASSERT(type >= 0);
    registerTopicListener(cat::prefix() + topic, QSharedPointer<FrameListener>::create(topic, type, std::move(handler)));
}

} // namespace simfleet
} // namespace zel
