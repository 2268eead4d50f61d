#pragma once

#include "simfleet/clientframe.h"
#include "veldo_rpc/server.h"

#include <QHash>
#include <QHostAddress>
#include <QString>

#include <functional>

namespace zel {
namespace simfleet {

// The size and placement of a map image as the map topics carry it.
struct MapGeometry
{
    int width = 0;
    int height = 0;
    double resolution = 0.05;
    double offsetx = 0;
    double offsety = 0;
};

// One simulated peer: the project's robot server, which its clients reach directly, so that
// it sees each client's own address and port as a robot's server does. The bus server listens
// on every address, so each peer has a port of its own; the fleet names it by an address of
// its own (any 127.x.y.z reaches the loopback device) with that port. It publishes any
// catalogue topic by short name and hands what clients publish on chosen topics to a
// handler. Lives in the simulation's thread.
class SimServer : public zel::veldo::rpc::Server
{
    Q_OBJECT

public:
    using FrameHandler = std::function<void(const ClientFrame &)>;

    explicit SimServer(QObject *parent = nullptr);
    ~SimServer() override;

    // Listens on the port (0: a free one); false with the reason.
    bool start(quint16 port, QString *error);
    // The loopback address the fleet names this peer by; clients reach it there at port().
    void setAddress(const QHostAddress &address) { m_address = address; }
    QHostAddress address() const { return m_address; }
    // The port listened on; 0 while not listening.
    quint16 port() const;

    // Publishers by short topic name; each reports through the log and returns false on a
    // bus error. A JSON-with-data topic is named "json_message_with_data_topic_<N>".
    bool publishJson(const QString &topic, const QByteArray &json);
    bool publishPair(const QString &topic, const QByteArray &json, const QByteArray &data);
    bool publishMap(const QString &topic, const QByteArray &image, const MapGeometry &geometry);
    // A camera frame as a JPEG file.
    bool publishImage(const QString &topic, const QByteArray &jpeg, int width, int height);
    // Any record of the topic's payload type.
    bool publishRecord(const QString &topic, QSharedPointer<const zel::rpc::serialization::Serializable> value);

    // Every value a client publishes on the topic goes to the handler, in the server's thread.
    void listenTo(const QString &topic, FrameHandler handler);

    // A late topic, as a peer that takes its time to hand a new client its documents: a client
    // that registers the topic (short name) gets nothing of it until `ms` after the server heard
    // of the registration, then the topic's value current at that time, then every later one as
    // any client; clients registered before are not affected. 0: new clients get the values at
    // once again; those held already get theirs when their time is up. Each topic has a delay of
    // its own; this replaces the one given before for the topic.
    void setLateTopic(const QString &topic, int ms);

    static QString channelTopic(int channel);

private:
    void onListenerRegistered(const QString &name, const zel::rpc::ClientInfo &client);

    QHostAddress m_address;
    // The delay of each late topic, by wire name.
    QHash<QString, int> m_lateMs;
};

} // namespace simfleet
} // namespace zel
