// The fleet's robot table with 200 robots into the registry, as the fleet controller takes it:
// the document read and the registry brought in step on the next turn of the event loop.
// The unchanged table (every ~second, most of the time nothing changed) has a target of under
// 1 ms; the first table, which makes 200 robots each starting its own connection, is reported
// without a target. The robots' addresses are a loopback port nobody listens on.

#include "srcs/myambrix4.h"
#include "srcs/robotcontainer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int Robots = 200;

QByteArray robotTable()
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    static const char *const states[] = {"idle", "busy", "error", "docking"};
    QJsonArray lines;
    for (int id = 1; id <= Robots; ++id)
        lines << QJsonObject{{"id", id},
                             {"state", states[id % 4]},
                             {"sub-state", "path-nav"},
                             {"fleet-type", id == 1 ? "master" : "slave"},
                             {"timeliness", "intime"},
                             {"ipaddress", address}};
    return QJsonDocument(QJsonObject{{"DATA", lines}}).toJson(QJsonDocument::Compact);
}

// What the controller does with one table: read it in the connection's delivery, then bring
// the registry in step on the next turn.
void take(MyAmbrix4 &fleet, const QByteArray &table)
{
    fleet.smartrobotinfoEvent(table.constData(), uint(table.size()));
    QCoreApplication::sendPostedEvents(&fleet, QEvent::MetaCall);
}

std::vector<double> firstTableMs;
std::vector<double> unchangedTableMs;

void firstTable(benchmark::State &state)
{
    const QByteArray table = robotTable();
    const QByteArray empty("{}");
    RobotContainer robots;
    MyAmbrix4 fleet;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        take(fleet, table);
        firstTableMs.push_back(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        if (robots.count() != Robots)
            state.SkipWithError("the registry did not take the table");
        take(fleet, empty);
        state.ResumeTiming();
    }
}

void unchangedTable(benchmark::State &state)
{
    const QByteArray table = robotTable();
    RobotContainer robots;
    MyAmbrix4 fleet;
    take(fleet, table);
    if (robots.count() != Robots)
        state.SkipWithError("the registry did not take the table");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        take(fleet, table);
        unchangedTableMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    state.SetItemsProcessed(state.iterations() * Robots);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

BENCHMARK(firstTable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(unchangedTable)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double unchanged = median(unchangedTableMs);
    std::printf("\n%d robots, median of each run:\n", Robots);
    std::printf("unchanged table: %.3f ms (target: under 1 ms, %s)\n", unchanged, unchanged < 1 ? "met" : "missed");
    std::printf("first table, %d new robots each starting a connection: %.1f ms (no target)\n", Robots,
                median(firstTableMs));
    return 0;
}
