// Frame times of the console's scene beside a simulated fleet: 253 robots driving at 20 Hz
// over a site map of 4000 by 4000 pixels in a 1600 by 1000 window, the whole map in view. The
// window is redrawn without pause while frames are timed (swap to swap), so a frame's time is
// what the scene costs, not how often something changed.
//
// The fleet runs as a child process (ambrix-simfleet), so that only the console's own work
// lands in this process. Beside the frame time each thread's share is timed: the GUI thread's
// processor time per frame (robot updates, bindings, animations, polish; its waits for the
// render thread are not counted), with the share of the time it worked, and the render
// thread's time from the start of the synchronisation to the swap.
//
// Then the same is timed with one kind of item hidden at a time; the kind whose hiding gains
// the most is the costliest. Hiding is done by the benchmark only, to measure. The phases
// compared run with the laser scans off; ten robots' scans on is a line of its own.
//
// Last, the robots stand: the fleet's process is held (SIGSTOP, SIGCONT after), so that no
// pose arrives, and the GUI thread's time per frame with the robot items shown is set beside
// that with them hidden. A standing robot should cost the GUI thread nothing: no binding,
// animation or timer of its item may run while nothing about the robot changes. Most of what
// the GUI thread then does is the model's polling of the robots' connections, which goes by
// the clock, not by the frame: a frame the render thread takes longer over holds more of it.
// So its time per second of the run is set side by side as well.
//
// Beside the times stand the draw calls of a frame of each phase (layer passes apart). The
// renderer reports its batches only when told so before its first frame, and the report
// costs time, so they are counted first in a child run of this program that only counts.
//
// Run by hand from the benchmarks' release tree (doc/performance.md says how to build it):
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/bench/bench_scene_frames [seconds per phase] [number of phases]

#include "bench/consolebench.h"
#include "qml/sceneresources.h"
#include "srcs/app/appsettings.h"
#include "srcs/app/console.h"
#include "srcs/robots/mycom.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcontainer.h"
#include "tests/common/childprocess.h"
#include "tests/common/drawcalls.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <numeric>
#include <pthread.h>
#include <time.h>
#include <vector>

using zel::bench::loadAverage;
using zel::bench::runFor;
using zel::bench::waitFor;

namespace {

constexpr int Robots = 253;
constexpr int RobotsWithScans = 10;
constexpr double MapMetres = 200; // 4000 pixels at 0.05 m
constexpr int WindowWidth = 1600;
constexpr int WindowHeight = 1000;
const char *const CountOnly = "--count-draw-calls";

// A site of 200 by 200 m, one loop near its edge over which the robots are spread.
QByteArray scenario()
{
    const auto pair = [](double x, double y) { return QJsonArray{x, y}; };
    const QJsonObject map{{"name", "Site"},     {"width", MapMetres}, {"height", MapMetres},
                          {"resolution", 0.05}, {"offset", pair(0, 0)},
                          {"markers", QJsonArray{pair(10, 10), pair(190, 190)}}};
    const QJsonObject robot{{"id", 2},
                            {"loop", QJsonArray{pair(5, 5), pair(195, 5), pair(195, 195), pair(5, 195)}},
                            {"speed", 1.0},
                            {"state", "busy"},
                            {"sub-state", "path-nav"}};
    return QJsonDocument(QJsonObject{{"maps", QJsonArray{map}},
                                     {"defaultMap", "Site"},
                                     {"myRobotId", 0},
                                     {"robots", QJsonArray{robot}}})
        .toJson();
}


double cpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The times of one run, in milliseconds a frame.
struct FrameTimes
{
    std::vector<double> frames; // swap to swap
    std::vector<double> gui;    // the GUI thread's processor time between two swaps
    std::vector<double> render; // the render thread's synchronisation to swap
};

// Times every frame the window shows, and asks for the next one as soon as one is shown.
// Made in the GUI thread.
class FrameClock : public QObject
{
public:
    explicit FrameClock(QQuickWindow *window)
        : m_window(window)
    {
        pthread_getcpuclockid(pthread_self(), &m_guiClock);
        m_clock.start();
        connect(window, &QQuickWindow::beforeSynchronizing, this, &FrameClock::synchronizing, Qt::DirectConnection);
        connect(window, &QQuickWindow::frameSwapped, this, &FrameClock::swapped, Qt::DirectConnection);
    }

    FrameTimes measure(int ms)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_times = FrameTimes();
            m_last = -1;
            m_recording = true;
        }
        m_window->update();
        // Waits in the event loop: a loop around processEvents() would spin, and the
        // spinning would be counted as the GUI thread's time.
        runFor(ms);
        QMutexLocker lock(&m_mutex);
        m_recording = false;
        return m_times;
    }

private:
    void synchronizing() // the render thread
    {
        QMutexLocker lock(&m_mutex);
        m_syncStart = m_clock.nsecsElapsed();
    }

    void swapped() // the render thread
    {
        {
            QMutexLocker lock(&m_mutex);
            if (!m_recording)
                return;
            const qint64 now = m_clock.nsecsElapsed();
            const double guiNow = cpuMs(m_guiClock);
            if (m_last >= 0) {
                m_times.frames.push_back((now - m_last) / 1e6);
                m_times.gui.push_back(guiNow - m_lastGui);
            }
            if (m_syncStart >= 0)
                m_times.render.push_back((now - m_syncStart) / 1e6);
            m_last = now;
            m_lastGui = guiNow;
        }
        QMetaObject::invokeMethod(m_window, "update", Qt::QueuedConnection);
    }

    QQuickWindow *m_window;
    clockid_t m_guiClock{};
    QElapsedTimer m_clock;
    QMutex m_mutex;
    FrameTimes m_times;
    qint64 m_last = -1;
    double m_lastGui = 0;
    qint64 m_syncStart = -1;
    bool m_recording = false;
};

// The share of the run's time the GUI thread worked, in percent.
double busyPercent(const FrameTimes &times)
{
    const double wall = std::accumulate(times.frames.begin(), times.frames.end(), 0.0);
    return wall > 0 ? 100 * std::accumulate(times.gui.begin(), times.gui.end(), 0.0) / wall : 0;
}

double mean(const std::vector<double> &times)
{
    return times.empty() ? 0 : std::accumulate(times.begin(), times.end(), 0.0) / times.size();
}

double percentile(std::vector<double> times, double p)
{
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    return times[std::min(times.size() - 1, size_t(p * (times.size() - 1) + 0.5))];
}


struct Phase
{
    const char *name;
    std::function<void(bool)> hide; // hides the kind (true) or shows it again (false)
    bool scans;                     // the ten robots' laser scans shown
    bool standing = false;          // the fleet held: no robot moves, nothing arrives
};

// Draw calls of a phase, as the counting child run reports them.
struct PhaseCalls
{
    int calls = -1;
    int layerPasses = 0;
    int layerCalls = 0;
};

// The draw calls of every phase, from a child run of this program that only counts (the
// renderer's report must be on from the start, and it would slow the timed run).
QMap<int, PhaseCalls> countDrawCalls(const QStringList &arguments)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QSG_RENDERER_DEBUG"), QStringLiteral("render"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QLatin1String(CountOnly)} + arguments);
    QMap<int, PhaseCalls> calls;
    if (!child.waitForFinished(600000)) {
        child.kill();
        child.waitForFinished();
        return calls;
    }
    // "drawcalls <phase> <calls> <layer passes> <layer calls>"
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() == 5 && f[0] == "drawcalls")
            calls[f[1].toInt()] = PhaseCalls{f[2].toInt(), f[3].toInt(), f[4].toInt()};
    }
    return calls;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool countOnly = argc > 1 && qstrcmp(argv[1], CountOnly) == 0;
    if (countOnly) {
        --argc;
        ++argv;
        zel::test::enableRendererReport();
    }
    const zel::bench::IsolatedRun isolated;
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 10;
    const int phasesAsked = argc > 2 ? atoi(argv[2]) : 0;
    QTextStream out(stdout);

    QMap<int, PhaseCalls> drawCalls;
    if (!countOnly) {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        drawCalls = countDrawCalls(arguments);
        if (drawCalls.isEmpty())
            out << "the draw calls could not be counted\n";
    }

    QTemporaryDir scenarioDir;
    QFile scenarioFile(scenarioDir.filePath(QStringLiteral("site.json")));
    if (!scenarioFile.open(QIODevice::WriteOnly) || scenarioFile.write(scenario()) < 0)
        return 2;
    scenarioFile.close();
    zel::test::ChildProcess fleet(QStringLiteral(SIMFLEET_PROGRAM));
    if (!fleet.start({QStringLiteral("--scenario"), scenarioFile.fileName(), QStringLiteral("--robots"),
                      QString::number(Robots), QStringLiteral("--address"), QStringLiteral("auto")},
                     QStringLiteral("master "))
        || !fleet.waitForLine(QStringLiteral("robot "), Robots)) {
        out << "the simulated fleet did not start\n";
        return 2;
    }
    // "master <address:port> http ..." and "robot <id> <address:port>" lines.
    const QString masterEndpoint = fleet.linesStartingWith(QStringLiteral("master ")).first().section(QLatin1Char(' '), 1, 1);
    QList<int> robotIds;
    for (const QString &line : fleet.linesStartingWith(QStringLiteral("robot ")))
        robotIds << line.section(QLatin1Char(' '), 1, 1).toInt();

    initSceneResources();
    Console::prepareApplication();
    {
        Console console;
        if (!console.load())
            return 2;
        auto *window = qobject_cast<QQuickWindow *>(console.engine()->rootObjects().value(0));
        QQuickItem *content = window ? window->findChild<QQuickItem *>(QStringLiteral("content")) : nullptr;
        QQuickItem *mapImage = window ? window->findChild<QQuickItem *>(QStringLiteral("mapImage")) : nullptr;
        if (!content || !mapImage)
            return 2;
        window->resize(WindowWidth, WindowHeight);
        MyCom::instance()->setServerAddress(masterEndpoint);
        MyCom::instance()->establishConnection();

        const auto robotItems = [content] {
            QList<QQuickItem *> items;
            for (QQuickItem *child : content->childItems()) {
                if (child->objectName() == QLatin1String("robot"))
                    items << child;
            }
            return items;
        };
        if (!waitFor([&] { return robotItems().size() == Robots && mapImage->width() >= 4000; }, 120000)) {
            out << "the scene did not show " << Robots << " robots and the site map\n";
            return 2;
        }
        // The whole site in view.
        const double scale = qMin(window->width(), window->height()) / (MapMetres * 100);
        content->setProperty("scaleFactor", scale);
        content->setProperty("xtrans", 0);
        content->setProperty("ytrans", int(MapMetres * 100 * scale));

        bool scansShown = false;
        const auto setScans = [&](bool on) {
            if (on == scansShown)
                return;
            scansShown = on;
            for (int i = 0; i < RobotsWithScans; ++i)
                RobotContainer::instance()->findRobot(robotIds.at(i))->setScanEnabled(on);
        };
        runFor(3000);

        // Holding the fleet's process stops everything it sends at once; the console's
        // connections stay open meanwhile.
        bool fleetHeld = false;
        const auto setStanding = [&](bool on) {
            if (on == fleetHeld)
                return;
            fleetHeld = on;
            ::kill(pid_t(fleet.process().processId()), on ? SIGSTOP : SIGCONT);
        };
        // The poses the model takes; while the robots stand and frames are timed, none may
        // arrive, or the standing figures are not what they claim to be.
        int poses = 0, posesWhileStanding = 0;
        for (int id : robotIds)
            QObject::connect(RobotContainer::instance()->findRobot(id), &Robot::poseChanged, [&poses] { ++poses; });

        const auto hideAll = [&](const QString &objectName, bool hide) {
            for (QQuickItem *item : content->findChildren<QQuickItem *>(objectName))
                item->setVisible(!hide);
        };
        const auto hideRobots = [&](bool h) {
            for (QQuickItem *item : robotItems())
                item->setVisible(!h);
        };
        const int wholeScene = 0, withoutRobots = 6, standing = 7, standingWithoutRobots = 8;
        const std::vector<Phase> phases = {
            {"the whole scene", [](bool) {}, false},
            {"without robot shadows", [&](bool h) { hideAll(QStringLiteral("robotShadow"), h); }, false},
            {"without person markers", [&](bool h) { hideAll(QStringLiteral("personTracker"), h); }, false},
            {"without state icons",
             [&](bool h) {
                 for (const char *name : {"endTaskButton", "robotDelay", "robotJobError"})
                     hideAll(QLatin1String(name), h);
             },
             false},
            {"without site maps",
             [&](bool h) {
                 mapImage->setVisible(!h);
                 hideAll(QStringLiteral("navMapImage"), h);
             },
             false},
            {"with laser scans", [](bool) {}, true},
            {"without robot items", hideRobots, false},
            {"standing", [](bool) {}, false, true},
            {"standing, no robot items", hideRobots, false, true},
        };
        const size_t phaseCount = phasesAsked > 0 ? std::min(phases.size(), size_t(phasesAsked)) : phases.size();
        // Sets a phase up and lets the scene settle in it before anything is counted or timed.
        const auto enterPhase = [&](const Phase &phase) {
            setScans(phase.scans);
            setStanding(phase.standing);
            phase.hide(true);
            runFor(1000);
        };

        if (countOnly) {
            zel::test::DrawCallCounter counter(window);
            for (size_t i = 0; i < phaseCount; ++i) {
                const Phase &phase = phases[i];
                enterPhase(phase);
                // The most of a few frames: the robots move, and a frame now and then joins
                // fewer batches where two of them cross.
                zel::test::FrameDrawCalls most;
                for (int n = 0; n < 5; ++n) {
                    zel::test::FrameDrawCalls frame;
                    QString error;
                    if (!counter.countFrame(&frame, 10000, &error)) {
                        QTextStream(stderr) << "drawcalls: " << error << "\n";
                        return 2;
                    }
                    if (frame.calls + frame.layerCalls > most.calls + most.layerCalls)
                        most = frame;
                }
                phase.hide(false);
                out << "drawcalls " << i << " " << most.calls << " " << most.layerPasses << " " << most.layerCalls
                    << "\n";
                out.flush();
            }
            setStanding(false);
            fleet.process().terminate();
            fleet.process().waitForFinished(10000);
            return 0;
        }

        FrameClock frames(window);
        out << "frame times (ms) with " << Robots << " robots moving at 20 Hz, scans off unless said, a 4000x4000 map in a "
            << window->width() << "x" << window->height() << " window, " << seconds << " s each; load average "
            << loadAverage() << "\n";
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12\n")
                   .arg(QStringLiteral("phase"), -26)
                   .arg(QStringLiteral("frames"), 7)
                   .arg(QStringLiteral("p50"), 7)
                   .arg(QStringLiteral("p95"), 7)
                   .arg(QStringLiteral("max"), 7)
                   .arg(QStringLiteral("gui p50"), 8)
                   .arg(QStringLiteral("gui p95"), 8)
                   .arg(QStringLiteral("gui %"), 6)
                   .arg(QStringLiteral("render p50"), 11)
                   .arg(QStringLiteral("render p95"), 11)
                   .arg(QStringLiteral("calls"), 6)
                   .arg(QStringLiteral("layers"), 13);
        double whole = 0, bestGain = 0;
        QString costliest;
        std::vector<FrameTimes> timed(phases.size());
        for (size_t i = 0; i < phaseCount; ++i) {
            const Phase &phase = phases[i];
            enterPhase(phase);
            const int posesBefore = poses;
            const FrameTimes &times = timed[i] = frames.measure(seconds * 1000);
            if (phase.standing)
                posesWhileStanding += poses - posesBefore;
            phase.hide(false);
            const double p95 = percentile(times.frames, 0.95);
            const PhaseCalls calls = drawCalls.value(int(i));
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12\n")
                       .arg(QLatin1String(phase.name), -26)
                       .arg(qulonglong(times.frames.size()), 7)
                       .arg(percentile(times.frames, 0.5), 7, 'f', 1)
                       .arg(p95, 7, 'f', 1)
                       .arg(times.frames.empty() ? 0 : *std::max_element(times.frames.begin(), times.frames.end()), 7,
                            'f', 1)
                       .arg(percentile(times.gui, 0.5), 8, 'f', 1)
                       .arg(percentile(times.gui, 0.95), 8, 'f', 1)
                       .arg(busyPercent(times), 6, 'f', 0)
                       .arg(percentile(times.render, 0.5), 11, 'f', 1)
                       .arg(percentile(times.render, 0.95), 11, 'f', 1)
                       .arg(calls.calls, 6)
                       .arg(QStringLiteral("%1 (%2 calls)").arg(calls.layerPasses).arg(calls.layerCalls), 13);
            out.flush();
            if (i == wholeScene) {
                whole = p95;
            } else if (!phase.scans && !phase.standing && whole - p95 > bestGain) {
                bestGain = whole - p95;
                costliest = QLatin1String(phase.name).mid(int(strlen("without ")));
            }
        }
        setScans(false);
        setStanding(false);
        out << "load average " << loadAverage() << "\n";
        out << QStringLiteral("95th-percentile frame time %1 ms (target 16.7 ms)").arg(whole, 0, 'f', 1) << "\n";
        if (!costliest.isEmpty())
            out << QStringLiteral("costliest: %1 (%2 ms of the 95th percentile)").arg(costliest).arg(bestGain, 0, 'f', 1)
                << "\n";
        const auto renderMedian = [&](int i) { return percentile(timed[i].render, 0.5); };
        if (phaseCount > size_t(withoutRobots) && renderMedian(withoutRobots) > 0) {
            const PhaseCalls all = drawCalls.value(wholeScene), none = drawCalls.value(withoutRobots);
            out << QStringLiteral("robot items: render median %1 x that without them (target 1.5 x); "
                                  "%2 draw calls a robot (target at most 1)")
                       .arg(renderMedian(wholeScene) / renderMedian(withoutRobots), 0, 'f', 2)
                       .arg(all.calls >= 0 && none.calls >= 0
                                ? QString::number(double(all.calls + all.layerCalls - none.calls - none.layerCalls)
                                                      / Robots,
                                                  'f', 2)
                                : QStringLiteral("?"))
                << "\n";
        }
        if (phaseCount > size_t(standingWithoutRobots)) {
            const FrameTimes &shown = timed[standing], &hidden = timed[standingWithoutRobots];
            const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
            out << QStringLiteral("standing robots: GUI thread %1 ms a frame (median), %2 ms (mean); with the robot "
                                  "items hidden %3 ms, %4 ms; %5 x, %6 x (target 1.10 x); per second of the run "
                                  "%8 x; %7 poses arrived")
                       .arg(percentile(shown.gui, 0.5), 0, 'f', 3)
                       .arg(mean(shown.gui), 0, 'f', 3)
                       .arg(percentile(hidden.gui, 0.5), 0, 'f', 3)
                       .arg(mean(hidden.gui), 0, 'f', 3)
                       .arg(ratio(percentile(shown.gui, 0.5), percentile(hidden.gui, 0.5)), 0, 'f', 2)
                       .arg(ratio(mean(shown.gui), mean(hidden.gui)), 0, 'f', 2)
                       .arg(posesWhileStanding)
                       .arg(ratio(busyPercent(shown), busyPercent(hidden)), 0, 'f', 2)
                << "\n";
        }
    }
    // The fleet stops cleanly on SIGTERM.
    fleet.process().terminate();
    fleet.process().waitForFinished(10000);
    return 0;
}
