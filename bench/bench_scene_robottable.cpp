// The GUI thread's longest turn when the simulated fleet's robot table arrives with the scene
// shown: the table read, every robot made, the scene's robot items made for them, and the
// robots' connections opened a few per turn, until every robot is connected.
//
// A turn is timed as the gap between two ticks of a 1 ms timer in the GUI thread: the longest
// gap is the longest time the thread could not come back to its event loop. The fleet runs as
// a child process (ambrix-simfleet), so that only the console's own work lands in this process.
//
// Run by hand from the benchmarks' release tree (doc/performance.md says how to build it):
//   xvfb-run -a build/bench/bench/bench_scene_robottable [robots, default 253]

#include "bench/consolebench.h"
#include "qml/sceneresources.h"
#include "srcs/app/console.h"
#include "srcs/robots/mycom.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcom.h"
#include "srcs/robots/robotcontainer.h"
#include "tests/common/childprocess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

using zel::bench::loadAverage;
using zel::bench::runFor;
using zel::bench::waitFor;

namespace {


// The gaps between the ticks of a 1 ms timer, with what the scene showed when each ended.
class TurnClock : public QObject
{
public:
    struct Gap
    {
        double ms;
        double at; // ms since start
        int items;
        int connected;
    };

    TurnClock(std::function<int()> items, std::function<int()> connected)
        : m_items(std::move(items))
        , m_connected(std::move(connected))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, &TurnClock::tick);
    }

    void start()
    {
        m_gaps.clear();
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double elapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }
    std::vector<Gap> gaps() const { return m_gaps; }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_gaps.push_back({(now - m_last) / 1e6, now / 1e6, m_items(), m_connected()});
        m_last = now;
    }

    std::function<int()> m_items;
    std::function<int()> m_connected;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<Gap> m_gaps;
};


} // namespace

int main(int argc, char *argv[])
{
    const zel::bench::IsolatedRun isolated;
    QGuiApplication app(argc, argv);
    const int robots = argc > 1 ? qBound(1, atoi(argv[1]), 253) : 253;
    QTextStream out(stdout);

    zel::test::ChildProcess fleet(QStringLiteral(SIMFLEET_PROGRAM));
    if (!fleet.start({QStringLiteral("--robots"), QString::number(robots), QStringLiteral("--address"),
                      QStringLiteral("auto")},
                     QStringLiteral("master "))
        || !fleet.waitForLine(QStringLiteral("robot "), robots)) {
        out << "the simulated fleet did not start\n";
        return 2;
    }
    const QString masterEndpoint = fleet.linesStartingWith(QStringLiteral("master ")).first().section(QLatin1Char(' '), 1, 1);

    initSceneResources();
    Console::prepareApplication();
    {
        Console console;
        if (!console.load())
            return 2;
        auto *window = qobject_cast<QQuickWindow *>(console.engine()->rootObjects().value(0));
        QQuickItem *content = window ? window->findChild<QQuickItem *>(QStringLiteral("content")) : nullptr;
        if (!content)
            return 2;
        const auto robotItems = [content] {
            int items = 0;
            for (QQuickItem *child : content->childItems())
                items += child->objectName() == QLatin1String("robot") ? 1 : 0;
            return items;
        };
        const auto connected = [] {
            int n = 0;
            for (Robot *robot : RobotContainer::instance()->robotMap())
                n += robot->robotCom()->isConnected() ? 1 : 0;
            return n;
        };
        // The window shown and settled before the fleet is connected.
        if (!waitFor([window] { return window->isExposed(); }, 20000))
            return 2;
        runFor(2000);

        TurnClock turns(robotItems, connected);
        // The registry's additions, each with the scene's item for it (made on countChanged).
        double firstAdded = -1, lastAdded = -1;
        QObject::connect(RobotContainer::instance(), &RobotContainer::countChanged, &turns, [&] {
            lastAdded = turns.elapsedMs();
            if (firstAdded < 0)
                firstAdded = lastAdded;
        });
        turns.start();
        MyCom::instance()->setServerAddress(masterEndpoint);
        MyCom::instance()->establishConnection();
        double allItems = -1;
        const bool done = waitFor(
            [&] {
                if (allItems < 0 && robotItems() == robots)
                    allItems = turns.elapsedMs();
                return allItems >= 0 && connected() == robots && MyAmbrix4::instance()->pendingConnections() == 0;
            },
            120000);
        const double allConnected = turns.elapsedMs();
        // A few more tables of the now known fleet.
        runFor(3000);
        turns.stop();
        if (!done) {
            out << "the scene did not show " << robots << " connected robots\n";
            return 2;
        }
        std::vector<TurnClock::Gap> gaps = turns.gaps();
        std::sort(gaps.begin(), gaps.end(), [](const TurnClock::Gap &a, const TurnClock::Gap &b) { return a.ms > b.ms; });
        out << robots << " robots: every item shown after " << qRound(allItems) << " ms, every robot connected after "
            << qRound(allConnected) << " ms\n";
        out << "the registry's additions with their scene items, from the first to the last: "
            << qRound(lastAdded - firstAdded) << " ms\n";
        out << "load average " << loadAverage() << "\n";
        out << "longest turns of the GUI thread (ms), with the robot items and connected robots at their end:\n";
        for (size_t i = 0; i < std::min<size_t>(8, gaps.size()); ++i)
            out << QStringLiteral("  %1 ms at %2 ms: %3 items, %4 connected\n")
                       .arg(gaps[i].ms, 0, 'f', 1)
                       .arg(gaps[i].at, 0, 'f', 0)
                       .arg(gaps[i].items)
                       .arg(gaps[i].connected);
        out.flush();
    }
    fleet.process().terminate();
    fleet.process().waitForFinished(10000);
    return 0;
}
