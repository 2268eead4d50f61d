// ambrix-simfleet: runs a simulated fleet until stopped.

#include "simfleet/addressoptions.h"
#include "simfleet/lateoptions.h"
#include "simfleet/simfleet.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QVector>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using zel::simfleet::LateOptions;
using zel::simfleet::SimFleet;
using zel::simfleet::readLoopbackAddress;
using zel::simfleet::readPort;

namespace {

int signalPipe[2];

void onSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(signalPipe[1], &byte, 1);
    (void)written;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ambrix-simfleet"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A simulated fleet master and robots for the Ambrix console."));
    parser.addHelpOption();
    const QCommandLineOption scenario(QStringLiteral("scenario"), QStringLiteral("Scenario JSON file."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption robots(QStringLiteral("robots"), QStringLiteral("Spread N robots over the loop."),
                                    QStringLiteral("N"));
    const QCommandLineOption hostile(QStringLiteral("hostile"),
                                     QStringLiteral("Publish malformed and oversized documents in turn."));
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("The master's loopback address (default 127.0.0.1), or \"auto\" "
                                                    "for a free block."),
                                     QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("The master's bus port (default 12080; with --address auto a free "
                                                 "port)."),
                                  QStringLiteral("PORT"));
    const QCommandLineOption keepDrive(QStringLiteral("keep-drive"),
                                       QStringLiteral("Robots stand still but for drive commands, and each keeps its "
                                                      "last drive velocity until the next (as a robot without a "
                                                      "drive timeout of its own)."));
    const LateOptions late;
    const QCommandLineOption logDrive(QStringLiteral("log-drive"),
                                      QStringLiteral("Print every drive command a robot receives, with the time in "
                                                     "ms since the start and the sending connection: \"drive <ms> <robot id> <vx> <vy> "
                                                     "<omega> <address>:<port>\"."));
    parser.addOptions({scenario, robots, hostile, address, port, keepDrive, logDrive});
    parser.addOptions(late.options());
    parser.process(app);

    SimFleet::Options options;
    options.scenarioFile = parser.value(scenario);
    options.hostile = parser.isSet(hostile);
    QTextStream err(stderr);
    if (parser.isSet(robots)) {
        bool ok = false;
        options.robots = parser.value(robots).toInt(&ok);
        if (!ok || options.robots < 0) {
            err << "--robots takes a number of robots\n";
            return 2;
        }
    }
    if (parser.value(address) != QLatin1String("auto") && !readLoopbackAddress(parser.value(address), &options.masterAddress)) {
        err << "--address takes an IPv4 loopback address (127.x.y.z) or auto\n";
        return 2;
    }
    // The bus server listens on every address: fleets side by side (tests run in parallel)
    // each need a port of their own, so a fleet on a free block takes a free port too.
    options.masterPort = options.masterAddress.isNull() ? 0 : SimFleet::DefaultPort;
    if (parser.isSet(port) && !readPort(parser.value(port), &options.masterPort)) {
        err << "--port takes a port number\n";
        return 2;
    }

    if (!late.take(parser, options, err))
        return 2;

    SimFleet fleet(options);
    QString error;
    if (!fleet.start(&error)) {
        err << "ambrix-simfleet: " << error << "\n";
        return 1;
    }
    if (parser.isSet(keepDrive)) {
        fleet.holdMotion(true);
        fleet.keepDriveCommands(true);
    }
    QTextStream out(stdout);
    out << "master " << fleet.masterEndpoint() << " http " << fleet.masterAddress().toString() << ':'
        << fleet.httpPort() << "\n";
    for (int i = 0; i < fleet.robotCount(); ++i)
        out << "robot " << fleet.robotId(i) << ' ' << fleet.robotEndpoint(i) << "\n";
    out.flush();

    // The robots' records are read from here, a few times a second: what a live trial needs to
    // see of who drove a robot last, without a line from the simulation's own thread.
    QTimer driveLog;
    QElapsedTimer clock;
    QVector<int> printed(fleet.robotCount(), 0);
    if (parser.isSet(logDrive)) {
        clock.start();
        QObject::connect(&driveLog, &QTimer::timeout, [&] {
            for (int i = 0; i < fleet.robotCount(); ++i) {
                const QList<zel::simfleet::ClientFrame> frames = fleet.frames(QStringLiteral("omnidrive"), i);
                for (int f = printed[i]; f < frames.size(); ++f) {
                    const QJsonObject v = QJsonDocument::fromJson(frames.at(f).json).object();
                    out << "drive " << clock.elapsed() << ' ' << fleet.robotId(i) << ' '
                        << v.value(QLatin1String("vx")).toDouble() << ' ' << v.value(QLatin1String("vy")).toDouble()
                        << ' ' << v.value(QLatin1String("omega")).toDouble() << ' ' << frames.at(f).publisher
                        << "\n";
                }
                printed[i] = frames.size();
            }
            out.flush();
        });
        driveLog.start(20);
    }

    // Stops cleanly on SIGINT and SIGTERM.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return 1;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    return app.exec();
}
