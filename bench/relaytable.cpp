#include "bench/relaytable.h"

#include <cstdio>
#include <string>

namespace zel {
namespace bench {

namespace {

struct Row
{
    const char *scenario;
    const char *label;
    const char *unit;
    bool higherIsBetter;
    double target; // of bus / libzmq; 0: no target, only wake-ups
};

// The targets the bus is held to, by scenario name.
const Row kRows[] = {
    {"values64_to1", "64 B values, 1 -> 1 subscriber", "values/s", true, 1.0},
    {"values64_to10", "64 B values, 1 -> 10 subscribers", "values/s each", true, 1.0},
    {"call16", "call, 16 B parameter (median round trip)", "us", false, 1.0},
    {"values1MiB_to1", "1 MiB values, 1 -> 1 subscriber", "MiB/s", true, 1.0},
    {"paced64_to1", "64 B values, 1 -> 1, one per ms", "values/s", true, 0},
};

double value(const benchmark::UserCounters &counters, const char *name)
{
    const auto it = counters.find(name);
    return it == counters.end() ? 0.0 : double(it->second.value);
}

// Other work on the machine moves every figure; the table says how busy it was.
std::string loadAverage()
{
    std::string text;
    if (std::FILE *file = std::fopen("/proc/loadavg", "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, file))
            text = line;
        std::fclose(file);
    }
    const size_t end = text.find(' ', text.find(' ', text.find(' ') + 1) + 1);
    return end == std::string::npos ? text : text.substr(0, end);
}

} // namespace

void RelayTable::ReportRuns(const std::vector<Run> &reports)
{
    ConsoleReporter::ReportRuns(reports);
    for (const Run &run : reports) {
        if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
            continue;
        const std::string &name = run.run_name.function_name;
        m_medians[name.substr(name.find('/') + 1)] = run.counters;
        m_repetitions = int(run.repetitions);
    }
}

void RelayTable::Finalize()
{
    std::FILE *out = stdout;
    std::fflush(out);
    if (m_medians.empty()) {
        std::fprintf(out, "\nNo medians to tabulate (run with --benchmark_repetitions of 2 or more).\n");
        return;
    }
    std::fprintf(out, "\nThe bus beside libzmq%s and a bare relay of the same frames (%s sockets), three processes on "
                      "loopback; medians of %d repetitions (load average now: %s)\n"
                      "bus: clients with the single-threaded serializer; bus mt: with the multi-threaded one\n\n",
                 m_withZmq ? "" : " (not in this build: left out)", m_bareBuffered ? "buffered" : "unbuffered",
                 m_repetitions, loadAverage().c_str());
    std::fprintf(out, "%-42s %12s %12s %12s %12s %-14s %8s %8s %7s %s\n", "scenario", "bare", "libzmq", "bus", "bus mt",
                 "unit", "bus/zmq", "mt/zmq", "target", "");
    for (const Row &row : kRows) {
        const auto it = m_medians.find(row.scenario);
        if (it == m_medians.end() || row.target == 0)
            continue;
        const benchmark::UserCounters &c = it->second;
        const double zmq = value(c, "zmq");
        const double ratio = zmq > 0 ? value(c, "bus") / zmq : 0;
        const double ratioMt = zmq > 0 ? value(c, "bus_mt") / zmq : 0;
        const auto met = [&](double r) { return row.higherIsBetter ? r >= row.target : r <= row.target; };
        const char *verdict = zmq <= 0 ? "" : met(ratio) && met(ratioMt) ? "met" : met(ratio) || met(ratioMt) ? "met by one" : "missed";
        std::fprintf(out, "%-42s %12.1f %12.1f %12.1f %12.1f %-14s %8.3f %8.3f %3s %3.1f %s\n", row.label,
                     value(c, "bare"), zmq, value(c, "bus"), value(c, "bus_mt"), row.unit, ratio, ratioMt,
                     row.higherIsBetter ? ">=" : "<=", row.target, verdict);
    }

    std::fprintf(out, "\nEvent-loop wake-ups (context switches of all threads) per value published, or per call: "
                      "server / publisher / subscriber\n\n");
    std::fprintf(out, "%-42s %20s %20s %20s %20s\n", "scenario", "bare", "libzmq", "bus", "bus mt");
    const char *prefixes[] = {"wake_bare_", "wake_zmq_", "wake_bus_", "wake_bus_mt_"};
    for (const Row &row : kRows) {
        const auto it = m_medians.find(row.scenario);
        if (it == m_medians.end())
            continue;
        std::fprintf(out, "%-42s", row.label);
        for (const char *prefix : prefixes) {
            const std::string p = prefix;
            std::fprintf(out, "  %5.2f / %5.2f / %5.2f", value(it->second, (p + "server").c_str()),
                         value(it->second, (p + "publisher").c_str()), value(it->second, (p + "subscriber").c_str()));
        }
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "(calls: publisher = the caller, subscriber unused)\n");
    std::fflush(out);
}

} // namespace bench
} // namespace zel
