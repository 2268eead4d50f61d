#pragma once

#include <benchmark/benchmark.h>

#include <QHash>
#include <QString>

// Keeps each run's time per iteration, by name ("name/arg/real_time"), for the ratios a
// benchmark prints; with repetitions, the median. The figures vary much from run to run where
// fresh memory is slow to map (virtual machines): run with --benchmark_repetitions=5 for
// ratios to rely on.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times.insert(QString::fromStdString(run.run_name.str()), run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    QHash<QString, double> times;
};
