// The bus across three processes on loopback (publisher -> server -> subscribers) beside
// libzmq doing the same work in the same shape (a zmq_proxy broker joining XSUB and XPUB,
// PUB, SUB and REQ clients) and a bare relay of the bus's frames over QTcpSocket with the
// same hop count. Every repetition runs each contender once, the order turning by one each
// time so that drift hits them alike, every process started afresh; the bus runs twice,
// its clients with the single-threaded and with the multi-threaded serializer:
//   values64_to1   64-byte values, one subscriber: values per second;
//   values64_to10  64-byte values to ten subscriber connections: values per second each;
//   call16         a remote call with a 16-byte parameter: median round trip (the bare side
//                  a ping-pong of the bus's frames, two processes: caller and server);
//   values1MiB_to1 1 MiB values, one subscriber: bandwidth;
//   paced64_to1    64-byte values, one subscriber, one value per millisecond: the wake-ups
//                  of a message that no batching can share.
// Every contender carries the same number of values. Each also reports the context
// switches of its processes per value or call. The publisher stays at most a window of
// values ahead of what the subscribers acknowledged over a link of their own, so that no
// queue grows without bound (libzmq's high-water marks are 0: it drops nothing either).
// After the repetitions (5 unless --benchmark_repetitions says otherwise) a table gives the
// medians and the bus's ratio to libzmq beside the targets. Without libzmq in the build,
// that contender is left out. Every child ends on its own: on "quit", when its input
// closes, or at a deadline.
//
//   bench_rpc_relay [--scale=F] [--bare-unbuffered] [--thread-times] [benchmark flags]
// --scale multiplies the value and call counts (e.g. 0.1 for a quick look). --thread-times
// adds each thread's processor time per value in the topic scenarios, by process and thread
// name. The bare side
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
#include <string>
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

// The counter names of each contender, in the order of Contender.
struct Names
{
    const char *figure;
    const char *server;
    const char *publisher;
    const char *subscriber;
};
const Names kNames[kContenders] = {
    {"bare", "wake_bare_server", "wake_bare_publisher", "wake_bare_subscriber"},
    {"zmq", "wake_zmq_server", "wake_zmq_publisher", "wake_zmq_subscriber"},
    {"bus", "wake_bus_server", "wake_bus_publisher", "wake_bus_subscriber"},
    {"bus_mt", "wake_bus_mt_server", "wake_bus_mt_publisher", "wake_bus_mt_subscriber"},
};

// Runs every contender once, starting with a different one in each repetition. Results
// are indexed by contender; libzmq is skipped (its figure left at 0) in a build without it.
template <typename Result, typename RunOne>
bool runAll(benchmark::State &state, Result (&results)[kContenders], RunOne runOne)
{
    const int first = g_round++ % kContenders;
    for (int i = 0; i < kContenders; ++i) {
        const auto contender = Contender((first + i) % kContenders);
        if (contender == Contender::Zmq && !haveZmq())
            continue;
        QString error;
        if (!runOne(contender, &results[int(contender)], &error)) {
            state.SkipWithError(qPrintable(error));
            return false;
        }
    }
    return true;
}

void reportWakeups(benchmark::State &state, int contender, const Wakeups &wakeups)
{
    state.counters[kNames[contender].server] = wakeups.server;
    state.counters[kNames[contender].publisher] = wakeups.publisher;
    state.counters[kNames[contender].subscriber] = wakeups.subscriber;
}

void topicAll(benchmark::State &state, int size, int subscribers, qint64 count, qint64 window, int intervalMs)
{
    const TopicScenario scenario{size, subscribers, scaled(count), window, intervalMs, g_bareBuffered};
    // Large values are given in MiB/s, small ones in values/s.
    const double unit = size >= (1 << 20) ? double(size) / double(1 << 20) : 1.0;
    for (auto _ : state) {
        TopicRun runs[kContenders];
        if (!runAll(state, runs, [&](Contender contender, TopicRun *run, QString *error) {
                return runTopic(contender, scenario, run, error);
            }))
            break;
        for (int i = 0; i < kContenders; ++i) {
            state.counters[kNames[i].figure] = runs[i].valuesPerSecond * unit;
            reportWakeups(state, i, runs[i].wakeups);
        }
    }
}

void callAll(benchmark::State &state, int parameterSize, int count)
{
    const int calls = int(scaled(count));
    for (auto _ : state) {
        CallRun runs[kContenders];
        if (!runAll(state, runs, [&](Contender contender, CallRun *run, QString *error) {
                return runCalls(contender, parameterSize, calls, g_bareBuffered, run, error);
            }))
            break;
        for (int i = 0; i < kContenders; ++i) {
            state.counters[kNames[i].figure] = runs[i].medianUs;
            state.counters[std::string(kNames[i].figure) + "_p99_us"] = runs[i].p99Us;
            reportWakeups(state, i, runs[i].wakeups);
        }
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
        if (std::strcmp(argv[i], "--thread-times") == 0) {
            setThreadTimesEnabled(true);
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

BENCHMARK_CAPTURE(topicAll, values64_to1, 64, 1, 1000000, 8192, 0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(topicAll, values64_to10, 64, 10, 100000, 4096, 0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(callAll, call16, 16, 2000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(topicAll, values1MiB_to1, 1 << 20, 1, 200, 4, 0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(topicAll, paced64_to1, 64, 1, 2000, 8192, 1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const RoleOptions role = RoleOptions::fromArguments(app.arguments());
    if (!role.role.isEmpty()) {
        ChildControl control(role.deadlineMs);
        if (role.role.startsWith(QLatin1String("bus-")))
            return runBusRole(role, control);
        if (role.role.startsWith(QLatin1String("zmq-")))
            return runZmqRole(role, control);
        return runBareRole(role, control);
    }

    std::vector<char *> arguments = prepareArguments(argc, argv);
    int count = int(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    RelayTable table(g_bareBuffered, haveZmq());
    benchmark::RunSpecifiedBenchmarks(&table);
    printThreadTimes();
    benchmark::Shutdown();
    return 0;
}
