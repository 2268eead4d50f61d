// Feeds arbitrary bytes, after a valid greeting, into the bus client's frame reader, in
// pieces of a size the input chooses. Byte 0 picks the piece size, bit 0 of byte 1 reads the
// greeting as a local socket's (the id line then comes from the input).
#include "rpc/client/socket.h"

#include <QCoreApplication>
#include <QIODevice>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// A sequential device whose bytes arrive as the harness appends them.
class Feed : public QIODevice
{
public:
    QByteArray pending;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return pending.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const int n = int(qMin<qint64>(maxSize, pending.size()));
        if (n <= 0)
            return 0;
        memcpy(data, pending.constData(), size_t(n));
        pending.remove(0, n);
        return n;
    }
    qint64 writeData(const char *, qint64 size) override { return size; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_client_frames";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    Q_UNUSED(app)

    if (size < 2)
        return 0;
    const int piece = 1 + data[0];
    const bool local = data[1] & 1;
    const QByteArray stream = QByteArray("ZEL RPC Server 100\n\r")
                              + QByteArray(reinterpret_cast<const char *>(data) + 2, int(size - 2));

    zel::rpc::client::Socket socket(QStringLiteral("fuzz"));
    qint64 delivered = 0;
    QObject::connect(&socket, &zel::rpc::client::Socket::topicsReceived,
                     [&](const std::vector<zel::rpc::client::ReceivedTopic> &topics) {
                         // Reads every byte, so that a view of bytes no longer held shows.
                         for (const zel::rpc::client::ReceivedTopic &topic : topics)
                             delivered += topic.payload.size() + (qHash(topic.payload) & 1);
                     });
    QObject::connect(&socket, &zel::rpc::client::Socket::rpcResponseReceived,
                     [&](const QString &, quint32, quint16, const QByteArray &result) { delivered += result.size(); });
    QObject::connect(&socket, &zel::rpc::client::Socket::configurationReceived,
                     [&](const zel::rpc::configuration::Configuration &config) { delivered += config.ids().size(); });

    Feed feed;
    feed.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    for (int offset = 0; offset < stream.size(); offset += piece) {
        feed.pending += stream.mid(offset, piece);
        socket.readFrom(&feed, local);
    }
    // Nothing delivered can exceed what came in.
    if (delivered > qint64(size) * 2)
        __builtin_trap();
    return 0;
}
