// The console's model (no scene) against an ambrix-simfleet child process, for the runs that
// take minutes and are read by hand:
//   reconnect [cycles] [robots]: the operator's disconnect-and-connect, again and again; after
//     each tenth cycle, once every robot's own connection is up again, the process's resident
//     memory, the same after the allocator has given back what it keeps of freed memory, the
//     main heap in use, threads, open descriptors, objects of the model and items of the scene.
//   pause [seconds] [robots]: the fleet process stopped (SIGSTOP) for that long, then continued;
//     every change of the fleet connection's status and of the robot connections, with its time,
//     and how many bytes wait unsent in the console's sockets during the pause.
//   cpu [seconds] [robots]: processor time of this process (per thread, by name) and of the
//     fleet's process over the same wall time, robots moving at 20 Hz (none of them shown
//     unless "scene" and a scenario put them in view), and how many pose changes the robots
//     reported in that time: a busy machine slows the fleet's process too, and fewer poses
//     cost the console less.
// Add "idle" to sample a reconnect run's figures each ten seconds without reconnecting, for
// [cycles] seconds,
// "noteardown" to end the process without destroying the model (for a heap profiler),
// "hostile" to run the fleet with --hostile, "scene" to load the console's main window too
// (under Xvfb), "scenario FILE" to run the fleet with that scenario (the default one's robots
// lie outside the main window's first view, simfleet/scenarios/demo.json's inside); in a
// pause, "commands" sends a fleet command every second, as an operator's clicks would,
// "mapedit" sends an edited navigation map two seconds into the pause, and "flood" sends
// 1 KiB fleet commands at 5 MiB/s from one second into the pause.
//
// Run by hand from the benchmarks' release tree (doc/performance.md says how to build it):
//   QT_QPA_PLATFORM=offscreen build/bench/bench/bench_model_fleet reconnect 100 50

#include "bench/consolebench.h"
#include "qml/sceneresources.h"
#include "srcs/app/console.h"
#include "srcs/base/allocator.h"
#include "srcs/base/fleetcommand.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/robots/mycom.h"
#include "srcs/maps/navmappainter.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcom.h"
#include "srcs/robots/robotcontainer.h"
#include "tests/common/childprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTextStream>
#include <QTimer>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <functional>

using zel::bench::runFor;
using zel::bench::waitFor;

namespace {

QTextStream out(stdout);

QString statusField(const QString &path, const char *key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return QString::fromLatin1(line.mid(int(strlen(key)))).simplified();
    }
    return QString();
}

qint64 residentKb() { return statusField(QStringLiteral("/proc/self/status"), "VmRSS:").section(' ', 0, 0).toLongLong(); }
int threadCount() { return statusField(QStringLiteral("/proc/self/status"), "Threads:").toInt(); }
int descriptorCount() { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size(); }

qint64 heapInUseKb()
{
    const qint64 bytes = Allocator::inUseBytes();
    return bytes < 0 ? -1 : bytes / 1024;
}

int objectCount(const QObject *root)
{
    return root ? root->findChildren<QObject *>().size() + 1 : 0;
}

// Items of the scene's windows: a scene that keeps the items of removed robots, drawings or
// stations shows here, the model's own objects do not.
int sceneItemCount(const Console &console)
{
    if (!console.engine())
        return 0;
    int count = 0;
    for (QObject *root : console.engine()->rootObjects()) {
        const QQuickWindow *window = qobject_cast<QQuickWindow *>(root);
        if (!window)
            continue;
        QList<QQuickItem *> todo{window->contentItem()};
        while (!todo.isEmpty()) {
            const QQuickItem *item = todo.takeLast();
            ++count;
            todo += item->childItems();
        }
    }
    return count;
}

// utime + stime of /proc/<pid>/stat or /proc/<pid>/task/<tid>/stat, in seconds.
double cpuSeconds(const QString &statPath)
{
    QFile file(statPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // Fields 14 and 15 of the file; the list starts at field 3.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

QHash<QString, double> threadSeconds()
{
    QHash<QString, double> byName;
    for (const QString &tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromLatin1(comm.readAll()).trimmed();
        byName[name] += cpuSeconds(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    }
    return byName;
}

// Bytes that this process's TCP sockets hold unsent (their send queues), from /proc/net/tcp.
qint64 unsentBytes(quint16 remotePort)
{
    QSet<QString> inodes;
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget().section('/', -1);
        if (target.startsWith(QLatin1String("socket:[")))
            inodes << target.mid(8, target.size() - 9);
    }
    qint64 total = 0;
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    if (!tcp.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : tcp.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 10 || !inodes.contains(QString::fromLatin1(f.at(9))))
            continue;
        const quint16 port = quint16(QString::fromLatin1(f.at(2)).section(':', 1, 1).toUInt(nullptr, 16));
        if (remotePort && port != remotePort)
            continue;
        total += QString::fromLatin1(f.at(4)).section(':', 0, 0).toLongLong(nullptr, 16);
    }
    return total;
}

// Which robots' own connections are up, told by their signals.
class RobotConnections : public QObject
{
public:
    explicit RobotConnections(RobotContainer *robots)
    {
        connect(robots, &QAbstractItemModel::rowsInserted, this, [this, robots] { watch(robots); });
        watch(robots);
    }
    int up() const { return m_up.size(); }
    int ups = 0;
    int downs = 0;
    std::function<void(int, bool)> onChange;

private:
    void watch(RobotContainer *robots)
    {
        for (Robot *robot : robots->robotMap()) {
            RobotCom *com = robot->robotCom();
            if (m_watched.contains(com))
                continue;
            m_watched << com;
            const int id = robot->id();
            connect(com, &RobotCom::connected, this, [this, id] { m_up << id; ++ups; if (onChange) onChange(id, true); });
            connect(com, &RobotCom::disconnected, this, [this, id] {
                if (m_up.remove(id)) {
                    ++downs;
                    if (onChange)
                        onChange(id, false);
                }
            });
            connect(com, &QObject::destroyed, this, [this, com, id] { m_watched.remove(com); m_up.remove(id); });
        }
    }
    QSet<QObject *> m_watched;
    QSet<int> m_up;
};

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool hostile = args.removeAll(QStringLiteral("hostile")) > 0;
    const bool scene = args.removeAll(QStringLiteral("scene")) > 0;
    const bool commands = args.removeAll(QStringLiteral("commands")) > 0;
    const bool mapEdit = args.removeAll(QStringLiteral("mapedit")) > 0;
    const bool flood = args.removeAll(QStringLiteral("flood")) > 0;
    // For a heap profiler attached to the run: what the cycles left behind is still held at
    // the end, not freed by the teardown.
    const bool idle = args.removeAll(QStringLiteral("idle")) > 0;
    const bool noTeardown = args.removeAll(QStringLiteral("noteardown")) > 0;
    QString scenario;
    const int scenarioAt = args.indexOf(QStringLiteral("scenario"));
    if (scenarioAt >= 0) {
        scenario = args.value(scenarioAt + 1);
        args.erase(args.begin() + scenarioAt, args.begin() + qMin(scenarioAt + 2, args.size()));
        if (scenario.isEmpty()) {
            out << "scenario takes a file\n";
            return 2;
        }
    }
    const QString mode = args.value(0, QStringLiteral("reconnect"));
    const int amount = args.value(1).toInt() > 0 ? args.value(1).toInt() : (mode == QLatin1String("reconnect") ? 100 : 60);
    const int robotCount = args.value(2).toInt() > 0 ? args.value(2).toInt() : 50;

    zel::test::ChildProcess fleet(QStringLiteral(SIMFLEET_PROGRAM));
    QStringList fleetArguments{QStringLiteral("--robots"), QString::number(robotCount), QStringLiteral("--address"),
                               QStringLiteral("auto")};
    if (hostile)
        fleetArguments << QStringLiteral("--hostile");
    if (!scenario.isEmpty())
        fleetArguments << QStringLiteral("--scenario") << scenario;
    if (!fleet.start(fleetArguments, QStringLiteral("master ")) || !fleet.waitForLine(QStringLiteral("robot "), robotCount)) {
        out << "the simulated fleet did not start\n";
        return 2;
    }
    const qint64 fleetPid = fleet.process().processId();
    const QString masterEndpoint = fleet.linesStartingWith(QStringLiteral("master ")).first().section(' ', 1, 1);
    const quint16 masterPort = quint16(masterEndpoint.section(':', -1).toUInt());
    const int expectedRobots = fleet.linesStartingWith(QStringLiteral("robot ")).size();

    initSceneResources();
    Console::prepareApplication();
    int result = 0;
    {
        Console console;
        if (scene && !console.load())
            return 2;
        MyCom *com = MyCom::instance();
        RobotContainer *robots = RobotContainer::instance();
        RobotConnections links(robots);
        QElapsedTimer clock;
        clock.start();
        const auto stamp = [&clock] { return QStringLiteral("%1 s").arg(clock.elapsed() / 1000.0, 7, 'f', 2); };

        com->setServerAddress(masterEndpoint);
        com->establishConnection();
        const auto allUp = [&] {
            return com->connectionStatus() == MyCom::Connected && robots->count() == expectedRobots
                   && links.up() == expectedRobots;
        };
        if (!waitFor(allUp, 120000)) {
            out << "not every robot connected: " << links.up() << " of " << expectedRobots << "\n";
            return 2;
        }
        out << "fleet of " << expectedRobots << " robots" << (hostile ? " (hostile)" : "") << (scene ? ", with the scene" : "") << " up after " << stamp() << "\n";

        if (mode == QLatin1String("reconnect")) {
            runFor(5000);
            const auto sample = [&](int cycle) {
                const qint64 resident = residentKb();
                // What the allocator keeps of freed memory, given back: the rest is in use.
                Allocator::releaseFreed();
                out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
                           .arg(cycle, 6)
                           .arg(resident, 10)
                           .arg(residentKb(), 14)
                           .arg(heapInUseKb(), 10)
                           .arg(threadCount(), 8)
                           .arg(descriptorCount(), 6)
                           .arg(objectCount(robots) + objectCount(com), 8)
                           .arg(sceneItemCount(console), 6)
                           .arg(stamp());
                out.flush();
            };
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
                       .arg(QStringLiteral("cycle"), 6)
                       .arg(QStringLiteral("rss kB"), 10)
                       .arg(QStringLiteral("trimmed rss kB"), 14)
                       .arg(QStringLiteral("heap kB"), 10)
                       .arg(QStringLiteral("threads"), 8)
                       .arg(QStringLiteral("fds"), 6)
                       .arg(QStringLiteral("objects"), 8)
                       .arg(QStringLiteral("items"), 6)
                       .arg(QStringLiteral("time"));
            sample(0);
            if (idle) {
                // The same sampling without cycles: what grows with time alone, every ten
                // seconds of wall time for that many seconds (the first column). Counted on the
                // clock, not in one-second waits: a wait ends only after the event loop's turn
                // in which its time ran out, and against a hostile fleet with the scene those
                // turns are long enough to stretch the run to twice its length.
                QElapsedTimer idleClock;
                idleClock.start();
                for (qint64 due = 10000; due <= qint64(amount) * 1000; due += 10000) {
                    runFor(int(qMax<qint64>(0, due - idleClock.elapsed())));
                    sample(int(due / 1000));
                }
            }
            for (int cycle = 1; !idle && cycle <= amount; ++cycle) {
                com->closeConnection();
                if (!waitFor([&] { return com->connectionStatus() == MyCom::NotConnected && links.up() == 0; }, 60000)) {
                    out << "cycle " << cycle << ": the connections did not close\n";
                    result = 1;
                    break;
                }
                com->establishConnection();
                if (!waitFor(allUp, 120000)) {
                    out << "cycle " << cycle << ": not every robot connected again: " << links.up() << "\n";
                    result = 1;
                    break;
                }
                if (cycle % 10 == 0) {
                    runFor(2000);
                    sample(cycle);
                }
            }
        } else if (mode == QLatin1String("pause")) {
            qint64 flooded = 0;
            QTimer floodTimer;
            QObject::connect(&floodTimer, &QTimer::timeout, [&] {
                const QString command = QStringLiteral("SetRobotPose 0 0 0 0 ") + QString(1000, QLatin1Char('x'));
                for (int i = 0; i < 100; ++i) {
                    FleetCommand::send(command);
                    flooded += command.size();
                }
            });
            QObject::connect(com, &MyCom::connectionStatusChanged, [&](int status) {
                floodTimer.stop();
                out << stamp() << " fleet connection status " << status << ", robots up " << links.up()
                    << ", fleet commands sent in the pause " << flooded << " B\n";
                out.flush();
            });
            int changes = 0;
            links.onChange = [&](int, bool) { ++changes; };
            runFor(3000);
            out << stamp() << " SIGSTOP to the fleet (pid " << fleetPid << ") for " << amount << " s\n";
            ::kill(pid_t(fleetPid), SIGSTOP);
            QElapsedTimer paused;
            paused.start();
            int second = 0;
            while (paused.elapsed() < qint64(amount) * 1000) {
                runFor(1000);
                ++second;
                if (flood && second == 1)
                    floodTimer.start(20);
                if (commands)
                    MyAmbrix4::instance()->setRobotPose(robots->robotMap().firstKey(), 1.5, -2.25, second);
                if (mapEdit && second == 2) {
                    NavMapPainter *painter = NavMapPainter::instance();
                    painter->startEditing();
                    painter->drawPoint(20, 20, true);
                    painter->acceptChanges();
                    out << stamp() << " edited navigation map sent (" << painter->image().width() << " x "
                        << painter->image().height() << ")\n";
                }
                out << stamp() << QStringLiteral(" paused: unsent to the master %1 B, to all %2 B, robots up %3, robot "
                                                 "connection changes %4\n")
                                      .arg(unsentBytes(masterPort))
                                      .arg(unsentBytes(0))
                                      .arg(links.up())
                                      .arg(changes);
                out.flush();
            }
            ::kill(pid_t(fleetPid), SIGCONT);
            out << stamp() << " SIGCONT\n";
            const bool back = waitFor(allUp, 60000);
            out << stamp() << (back ? " every connection up" : " not every connection up") << "; robot connections "
                << links.downs << " ended, " << links.ups << " made in the whole run\n";
        } else if (mode == QLatin1String("cpu")) {
            qint64 poses = 0;
            for (Robot *robot : robots->robotMap())
                QObject::connect(robot, &Robot::poseChanged, [&poses] { ++poses; });
            runFor(5000);
            const qint64 posesBefore = poses;
            const QHash<QString, double> threadsBefore = threadSeconds();
            const double ownBefore = cpuSeconds(QStringLiteral("/proc/self/stat"));
            const double fleetBefore = cpuSeconds(QStringLiteral("/proc/%1/stat").arg(fleetPid));
            runFor(amount * 1000);
            const qint64 posesRun = poses - posesBefore;
            const double own = cpuSeconds(QStringLiteral("/proc/self/stat")) - ownBefore;
            const double fleetUsed = cpuSeconds(QStringLiteral("/proc/%1/stat").arg(fleetPid)) - fleetBefore;
            const QHash<QString, double> threadsAfter = threadSeconds();
            out << QStringLiteral("over %1 s: console model %2 % of a core, simulated fleet %3 % of a core\n")
                       .arg(amount)
                       .arg(100.0 * own / amount, 0, 'f', 1)
                       .arg(100.0 * fleetUsed / amount, 0, 'f', 1);
            out << QStringLiteral("  robots' pose changes %1 a second (%2 a second is every robot at 20 Hz)\n")
                       .arg(double(posesRun) / amount, 0, 'f', 0)
                       .arg(expectedRobots * 20);
            QList<QPair<double, QString>> byThread;
            for (auto it = threadsAfter.cbegin(); it != threadsAfter.cend(); ++it)
                byThread << qMakePair(it.value() - threadsBefore.value(it.key()), it.key());
            std::sort(byThread.begin(), byThread.end(), std::greater<>());
            for (const auto &thread : byThread) {
                if (thread.first * 1000 / amount >= 1)
                    out << QStringLiteral("  %1 %2 % of a core\n").arg(thread.second, -20).arg(100.0 * thread.first / amount, 6, 'f', 1);
            }
        }
        if (noTeardown) {
            out.flush();
            fleet.process().terminate();
            fleet.process().waitForFinished(10000);
            std::exit(result);
        }
        com->closeConnection();
        waitFor([&] { return com->connectionStatus() == MyCom::NotConnected; }, 10000);
    }
    fleet.process().terminate();
    fleet.process().waitForFinished(10000);
    return result;
}
