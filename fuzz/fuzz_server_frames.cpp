// The server's reading half (protocol detection on the first chunk, the handshake name, the
// frame reader) on arbitrary bytes cut into arbitrary chunks. The first byte picks the cut
// and whether a bus handshake comes first, so that the fuzzer reaches the frames as well as
// the detection. Checked: the protocol is reported once, nothing is reported after a frame
// was refused, and no payload or name is larger than what arrived.

#include "rpc/server/framereader.h"
#include "tests/rpc/chunkdevice.h"

#include <cstddef>
#include <cstdint>

using zel::rpc::server::FrameReader;

namespace {

class Checker : public FrameReader::Handler
{
public:
    explicit Checker(qint64 inputSize) : m_inputSize(inputSize) {}

    void protocolDetected(FrameReader::Protocol) override
    {
        check(!m_protocolSeen);
        m_protocolSeen = true;
    }
    void sideDoorChunk(FrameReader::Protocol, const QByteArray &chunk) override { check(chunk.size() <= m_inputSize); }
    void rpcRequest(const QString &, quint32, const QByteArray &parameter) override
    {
        check(parameter.size() <= m_inputSize);
    }
    void topic(quint32, const QByteArray &payload) override { check(payload.size() <= m_inputSize); }
    void registerChannel(quint32) override { check(true); }
    void unregisterChannel(quint32) override { check(true); }
    void frameRefused(const QString &) override
    {
        check(true);
        m_refused = true;
    }

private:
    void check(bool condition)
    {
        if (!condition || m_refused)
            __builtin_trap();
    }

    qint64 m_inputSize;
    bool m_protocolSeen = false;
    bool m_refused = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    QByteArray input(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    if (control & 1)
        input.prepend("ZEL_RPC_fuzz");

    Checker checker(input.size());
    FrameReader reader(&checker);
    zel::rpc::test::ChunkDevice device;
    // Chunk lengths from a small generator seeded by the control byte: 1 to 64 bytes.
    quint32 state = control | 0x100u;
    int offset = 0;
    while (offset < input.size()) {
        state = state * 1103515245u + 12345u;
        const int length = qMin(input.size() - offset, int((state >> 16) % 64) + 1);
        device.append(input.mid(offset, length));
        offset += length;
        reader.read(&device);
    }
    if (reader.name().size() > FrameReader::kMaxNameBytes)
        __builtin_trap();
    return 0;
}
