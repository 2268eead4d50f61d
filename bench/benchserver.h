#pragma once

#include "rpc/serialization/primitive.h"
#include "rpc/server.h"

#include <QByteArray>

namespace zel {
namespace bench {

// The bus server the benchmarks measure: TCP only, one enqueued topic (every value is
// delivered, none replaced) and a function that answers its parameter.
class BenchServer : public rpc::Server
{
public:
    static const QString Topic;    // "bench"
    static const QString Function; // "echo"

    BenchServer();

private:
    void echo(const rpc::serialization::Primitive<QByteArray> &param, rpc::serialization::Primitive<QByteArray> &result,
              const rpc::ClientInfo &);
};

// Serialized values and frames of the same sizes on the bus and on a bare socket.
// A topic payload of exactly size bytes: a byte array of size - 4 bytes and its length.
QByteArray topicPayload(int size);
// A call parameter: a byte array of size bytes.
QByteArray callParameter(int size);
// The Topic frame a subscriber receives for a payload of size bytes: the head, the
// publisher's info block (a loopback address and port) and the payload.
QByteArray deliveredTopicFrame(quint32 channelId, int size);

} // namespace bench
} // namespace zel
