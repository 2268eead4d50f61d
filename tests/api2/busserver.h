#pragma once

// A robot's side for the robot API's tests: the project's bus server with every topic of the
// catalogue, on a free loopback port. It records what clients publish on chosen topics and
// which topics clients listen to.

#include "api2/com.h"
#include "rpc/server.h"
#include "rpc/serialization/serializable.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace zel {
namespace veldo {
namespace api2 {
namespace test {

class BusServer : public zel::rpc::Server
{
    Q_OBJECT

public:
    // Topics named in `refused` (short names) are offered as the server's own: the client's
    // configuration then refuses to publish on them, as a real server's may.
    explicit BusServer(const QStringList &refused = QStringList());

    int freePort() const { return port(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    // Short topic names ("pose"), without the catalogue prefix.
    void publish(const QString &topic, QSharedPointer<const zel::rpc::serialization::Serializable> data);
    // Records every value published by a client on the topic, as its wire bytes.
    void record(const QString &topic);
    QList<QByteArray> received(const QString &topic) const;
    // The topics some client currently listens to, short names.
    QStringList listened() const;

private:
    void onReceived(const QString &topic, const QByteArray &bytes);

    mutable QMutex mutex;
    QMap<QString, QList<QByteArray>> values;
    QStringList listeners;
};

// A port where nothing listens.
int closedPort();

// Points the connection at the server and connects, blocking.
void connectTo(Com &com, const BusServer &server);

} // namespace test
} // namespace api2
} // namespace veldo
} // namespace zel
