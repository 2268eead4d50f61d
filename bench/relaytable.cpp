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
    double target; // 0: no target, only wake-ups
    const char *today;
};

// The targets the bus is held to, by scenario name.
const Row kRows[] = {
    {"values64_to1", "64 B values, 1 -> 1 subscriber", "values/s", true, 0.3, "0.1"},
    {"values64_to10", "64 B values, 1 -> 10 subscribers", "values/s each", true, 0.2, "0.02"},
    {"call16", "call, 16 B parameter (median round trip)", "us", false, 1.3, "2.3"},
    {"values1MiB_to1", "1 MiB values, 1 -> 1 subscriber", "MiB/s", true, 0.9, "0.8"},
    {"paced64_to1", "64 B values, 1 -> 1, one per ms", "values/s", true, 0, ""},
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
    std::fprintf(out, "\nThe bus beside a bare relay of the same frames (%s sockets), three processes on loopback; "
                      "medians of %d repetitions (load average now: %s)\n\n",
                 m_bareBuffered ? "buffered" : "unbuffered", m_repetitions, loadAverage().c_str());
    std::fprintf(out, "%-42s %14s %14s %-14s %8s %9s %6s %s\n", "scenario", "bus", "bare", "unit", "bus/bare",
                 "target", "today", "");
    for (const Row &row : kRows) {
        const auto it = m_medians.find(row.scenario);
        if (it == m_medians.end() || row.target == 0)
            continue;
        const double ratio = value(it->second, "ratio");
        const bool met = row.higherIsBetter ? ratio >= row.target : ratio <= row.target;
        std::fprintf(out, "%-42s %14.1f %14.1f %-14s %8.3f %4s %4.2f %6s %s\n", row.label,
                     value(it->second, "bus"), value(it->second, "bare"), row.unit, ratio,
                     row.higherIsBetter ? ">=" : "<=", row.target, row.today, met ? "met" : "missed");
    }

    std::fprintf(out, "\nEvent-loop wake-ups (context switches of all threads) per value published, or per call; "
                      "today 3.3 on the bus\n\n");
    std::fprintf(out, "%-42s %10s %10s %10s   %10s %10s %10s\n", "scenario", "server", "publisher", "subscriber",
                 "relay", "bare pub", "bare sub");
    for (const Row &row : kRows) {
        const auto it = m_medians.find(row.scenario);
        if (it == m_medians.end())
            continue;
        const benchmark::UserCounters &c = it->second;
        std::fprintf(out, "%-42s %10.2f %10.2f %10.2f   %10.2f %10.2f %10.2f\n", row.label, value(c, "wake_server"),
                     value(c, "wake_publisher"), value(c, "wake_subscriber"), value(c, "wake_relay"),
                     value(c, "wake_bare_publisher"), value(c, "wake_bare_subscriber"));
    }
    std::fprintf(out, "(calls: publisher = the caller, subscriber unused)\n");
    std::fflush(out);
}

} // namespace bench
} // namespace zel
