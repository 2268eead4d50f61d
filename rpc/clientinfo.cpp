#include "rpc/clientinfo.h"

#include <QBuffer>

namespace zel {
namespace rpc {

ClientInfo::ClientInfo() = default;

ClientInfo::ClientInfo(const QHostAddress &address, int port, const QString &name)
    : address(address)
    , port(port)
    , name(name)
{
}

ClientInfo::ClientInfo(const ClientInfo &other)
    : QObject()
    , address(other.address)
    , port(other.port)
    , name(other.name)
{
}

ClientInfo &ClientInfo::operator=(const ClientInfo &other)
{
    address = other.address;
    port = other.port;
    name = other.name;
    return *this;
}

ClientInfo::~ClientInfo() = default;

bool ClientInfo::operator==(const ClientInfo &other) const
{
    return address == other.address && port == other.port;
}

const ClientInfo &ClientInfo::serverIdentity()
{
    static const ClientInfo identity(QHostAddress(), 0);
    return identity;
}

const QByteArray &ClientInfo::serverIdentityBytes()
{
    static const QByteArray bytes = [] {
        QByteArray out;
        QDataStream stream(&out, QIODevice::WriteOnly);
        stream << serverIdentity();
        return out;
    }();
    return bytes;
}

uint qHash(const ClientInfo &info, uint seed)
{
    return qHash(info.address, seed) ^ ::qHash(info.port, seed);
}

QDataStream &operator<<(QDataStream &stream, const ClientInfo &info)
{
    return stream << info.address << qint32(info.port);
}

QDataStream &operator>>(QDataStream &stream, ClientInfo &info)
{
    stream >> info.address;
    if (stream.status() == QDataStream::Ok) {
        qint32 port = 0;
        stream >> port;
        if (stream.status() == QDataStream::Ok)
            info.port = port;
    }
    return stream;
}

} // namespace rpc
} // namespace zel
