// The bus on loopback beside a bare socket pair carrying the same frames, in the same run:
//   busTopic / bareTopic: topic throughput (messages/s and payload MB/s) for 64-byte and
//     1 MiB payloads; on the bus one client publishes and the server fans out to another.
//   busCall / bareCall: remote-call round trip (median and 99th percentile, in µs); on the
//     bus a request answered by a server function, bare a ping-pong of the same byte counts.
// The server runs in this process with its owner thread; the clients are blocking sockets
// in the benchmark thread.

#include "bench/benchserver.h"
#include "bench/framecounter.h"

#include "rpc/configuration/configuration.h"
#include "rpc/messages.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

using namespace zel::rpc;
using zel::bench::BenchServer;
using zel::bench::FrameCounter;

namespace {

// The server and the thread that owns it (runs its functions).
struct ServerHost
{
    QThread thread;
    QObject *anchor = nullptr;
    BenchServer *server = nullptr;
    quint16 port = 0;

    ServerHost()
    {
        thread.start();
        anchor = new QObject;
        anchor->moveToThread(&thread);
        QMetaObject::invokeMethod(
            anchor, [this] {
                server = new BenchServer;
                server->listen(true);
                port = server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerHost()
    {
        QMetaObject::invokeMethod(anchor, [this] { delete server; delete anchor; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

ServerHost *g_host = nullptr;

// A blocking bus client: handshake, greeting, configuration.
struct BusClient
{
    QTcpSocket socket;
    configuration::Configuration configuration;

    bool open(quint16 port, const QString &name)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000))
            return false;
        socket.write("ZEL_RPC_" + name.toLatin1());
        QByteArray buffer;
        for (;;) {
            if (!socket.waitForReadyRead(5000))
                return false;
            buffer += socket.readAll();
            const int end = buffer.indexOf("\n\r");
            if (end < 0 || buffer.size() < end + 2 + messages::kHeaderSize)
                continue;
            quint8 kind = 0;
            quint32 length = 0;
            messages::decodeHeader(buffer.constData() + end + 2, messages::kHeaderSize, &kind, &length);
            if (buffer.size() < end + 2 + messages::kHeaderSize + int(length))
                continue;
            return configuration.load(buffer.mid(end + 2 + messages::kHeaderSize, int(length)));
        }
    }

    // A round trip, so that everything sent before has been taken up.
    void barrier()
    {
        socket.write(messages::RPCRequest::encode(QStringLiteral("__getServerVersion__"), 0, QByteArray()));
        FrameCounter responses(messages::RPCResponseKind);
        while (responses.frames() == 0) {
            socket.waitForBytesWritten(1);
            if (socket.waitForReadyRead(5000))
                responses.consume(socket);
        }
    }
};

// Writes frames on one socket and counts them on another until all have arrived.
void pump(QTcpSocket &writer, QTcpSocket &reader, const QByteArray &frame, qint64 count, FrameCounter &counter)
{
    qint64 written = 0;
    const qint64 target = counter.frames() + count;
    while (counter.frames() < target) {
        while (written < count && writer.bytesToWrite() < (4 << 20)) {
            writer.write(frame);
            ++written;
        }
        if (writer.bytesToWrite() > 0)
            writer.waitForBytesWritten(0);
        if (reader.bytesAvailable() > 0 || reader.waitForReadyRead(1))
            counter.consume(reader);
    }
}

void reportThroughput(benchmark::State &state, qint64 messages, int payload)
{
    state.SetItemsProcessed(messages);
    state.SetBytesProcessed(messages * payload);
}

void busTopic(benchmark::State &state)
{
    const int size = int(state.range(0));
    BusClient publisher;
    BusClient subscriber;
    if (!publisher.open(g_host->port, QStringLiteral("publisher")) || !subscriber.open(g_host->port, QStringLiteral("subscriber"))) {
        state.SkipWithError("no connection");
        return;
    }
    const quint32 id = subscriber.configuration.id(QStringLiteral("bench"));
    subscriber.socket.write(messages::RegisterChannel::encode(id));
    subscriber.barrier();
    const QByteArray payload = zel::bench::topicPayload(size);
    const QByteArray frame = messages::Topic::encode(id, 0, payload.size()) + payload;
    FrameCounter counter(messages::TopicKind);
    const qint64 batch = size >= (1 << 20) ? 8 : 4096;
    qint64 messages = 0;
    for (auto _ : state) {
        pump(publisher.socket, subscriber.socket, frame, batch, counter);
        messages += batch;
    }
    reportThroughput(state, messages, size);
}

void bareTopic(benchmark::State &state)
{
    const int size = int(state.range(0));
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost, 0);
    QTcpSocket writer;
    writer.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    writer.waitForConnected(5000);
    listener.waitForNewConnection(5000);
    std::unique_ptr<QTcpSocket> reader(listener.nextPendingConnection());
    // The same frame the bus delivers: the head, the publisher's info block, the payload.
    const QByteArray frame = zel::bench::deliveredTopicFrame(1, size);
    FrameCounter counter(messages::TopicKind);
    const qint64 batch = size >= (1 << 20) ? 8 : 4096;
    qint64 messages = 0;
    for (auto _ : state) {
        pump(writer, *reader, frame, batch, counter);
        messages += batch;
    }
    reportThroughput(state, messages, size);
}

void reportLatency(benchmark::State &state, std::vector<double> &micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void busCall(benchmark::State &state)
{
    BusClient caller;
    if (!caller.open(g_host->port, QStringLiteral("caller"))) {
        state.SkipWithError("no connection");
        return;
    }
    const QByteArray parameter = zel::bench::callParameter(int(state.range(0)));
    FrameCounter responses(messages::RPCResponseKind);
    std::vector<double> micros;
    quint32 sequence = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        caller.socket.write(messages::RPCRequest::encode(QStringLiteral("echo"), ++sequence, parameter));
        const qint64 target = responses.frames() + 1;
        while (responses.frames() < target) {
            caller.socket.waitForBytesWritten(0);
            if (caller.socket.bytesAvailable() > 0 || caller.socket.waitForReadyRead(5000))
                responses.consume(caller.socket);
        }
        micros.push_back(clock.nsecsElapsed() / 1000.0);
    }
    reportLatency(state, micros);
}

void bareCall(benchmark::State &state)
{
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost, 0);
    QTcpSocket caller;
    caller.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    caller.waitForConnected(5000);
    listener.waitForNewConnection(5000);
    std::unique_ptr<QTcpSocket> answerer(listener.nextPendingConnection());
    const QByteArray parameter = zel::bench::callParameter(int(state.range(0)));
    const QByteArray request = messages::RPCRequest::encode(QStringLiteral("echo"), 1, parameter);
    const QByteArray response = messages::RPCResponse::encode(QStringLiteral("echo"), 1, 0, parameter);
    FrameCounter requests(messages::RPCRequestKind);
    FrameCounter responses(messages::RPCResponseKind);
    std::vector<double> micros;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        caller.write(request);
        const qint64 asked = requests.frames() + 1;
        while (requests.frames() < asked) {
            caller.waitForBytesWritten(0);
            if (answerer->bytesAvailable() > 0 || answerer->waitForReadyRead(5000))
                requests.consume(*answerer);
        }
        answerer->write(response);
        const qint64 answered = responses.frames() + 1;
        while (responses.frames() < answered) {
            answerer->waitForBytesWritten(0);
            if (caller.bytesAvailable() > 0 || caller.waitForReadyRead(5000))
                responses.consume(caller);
        }
        micros.push_back(clock.nsecsElapsed() / 1000.0);
    }
    reportLatency(state, micros);
}

} // namespace

BENCHMARK(bareTopic)->Arg(64)->Arg(1 << 20)->UseRealTime()->MinTime(1.0);
BENCHMARK(busTopic)->Arg(64)->Arg(1 << 20)->UseRealTime()->MinTime(1.0);
BENCHMARK(bareCall)->Arg(16)->UseRealTime()->Iterations(5000);
BENCHMARK(busCall)->Arg(16)->UseRealTime()->Iterations(5000);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ServerHost host;
    g_host = &host;
    benchmark::RunSpecifiedBenchmarks();
    g_host = nullptr;
    return 0;
}
