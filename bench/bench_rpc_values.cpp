// Value conversions of the bus beside a bare QDataStream doing the same work, so that each
// figure reads as the library's overhead over the stream itself.
#include "rpc/messages.h"
#include "rpc/serialization/primitive.h"

#include <benchmark/benchmark.h>

#include <QDataStream>
#include <QVector>

using namespace zel::rpc;
using namespace zel::rpc::serialization;

namespace {

QVector<float> sampleScan(int count)
{
    QVector<float> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = float(i) * 0.01f;
    return values;
}

void baselineWrite(benchmark::State &state)
{
    const QVector<float> values = sampleScan(int(state.range(0)));
    for (auto _ : state) {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(kStreamVersion);
        stream << values;
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 4);
}

void primitiveWrite(benchmark::State &state)
{
    const Primitive<QVector<float>> value(sampleScan(int(state.range(0))));
    for (auto _ : state) {
        QByteArray bytes = toByteArray(value);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 4);
}

void baselineRead(benchmark::State &state)
{
    const QByteArray bytes = toByteArray(Primitive<QVector<float>>(sampleScan(int(state.range(0)))));
    for (auto _ : state) {
        QDataStream stream(bytes);
        stream.setVersion(kStreamVersion);
        QVector<float> values;
        stream >> values;
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 4);
}

void primitiveRead(benchmark::State &state)
{
    const QByteArray bytes = toByteArray(Primitive<QVector<float>>(sampleScan(int(state.range(0)))));
    for (auto _ : state) {
        Primitive<QVector<float>> value;
        fromByteArray(bytes, value);
        benchmark::DoNotOptimize(value.ref().data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 4);
}

void baselineFrameCopy(benchmark::State &state)
{
    const QByteArray payload(int(state.range(0)), 'x');
    for (auto _ : state) {
        QByteArray frame(messages::kTopicHeadSize + payload.size(), '\0');
        memcpy(frame.data() + messages::kTopicHeadSize, payload.constData(), size_t(payload.size()));
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void requestEncode(benchmark::State &state)
{
    const QByteArray payload(int(state.range(0)), 'x');
    for (auto _ : state) {
        QByteArray frame = messages::RPCRequest::encode("function", 1, payload);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(baselineWrite)->Arg(1081)->Arg(1 << 16);
BENCHMARK(primitiveWrite)->Arg(1081)->Arg(1 << 16);
BENCHMARK(baselineRead)->Arg(1081)->Arg(1 << 16);
BENCHMARK(primitiveRead)->Arg(1081)->Arg(1 << 16);
BENCHMARK(baselineFrameCopy)->Arg(4096)->Arg(1 << 20);
BENCHMARK(requestEncode)->Arg(4096)->Arg(1 << 20);

BENCHMARK_MAIN();
