// A path-network document of 16,000 nodes (160 paths of 100 nodes, with 20 areas, within the
// document's caps): the path network taking a document whose content differs from what it
// holds (parse, compare, rebuild) and writing the network out again, beside a bare QDomDocument
// parse of the same text. Prints the ratio (target: at most 3 times the bare parse), what a
// copy of unchanged content costs (parse and compare only), and what the content key of the
// network held costs.

#include "srcs/site/navareacontainer.h"
#include "srcs/site/pathnetwork.h"

#include "recordingreporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDomDocument>
#include <QHash>

#include <cstdio>

namespace {

constexpr int Paths = 160;
constexpr int NodesPerPath = 100;

// The document with every coordinate moved by `shift`, so two shifts differ in content.
QByteArray networkDocument(double shift)
{
    QByteArray xml = "<root>\n <paths>\n";
    for (int p = 0; p < Paths; ++p) {
        xml += "  <path id=\"" + QByteArray::number(p + 1) + "\" direction=\"" + QByteArray::number(p % 3 + 1)
               + "\" width=\"1.5\">\n   <nodes>\n";
        for (int n = 0; n < NodesPerPath; ++n) {
            xml += "    <node id=\"" + QByteArray::number(n + 1) + "\">\n     <x>"
                   + QByteArray::number(p * 1.25 + shift, 'g', 6) + "</x>\n     <y>"
                   + QByteArray::number(n * 0.75 + shift, 'g', 6) + "</y>\n    </node>\n";
        }
        xml += "   </nodes>\n  </path>\n";
    }
    xml += " </paths>\n <areas>\n";
    for (int a = 0; a < 20; ++a) {
        const QByteArray x0 = QByteArray::number(a * 12.5), x1 = QByteArray::number(a * 12.5 + 10);
        xml += "  <area id=\"" + QByteArray::number(a) + "\">\n   <point x=\"" + x0 + "\" y=\"0\"/>\n   <point x=\""
               + x1 + "\" y=\"0\"/>\n   <point x=\"" + x1 + "\" y=\"70\"/>\n   <point x=\"" + x0
               + "\" y=\"70\"/>\n  </area>\n";
    }
    return xml + " </areas>\n</root>\n";
}

const QByteArray &sample(int which)
{
    static const QByteArray documents[2] = {networkDocument(0), networkDocument(0.5)};
    return documents[which];
}

void bareDomParse(benchmark::State &state)
{
    const QByteArray &xml = sample(0);
    for (auto _ : state) {
        QDomDocument document;
        benchmark::DoNotOptimize(document.setContent(xml));
    }
}

// Parse, compare, rebuild and save: every iteration brings content the network does not hold.
void networkRebuildAndSave(benchmark::State &state)
{
    NavAreaContainer areas;
    PathNetwork network;
    network.setNetwork(sample(1));
    // A document the network refused would time nothing but its refusal.
    if (network.paths().size() != Paths) {
        state.SkipWithError("the path network refused the document");
        return;
    }
    int which = 0;
    for (auto _ : state) {
        network.setNetwork(sample(which));
        benchmark::DoNotOptimize(network.save());
        which = 1 - which;
    }
}

// An unchanged network in new bytes: parse and compare, nothing rebuilt.
void networkUnchanged(benchmark::State &state)
{
    PathNetwork network;
    network.setNetwork(sample(0));
    if (network.paths().size() != Paths) {
        state.SkipWithError("the path network refused the document");
        return;
    }
    const QByteArray relaid = sample(0) + "\n";
    int which = 0;
    for (auto _ : state) {
        network.setNetwork(which ? sample(0) : relaid);
        which = 1 - which;
    }
}

// The content key of the network held, as an Accept works it out for what it sends (and a
// master's document for what was read, from the same values): the edit's bookkeeping costs
// one of these for the send and one for the master's copy.
void networkContentKey(benchmark::State &state)
{
    NavAreaContainer areas;
    PathNetwork network;
    network.setNetwork(sample(0));
    if (network.paths().size() != Paths) {
        state.SkipWithError("the path network refused the document");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(network.contentKey());
}

BENCHMARK(bareDomParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(networkRebuildAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(networkUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(networkContentKey)->Unit(benchmark::kMillisecond)->UseRealTime();

void printRatios(const RecordingReporter &reporter)
{
    const double bare = reporter.times.value(QStringLiteral("bareDomParse/real_time"));
    if (bare <= 0)
        return;
    std::printf("\n%-28s %12s %12s %7s %7s\n", "16,000 nodes", "library ms", "bare ms", "ratio", "target");
    for (const char *name : {"networkRebuildAndSave", "networkUnchanged", "networkContentKey"}) {
        const double library = reporter.times.value(QLatin1String(name) + QStringLiteral("/real_time"));
        if (library > 0)
            std::printf("%-28s %12.1f %12.1f %7.2f %7s\n", name, library, bare, library / bare,
                        qstrcmp(name, "networkRebuildAndSave") == 0 ? "<= 3" : "");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
