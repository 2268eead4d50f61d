// Storing a camera's capabilities: a message offering many sizes (100,000 sizes, some 800 KB
// on the wire) is stored, and copied for a second component, in time linear in the number of
// sizes. Each is measured beside a plain copy of the same formats (every size with its own
// copy of its format's name), and the program prints the ratios; the target is 2 or less.

#include "api2/camera.h"

#include <benchmark/benchmark.h>

#include <QMap>
#include <QSize>
#include <QStringList>
#include <QVector>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace zel::veldo::api2;

namespace {

QMap<QString, QVector<QSize>> offered(int count)
{
    QMap<QString, QVector<QSize>> sizes;
    const QStringList names{QStringLiteral("MJPG"), QStringLiteral("YUYV"), QStringLiteral("RGB3"), QStringLiteral("GREY")};
    for (int i = 0; i < count; ++i)
        sizes[names.at(i % names.size())] << QSize(160 + i, 120 + i % 480);
    return sizes;
}

// The plain copy: width, height and an owned copy of the name, for every size.
struct PlainFormat
{
    int width = 0;
    int height = 0;
    std::unique_ptr<char[]> name;
};

void baselinePlainCopy(benchmark::State &state)
{
    const auto sizes = offered(int(state.range(0)));
    std::vector<PlainFormat> formats;
    for (auto _ : state) {
        std::vector<PlainFormat> copy;
        copy.reserve(size_t(state.range(0)));
        for (auto it = sizes.constBegin(); it != sizes.constEnd(); ++it) {
            const QByteArray name = it.key().toLatin1();
            for (const QSize &size : it.value()) {
                PlainFormat format;
                format.width = size.width();
                format.height = size.height();
                format.name.reset(new char[size_t(name.size()) + 1]);
                std::memcpy(format.name.get(), name.constData(), size_t(name.size()) + 1);
                copy.push_back(std::move(format));
            }
        }
        formats.swap(copy);
        benchmark::DoNotOptimize(formats.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void storeCapabilities(benchmark::State &state)
{
    const auto sizes = offered(int(state.range(0)));
    const QStringList controls{QStringLiteral("brightness"), QStringLiteral("focus")};
    Camera camera(ComId::null());
    CameraImpl reader(&camera);
    for (auto _ : state) {
        reader.storeCapabilities(QStringLiteral("front"), sizes, controls);
        benchmark::DoNotOptimize(reader.capabilities.formats);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void copyCapabilities(benchmark::State &state)
{
    Camera camera(ComId::null());
    CameraImpl reader(&camera);
    reader.storeCapabilities(QStringLiteral("front"), offered(int(state.range(0))), {});
    CameraCapabilities copy;
    for (auto _ : state) {
        copy = reader.capabilities;
        benchmark::DoNotOptimize(copy.formats);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Keeps each run's time per iteration, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(baselinePlainCopy)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(storeCapabilities)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(copyCapabilities)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *size : {"10000", "100000"}) {
        const double base = reporter.seconds[std::string("baselinePlainCopy/") + size];
        if (base <= 0)
            continue;
        for (const char *what : {"storeCapabilities", "copyCapabilities"}) {
            const double t = reporter.seconds[std::string(what) + "/" + size];
            if (t > 0)
                std::printf("%s/%s: %.2f x the plain copy (target <= 2)\n", what, size, t / base);
        }
    }
    return 0;
}
