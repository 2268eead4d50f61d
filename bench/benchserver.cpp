#include "bench/benchserver.h"

#include "rpc/clientinfo.h"
#include "rpc/messages.h"
#include "rpc/rpcfunction.h"

#include <QDataStream>

namespace zel {
namespace bench {

using rpc::serialization::Primitive;

const QString BenchServer::Topic = QStringLiteral("bench");
const QString BenchServer::Function = QStringLiteral("echo");

BenchServer::BenchServer()
{
    setPort(0);
    setLocalIPCEnabled(false);
    addEnqueuedTopic(Topic);
    registerFunction(Function, QSharedPointer<rpc::detail::RPCFunction<BenchServer, Primitive<QByteArray>, Primitive<QByteArray>>>::create(
                                   this, &BenchServer::echo));
}

void BenchServer::echo(const Primitive<QByteArray> &param, Primitive<QByteArray> &result, const rpc::ClientInfo &)
{
    result.setValue(param.value());
}

QByteArray topicPayload(int size)
{
    return rpc::serialization::toByteArray(Primitive<QByteArray>(QByteArray(qMax(0, size - 4), 'p')));
}

QByteArray callParameter(int size)
{
    return rpc::serialization::toByteArray(Primitive<QByteArray>(QByteArray(size, 'q')));
}

QByteArray deliveredTopicFrame(quint32 channelId, int size)
{
    QByteArray info;
    {
        QDataStream stream(&info, QIODevice::WriteOnly);
        stream.setVersion(rpc::serialization::kStreamVersion);
        stream << rpc::ClientInfo(QHostAddress::LocalHost, 40000);
    }
    const QByteArray payload = topicPayload(size);
    return rpc::messages::Topic::encode(channelId, info.size(), payload.size()) + info + payload;
}

} // namespace bench
} // namespace zel
