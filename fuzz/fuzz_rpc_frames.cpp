// Feeds arbitrary bodies to every frame decoder; the first byte picks the kind.
#include "rpc/clientinfo.h"
#include "rpc/messages.h"

#include <cstddef>
#include <cstdint>

using namespace zel::rpc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    QString name;
    unsigned int sequence = 0;
    unsigned short code = 0;
    QByteArray bytes;
    switch (data[0] % 5) {
    case 0:
        if (messages::RPCRequest::decode(body, &name, &sequence, &bytes)
            && messages::RPCRequest::encode(name, sequence, bytes).mid(messages::kHeaderSize) != body)
            __builtin_trap();
        break;
    case 1:
        if (messages::RPCResponse::decode(body, &name, &sequence, &code, &bytes)
            && messages::RPCResponse::encode(name, sequence, code, bytes).mid(messages::kHeaderSize) != body)
            __builtin_trap();
        break;
    case 2: {
        ClientInfo publisher;
        if (messages::Topic::decode(body, &sequence, &publisher)
            && (messages::Topic::payloadOffset(body) < 8 || messages::Topic::payloadOffset(body) > body.size()))
            __builtin_trap();
        break;
    }
    case 3:
        messages::RegisterChannel::decode(body);
        break;
    default: {
        quint8 kind = 0;
        quint32 length = 0;
        messages::decodeHeader(body.constData(), body.size(), &kind, &length);
        break;
    }
    }
    return 0;
}
