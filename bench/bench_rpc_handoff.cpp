// The hand-off of topic values from a publishing thread to a single-threaded serializer's
// thread, alone: no socket, no other process. The publishing thread stays at most a window of
// values ahead of the serializer's. Three ways to publish a 64-byte value:
//   same:   one value object, published again and again;
//   shared: a new value object per publish, holding the same bytes (as bench_rpc_relay does);
//   fresh:  a new value object with new bytes per publish.
// Each value made by one thread and read by the other moves cache lines between processors;
// the difference between the three is what that costs here.

#include "rpc/padded.h"
#include "rpc/serialization/primitive.h"
#include "rpc/serialization/singlethreadedserializer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>

using namespace zel::rpc;
using serialization::Primitive;
using serialization::Serializable;

namespace {

enum Kind { Same, Shared, Fresh };

constexpr long kValues = 1L << 20;
constexpr long kWindow = 8192;
// The serializer's thread says how far it got once per this many values: often enough for
// the window, rarely enough not to cost a cache line per value itself.
constexpr long kReportEvery = 1024;

// What the serializer's thread writes, on a cache line of its own.
struct alignas(kCacheLineBytes) Progress
{
    std::atomic<long> serialized{0};
    long counted = 0;
};

void handoff(benchmark::State &state, Kind kind)
{
    QThread thread;
    thread.start();
    double nanoseconds = 0;
    for (auto _ : state) {
        auto *serializer = new serialization::SingleThreadedSerializer;
        serializer->moveToThread(&thread);
        Progress progress;
        QObject::connect(serializer, &serialization::Serializer::topicDataSerialized, serializer,
                         [&progress](unsigned int, const QByteArray &, const QString &, quint64) {
                             if (++progress.counted % kReportEvery == 0)
                                 progress.serialized.store(progress.counted, std::memory_order_release);
                         },
                         Qt::DirectConnection);
        const QByteArray bytes(60, 'p');
        const QSharedPointer<const Serializable> same = QSharedPointer<Primitive<QByteArray>>::create(bytes);
        const QString topic = QStringLiteral("bench");
        QElapsedTimer clock;
        clock.start();
        for (long i = 0; i < kValues; ++i) {
            while (i - progress.serialized.load(std::memory_order_acquire) >= kWindow)
                QThread::yieldCurrentThread();
            switch (kind) {
            case Same:
                serializer->serializeTopicData(1, same, topic, quint64(i));
                break;
            case Shared:
                serializer->serializeTopicData(1, QSharedPointer<Primitive<QByteArray>>::create(bytes), topic, quint64(i));
                break;
            case Fresh:
                serializer->serializeTopicData(1, QSharedPointer<Primitive<QByteArray>>::create(QByteArray(60, 'p')),
                                               topic, quint64(i));
                break;
            }
        }
        while (progress.serialized.load(std::memory_order_acquire) < kValues)
            QThread::yieldCurrentThread();
        const double elapsed = double(clock.nsecsElapsed());
        nanoseconds += elapsed;
        state.SetIterationTime(elapsed / 1e9);
        QMetaObject::invokeMethod(serializer, [serializer] { delete serializer; }, Qt::BlockingQueuedConnection);
    }
    thread.quit();
    thread.wait();
    state.counters["ns_per_value"] = nanoseconds / (double(kValues) * double(state.iterations()));
}

} // namespace

BENCHMARK_CAPTURE(handoff, same, Same)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(handoff, shared, Shared)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(handoff, fresh, Fresh)->UseManualTime()->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
