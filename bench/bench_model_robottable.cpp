// The fleet's robot table with 200 robots into the registry, as the fleet controller takes it:
// the document read and the registry brought in step on the next turn of the event loop.
// The unchanged table (every ~second, most of the time nothing changed) has a target of under
// 1 ms; the first table, which makes 200 robots, and a table in which one robot's state
// changed, read in full, are reported without a target. The robots' connections are opened on
// the turns after the first table, a few per turn: their longest turn is reported beside the
// time until all are open. The robots' addresses are a loopback port nobody listens on.

#include "srcs/controller/myambrix4.h"
#include "srcs/robots/robotcontainer.h"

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

QString closedAddress()
{
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    return address;
}

// The table; the robot `outOfService` (if any) is out of service.
QByteArray robotTable(const QString &address = closedAddress(), int outOfService = 0)
{
    static const char *const states[] = {"idle", "busy", "error", "docking"};
    QJsonArray lines;
    for (int id = 1; id <= Robots; ++id)
        lines << QJsonObject{{"id", id},
                             {"state", id == outOfService ? "outofservice" : states[id % 4]},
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
std::vector<double> longestOpeningTurnMs;
std::vector<double> allOpenMs;
std::vector<double> unchangedTableMs;
std::vector<double> changedTableMs;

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
        // Each processEvents() here is one turn of the event loop.
        double longest = 0;
        QElapsedTimer all;
        all.start();
        while (fleet.pendingConnections() > 0) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        }
        longestOpeningTurnMs.push_back(longest);
        allOpenMs.push_back(all.nsecsElapsed() / 1e6);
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

// Every table is read in full: robot 100 goes out of service and back in turn.
void oneRobotChanged(benchmark::State &state)
{
    const QString address = closedAddress();
    const QByteArray tables[] = {robotTable(address), robotTable(address, 100)};
    RobotContainer robots;
    MyAmbrix4 fleet;
    take(fleet, tables[0]);
    if (robots.count() != Robots)
        state.SkipWithError("the registry did not take the table");
    int next = 1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        take(fleet, tables[next]);
        changedTableMs.push_back(timer.nsecsElapsed() / 1e6);
        next = 1 - next;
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
BENCHMARK(oneRobotChanged)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double unchanged = median(unchangedTableMs);
    std::printf("\n%d robots, median of each run:\n", Robots);
    std::printf("unchanged table: %.3f ms (target: under 1 ms, %s)\n", unchanged, unchanged < 1 ? "met" : "missed");
    std::printf("one robot changed, the table read in full: %.3f ms (no target)\n", median(changedTableMs));
    std::printf("first table, %d new robots made: %.1f ms (no target)\n", Robots, median(firstTableMs));
    std::printf("their connections opened on later turns: longest turn %.1f ms (one frame: 16 ms), all open after "
                "%.1f ms\n",
                median(longestOpeningTurnMs), median(allOpenMs));
    return 0;
}
