// ambrix-twoconsoles-master: a fleet master for two consoles at once that logs, with the time,
// every frame a console sends it and every path network it sends back in answer to an edit,
// and that can click into a console's window a given time after such an answer went out.
//
//   ambrix-twoconsoles-master [--address A --port P] [--site-delay MS] [--<kind>-delay MS...]
//
// It runs the project's simulated fleet master with no robots (tools/livesite/site.json), which
// answers an edited path network by sending it to every console, and an edited navigation map by
// sending it to every console as its navigation map, and prints "master <address:port>" once it
// serves. With --site-delay, a console that connects gets the goal poses, stations and path
// network MS ms after it asked for them, as they are then (as a master with a large site sends
// them late), its other topics at once. A kind can have a delay of its own, which holds whatever
// the order of the options: --goal-poses-delay, --stations-delay, --path-network-delay (each
// in place of --site-delay's), --localisation-map-delay and --navigation-map-delay (the maps
// come at once without), so that the stations can come seconds after the goal poses and path
// network, and the maps after them. Then it reads commands, one a line, from standard input:
//
//   network N          sends a path network of N paths (64 a row, 5 m apart, the rows 2 m apart,
//                      each of four nodes 1.2 m apart, from (1 m, -1 m)) to every console
//   stations N         sends N stations (ids 1 to N, 2 m apart along y = -5 m from x = 2 m,
//                      each a "Lathe" without an approach pose) to every console
//   navmap W H         sends a navigation map of W by H pixels (1 to 8192 each; free space with a
//                      wall along its edge, at the site map's resolution and lower-left corner)
//                      to every console
//   site-delay MS      from now on, a console that connects gets the site MS ms late, as with
//                      --site-delay (0: at once); consoles connected already are not affected
//   <kind>-delay MS    the same for one kind: goal-poses-delay, stations-delay,
//                      path-network-delay, localisation-map-delay, navigation-map-delay
//                      (site-delay afterwards sets the site's three kinds again)
//   types held|answered|blank
//                      how the master answers a console's request for the station types: held
//                      (until told otherwise, then answered), answered with the site's types, or
//                      answered with one more whose name holds a blank, which a console cannot
//                      send in a command
//   arm DELAY X Y [PREFIX RX RY RW RH]
//                      the next answer to an edit is followed, DELAY ms after it was sent, by a
//                      click of the first mouse button at X Y of the screen (XTest); with PREFIX,
//                      the screen's rectangle RX RY RW RH is then grabbed as often as it can be for
//                      300 ms, each grab saved as PREFIX+<ms after the click>.png (what a notice
//                      shown only that long looked like)
//   shot FILE X Y W H  saves that rectangle of the screen as a PNG
//   pixel X Y          the screen's colour there
//   quit
//
// and writes its log to standard output, a line each, every line beginning with the time of day
// (UTC, to the tenth of a millisecond):
//
//   <time> published network <N> paths <bytes> bytes
//   <time> published stations <N>
//   <time> published navmap <W> <H> <bytes> bytes
//   <time> site delay <MS> ms
//   <time> <kind> delay <MS> ms
//   <time> types <held|answered|blank>
//   <time> armed <DELAY> ms <X> <Y>
//   <time> recv <topic> <bytes> bytes [<N> paths | <first word of a fleet command>]
//   <time> sent pathnetwork <N> paths <bytes> bytes, the answer to the edit received at <time>
//   <time> click <X> <Y>: <ms> ms after the answer was sent (asked <DELAY>)
//   <time> film <PREFIX>: <N> grabs
//   <time> shot FILE (or "no shot FILE")
//   <time> pixel <X> <Y> <R> <G> <B>
//
// A frame's time is when the master had it (its frame log woke this tool's watcher); an answer's
// is when the master's handling of the edit was over, which ends with handing the document to
// the bus, so the answer went out at most that time. Nothing in the log says which console sent
// a frame: a run tells them apart by order and by content (an edited navigation map is logged as
// "recv mapPlannerEdited").
//
// tools/twoconsoles/twoconsoles.sh drives two consoles beside it.

#include "simfleet/fleetmaster.h"
#include "simfleet/addressoptions.h"
#include "simfleet/lateoptions.h"
#include "simfleet/simfleet.h"
#include "tools/livesite/commandinput.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QPair>
#include <QRect>
#include <QVector>
#include <QTextStream>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using zel::simfleet::ClientFrame;
using zel::simfleet::Document;
using zel::simfleet::LateKind;
using zel::simfleet::PathSpec;
using zel::simfleet::SimFleet;
using zel::simfleet::SiteMap;

namespace {

using Clock = std::chrono::system_clock;

// One writer at a time: the watcher, the clicker and the command reader all log.
std::mutex logMutex;

QString timeOfDay(Clock::time_point t)
{
    const qint64 us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(us / 1000, Qt::UTC).toString(QStringLiteral("HH:mm:ss.zzz"))
           + QString::number((us % 1000) / 100);
}

void log(Clock::time_point t, const QString &text)
{
    std::lock_guard<std::mutex> lock(logMutex);
    const QByteArray line = (timeOfDay(t) + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8();
    fwrite(line.constData(), 1, size_t(line.size()), stdout);
    fflush(stdout);
}

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The site's station types (tools/livesite/site.json), and the same with one more whose name
// holds a blank.
const QByteArray SiteCatalogue = R"({"station-types":[{"type-name":"Conveyor","number-of-belts":2,"height":0.75},)"
                                 R"({"type-name":"Lathe","number-of-belts":1,"height":0.9}]})";
const QByteArray BlankCatalogue = R"({"station-types":[{"type-name":"Conveyor","number-of-belts":2,"height":0.75},)"
                                  R"({"type-name":"Lathe","number-of-belts":1,"height":0.9},)"
                                  R"({"type-name":"Big lathe","number-of-belts":1,"height":1.2}]})";

QByteArray gridNetwork(int paths)
{
    QVector<PathSpec> specs;
    for (int i = 0; i < paths; ++i) {
        PathSpec p;
        p.direction = 1 + i % 3;
        for (int k = 0; k < 4; ++k)
            p.nodes << QPointF(1 + (i % 64) * 5.0 + k * 1.2, -1 - (i / 64) * 2.0);
        specs << p;
    }
    return zel::simfleet::pathNetworkXml(specs, {});
}

// Counted, not read: reading a network of thousands of paths takes the watcher tens of
// milliseconds, and the frames that come meanwhile would be logged that much late.
int pathCount(const QByteArray &xml)
{
    return xml.count("<path ");
}

// Clicks through the X server's XTest extension, as xdotool does, but from this process, so that
// the click's time is known to the millisecond rather than lost in starting a program.
class Clicker
{
public:
    bool open(QString *error)
    {
        int screenNumber = 0;
        c = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(c)) {
            *error = QStringLiteral("no X display");
            return false;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&it);
        root = it.data->root;
        const char name[] = "XTEST";
        xcb_query_extension_reply_t *r =
            xcb_query_extension_reply(c, xcb_query_extension(c, sizeof name - 1, name), nullptr);
        const bool present = r && r->present;
        major = present ? r->major_opcode : 0;
        free(r);
        if (!present)
            *error = QStringLiteral("the X server has no XTEST extension");
        return present;
    }

    // Moves the pointer to X Y and clicks there; returns once the server has taken the click.
    void click(int x, int y)
    {
        fakeInput(XCB_MOTION_NOTIFY, 0, x, y);
        fakeInput(XCB_BUTTON_PRESS, 1, 0, 0);
        fakeInput(XCB_BUTTON_RELEASE, 1, 0, 0);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

private:
    // XTestFakeInput: type, detail (the button; 0 for an absolute motion), time 0 (now), the
    // root window and the position of a motion, device 0 (the core pointer).
    void fakeInput(uint8_t type, uint8_t detail, int x, int y)
    {
        uint8_t request[36] = {};
        request[1] = 2; // X_XTestFakeInput
        request[4] = type;
        request[5] = detail;
        memcpy(request + 12, &root, 4);
        const int16_t rootX = int16_t(x), rootY = int16_t(y);
        memcpy(request + 24, &rootX, 2);
        memcpy(request + 26, &rootY, 2);
        struct iovec parts[3];
        parts[2].iov_base = request;
        parts[2].iov_len = sizeof request;
        xcb_protocol_request_t info = {1, nullptr, major, 1};
        xcb_send_request(c, 0, parts + 2, &info);
    }

    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    uint8_t major = 0;
};

// The screen's pixels, read from a connection of its own (the clicker's belongs to the clicks);
// a null image when they cannot be had.
QImage grab(int x, int y, int width, int height)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    QImage image;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_get_image_reply_t *r = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(x), int16_t(y), uint16_t(width),
                             uint16_t(height), ~0u),
            nullptr);
        if (r && xcb_get_image_data_length(r) >= width * height * 4)
            image = QImage(xcb_get_image_data(r), width, height, width * 4, QImage::Format_RGB32).copy();
        free(r);
    }
    xcb_disconnect(c);
    return image;
}

struct Arming
{
    std::mutex mutex;
    bool armed = false;
    int delayMs = 0;
    int x = 0;
    int y = 0;
    QString film;
    QRect filmed;
};

// Follows the master's frame log from its own thread: logs each frame as it comes and, for an
// edited path network, the answer the master sent and the armed click.
void watch(SimFleet &fleet, Clicker &clicker, Arming &arming, std::atomic<bool> &stopping)
{
    // A click waits in a thread of its own, so that the frames that come meanwhile are logged
    // as they come.
    std::vector<std::thread> clicks;
    int seen = 0;
    while (!stopping) {
        if (!fleet.waitForFrames(QString(), seen + 1, 200))
            continue;
        const Clock::time_point had = Clock::now();
        const QList<ClientFrame> frames = fleet.frames();
        for (int i = seen; i < frames.size(); ++i) {
            const ClientFrame &f = frames[i];
            if (f.topic != QLatin1String("pathnetwork_edited")) {
                log(had, QStringLiteral("recv %1 %2 bytes %3")
                             .arg(f.topic)
                             .arg(f.wire.size())
                             .arg(f.text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty)));
                continue;
            }
            // The master's handling runs in the fleet's thread; asking that thread for the
            // document it sent waits until the handling is over.
            const Document answer = fleet.document(QStringLiteral("pathnetwork"));
            const Clock::time_point sent = Clock::now();
            {
                std::lock_guard<std::mutex> lock(arming.mutex);
                if (arming.armed) {
                    arming.armed = false;
                    const int delayMs = arming.delayMs, x = arming.x, y = arming.y;
                    const QString film = arming.film;
                    const QRect filmed = arming.filmed;
                    clicks.emplace_back([&clicker, sent, delayMs, x, y, film, filmed] {
                        std::this_thread::sleep_until(sent + std::chrono::milliseconds(delayMs));
                        clicker.click(x, y);
                        const Clock::time_point clicked = Clock::now();
                        log(clicked, QStringLiteral("click %1 %2: %3 ms after the answer was sent (asked %4)")
                                         .arg(x)
                                         .arg(y)
                                         .arg(msBetween(sent, clicked), 0, 'f', 1)
                                         .arg(delayMs));
                        if (film.isEmpty())
                            return;
                        // Kept in memory until the end: saving takes longer than grabbing.
                        QVector<QPair<double, QImage>> grabs;
                        while (msBetween(clicked, Clock::now()) < 300) {
                            QImage image = grab(filmed.x(), filmed.y(), filmed.width(), filmed.height());
                            grabs.append({msBetween(clicked, Clock::now()), image});
                        }
                        for (const auto &g : qAsConst(grabs))
                            g.second.save(QStringLiteral("%1+%2.png").arg(film).arg(g.first, 0, 'f', 0), "PNG");
                        log(Clock::now(), QStringLiteral("film %1: %2 grabs").arg(film).arg(grabs.size()));
                    });
                }
            }
            log(had, QStringLiteral("recv pathnetwork_edited %1 bytes %2 paths").arg(f.wire.size()).arg(pathCount(f.json)));
            log(sent, QStringLiteral("sent pathnetwork %1 paths %2 bytes, the answer to the edit received at %3")
                          .arg(pathCount(answer.json))
                          .arg(answer.json.size())
                          .arg(timeOfDay(had)));
        }
        seen = frames.size();
    }
    for (std::thread &t : clicks)
        t.join();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ambrix-twoconsoles-master"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A fleet master for two consoles that logs what they send, "
                                                    "with the time, and clicks when told."));
    parser.addHelpOption();
    const zel::simfleet::AddressOptions where;
    const zel::simfleet::LateOptions late;
    parser.addOptions({where.address, where.port});
    parser.addOptions(late.options());
    parser.process(app);

    QTextStream err(stderr);
    SimFleet::Options options;
    options.scenarioFile = QStringLiteral(TWOCONSOLES_SCENARIO);
    // The answer to an edit is then the path network alone.
    options.layoutFromPaths = false;
    if (!where.take(parser, options, err) || !late.take(parser, options, err))
        return 2;
    Clicker clicker;
    QString error;
    if (!clicker.open(&error)) {
        err << "ambrix-twoconsoles-master: " << error << "\n";
        return 1;
    }
    SimFleet fleet(options);
    if (!fleet.start(&error)) {
        err << "ambrix-twoconsoles-master: " << error << "\n";
        return 1;
    }
    // The site changes only when told or edited.
    fleet.holdDocuments(true);
    log(Clock::now(), QStringLiteral("master %1").arg(fleet.masterEndpoint()));

    Arming arming;
    std::atomic<bool> stopping{false};
    std::thread watcher([&] { watch(fleet, clicker, arming, stopping); });

    // Four numbers, none below zero, from words[first] on: a rectangle of the screen.
    const auto readRect = [](const QStringList &words, int first, int r[4]) {
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            r[i] = words[first + i].toInt(&ok);
            if (!ok || r[i] < 0)
                return false;
        }
        return true;
    };
    auto run = [&](const QString &line) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok1 = false, ok2 = true, ok3 = true;
        if (words.size() == 2 && words[0] == QLatin1String("network")) {
            const int paths = words[1].toInt(&ok1);
            if (!ok1 || paths < 0 || paths > 4096)
                return false;
            const QByteArray xml = gridNetwork(paths);
            fleet.publish(Document{QStringLiteral("pathnetwork"), xml, {}, {}});
            log(Clock::now(), QStringLiteral("published network %1 paths %2 bytes").arg(paths).arg(xml.size()));
        } else if (words.size() == 2 && words[0] == QLatin1String("stations")) {
            const int count = words[1].toInt(&ok1);
            if (!ok1 || count < 0 || count > 2048)
                return false;
            QByteArray data;
            for (int id = 1; id <= count; ++id) {
                data += QStringLiteral(R"(%1{"id":%2,"x":%3,"y":-5,"phi":0,"stationType":"Lathe","approachLocation":-1})")
                            .arg(id == 1 ? QString() : QStringLiteral(","))
                            .arg(id)
                            .arg(2 * id)
                            .toUtf8();
            }
            fleet.publish(Document{QStringLiteral("smartstations"), "{\"DATA\":[" + data + "]}", {}, {}});
            log(Clock::now(), QStringLiteral("published stations %1").arg(count));
        } else if (words.size() == 2 && words[0] == QLatin1String("site-delay")) {
            int ms = 0;
            if (!zel::simfleet::readMilliseconds(words[1], &ms))
                return false;
            fleet.setSiteDelay(ms);
            log(Clock::now(), QStringLiteral("site delay %1 ms").arg(ms));
        } else if (words.size() == 2 && words[0].endsWith(QLatin1String("-delay"))) {
            LateKind kind;
            int ms = 0;
            if (!zel::simfleet::readLateKind(words[0].chopped(6), &kind) || !zel::simfleet::readMilliseconds(words[1], &ms))
                return false;
            fleet.setLateDelay(kind, ms);
            log(Clock::now(), QStringLiteral("%1 delay %2 ms").arg(zel::simfleet::lateKindName(kind)).arg(ms));
        } else if (words.size() == 3 && words[0] == QLatin1String("navmap")) {
            const int width = words[1].toInt(&ok1), height = words[2].toInt(&ok2);
            if (!ok1 || !ok2 || width < 1 || height < 1 || width > SiteMap::MaxSide || height > SiteMap::MaxSide)
                return false;
            // At the place and scale of the navigation map the master serves now.
            Document d = fleet.document(QStringLiteral("mapPlanner"));
            SiteMap m;
            m.resolution = d.geometry.resolution;
            m.widthMetres = width * m.resolution;
            m.heightMetres = height * m.resolution;
            d.json = m.png();
            d.geometry.width = width;
            d.geometry.height = height;
            fleet.publish(d);
            log(Clock::now(), QStringLiteral("published navmap %1 %2 %3 bytes").arg(width).arg(height).arg(d.json.size()));
        } else if (words.size() == 2 && words[0] == QLatin1String("types")) {
            const QString how = words[1];
            if (how == QLatin1String("held")) {
                fleet.setStationTypesReply(zel::simfleet::StationTypesServer::Reply::Held);
            } else if (how == QLatin1String("answered") || how == QLatin1String("blank")) {
                fleet.setStationTypes(how == QLatin1String("blank") ? BlankCatalogue : SiteCatalogue);
                fleet.setStationTypesReply(zel::simfleet::StationTypesServer::Reply::Catalogue);
            } else {
                return false;
            }
            log(Clock::now(), QStringLiteral("types %1").arg(how));
        } else if ((words.size() == 4 || words.size() == 9) && words[0] == QLatin1String("arm")) {
            std::lock_guard<std::mutex> lock(arming.mutex);
            arming.delayMs = words[1].toInt(&ok1);
            arming.x = words[2].toInt(&ok2);
            arming.y = words[3].toInt(&ok3);
            if (!ok1 || !ok2 || !ok3 || arming.delayMs < 0)
                return false;
            arming.film.clear();
            if (words.size() == 9) {
                int r[4];
                if (!readRect(words, 5, r) || r[2] == 0 || r[3] == 0)
                    return false;
                arming.film = words[4];
                arming.filmed = QRect(r[0], r[1], r[2], r[3]);
            }
            arming.armed = true;
            log(Clock::now(), QStringLiteral("armed %1 ms %2 %3").arg(arming.delayMs).arg(arming.x).arg(arming.y));
        } else if (words.size() == 6 && words[0] == QLatin1String("shot")) {
            int r[4];
            if (!readRect(words, 2, r))
                return false;
            const bool saved = r[2] > 0 && r[3] > 0 && grab(r[0], r[1], r[2], r[3]).save(words[1], "PNG");
            log(Clock::now(), (saved ? QStringLiteral("shot %1") : QStringLiteral("no shot %1")).arg(words[1]));
        } else if (words.size() == 3 && words[0] == QLatin1String("pixel")) {
            const int x = words[1].toInt(&ok1), y = words[2].toInt(&ok2);
            if (!ok1 || !ok2 || x < 0 || y < 0)
                return false;
            const QImage image = grab(x, y, 1, 1);
            if (image.isNull())
                return false;
            const QRgb rgb = image.pixel(0, 0);
            log(Clock::now(), QStringLiteral("pixel %1 %2 %3 %4 %5").arg(x).arg(y).arg(qRed(rgb)).arg(qGreen(rgb)).arg(qBlue(rgb)));
        } else if (words.size() == 1 && words[0] == QLatin1String("quit")) {
            QCoreApplication::quit();
        } else {
            return false;
        }
        return true;
    };
    const CommandInput input(run, [](const QString &refused) { log(Clock::now(), refused); });
    const int status = app.exec();
    stopping = true;
    watcher.join();
    return status;
}
