// ambrix-livesite: a fleet master that publishes a site at the console's caps when told, for
// measuring a console from outside while the site arrives, is replaced and is edited.
//
//   ambrix-livesite [--address A --port P] [--squares]
//
// It runs the project's simulated fleet master with no robots (tools/livesite/site.json: a small
// map and the station types "Conveyor" and "Lathe"), prints "master <address:port> http
// <address:port>" once it serves, and then reads commands, one a line, from standard input:
//
//   poses              8192 goal poses                 stations           2048 stations
//   layout             a status layout of 16 384 points
//   status             the layout's first status document
//   poses-replaced     goal poses, every id replaced   stations-replaced  stations, every id replaced
//   layout-one         a layout replacing one point of the last
//   network            4096 paths of 4 nodes and 256 navigation areas of 64 corners (discs of
//                      3 m radius, or squares of 20 m a side with --squares)
//   stars              the network with its 256 areas stars of 64 corners, each edge crossing
//                      most others; each "stars" turns them, so that two in a row differ
//   site               the other site whole: its goal poses, stations, layout and network (the
//                      sites take turns: the first "site" publishes site 1, the next site 0 ...)
//   flood N T          for T seconds, N documents a second, by turns one of 8192 goal poses and
//                      one of 10
//   quit
//
// Each command is answered on standard output by one line, "published <command> <bytes> bytes"
// once its documents are out (a flood answers when it ends), or "refused <line>". The master
// answers the console's edits as the simulated master does (Accept's goal poses, stations and
// path network come back as its documents), but derives no status layout from them, so the
// layout stays as published. Without --address it takes a free block 127.X.Y.0 (master at .1)
// and a free port; the station types are served on port 8153 of the master's address.
//
// tools/livesite/livetable.sh runs a whole table of steps against a console and prints it.

#include "simfleet/addressoptions.h"
#include "simfleet/simfleet.h"
#include "tools/livesite/commandinput.h"
#include "tools/livesite/sitedocuments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>


using zel::simfleet::Document;
using zel::simfleet::SimFleet;

namespace {

class Feeder
{
public:
    Feeder(SimFleet &fleet, livesite::AreaShape shape) : fleet(fleet), shape(shape) {}

    // Carries out one command line; false when the line is not a command.
    bool run(const QString &line);

private:
    void publish(const QString &command, const QVector<Document> &documents);
    void flood(int perSecond, int seconds);
    QVector<Document> siteDocuments(int site) const;

    SimFleet &fleet;
    const livesite::AreaShape shape;
    QTextStream out{stdout};
    // The site shown, and whether its goal poses and stations carry the replaced ids.
    int site = 0;
    bool posesReplaced = false;
    bool stationsReplaced = false;
    bool oneReplaced = false;
    int starsPublished = 0;
    QTimer *floodTimer = nullptr;
};

Document document(const char *topic, const QByteArray &bytes)
{
    return Document{QLatin1String(topic), bytes, {}, {}};
}

QVector<Document> Feeder::siteDocuments(int s) const
{
    using namespace livesite;
    return {document("smartlocations", locations(s, MaxGoalPoses, firstPoseId(s))),
            document("smartstations", stations(s, MaxStations, firstStationId(s), firstPoseId(s), MaxGoalPoses)),
            document("mclayout", layout(s, MaxLayoutPoints)),
            document("pathnetwork", pathNetwork(s, MaxPaths, MaxAreas, MaxAreaCorners, shape))};
}

bool Feeder::run(const QString &line)
{
    using namespace livesite;
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return true;
    const QString command = words.first();
    const int poseId = firstPoseId(site, posesReplaced);
    if (floodTimer && command != QLatin1String("quit"))
        return false;
    if (command == QLatin1String("poses") && words.size() == 1) {
        posesReplaced = false;
        publish(command, {document("smartlocations", locations(site, MaxGoalPoses, firstPoseId(site)))});
    } else if (command == QLatin1String("poses-replaced") && words.size() == 1) {
        posesReplaced = !posesReplaced;
        publish(command, {document("smartlocations", locations(site, MaxGoalPoses, firstPoseId(site, posesReplaced)))});
    } else if ((command == QLatin1String("stations") || command == QLatin1String("stations-replaced")) && words.size() == 1) {
        stationsReplaced = command == QLatin1String("stations") ? false : !stationsReplaced;
        publish(command, {document("smartstations", stations(site, MaxStations, firstStationId(site, stationsReplaced),
                                                             poseId, MaxGoalPoses))});
    } else if ((command == QLatin1String("layout") || command == QLatin1String("layout-one")) && words.size() == 1) {
        oneReplaced = command == QLatin1String("layout-one") && !oneReplaced;
        publish(command, {document("mclayout", layout(site, MaxLayoutPoints, oneReplaced))});
    } else if (command == QLatin1String("status") && words.size() == 1) {
        publish(command, {document("mcstatus", statuses(site, MaxLayoutPoints))});
    } else if (command == QLatin1String("network") && words.size() == 1) {
        publish(command, {document("pathnetwork", pathNetwork(site, MaxPaths, MaxAreas, MaxAreaCorners, shape))});
    } else if (command == QLatin1String("stars") && words.size() == 1) {
        const double turn = 0.05 * (starsPublished++ % 2);
        publish(command, {document("pathnetwork", pathNetwork(site, MaxPaths, MaxAreas, MaxAreaCorners, AreaShape::Stars, turn))});
    } else if (command == QLatin1String("site") && words.size() == 1) {
        site = 1 - site;
        posesReplaced = stationsReplaced = oneReplaced = false;
        publish(command, siteDocuments(site));
    } else if (command == QLatin1String("flood") && words.size() == 3) {
        bool okRate = false, okSeconds = false;
        const int perSecond = words[1].toInt(&okRate);
        const int seconds = words[2].toInt(&okSeconds);
        if (!okRate || !okSeconds || perSecond < 1 || perSecond > 1000 || seconds < 1)
            return false;
        flood(perSecond, seconds);
    } else if (command == QLatin1String("quit") && words.size() == 1) {
        QCoreApplication::quit();
    } else {
        return false;
    }
    return true;
}

void Feeder::publish(const QString &command, const QVector<Document> &documents)
{
    qint64 bytes = 0;
    for (const Document &d : documents) {
        if (!fleet.publish(d)) {
            out << "refused " << command << " (" << d.topic << " not published)" << Qt::endl;
            return;
        }
        bytes += d.json.size();
    }
    out << "published " << command << ' ' << bytes << " bytes" << Qt::endl;
}

void Feeder::flood(int perSecond, int seconds)
{
    using namespace livesite;
    const Document many = document("smartlocations", locations(site, MaxGoalPoses, firstPoseId(site)));
    const Document few = document("smartlocations", locations(site, 10, firstPoseId(site)));
    const int total = perSecond * seconds;
    auto sent = std::make_shared<int>(0);
    auto bytes = std::make_shared<qint64>(0);
    floodTimer = new QTimer;
    floodTimer->setTimerType(Qt::PreciseTimer);
    floodTimer->setInterval(1000 / perSecond);
    QObject::connect(floodTimer, &QTimer::timeout, [=] {
        const Document &d = *sent % 2 == 0 ? many : few;
        fleet.publish(d);
        *bytes += d.json.size();
        if (++*sent < total)
            return;
        floodTimer->deleteLater();
        floodTimer = nullptr;
        posesReplaced = false;
        out << "published flood " << *bytes << " bytes" << Qt::endl;
    });
    floodTimer->start();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ambrix-livesite"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A fleet master that publishes a site at the console's caps "
                                                    "on commands read from standard input."));
    parser.addHelpOption();
    const zel::simfleet::AddressOptions where;
    const QCommandLineOption squares(QStringLiteral("squares"),
                                     QStringLiteral("Navigation areas of 20 m squares instead of 3 m discs."));
    parser.addOptions({where.address, where.port, squares});
    parser.process(app);

    QTextStream err(stderr);
    SimFleet::Options options;
    options.scenarioFile = QStringLiteral(LIVESITE_SCENARIO);
    options.layoutFromPaths = false;
    if (!where.take(parser, options, err))
        return 2;
    SimFleet fleet(options);
    QString error;
    if (!fleet.start(&error)) {
        err << "ambrix-livesite: " << error << "\n";
        return 1;
    }
    // The site changes only when told.
    fleet.holdDocuments(true);
    QTextStream out(stdout);
    out << "master " << fleet.masterEndpoint() << " http " << fleet.masterAddress().toString() << ':'
        << fleet.httpPort() << Qt::endl;

    Feeder feeder(fleet, parser.isSet(squares) ? livesite::AreaShape::Squares : livesite::AreaShape::Discs);
    const CommandInput input([&](const QString &line) { return feeder.run(line); },
                             [&](const QString &refused) { out << refused << Qt::endl; });
    return app.exec();
}
