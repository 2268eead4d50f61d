// The bus across three processes on loopback (publisher -> server -> subscribers) beside a
// bare relay of the same frames over QTcpSocket with the same hop count, each scenario's
// two sides in the same repetition (their order alternating), every process started afresh:
//   values64_to1   64-byte values, one subscriber: values per second, bus / bare;
//   values64_to10  64-byte values to ten subscriber connections: values per second each;
//   call16         a remote call with a 16-byte parameter: median round trip, bus / bare
//                  ping-pong (two processes: caller and server);
//   values1MiB_to1 1 MiB values, one subscriber: bandwidth, bus / bare;
//   paced64_to1    64-byte values, one subscriber, one value per millisecond: the wake-ups
//                  of a message that no batching can share.
// Where the bare side is much faster it is given more values, so that both sides run for a
// comparable time. Each side also reports the context switches of its processes per value
// or call. The publisher stays at most a window of values ahead of what the subscribers
// acknowledged over a link of their own, so that no queue grows without bound. After the
// repetitions (5 unless --benchmark_repetitions says otherwise) a table gives the medians
// beside the targets. Every child ends on its own: on "quit", when its input closes, or at
// a deadline.
//
//   bench_rpc_relay [--scale=F] [--bare-unbuffered] [benchmark flags]
// --scale multiplies the value and call counts (e.g. 0.1 for a quick look). The bare side
// uses QTcpSocket as the bus does: through Qt's socket buffers, one write per frame;
// --bare-unbuffered makes it move bytes through buffers of its own instead, small frames
// gathered into one write per pass of the event loop, the leanest way with QTcpSocket. The
// same executable is each child process when started with --role (see roleoptions.h).

#include "bench/childcontrol.h"
#include "bench/relayrun.h"
#include "bench/relaytable.h"
#include "bench/roleoptions.h"
#include "bench/roles.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstring>
#include <vector>

using namespace zel::bench;

namespace {

double g_scale = 1.0;
bool g_bareBuffered = true;
int g_round = 0;

qint64 scaled(qint64 count)
{
    return qMax<qint64>(2, qint64(double(count) * g_scale));
}

// Runs both sides, the bus first in every other repetition so that drift hits both alike.
template <typename Result, typename RunSide>
bool runPair(benchmark::State &state, Result *bus, Result *bare, RunSide runSide)
{
    QString error;
    const bool busFirst = g_round++ % 2 == 0;
    const bool ok = busFirst ? runSide(true, bus, &error) && runSide(false, bare, &error)
                             : runSide(false, bare, &error) && runSide(true, bus, &error);
    if (!ok)
        state.SkipWithError(qPrintable(error));
    return ok;
}

void reportWakeups(benchmark::State &state, const Wakeups &bus, const Wakeups &bare)
{
    state.counters["wake_server"] = bus.server;
    state.counters["wake_publisher"] = bus.publisher;
    state.counters["wake_subscriber"] = bus.subscriber;
    state.counters["wake_relay"] = bare.server;
    state.counters["wake_bare_publisher"] = bare.publisher;
    state.counters["wake_bare_subscriber"] = bare.subscriber;
}

// The bare side gets its own count, so that both sides run for a comparable time.
void topicPair(benchmark::State &state, int size, int subscribers, qint64 busCount, qint64 bareCount, qint64 window,
               int intervalMs)
{
    const TopicScenario onBus{size, subscribers, scaled(busCount), window, intervalMs, g_bareBuffered};
    TopicScenario bare = onBus;
    bare.count = scaled(bareCount);
    // Large values are given in MiB/s, small ones in values/s.
    const double unit = size >= (1 << 20) ? double(size) / double(1 << 20) : 1.0;
    for (auto _ : state) {
        TopicRun busRun, bareRun;
        if (!runPair(state, &busRun, &bareRun, [&](bool isBus, TopicRun *run, QString *error) {
                return runTopic(isBus, isBus ? onBus : bare, run, error);
            }))
            break;
        state.counters["bus"] = busRun.valuesPerSecond * unit;
        state.counters["bare"] = bareRun.valuesPerSecond * unit;
        state.counters["ratio"] = busRun.valuesPerSecond / bareRun.valuesPerSecond;
        reportWakeups(state, busRun.wakeups, bareRun.wakeups);
    }
}

void callPair(benchmark::State &state, int parameterSize, int count)
{
    const int calls = int(scaled(count));
    for (auto _ : state) {
        CallRun bus, bare;
        if (!runPair(state, &bus, &bare, [&](bool onBus, CallRun *run, QString *error) {
                return runCalls(onBus, parameterSize, calls, g_bareBuffered, run, error);
            }))
            break;
        state.counters["bus"] = bus.medianUs;
        state.counters["bare"] = bare.medianUs;
        state.counters["ratio"] = bus.medianUs / bare.medianUs;
        state.counters["bus_p99_us"] = bus.p99Us;
        state.counters["bare_p99_us"] = bare.p99Us;
        reportWakeups(state, bus.wakeups, bare.wakeups);
    }
}

// Arguments of our own, taken out before the benchmark library sees the rest; the library's
// defaults for this executable are added unless given.
std::vector<char *> prepareArguments(int argc, char **argv)
{
    static char repetitions[] = "--benchmark_repetitions=5";
    static char aggregates[] = "--benchmark_display_aggregates_only=true";
    std::vector<char *> out{argv[0]};
    bool hasRepetitions = false;
    bool hasAggregates = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--scale=", 8) == 0) {
            g_scale = std::atof(argv[i] + 8);
            continue;
        }
        if (std::strcmp(argv[i], "--bare-unbuffered") == 0) {
            g_bareBuffered = false;
            continue;
        }
        hasRepetitions = hasRepetitions || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
        hasAggregates = hasAggregates || std::strstr(argv[i], "aggregates_only") != nullptr;
        out.push_back(argv[i]);
    }
    if (!hasRepetitions)
        out.push_back(repetitions);
    if (!hasAggregates)
        out.push_back(aggregates);
    out.push_back(nullptr);
    return out;
}

} // namespace

BENCHMARK_CAPTURE(topicPair, values64_to1, 64, 1, 200000, 1000000, 8192, 0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(topicPair, values64_to10, 64, 10, 20000, 100000, 4096, 0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(callPair, call16, 16, 2000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(topicPair, values1MiB_to1, 1 << 20, 1, 200, 200, 4, 0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(topicPair, paced64_to1, 64, 1, 2000, 2000, 8192, 1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const RoleOptions role = RoleOptions::fromArguments(app.arguments());
    if (!role.role.isEmpty()) {
        ChildControl control(role.deadlineMs);
        return role.role.startsWith(QLatin1String("bus-")) ? runBusRole(role, control) : runBareRole(role, control);
    }

    std::vector<char *> arguments = prepareArguments(argc, argv);
    int count = int(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    RelayTable table(g_bareBuffered);
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    return 0;
}
