// The simulated fleet's own CPU load: a fleet of N robots runs its 20 Hz simulation (poses at
// 20 Hz, scans and camera frames at 5 Hz, the other documents at 1 Hz) with no client; each
// iteration measures the process's CPU time over two seconds of wall time.
//   fleetCpu/0: the master alone, the baseline.
//   fleetCpu/N: N robots; "cpu_per_robot_%" is the share of one core per robot, net of the
//     baseline measured in the same run.

#include "simfleet/simfleet.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>

#include <ctime>

using zel::simfleet::SimFleet;

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The master alone: what the per-robot figure is net of.
double baselineCorePercent = 0;

void fleetCpu(benchmark::State &state)
{
    const int robots = int(state.range(0));
    SimFleet::Options options;
    options.robots = robots;
    SimFleet fleet(options);
    QString error;
    if (!fleet.start(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    QThread::msleep(1000); // past the start
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        QThread::msleep(2000);
        const double used = processCpuSeconds() - before;
        state.SetIterationTime(2.0);
        cpu += used;
        wall += 2.0;
    }
    const double corePercent = 100.0 * cpu / wall;
    state.counters["cpu_%_of_a_core"] = corePercent;
    if (robots == 0) {
        baselineCorePercent = corePercent;
    } else {
        state.counters["cpu_per_robot_%"] = (corePercent - baselineCorePercent) / robots;
        state.counters["cpu_ms_per_robot_per_s"] = 10.0 * (corePercent - baselineCorePercent) / robots;
    }
}

} // namespace

BENCHMARK(fleetCpu)->Arg(0)->Arg(20)->Arg(200)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
