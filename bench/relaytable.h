#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace zel {
namespace bench {

// The console reporter, plus a closing table of the medians over the repetitions: each
// scenario's bus figure, bare figure, their ratio beside the target it must reach, and the
// wake-ups per message of every process.
class RelayTable : public benchmark::ConsoleReporter
{
public:
    explicit RelayTable(bool bareBuffered) : m_bareBuffered(bareBuffered) {}
    void ReportRuns(const std::vector<Run> &reports) override;
    void Finalize() override;

private:
    // Median counters by scenario (the name after the function's).
    std::map<std::string, benchmark::UserCounters> m_medians;
    int m_repetitions = 0;
    bool m_bareBuffered;
};

} // namespace bench
} // namespace zel
