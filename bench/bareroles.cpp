// The bare side of the relay benchmark: the frames the bus carries, over plain QTcpSockets.
// The relay forwards the publisher's bytes unchanged to every subscriber and answers each
// request frame of a caller with a response frame of the bus's size; a connection says what
// it is with its first byte ('P' publisher, 'S' subscriber, 'C' caller). Sockets are
// buffered by Qt as the bus's are, or unbuffered on request: bytes then go between the
// system and buffers of our own, which are reused, rather than through a fresh buffer of
// Qt's for every large frame. Like the bus's, they send small writes at once: otherwise the
// last frames of a run wait up to 40 ms for the peer's delayed acknowledgement, and that wait
// would count against the rate.

#include "bench/arrivaltally.h"
#include "bench/benchserver.h"
#include "bench/childcontrol.h"
#include "bench/framecounter.h"
#include "bench/roleoptions.h"
#include "bench/roles.h"

#include "rpc/messages.h"

#include <QCoreApplication>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace zel {
namespace bench {

namespace {

constexpr quint32 kChannel = 1;
QIODevice::OpenMode openMode(bool buffered)
{
    return buffered ? QIODevice::ReadWrite : QIODevice::ReadWrite | QIODevice::Unbuffered;
}

// Accepts connections in the chosen mode (QTcpServer's own are always buffered).
class BareServer : public QTcpServer
{
public:
    explicit BareServer(bool buffered) : m_mode(openMode(buffered)) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, m_mode)) {
            delete socket;
            return;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        addPendingConnection(socket);
    }

private:
    const QIODevice::OpenMode m_mode;
};

class Relay : public QObject
{
public:
    Relay(int parameterSize, bool buffered)
        : m_server(buffered)
        , m_reply(rpc::messages::RPCResponse::encode(BenchServer::Function, 1, 0, callParameter(parameterSize)))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
    }

    quint16 listen() { return m_server.listen(QHostAddress::LocalHost, 0) ? m_server.serverPort() : 0; }

private:
    void read(QTcpSocket *socket)
    {
        char &kind = m_kinds[socket];
        if (kind == 0) {
            if (!socket->getChar(&kind))
                return;
            if (kind == 'S') {
                m_subscribers.push_back(socket);
                ChildControl::say(QStringLiteral("REGISTERED %1").arg(BenchServer::Topic));
            } else if (kind == 'C') {
                m_requests = std::make_unique<FrameCounter>(rpc::messages::RPCRequestKind);
            }
        }
        if (kind == 'P') {
            qint64 got;
            while ((got = socket->read(m_chunk.data(), m_chunk.size())) > 0) {
                for (QTcpSocket *subscriber : m_subscribers)
                    subscriber->write(m_chunk.constData(), got);
            }
        } else if (kind == 'C') {
            for (qint64 n = m_requests->consume(*socket); n > 0; --n)
                socket->write(m_reply);
        } else {
            socket->readAll();
        }
    }

    BareServer m_server;
    QHash<QTcpSocket *, char> m_kinds;
    std::vector<QTcpSocket *> m_subscribers;
    std::unique_ptr<FrameCounter> m_requests;
    const QByteArray m_reply;
    QByteArray m_chunk = QByteArray(1 << 18, '\0');
};

void connectBare(QTcpSocket &socket, const RoleOptions &options, char kind)
{
    const quint16 port = options.port;
    socket.connectToHost(QHostAddress::LocalHost, port, openMode(options.buffered));
    if (!socket.waitForConnected(10000))
        ChildControl::fail(QStringLiteral("no connection to the relay on port %1").arg(port));
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket.putChar(kind);
    socket.waitForBytesWritten(10000);
}

int runRelay(const RoleOptions &options)
{
    Relay relay(options.size, options.buffered);
    const quint16 port = relay.listen();
    if (port == 0)
        ChildControl::fail(QStringLiteral("the relay does not listen"));
    ChildControl::say(QStringLiteral("LISTENING %1").arg(port));
    return QCoreApplication::exec();
}

} // namespace

int runBareRole(const RoleOptions &options, ChildControl &control)
{
    if (options.role == QLatin1String("relay"))
        return runRelay(options);

    if (options.role == QLatin1String("bare-publisher")) {
        QTcpSocket socket;
        connectBare(socket, options, 'P');
        const QByteArray frame = deliveredTopicFrame(kChannel, options.size);
        // A buffered socket takes each frame as the bus's socket does. Unbuffered, small
        // frames are gathered and written once per pass of the event loop, as Qt's buffer
        // would; a large one goes to the system at once, without a copy.
        QByteArray batch;
        batch.reserve(1 << 20);
        const auto writeBatch = [&] {
            socket.write(batch);
            batch.resize(0);
        };
        return runPublisher(options, control, [&] {
            if (options.buffered || frame.size() >= (1 << 16)) {
                socket.write(frame);
                return;
            }
            if (batch.isEmpty())
                QMetaObject::invokeMethod(&socket, writeBatch, Qt::QueuedConnection);
            batch += frame;
        });
    }

    if (options.role == QLatin1String("bare-subscriber")) {
        ArrivalTally tally(options.clients, options.count, options.window);
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        std::vector<std::unique_ptr<FrameCounter>> counters;
        for (int i = 0; i < options.clients; ++i) {
            sockets.push_back(std::make_unique<QTcpSocket>());
            counters.push_back(std::make_unique<FrameCounter>(rpc::messages::TopicKind));
            QTcpSocket *socket = sockets.back().get();
            FrameCounter *counter = counters.back().get();
            QObject::connect(socket, &QTcpSocket::readyRead, [&tally, socket, counter, i] { tally.add(i, counter->consume(*socket)); });
            connectBare(*socket, options, 'S');
        }
        return runSubscriber(options, tally);
    }

    if (options.role == QLatin1String("bare-caller")) {
        QTcpSocket socket;
        connectBare(socket, options, 'C');
        FrameCounter responses(rpc::messages::RPCResponseKind);
        const QByteArray request = rpc::messages::RPCRequest::encode(BenchServer::Function, 1, callParameter(options.size));
        return runCaller(options, control, [&] {
            socket.write(request);
            const qint64 target = responses.frames() + 1;
            while (responses.frames() < target) {
                socket.waitForBytesWritten(0);
                if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(10000))
                    return false;
                responses.consume(socket);
            }
            return true;
        });
    }
    ChildControl::fail(QStringLiteral("unknown role %1").arg(options.role));
    return 3;
}

} // namespace bench
} // namespace zel
