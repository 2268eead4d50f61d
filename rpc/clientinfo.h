#pragma once

#include <QDataStream>
#include <QHostAddress>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>

namespace zel {
namespace rpc {

// The identity of a peer. Only address and port travel on the wire and take part in
// comparison and hashing; the name is local decoration.
class ClientInfo : public QObject
{
public:
    ClientInfo();
    ClientInfo(const QHostAddress &address, int port, const QString &name = QString());
    ClientInfo(const ClientInfo &other);
    ClientInfo &operator=(const ClientInfo &other);
    ~ClientInfo() override;

    QHostAddress address;
    int port = -1;
    QString name;

    // The fewest bytes of its stream form: a null address (1 byte) and the port. Readers of
    // containers check an announced count against it.
    static constexpr qint64 kMinWireSize = 5;

    bool operator==(const ClientInfo &other) const;
    bool operator!=(const ClientInfo &other) const { return !(*this == other); }

    // The server's own identity: null address, port 0.
    static const ClientInfo &serverIdentity();
    // Its stream form, made once.
    static const QByteArray &serverIdentityBytes();
};

uint qHash(const ClientInfo &info, uint seed = 0);

// Address, then port (signed 32-bit). Reading leaves the name as it was.
QDataStream &operator<<(QDataStream &stream, const ClientInfo &info);
QDataStream &operator>>(QDataStream &stream, ClientInfo &info);

using ClientInfoSet = QSet<ClientInfo>;
// Peers by a text key; a registered type name of signal signatures (the catalogue client's
// current_controller_changed).
using ClientInfoMap = QMap<QString, ClientInfo>;

} // namespace rpc
} // namespace zel

Q_DECLARE_METATYPE(zel::rpc::ClientInfo)
Q_DECLARE_METATYPE(zel::rpc::ClientInfoSet)
Q_DECLARE_METATYPE(zel::rpc::ClientInfoMap)
