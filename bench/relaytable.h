#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace zel {
namespace bench {

// The console reporter, plus a closing table of the medians over the repetitions: each
// scenario's figures of the bare relay, libzmq and the bus (with the single-threaded and the
// multi-threaded serializer), the bus's ratio to libzmq beside the target it must reach, and
// the wake-ups per message of every process.
class RelayTable : public benchmark::ConsoleReporter
{
public:
    RelayTable(bool bareBuffered, bool withZmq) : m_bareBuffered(bareBuffered), m_withZmq(withZmq) {}
    void ReportRuns(const std::vector<Run> &reports) override;
    void Finalize() override;

private:
    // Median counters by scenario (the name after the function's).
    std::map<std::string, benchmark::UserCounters> m_medians;
    int m_repetitions = 0;
    bool m_bareBuffered;
    bool m_withZmq;
};

} // namespace bench
} // namespace zel
