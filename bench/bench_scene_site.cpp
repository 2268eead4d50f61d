// What the site's documents cost the scene with the main window shown, each of real-shaped
// entries: goal poses as many as the locations document is made for (its limit allows each up to
// 12 values), the stations of the stations document beside them, the points of the path-status
// layout and then the layout's first status document, a robot's drawings as many as its
// document lets through, 2000 goal poses, and the path network at its caps, with its navigation
// areas at theirs (256 of 64 corners, squares of 20 m; discs of 3 m in a row of their own, and
// none in another; 256 stars of 64 corners crossing one another, alone, arriving and then two
// such documents alternating twice a second, in a third): its arrival, its editor opened, a node dragged in it, the drag accepted (and
// the fleet master's copy of it coming back), and the editor's Cancel with nothing edited. For
// each it prints the GUI thread's longest turn from the document's arrival until the scene
// shows every entry in a frame rendered (and a second after), beside the toolkit's own parse of
// the same bytes, the growth of the process's peak resident size and that growth per item; for
// the stations and the status document also the growth with the document before them (the goal
// poses, the layout), and that per item of both documents (per point for the status document,
// whose items are the layout's).
//
// Then what replaces a site's documents or switches a setting, at the caps: a locations document
// whose ids are all new, a stations document likewise beside the goal poses, a layout that
// replaces one point (any new layout replaces every point) and the same layout's bytes again,
// the status points' ids switched on and then off, the animations switched and three seconds
// later back, and the path-network editor opened and two seconds later left with the goal
// poses and stations at their caps. Each measures until the scene shows it all, the items of
// objects gone destroyed. And the whole site at its caps: the goal poses arriving beside the
// network held, every document arriving one after the other (the longest turn of any), and ten
// seconds of it held with the animations on (the longest turn, and the render thread's share
// of a processor, read from /proc/self/task). And two whole sites at the caps (goal poses,
// stations, a status layout and the path network with its areas, every id and place differing
// between the two) posted by turns 30 times, as a fleet master switching sites does: the
// longest turn of any, and the GUI thread's processor time for each site, of which the last
// five sites' is to be within 1.2 times that of sites 2 to 6 (a site is to cost the same the
// 30th time as the 2nd). With --row sites30 --turns it prints each site with its three longest
// turns (and of each, the GUI thread's time on a processor and how often it lost it), and after
// it the time of a walk over the goal poses held (through their container's map, and through an
// array of their pointers) and of a fixed work on memory of its own: the walks follow where the
// site's objects and the map's nodes lie in the heap, the fixed work only the machine; and the
// resident size after each site.
//
// The program runs on the console's allocator, as the console does: on glibc's it starts itself
// again with the heap in huge pages where the system gives them on request
// (GLIBC_TUNABLES=glibc.malloc.hugetlb=0 measures without); built with ZEL_ALLOCATOR=jemalloc, on
// jemalloc with its settings (MALLOC_CONF=thp:always puts its heap in huge pages).
//
// A change counts until the frame that shows it has been rendered: the render thread takes the
// scene's changes over in its sync, while the GUI thread waits, then batches and draws them,
// and the GUI thread's next frame waits for that too. A row that stopped when the items were
// made would leave out the render thread's work, which live took seconds.
//
// Targets: the longest turn within 100 ms in every row (150 ms beside busy loops: --busy N
// starts N of them, --loaded says the machine is busy otherwise), and within 50 ms in the ten
// idle seconds at the caps, where the render thread's share of a processor is to be no higher
// than before a change (--render-share gives the figure before); the goal poses and the
// stations beside them within 320 MiB together; the layout within 256 MiB, and the layout and
// its first status document within 256 MiB and 16 KiB a point together; the drawings within
// 256 MiB; the 2000 goal poses at most 64 KiB a goal pose; the path network within 16 KiB a
// node on arrival and 32 KiB a node with its editor open; its areas at their caps at most
// 64 MiB above the paths alone; while a node is dragged, no frame longer than 100 ms apart
// from the one before it. --help lists the rows.
//
// Each row runs in a process of its own (this program, with --row), so that what one row left
// behind does not hide what the next costs. The simulated fleet runs in the row's process, on a
// thread of its own: the peak includes its copy of the document (a few MB at most). A turn is
// the gap between two ticks of a 1 ms timer in the GUI thread.
//
// Run from a release build:
//   xvfb-run -a build/release/bench/bench_scene_site [--cap N] [--timeout S] [row...]
// --cap makes at most N entries a row (for a scene that cannot take a whole document), and
// --timeout gives up on a row after S seconds (default 300), as does a row whose process
// passes 6 GiB. The rows run with the scene's animations on, unless --still. One row alone,
// with its ten longest turns and when they ended:
//   xvfb-run -a build/release/bench/bench_scene_site --row poses --turns
// With --sync as well, a row's process prints to standard error each handing over of the scene
// to the render thread that took over 30 ms (how long the GUI thread waited for the frame being
// rendered, and the sync) and each frame rendered in over 30 ms.
//
// Two rows run only with --row, against a fleet master's drawing of one text of 20 MB at a pixel
// size of 10^9: "text" with the debug drawings shown, "textHidden" with them hidden. The text
// drawn is bounded, so the growth with them shown stays within 64 MiB of the growth hidden, and
// no turn after the one that takes the document takes more than 100 ms (the document's own
// turn parses 20 MB); the turns are measured for 10 s after the text is shown:
//   xvfb-run -a build/release/bench/bench_scene_site --row text --turns

#include "bench/consolebench.h"
#include "qml/sceneresources.h"
#include "simfleet/fleetmaster.h"
#include "simfleet/scenario.h"
#include "simfleet/simfleet.h"
#include "simfleet/simserver.h"
#include "srcs/app/appsettings.h"
#include "srcs/app/console.h"
#include "srcs/base/allocator.h"
#include "srcs/base/documentlimits.h"
#include "srcs/base/platform.h"
#include "srcs/drawings/debugobjects.h"
#include "srcs/robots/mycom.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcontainer.h"
#include "srcs/site/goalpose.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/items/goalposesitem.h"
#include "srcs/site/path.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/pathnode.h"
#include "srcs/site/pathstatus.h"
#include "srcs/site/pathstatusdata.h"
#include "srcs/items/pathstatusitem.h"
#include "srcs/items/stationsitem.h"
#include "srcs/site/stationscontainer.h"
#include "tests/common/peakmemory.h"
#include "tools/livesite/sitedocuments.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QMutex>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

using zel::bench::loadAverage;
using zel::bench::runFor;
using zel::bench::waitFor;
using zel::simfleet::Document;
using zel::simfleet::SimFleet;
using zel::simfleet::SimServer;

namespace {

const qint64 MiB = 1024 * 1024;
const qint64 GiveUpResident = 6 * 1024 * MiB;

// Entries of `perEntry` values each (the entry itself and its members) that fit beside the
// document's `overhead` values (its top-level members).
int entriesAllowed(const ValueLimit &limit, int perEntry, int overhead = 1)
{
    return (limit.values() - overhead) / perEntry;
}

// The entries a site document's limit is made for: its cap on the entries of its list.
int entriesAtCap(const ValueLimit &limit)
{
    return limit.entries();
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Reproducible numbers of a site of 300 by 200 metres, to the centimetre.
double coordinate(int i, int salt, double range)
{
    const quint32 h = quint32(i) * 2654435761u ^ quint32(salt) * 40503u;
    return std::round((h % 100000) / 100000.0 * range * 100) / 100;
}

// Goal poses as the fleet master sends them: plain positions, parking and charging places; the
// ids from `firstId` on.
QByteArray locations(int count, int firstId = 1)
{
    QJsonArray entries;
    for (int i = firstId; i < firstId + count; ++i) {
        const char *type = i % 7 == 0 ? "charging" : i % 3 == 0 ? "parking" : "pose";
        entries << QJsonObject{{QStringLiteral("id"), i},
                               {QStringLiteral("x"), coordinate(i, 1, 300)},
                               {QStringLiteral("y"), coordinate(i, 2, 200)},
                               {QStringLiteral("phi"), double((i * 37) % 360 - 180)},
                               {QStringLiteral("type"), QLatin1String(type)}};
    }
    return compact({{QStringLiteral("DATA"), entries}});
}

// Stations of the demo fleet's types, each approached from a goal pose of `poses`; the ids from
// `firstId` on.
QByteArray stations(int count, int poses, int firstId = 1)
{
    QJsonArray entries;
    for (int i = firstId; i < firstId + count; ++i) {
        entries << QJsonObject{{QStringLiteral("id"), i},
                               {QStringLiteral("x"), coordinate(i, 3, 300)},
                               {QStringLiteral("y"), coordinate(i, 4, 200)},
                               {QStringLiteral("phi"), double((i * 90) % 360)},
                               {QStringLiteral("stationType"), i % 2 ? QStringLiteral("Conveyor") : QStringLiteral("Lathe")},
                               {QStringLiteral("approachLocation"), poses > 0 ? 1 + (i * 13) % poses : -1}};
    }
    return compact({{QStringLiteral("DATA"), entries}});
}

// Status points along paths of 20 nodes, some of them on a goal pose; with `replaced`, the last
// point has another id, as a fleet master's layout that replaces one point.
QByteArray layout(int count, bool replaced = false)
{
    QJsonArray entries;
    for (int i = 1; i <= count; ++i) {
        const int path = (i - 1) / 20;
        entries << QJsonObject{{QStringLiteral("id"), replaced && i == count ? count + 1 : i},
                               {QStringLiteral("x"), coordinate(path, 5, 280) + ((i - 1) % 20)},
                               {QStringLiteral("y"), coordinate(path, 6, 200)},
                               {QStringLiteral("path"), path + 1},
                               {QStringLiteral("pose"), i % 10 == 0 ? i / 10 : 0}};
    }
    return compact({{QStringLiteral("DATA"), entries}});
}

// The statuses of the points of layout(count) as a fleet master sends them, each path's points
// alike: a quarter free, the others blocked, reserved or waiting for a robot.
QByteArray statuses(int count)
{
    QJsonArray entries;
    for (int i = 1; i <= count; ++i) {
        const int path = (i - 1) / 20;
        const int status = path % 4;
        entries << QJsonObject{{QStringLiteral("id"), i},
                               {QStringLiteral("sts"), status},
                               {QStringLiteral("rId"), status ? 1 + path % 40 : 0}};
    }
    return compact({{QStringLiteral("STATUS"), entries}});
}

// A robot's drawings as the simulated robots send theirs: lines in its own frame, circles and
// texts on the map, a third each.
QByteArray drawings(int count)
{
    QJsonArray lines, circles, texts;
    for (int i = 0; i < count; ++i) {
        const double x = coordinate(i, 7, 300), y = coordinate(i, 8, 200);
        if (i % 3 == 0) {
            lines << QJsonObject{{QStringLiteral("key"), QStringLiteral("line-%1").arg(i)},
                                 {QStringLiteral("x0"), 0},
                                 {QStringLiteral("y0"), 0},
                                 {QStringLiteral("x1"), coordinate(i, 9, 3)},
                                 {QStringLiteral("y1"), coordinate(i, 10, 3) - 1.5},
                                 {QStringLiteral("width"), 0.05},
                                 {QStringLiteral("color"), QStringLiteral("magenta")},
                                 {QStringLiteral("cs"), QStringLiteral("robot")}};
        } else if (i % 3 == 1) {
            circles << QJsonObject{{QStringLiteral("key"), QStringLiteral("circle-%1").arg(i)},
                                   {QStringLiteral("x"), x},
                                   {QStringLiteral("y"), y},
                                   {QStringLiteral("radius"), 0.6},
                                   {QStringLiteral("lineWidth"), 0.05},
                                   {QStringLiteral("color"), QStringLiteral("orange")},
                                   {QStringLiteral("fillColor"), QStringLiteral("transparent")},
                                   {QStringLiteral("cs"), QStringLiteral("map")}};
        } else {
            texts << QJsonObject{{QStringLiteral("key"), QStringLiteral("text-%1").arg(i)},
                                 {QStringLiteral("text"), QStringLiteral("Obstacle %1").arg(i)},
                                 {QStringLiteral("x"), x},
                                 {QStringLiteral("y"), y}};
        }
    }
    return compact({{QStringLiteral("lines"), lines}, {QStringLiteral("circles"), circles}, {QStringLiteral("texts"), texts}});
}

// Drawings that fit: a line or a circle has 9 values, a text 5, a third each.
int drawingsAllowed()
{
    const int perThree = 9 + 9 + 5;
    return entriesAllowed(DocumentLimits::Drawings, perThree, 3) * 3;
}

// The navigation areas of a site: squares of 20 m (the corners spread along their sides),
// discs of 3 m across, or stars {n/(n/2 - 1)} of 3 m, each edge joining corners almost opposite,
// so that each crosses nearly all others (64 corners: 1920 crossings an area).
enum class AreaShape { Squares, Discs, Stars };

// A path network of `paths` paths of `nodesEach` nodes: a grid of short paths, 64 in a row 5 m
// apart and the rows 2 m apart, the nodes 1.2 m apart, their direction by turns; beside it
// `areas` navigation areas of `corners` corners each, of the given shape, 16 in a row below
// the paths (the squares 22 m apart, the discs and stars 4 m). The grid begins at `origin`.
// `turn` turns each disc or star by that share of the angle between two corners.
QByteArray pathNetwork(int paths, int nodesEach, const QPointF &origin, int areas = 0, int corners = 0,
                       AreaShape shape = AreaShape::Squares, double turn = 0)
{
    QVector<zel::simfleet::PathSpec> specs;
    for (int i = 0; i < paths; ++i) {
        zel::simfleet::PathSpec path;
        path.direction = 1 + i % 3;
        for (int k = 0; k < nodesEach; ++k)
            path.nodes << origin + QPointF((i % 64) * 5.0 + k * 1.2, (i / 64) * 2.0);
        specs << path;
    }
    QVector<QVector<QPointF>> polygons;
    const double side = 20, radius = 1.5;
    const double pitch = shape == AreaShape::Squares ? side + 2 : 2 * radius + 1;
    for (int i = 0; i < areas; ++i) {
        QVector<QPointF> polygon;
        const QPointF corner = origin + QPointF((i % 16) * pitch, -pitch - (i / 16) * pitch);
        for (int k = 0; k < corners; ++k) {
            if (shape != AreaShape::Squares) {
                const int step = shape == AreaShape::Stars ? corners / 2 - 1 : 1;
                const double a = 2 * M_PI * (k * step + turn) / corners;
                polygon << corner + QPointF(radius, radius) + radius * QPointF(std::cos(a), std::sin(a));
                continue;
            }
            // Round the square, an equal share of the corners on each side.
            const double t = 4.0 * k / corners;
            const int edge = int(t);
            const double along = (t - edge) * side;
            const QPointF onEdge[] = {{along, 0}, {side, along}, {side - along, side}, {0, side - along}};
            polygon << corner + onEdge[edge];
        }
        polygons << polygon;
    }
    return zel::simfleet::pathNetworkXml(specs, polygons);
}

double toolkitParseMs(const QByteArray &json)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(json, &error);
        Q_UNUSED(parsed);
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    return best;
}

// The processor time the calling thread has taken so far, in seconds.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The gaps between two ticks of a 1 ms timer: the longest is the longest the GUI thread stayed
// away from its event loop, less the time this program spent in it looking at the scene
// (exclude()). A change counts until the window has shown it (waitRendered()): the scene
// graph takes the change over in the render thread's sync, for which the GUI thread waits,
// and batches and draws it after, and the GUI thread's next frame waits for that too.
class Turns : public QObject
{
public:
    struct Turn
    {
        double ms;
        double endedAt; // ms after start()
        // Of the turn, the GUI thread's time on a processor, and how often the system took the
        // processor from it: the rest of a long turn it waited, for a processor or for a frame.
        double processorMs;
        long preempted;
    };

    Turns()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double processor = threadSeconds();
            const long preempted = threadPreemptions();
            m_turns.push_back({(now - m_last - m_excluded) / 1e6, now / 1e6, (processor - m_lastProcessor) * 1e3,
                               preempted - m_lastPreempted});
            m_last = now;
            m_lastProcessor = processor;
            m_lastPreempted = preempted;
            m_excluded = 0;
        });
    }
    double elapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }
    // Counts the window's frames: each sync, and the sync of the last frame shown.
    void follow(QQuickWindow *window)
    {
        m_window = window;
        connect(window, &QQuickWindow::afterSynchronizing, this, [this] { ++m_syncs; }, Qt::DirectConnection);
        connect(window, &QQuickWindow::frameSwapped, this, [this] { m_shownSync = m_syncs.load(); },
                Qt::DirectConnection);
    }
    // Waits, the turns counted, until a frame whose sync began after this call has been
    // rendered and shown: the frame that shows what the GUI thread changed before it.
    bool waitRendered(int timeoutMs)
    {
        if (!m_window)
            return true;
        const int since = m_syncs;
        m_window->update();
        return waitFor([this, since] { return m_shownSync > since; }, timeoutMs);
    }
    // Leaves out of the turn under way the time of this program's own look at the scene.
    template <typename F>
    auto exclude(F &&look)
    {
        QElapsedTimer spent;
        spent.start();
        const auto result = look();
        m_excluded += spent.nsecsElapsed();
        return result;
    }
    void start()
    {
        m_turns.clear();
        m_excluded = 0;
        m_clock.start();
        m_last = 0;
        m_lastProcessor = threadSeconds();
        m_lastPreempted = threadPreemptions();
        m_timer.start();
    }
    // The longest first.
    std::vector<Turn> stop()
    {
        m_timer.stop();
        std::sort(m_turns.begin(), m_turns.end(), [](const Turn &a, const Turn &b) { return a.ms > b.ms; });
        return m_turns;
    }

private:
    static long threadPreemptions()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nivcsw;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    QQuickWindow *m_window = nullptr;
    std::atomic<int> m_syncs{0};
    std::atomic<int> m_shownSync{0};
    qint64 m_last = 0;
    double m_lastProcessor = 0;
    long m_lastPreempted = 0;
    qint64 m_excluded = 0;
    std::vector<Turn> m_turns;
};

// The items under `parent` with one of the names that show an object (the property names it).
int boundItems(const QQuickItem *parent, const QStringList &names, const char *property, bool nested = false)
{
    int n = 0;
    for (QQuickItem *child : parent->childItems()) {
        if (names.contains(child->objectName()) && child->property(property).value<QObject *>())
            ++n;
        else if (nested)
            n += boundItems(child, names, property, nested);
    }
    return n;
}

// The status points drawn (one item draws them all, PathStatusItem), each a point of the
// layout; -1 while one of another layout is drawn.
int shownStatusPoints(const QQuickItem *layer)
{
    const auto *painter = layer->findChild<PathStatusItem *>(QStringLiteral("pathStatusPainter"));
    if (!painter)
        return -1;
    const QMap<int, PathStatusData *> &points = PathStatus::instance()->nodes();
    for (const PathStatusItem::Shown &point : painter->shown()) {
        if (!points.contains(point.id))
            return -1;
    }
    return painter->pointCount();
}

// The goal poses or stations drawn (one item draws each kind, GoalPosesItem and StationsItem)
// whose id is at least minId; -1 while one of a smaller id is drawn.
template<typename Painter>
int drawnFrom(const QQuickItem *layer, const char *name, int minId)
{
    const auto *painter = layer->findChild<Painter *>(QLatin1String(name));
    if (!painter)
        return -1;
    const auto &shown = painter->shown();
    const bool older = std::any_of(shown.cbegin(), shown.cend(), [minId](const auto &one) { return one.id < minId; });
    return older ? -1 : int(shown.size());
}

int drawnStations(const QQuickItem *layer, int minId)
{
    return drawnFrom<StationsItem>(layer, "stationsPainter", minId);
}

int drawnGoalPoses(const QQuickItem *layer, int minId)
{
    return drawnFrom<GoalPosesItem>(layer, "goalPosesPainter", minId);
}

struct Measured
{
    int entries = 0;
    int items = 0;
    qint64 bytes = 0;
    double parseMs = 0;
    double longestMs = 0;
    qint64 growth = -1;
    qint64 together = -1; // with the document before it
    int togetherItems = 0; // the items that growth is for
    double seconds = 0; // until every item was shown
    bool done = false;
};

// The row's result, for the process that runs the rows: one line of figures.
void printRow(const QString &row, const Measured &m, double frameMs, double renderShare = -1,
              const QString &perSite = QStringLiteral("-"))
{
    QTextStream out(stdout);
    out << "row " << row << ' ' << m.entries << ' ' << m.items << ' ' << m.bytes << ' ' << m.parseMs << ' '
        << m.longestMs << ' ' << m.growth << ' ' << m.seconds << ' ' << (m.done ? 1 : 0) << ' ' << m.together << ' '
        << m.togetherItems << ' ' << frameMs << ' ' << renderShare << ' ' << perSite << "\n";
    out.flush();
}

// A document and how its items are recognised: those bound to an object (or showing what they
// are to show) under a layer, and the layer's property that is true while it still has items
// to make or to change.
struct Stage
{
    Document document;
    int peer = SimFleet::Master;
    std::function<int()> items;
    std::function<int()> expected;
    QQuickItem *layer = nullptr;
    const char *pending = "";
    // How long the turns are still measured once every item is shown.
    int settleMs = 1000;
    // What the operator does instead of a document arriving (a setting switched), when set.
    std::function<void()> act;
};

// One document sent and shown: the GUI thread's turns from its sending until every item is
// shown and a second after, and the growth of the peak resident size since `before` (from a
// peak reset just before the document when `before` is negative).
Measured measure(SimFleet &sim, const Stage &stage, int timeoutS, bool listTurns, Turns &turns, qint64 before = -1)
{
    QTextStream out(stdout);
    Measured m;
    m.bytes = stage.document.json.size();
    m.parseMs = toolkitParseMs(stage.document.json);
    Allocator::releaseFreed();
    if (before < 0)
        before = zel::test::resetPeakMemory() ? zel::test::peakMemory() : -1;
    QElapsedTimer clock;
    clock.start();
    // The fleet's publish runs in its own thread; the console takes the document on a later
    // turn of this one.
    if (stage.act)
        QTimer::singleShot(0, stage.act);
    else
        sim.publish(stage.document, stage.peer);
    turns.start();
    runFor(200);
    int target = -1;
    m.done = waitFor(
        [&] {
            if (zel::test::peakMemory() > GiveUpResident)
                return true;
            if (target < 0)
                target = stage.expected();
            return target >= 0 && !(stage.layer && stage.layer->property(stage.pending).toBool())
                   && turns.exclude(stage.items) >= target;
        },
        timeoutS * 1000);
    m.done = m.done && zel::test::peakMemory() <= GiveUpResident && turns.waitRendered(timeoutS * 1000);
    m.seconds = clock.elapsed() / 1000.0;
    runFor(stage.settleMs);
    const std::vector<Turns::Turn> longest = turns.stop();
    m.longestMs = longest.empty() ? 0 : longest.front().ms;
    if (listTurns) {
        for (size_t i = 0; i < std::min<size_t>(10, longest.size()); ++i)
            out << "  turn of " << longest[i].ms << " ms ended " << longest[i].endedAt << " ms after the document\n";
    }
    m.items = stage.items();
    m.growth = before >= 0 ? zel::test::peakMemory() - before : -1;
    return m;
}

// The colour that a status point shows for a status (the scene's table), "" for none.
QString statusColour(int status)
{
    static const char *const colours[] = {"lightgrey", "red", "green", "yellow"};
    return status >= 0 && status < 4 ? QLatin1String(colours[status]) : QString();
}

// The gaps between the frames the window shows, from start() to stop(): the longest is the
// longest the operator saw no new frame. Frames may be swapped in the render thread.
class FrameGaps : public QObject
{
public:
    explicit FrameGaps(QQuickWindow *window)
    {
        m_clock.start();
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            QMutexLocker lock(&m_mutex);
            const qint64 now = m_clock.nsecsElapsed();
            if (m_recording && m_last >= 0)
                m_longest = std::max(m_longest, (now - m_last) / 1e6);
            m_last = now;
            ++m_frames;
        }, Qt::DirectConnection);
    }
    void start()
    {
        QMutexLocker lock(&m_mutex);
        m_recording = true;
        m_longest = 0;
        m_last = -1;
    }
    double stop()
    {
        QMutexLocker lock(&m_mutex);
        m_recording = false;
        return m_longest;
    }
    int frames()
    {
        QMutexLocker lock(&m_mutex);
        return m_frames;
    }

private:
    QMutex m_mutex;
    QElapsedTimer m_clock;
    bool m_recording = false;
    qint64 m_last = -1;
    double m_longest = 0;
    int m_frames = 0;
};

bool isNetworkRow(const QString &row)
{
    return row.startsWith(QLatin1String("network")) || row == QLatin1String("editor") || row == QLatin1String("drag")
           || row == QLatin1String("accept") || row == QLatin1String("cancel");
}

// The turns of an action in the scene until `done` holds and a second after, and the growth
// of the peak resident size from a reset just before it.
Measured measureAction(Turns &turns, const std::function<void()> &act, const std::function<bool()> &done,
                       int timeoutS, bool listTurns)
{
    QTextStream out(stdout);
    Measured m;
    Allocator::releaseFreed();
    const qint64 before = zel::test::resetPeakMemory() ? zel::test::peakMemory() : -1;
    QElapsedTimer clock;
    clock.start();
    turns.start();
    act();
    m.done = waitFor([&] { return turns.exclude(done); }, timeoutS * 1000) && turns.waitRendered(timeoutS * 1000);
    m.seconds = clock.elapsed() / 1000.0;
    runFor(1000);
    const std::vector<Turns::Turn> longest = turns.stop();
    m.longestMs = longest.empty() ? 0 : longest.front().ms;
    if (listTurns) {
        for (size_t i = 0; i < std::min<size_t>(10, longest.size()); ++i)
            out << "  turn of " << longest[i].ms << " ms ended " << longest[i].endedAt << " ms after the action\n";
    }
    m.growth = before >= 0 ? zel::test::peakMemory() - before : -1;
    return m;
}

// The path network at its caps (or of about `cap` nodes) with `areas` navigation areas of 64
// corners of the given shape, laid out from 10 m left of and 4 m below the window's middle, and
// how its arrival is told: every segment and every area's polygon drawn. `entries` and
// `segments` are set to its nodes and segments; a stage without a document where the window has
// no network layers.
Stage networkStage(QQuickWindow *window, int cap, int areas, AreaShape shape, int *entries, int *segments,
                   bool withPaths = true)
{
    Stage stage;
    QQuickItem *layer = window->findChild<QQuickItem *>(QStringLiteral("pathNetworkVis"));
    // One item draws the network: its segments, and its nodes in the editor.
    QQuickItem *painter = window->findChild<QQuickItem *>(QStringLiteral("pathNetworkPainter"));
    QQuickItem *areaLayer = window->findChild<QQuickItem *>(QStringLiteral("navAreaVis"));
    QQuickItem *polygons = window->findChild<QQuickItem *>(QStringLiteral("navAreaPolygonsPainter"));
    QQuickItem *content = window->findChild<QQuickItem *>(QStringLiteral("content"));
    if (!layer || !painter || !areaLayer || !polygons || !content)
        return stage;
    const int nodesEach = DocumentLimits::MaxNetworkNodes / DocumentLimits::MaxNetworkPaths;
    const int paths = !withPaths ? 0
                      : cap > 0  ? std::max(1, std::min(cap / nodesEach, DocumentLimits::MaxNetworkPaths))
                                 : DocumentLimits::MaxNetworkPaths;
    *entries = paths * nodesEach;
    // Outside the editor a network shows its segments; the nodes show in the editor.
    const int shown = *segments = paths * (nodesEach - 1);
    // A network of areas alone is shown once its areas are.
    const auto enough = [shown](int drawn) { return shown == 0 ? 0 : drawn; };
    // The grid's first rows and columns in the window, on whole metres (the scene draws 100 px a
    // metre, y upwards).
    const QPointF middle = content->mapFromScene(QPointF(window->width() / 2.0, window->height() / 2.0));
    const QPointF origin(std::round(middle.x() / 100 - 10), std::round(-middle.y() / 100 - 4));
    stage.document = Document{QStringLiteral("pathnetwork"),
                              pathNetwork(paths, nodesEach, origin, areas, areas > 0 ? DocumentLimits::MaxNavAreaCorners : 0, shape),
                              {},
                              {}};
    stage.items = [painter, areaLayer, polygons, areas, enough] {
        if (areaLayer->property("pending").toBool() || polygons->property("areaCount").toInt() < areas)
            return -1;
        return enough(painter->property("segmentCount").toInt());
    };
    stage.expected = [shown] { return shown; };
    stage.layer = layer;
    stage.pending = "pending";
    return stage;
}

// The rows of the path network: its arrival at the caps, then (in the other rows) its editor
// opened, a node dragged, the drag accepted, or Cancel with nothing edited; and its arrival
// without areas, or with discs for areas; and 256 stars alone arriving, then two such documents
// alternating twice a second, eleven of them, until the last is drawn (the longest turn of both).
int runNetworkRow(const QString &row, SimFleet &sim, QQuickWindow *window, int cap, int timeoutS, bool listTurns)
{
    QTextStream out(stdout);
    QQuickItem *layer = window->findChild<QQuickItem *>(QStringLiteral("pathNetworkVis"));
    QQuickItem *painter = window->findChild<QQuickItem *>(QStringLiteral("pathNetworkPainter"));
    if (!layer || !painter)
        return 2;
    const auto drawn = [painter](const char *count) { return painter->property(count).toInt(); };
    // Its areas at their caps too, but for a capped row and the paths alone.
    const int areas = cap > 0 || row == QLatin1String("networkpaths") ? 0 : DocumentLimits::MaxNavAreas;
    int entries = 0, segments = 0;
    const bool stars = row == QLatin1String("networkstars");
    const AreaShape shape = stars ? AreaShape::Stars
                            : row == QLatin1String("networkdiscs") ? AreaShape::Discs
                                                                   : AreaShape::Squares;
    const Stage stage = networkStage(window, cap, areas, shape, &entries, &segments, !stars);
    if (!stage.items)
        return 2;

    Turns turns;
    turns.follow(window);
    FrameGaps frames(window);
    Allocator::releaseFreed();
    const qint64 before = zel::test::resetPeakMemory() ? zel::test::peakMemory() : -1;
    const bool arrival = row.startsWith(QLatin1String("network"));
    Measured m = measure(sim, stage, timeoutS, listTurns && arrival, turns, before);
    if (!m.done || m.items < segments) {
        out << "the network's items were not shown\n";
        return 2;
    }
    // Its growth a node.
    m.together = m.growth;
    m.togetherItems = entries;
    double frameMs = -1;
    if (stars) {
        QQuickItem *areaLayer = window->findChild<QQuickItem *>(QStringLiteral("navAreaVis"));
        QQuickItem *polygons = window->findChild<QQuickItem *>(QStringLiteral("navAreaPolygonsPainter"));
        // The same stars turned by half the angle between two corners: every area differs.
        Document other = stage.document;
        {
            const QQuickItem *content = window->findChild<QQuickItem *>(QStringLiteral("content"));
            const QPointF middle = content->mapFromScene(QPointF(window->width() / 2.0, window->height() / 2.0));
            const QPointF origin(std::round(middle.x() / 100 - 10), std::round(-middle.y() / 100 - 4));
            other.json = pathNetwork(0, 0, origin, areas, DocumentLimits::MaxNavAreaCorners, shape, 0.5);
        }
        // The first and the last the turned stars, so that the last differs from what was shown.
        constexpr int alternations = 11;
        int sent = 0;
        QTimer master;
        master.setInterval(500);
        QObject::connect(&master, &QTimer::timeout, [&] {
            sim.publish(sent % 2 == 0 ? other : stage.document);
            if (++sent == alternations)
                master.stop();
        });
        const Measured alternating = measureAction(
            turns, [&] { master.start(); },
            [&] {
                return sent == alternations && PathNetwork::instance()->document().last() == other.json
                       && !areaLayer->property("pending").toBool()
                       && polygons->property("areaCount").toInt() >= areas;
            },
            timeoutS, listTurns);
        m.longestMs = std::max(m.longestMs, alternating.longestMs);
        m.done = m.done && alternating.done;
        m.seconds += alternating.seconds;
        m.items = polygons->property("areaCount").toInt();
        entries = areas;
    }
    if (!arrival) {
        const auto mode = [window] { return window->property("userInteractionMode").toInt(); };
        constexpr int editor = 5; // editPathNetworkMode
        const auto openEditor = [window] { window->setProperty("userInteractionMode", editor); };
        // Shown once every node is drawn and the window has drawn a frame of them.
        const auto shown = [&frames, &drawn, layer, entries](int since) {
            return !layer->property("pending").toBool() && frames.frames() > since + 1 && drawn("nodeCount") >= entries;
        };
        if (row == QLatin1String("editor")) {
            const int since = frames.frames();
            m = measureAction(turns, openEditor, [&] { return shown(since); }, timeoutS, listTurns);
            m.together = before >= 0 ? zel::test::peakMemory() - before : -1;
            m.togetherItems = entries;
        } else {
            openEditor();
            const int since = frames.frames();
            if (!waitFor([&] { return shown(since); }, timeoutS * 1000)) {
                out << "the editor did not open\n";
                return 2;
            }
            runFor(1000);
        }

        if (row == QLatin1String("drag") || row == QLatin1String("accept")) {
            // A node the pointer reaches: inside the window, clear of the toolbars.
            const auto send = [window](QEvent::Type type, const QPointF &at, Qt::MouseButtons buttons) {
                QMouseEvent event(type, at, window->mapToGlobal(at.toPoint()), Qt::LeftButton, buttons, Qt::NoModifier);
                QCoreApplication::sendEvent(window, &event);
            };
            PathNode *picked = nullptr;
            QPointF at;
            int tried = 0;
            const QList<Path *> paths = PathNetwork::instance()->paths().values();
            QList<PathNode *> nodes;
            for (const Path *path : paths)
                nodes += path->nodeList();
            for (PathNode *node : nodes) {
                const QPointF centre =
                    painter->mapToScene(QPointF(node->position().x() * 100, -node->position().y() * 100));
                if (centre.x() < 300 || centre.x() > window->width() - 300 || centre.y() < 200
                    || centre.y() > window->height() - 300)
                    continue;
                if (++tried > 200)
                    break;
                send(QEvent::MouseButtonPress, centre, Qt::LeftButton);
                if (window->property("currentPathNode").value<QObject *>() == node) {
                    picked = node;
                    at = centre;
                    break;
                }
                send(QEvent::MouseButtonRelease, centre, Qt::NoButton);
            }
            if (!picked) {
                out << "no node could be picked (" << tried << " tried in a window of " << window->width() << " by "
                    << window->height() << ")\n";
                return 2;
            }
            const auto drag = [&] {
                frames.start();
                for (int step = 1; step <= 40; ++step) {
                    const int since = frames.frames();
                    send(QEvent::MouseMove, at + QPointF(step * 3, step * 2), Qt::LeftButton);
                    waitFor([&] { return frames.frames() > since; }, 5000);
                }
                send(QEvent::MouseButtonRelease, at + QPointF(120, 80), Qt::NoButton);
                frameMs = frames.stop();
            };
            if (row == QLatin1String("drag")) {
                m = measureAction(turns, drag, [] { return true; }, timeoutS, listTurns);
            } else {
                drag();
                runFor(1000);
                // Accepted: the fleet master sends the network back, in which the dragged node's
                // path differs from the document before; the console reads it (its objects are
                // already as the copy says, so nothing changes in the scene) and draws the
                // network outside the editor.
                const QByteArray before = PathNetwork::instance()->document().last();
                m = measureAction(
                    turns, [window] { QMetaObject::invokeMethod(window, "acceptClicked"); },
                    [&] {
                        return mode() == 0 && PathNetwork::instance()->document().last() != before
                               && !layer->property("pending").toBool();
                    },
                    timeoutS, listTurns);
            }
        } else if (row == QLatin1String("cancel")) {
            m = measureAction(
                turns, [window] { QMetaObject::invokeMethod(window, "cancelClicked"); },
                [&] { return mode() == 0 && !layer->property("pending").toBool(); }, timeoutS, listTurns);
        }
        // The nodes while the editor stays open, else the segments.
        m.items = mode() == editor ? drawn("nodeCount") : drawn("segmentCount");
        m.bytes = stage.document.json.size();
        if (row != QLatin1String("editor")) {
            m.together = -1;
            m.togetherItems = 0;
        }
    }
    m.entries = entries;
    printRow(row, m, frameMs);
    return 0;
}

// The processor time the render thread has taken so far, in seconds; -1 where the scene is
// rendered in the GUI thread.
double renderThreadSeconds()
{
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("QSGRenderThread"))
            continue;
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        // The fields after the name in parentheses, which may hold spaces: utime and stime are
        // the 14th and 15th of the line.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return (f.value(11).toLongLong() + f.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }
    return -1;
}

// The site at its caps, its documents one after the other: the longest turn of any arrival
// until the frame that shows it, and the growth of them all.
int runCapsRow(SimFleet &sim, QQuickWindow *window, const std::vector<Stage> &stages, int entries, int timeoutS,
               bool listTurns)
{
    QTextStream out(stdout);
    Turns turns;
    turns.follow(window);
    Allocator::releaseFreed();
    const qint64 before = zel::test::resetPeakMemory() ? zel::test::peakMemory() : -1;
    Measured all;
    all.done = true;
    for (const Stage &stage : stages) {
        if (listTurns)
            out << "  " << stage.document.topic << ":\n";
        const Measured m = measure(sim, stage, timeoutS, listTurns, turns, before);
        if (!m.done || m.items < stage.expected()) {
            out << "the documents of the site were not shown (" << stage.document.topic << ")\n";
            return 2;
        }
        if (listTurns)
            out << "  " << stage.document.topic << ": longest turn " << m.longestMs << " ms\n";
        all.longestMs = std::max(all.longestMs, m.longestMs);
        all.items += m.items;
        all.bytes += m.bytes;
        all.parseMs += m.parseMs;
        all.seconds += m.seconds;
    }
    all.entries = entries;
    all.growth = before >= 0 ? zel::test::peakMemory() - before : -1;
    printRow(QStringLiteral("caps"), all, -1);
    return 0;
}

// The site at its caps held, nothing arriving, the animations on: the longest turn of ten
// seconds, and the render thread's share of a processor over them.
int runIdleRow(SimFleet &sim, QQuickWindow *window, const std::vector<Stage> &stages, int entries, int timeoutS,
               bool listTurns, const QString &pictures)
{
    QTextStream out(stdout);
    Turns turns;
    turns.follow(window);
    for (const Stage &stage : stages) {
        const Measured m = measure(sim, stage, timeoutS, false, turns);
        if (!m.done || m.items < stage.expected()) {
            out << "the documents of the site were not shown (" << stage.document.topic << ")\n";
            return 2;
        }
    }
    runFor(2000);
    const double renderBefore = renderThreadSeconds();
    QElapsedTimer clock;
    clock.start();
    turns.start();
    runFor(10000);
    const std::vector<Turns::Turn> longest = turns.stop();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double renderAfter = renderThreadSeconds();
    Measured m;
    m.entries = entries;
    m.longestMs = longest.empty() ? 0 : longest.front().ms;
    m.seconds = seconds;
    m.done = true;
    if (listTurns) {
        for (size_t i = 0; i < std::min<size_t>(10, longest.size()); ++i)
            out << "  turn of " << longest[i].ms << " ms ended " << longest[i].endedAt << " ms into the ten seconds\n";
    }
    const double share = renderBefore >= 0 && renderAfter >= 0 ? 100 * (renderAfter - renderBefore) / seconds : -1;
    printRow(QStringLiteral("capsidle"), m, -1, share);
    // Pictures of the site at its caps, 10 px a metre, outside the editor and in it.
    QQuickItem *content = window->findChild<QQuickItem *>(QStringLiteral("content"));
    if (!pictures.isEmpty() && content) {
        content->setProperty("scaleFactor", 0.1);
        for (const int mode : {0, 5}) {
            window->setProperty("userInteractionMode", mode);
            runFor(3000);
            turns.waitRendered(timeoutS * 1000);
            window->grabWindow().save(QDir(pictures).filePath(mode ? QStringLiteral("caps-editor.png") : QStringLiteral("caps.png")));
        }
        window->setProperty("userInteractionMode", 0);
    }
    return 0;
}

// The process's resident size now, in MiB; -1 when unknown. Huge pages can raise it.
double residentMiB()
{
    const qint64 bytes = zel::test::residentMemory();
    return bytes < 0 ? -1 : bytes / 1048576.0;
}

// Whether every goal pose, station, status point, path and area drawn is of livesite's site
// `site`, as many as its documents hold, and nothing is still to be built.
bool siteShown(QQuickWindow *window, int site)
{
    using namespace livesite;
    const auto *poses = window->findChild<GoalPosesItem *>(QStringLiteral("goalPosesPainter"));
    const auto *stationPainter = window->findChild<StationsItem *>(QStringLiteral("stationsPainter"));
    const auto *status = window->findChild<PathStatusItem *>(QStringLiteral("pathStatusPainter"));
    const QQuickItem *network = window->findChild<QQuickItem *>(QStringLiteral("pathNetworkVis"));
    const QQuickItem *segments = window->findChild<QQuickItem *>(QStringLiteral("pathNetworkPainter"));
    const QQuickItem *areaLayer = window->findChild<QQuickItem *>(QStringLiteral("navAreaVis"));
    const QQuickItem *polygons = window->findChild<QQuickItem *>(QStringLiteral("navAreaPolygonsPainter"));
    const QQuickItem *map = window->findChild<QQuickItem *>(QStringLiteral("rootItem"));
    if (!poses || !stationPainter || !status || !network || !segments || !areaLayer || !polygons || !map)
        return false;
    if (map->property("siteItemsPending").toBool() || network->property("pending").toBool()
        || areaLayer->property("pending").toBool())
        return false;
    const auto within = [](const auto &shown, int first, int count) {
        return shown.size() == count && std::all_of(shown.cbegin(), shown.cend(), [first, count](const auto &one) {
                   return one.id >= first && one.id < first + count;
               });
    };
    if (!within(poses->shown(), firstPoseId(site), MaxGoalPoses)
        || !within(stationPainter->shown(), firstStationId(site), MaxStations))
        return false;
    const QMap<int, PathStatusData *> &points = PathStatus::instance()->nodes();
    if (status->pointCount() != MaxLayoutPoints || !points.contains(1 + site * 30000)
        || std::any_of(status->shown().cbegin(), status->shown().cend(),
                       [&points](const PathStatusItem::Shown &point) { return !points.contains(point.id); }))
        return false;
    const QMap<int, Path *> &paths = PathNetwork::instance()->paths();
    const QPointF first = nodePosition(site, 0, 0);
    const bool ours = std::any_of(paths.cbegin(), paths.cend(), [&first](const Path *path) {
        return !path->nodeList().isEmpty() && QLineF(path->nodeList().first()->position(), first).length() < 0.01;
    });
    return ours && paths.size() == MaxPaths && segments->property("segmentCount").toInt() == MaxPaths * (NodesPerPath - 1)
           && polygons->property("areaCount").toInt() == MaxAreas;
}

// Two whole sites at the caps posted by turns, `count` of them, each once the one before is
// shown and a second has passed: for each, the GUI thread's processor time from its posting
// until its frame is rendered and a second after, and its longest turn.
int runSitesRow(SimFleet &sim, QQuickWindow *window, int count, int timeoutS, bool listTurns)
{
    using namespace livesite;
    QTextStream out(stdout);
    Turns turns;
    turns.follow(window);
    // Both sites' documents made up front, so that making them counts in no site's time.
    QVector<Document> documents[2];
    qint64 bytes = 0;
    for (int site = 0; site < 2; ++site) {
        documents[site] = {
            Document{QStringLiteral("smartlocations"), livesite::locations(site, MaxGoalPoses, firstPoseId(site)), {}, {}},
            Document{QStringLiteral("smartstations"),
                     livesite::stations(site, MaxStations, firstStationId(site), firstPoseId(site), MaxGoalPoses), {}, {}},
            Document{QStringLiteral("mclayout"), livesite::layout(site, MaxLayoutPoints), {}, {}},
            Document{QStringLiteral("pathnetwork"),
                     livesite::pathNetwork(site, MaxPaths, MaxAreas, MaxAreaCorners, livesite::AreaShape::Discs), {}, {}}};
        for (const Document &d : qAsConst(documents[site]))
            bytes += d.json.size();
    }
    Allocator::releaseFreed();
    const qint64 before = zel::test::resetPeakMemory() ? zel::test::peakMemory() : -1;
    Measured all;
    all.done = true;
    QStringList perSite;
    // With --turns, after each site: the processor time of a walk over the goal poses held, which
    // follows where their objects lie in the heap, and of a fixed work on memory of its own
    // (sorting a million numbers, made once), which follows only the machine.
    std::vector<quint32> fixedWork(listTurns ? 1 << 20 : 0);
    for (int k = 1; k <= count; ++k) {
        // The first posted is site 1, as livesite's first "site" command.
        const int site = k % 2;
        const double cpuBefore = threadSeconds();
        QElapsedTimer clock;
        clock.start();
        turns.start();
        for (const Document &d : qAsConst(documents[site])) {
            if (!sim.publish(d)) {
                out << "site " << k << ": " << d.topic << " not published\n";
                return 2;
            }
        }
        const bool shown = waitFor([&] { return turns.exclude([&] { return siteShown(window, site); }); }, timeoutS * 1000)
                           && turns.waitRendered(timeoutS * 1000);
        const double seconds = clock.elapsed() / 1000.0;
        runFor(1000);
        const std::vector<Turns::Turn> longest = turns.stop();
        const double gui = threadSeconds() - cpuBefore;
        const double longestMs = longest.empty() ? 0 : longest.front().ms;
        if (!shown) {
            out << "site " << k << " was not shown\n";
            return 2;
        }
        if (listTurns) {
            out << "  site " << k << ": GUI thread " << gui << " s, longest turn " << longestMs << " ms, shown after "
                << seconds << " s, resident " << qRound(residentMiB()) << " MiB\n";
            for (size_t i = 0; i < std::min<size_t>(3, longest.size()); ++i)
                out << "    turn of " << longest[i].ms << " ms ended " << longest[i].endedAt << " ms after the documents, "
                    << longest[i].processorMs << " ms of it on a processor, taken from it " << longest[i].preempted << " times\n";
            // The same goal poses walked through a copy of their pointers in one array: what the
            // walk costs beyond this is the container's map, whose nodes lie in the heap too.
            std::vector<const GoalPose *> pointers;
            for (const GoalPose *pose : GoalPoseContainer::instance()->poseMap())
                pointers.push_back(pose);
            double walk = 0, arrayWalk = 0, fixed = 0, sum = 0;
            for (int run = 0; run < 3; ++run) {
                double start = threadSeconds();
                for (int again = 0; again < 20; ++again) {
                    for (const GoalPose *pose : GoalPoseContainer::instance()->poseMap())
                        sum += pose->x() + pose->y();
                }
                walk += threadSeconds() - start;
                start = threadSeconds();
                for (int again = 0; again < 20; ++again) {
                    for (const GoalPose *pose : pointers)
                        sum += pose->x() + pose->y();
                }
                arrayWalk += threadSeconds() - start;
                start = threadSeconds();
                quint32 h = 1;
                for (quint32 &n : fixedWork)
                    n = h = h * 1664525u + 1013904223u;
                std::sort(fixedWork.begin(), fixedWork.end());
                sum += fixedWork[run];
                fixed += threadSeconds() - start;
            }
            out << "    goal poses walked 20 times " << walk * 1000 / 3 << " ms (through an array of their pointers "
                << arrayWalk * 1000 / 3 << " ms), fixed work " << fixed * 1000 / 3 << " ms"
                << (sum == 0 ? " (nothing walked)" : "") << "\n";
            out.flush();
        }
        perSite << QString::number(gui, 'f', 3) + QLatin1Char(':') + QString::number(longestMs, 'f', 1);
        all.longestMs = std::max(all.longestMs, longestMs);
        all.seconds += seconds;
    }
    all.entries = MaxGoalPoses + MaxStations + MaxLayoutPoints + MaxPaths * NodesPerPath;
    all.bytes = bytes / 2;
    all.items = count;
    all.growth = before >= 0 ? zel::test::peakMemory() - before : -1;
    printRow(QStringLiteral("sites30"), all, -1, -1, perSite.join(QLatin1Char(',')));
    return 0;
}

// One row in this process: the console beside its own simulated fleet.
int runRow(const QString &row, int cap, int timeoutS, bool listTurns, bool still, bool probeSync, const QString &pictures)
{
    QTextStream out(stdout);
    SimFleet::Options options;
    options.robots = 2; // the second is served by a server of its own, as a robot is
    SimFleet sim(options);
    QString error;
    if (!sim.start(&error)) {
        out << "no simulated fleet: " << error << "\n";
        return 2;
    }
    initSceneResources();
    Console::prepareApplication();
    Console console;
    // With the animations on, as an operator may have them: the animated pictures of goal
    // poses change their frame every second.
    console.object<AppSettings>()->setAnimationsEnabled(!still);
    if (!console.load())
        return 2;
    auto *window = qobject_cast<QQuickWindow *>(console.engine()->rootObjects().value(0));
    const auto item = [window](const char *name) {
        return window ? window->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
    };
    QQuickItem *poses = item("posesVis");
    QQuickItem *stationLayer = item("stationsVis");
    QQuickItem *statusLayer = item("pathStatusVis");
    QQuickItem *drawingLayer = item("debugVis");
    // While the scene is still making items of its layer, counting them would only add to the
    // GUI thread's time.
    QQuickItem *map = item("rootItem");
    if (!poses || !stationLayer || !statusLayer || !drawingLayer || !map)
        return 2;
    if (!waitFor([window] { return window->isExposed(); }, 20000))
        return 2;
    window->resize(1600, 1000);
    if (probeSync) {
        // The render thread takes the scene's changes between two frames: the wait is from the
        // GUI thread's asking until the render thread took them, the sync the taking itself.
        static QElapsedTimer probeClock;
        static std::atomic<qint64> animated{0}, syncStart{0};
        static qint64 polished = 0;
        probeClock.start();
        QObject::connect(window, &QQuickWindow::afterAnimating, window, [] { animated = probeClock.nsecsElapsed(); }, Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [] { syncStart = probeClock.nsecsElapsed(); }, Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::afterSynchronizing, window, [] {
            const qint64 now = probeClock.nsecsElapsed();
            const double wait = (syncStart - animated) / 1e6, sync = (now - syncStart) / 1e6;
            if (wait + sync > 30)
                fprintf(stderr, "handing over at %.0f ms: waited %.1f ms for the frame, sync %.1f ms\n", now / 1e6, wait, sync);
        }, Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::beforeRendering, window, [] { polished = probeClock.nsecsElapsed(); }, Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::afterRendering, window, [] {
            const double r = (probeClock.nsecsElapsed() - polished) / 1e6;
            if (r > 30)
                fprintf(stderr, "a frame rendered in %.1f ms\n", r);
        }, Qt::DirectConnection);
    }

    MyCom::instance()->setServerAddress(sim.masterEndpoint());
    MyCom::instance()->establishConnection();
    const int robotId = sim.robotId(1);
    if (!waitFor([&] {
            return RobotContainer::instance()->findRobot(robotId) && GoalPoseContainer::instance()->count() > 0
                   && StationsContainer::instance()->count() > 0;
        },
                 30000)) {
        out << "the demo site did not arrive\n";
        return 2;
    }
    sim.holdDocuments(true);
    runFor(2000);
    if (isNetworkRow(row))
        return runNetworkRow(row, sim, window, cap, timeoutS, listTurns);
    if (row == QLatin1String("sites30"))
        return runSitesRow(sim, window, 30, timeoutS, listTurns);

    const auto capped = [cap](int n) { return cap > 0 ? std::min(cap, n) : n; };
    const auto goalPoseStage = [&](int entries) {
        Stage stage;
        stage.document = Document{QStringLiteral("smartlocations"), locations(entries), {}, {}};
        stage.items = [poses] { return drawnGoalPoses(poses, 0); };
        stage.expected = [entries] { return entries; };
        stage.layer = map;
        stage.pending = "siteItemsPending";
        return stage;
    };
    const int sitePoses = capped(entriesAtCap(DocumentLimits::Locations));
    const auto stationStage = [&](int entries) {
        Stage stage;
        stage.document = Document{QStringLiteral("smartstations"), stations(entries, sitePoses), {}, {}};
        stage.items = [stationLayer] { return drawnStations(stationLayer, 0); };
        stage.expected = [entries] { return entries; };
        stage.layer = map;
        stage.pending = "siteItemsPending";
        return stage;
    };
    // An operator's two steps, `second` a while after `first`: the stage's items are there once
    // `settled` holds after the second.
    struct Steps
    {
        int phase = 0;
        QElapsedTimer since;
    };
    const auto twoSteps = [&](Stage &stage, std::function<void()> firstStep, std::function<void()> secondStep,
                              std::function<bool()> settled, int entries, int afterMs) {
        auto steps = std::make_shared<Steps>();
        stage.act = [steps, firstStep] {
            firstStep();
            steps->phase = 1;
            steps->since.start();
        };
        stage.items = [steps, secondStep, settled, entries, afterMs] {
            if (steps->phase == 1 && settled() && steps->since.elapsed() >= afterMs) {
                secondStep();
                steps->phase = 2;
                steps->since.start();
                return -1;
            }
            return steps->phase == 2 && settled() && steps->since.elapsed() >= afterMs ? entries : -1;
        };
        stage.expected = [entries] { return entries; };
    };
    const int layoutNodes = capped(entriesAtCap(DocumentLimits::PathLayout));
    const auto layoutStage = [&] {
        Stage stage;
        stage.document = Document{QStringLiteral("mclayout"), layout(layoutNodes), {}, {}};
        stage.items = [statusLayer] { return shownStatusPoints(statusLayer); };
        stage.expected = [layoutNodes] { return layoutNodes; };
        stage.layer = statusLayer;
        stage.pending = "pending";
        return stage;
    };

    // The status points that show the colour of their status.
    const auto statusStage = [&] {
        Stage stage;
        stage.document = Document{QStringLiteral("mcstatus"), statuses(layoutNodes), {}, {}};
        // The status points that show the colour of their status.
        stage.items = [statusLayer] {
            const auto *painter = statusLayer->findChild<PathStatusItem *>(QStringLiteral("pathStatusPainter"));
            const QMap<int, PathStatusData *> &points = PathStatus::instance()->nodes();
            int n = 0;
            for (const PathStatusItem::Shown &point : painter ? painter->shown() : QVector<PathStatusItem::Shown>()) {
                const PathStatusData *data = points.value(point.id);
                n += data && PathStatusItem::colourName(point.colour) == statusColour(data->status()) ? 1 : 0;
            }
            return n;
        };
        stage.expected = [layoutNodes] { return layoutNodes; };
        stage.layer = statusLayer;
        stage.pending = "pending";
        return stage;
    };

    // The row's document, and the one before it in the same process where the row's growth
    // counts with it (the goal poses beside the stations, the layout before its statuses).
    Stage stage;
    std::unique_ptr<Stage> first;
    // Documents before the row's, not counted in it.
    std::vector<Stage> setup;
    int entries = 0;
    if (row == QLatin1String("poses") || row == QLatin1String("poses2000")) {
        entries = row == QLatin1String("poses") ? capped(entriesAtCap(DocumentLimits::Locations)) : 2000;
        stage = goalPoseStage(entries);
    } else if (row == QLatin1String("stations")) {
        // The site's goal poses first, so that every station has its docking pose.
        const int siteposes = capped(entriesAtCap(DocumentLimits::Locations));
        first.reset(new Stage(goalPoseStage(siteposes)));
        entries = capped(entriesAtCap(DocumentLimits::Stations));
        stage.document = Document{QStringLiteral("smartstations"), stations(entries, siteposes), {}, {}};
        stage.items = [stationLayer] { return drawnStations(stationLayer, 0); };
        stage.expected = [entries] { return entries; };
        stage.layer = map;
        stage.pending = "siteItemsPending";
    } else if (row == QLatin1String("layout")) {
        entries = layoutNodes;
        stage = layoutStage();
    } else if (row == QLatin1String("status")) {
        first.reset(new Stage(layoutStage()));
        entries = layoutNodes;
        stage = statusStage();
    } else if (row == QLatin1String("posesnetwork")) {
        // The goal poses beside a path network held at its caps, areas included.
        int nodes = 0, segments = 0;
        setup.push_back(networkStage(window, cap, cap > 0 ? 0 : DocumentLimits::MaxNavAreas, AreaShape::Squares, &nodes, &segments));
        entries = sitePoses;
        stage = goalPoseStage(entries);
    } else if (row == QLatin1String("caps") || row == QLatin1String("capsidle")) {
        // The whole site at its caps, a document after the other: each arrival counts.
        int nodes = 0, segments = 0;
        setup.push_back(networkStage(window, cap, cap > 0 ? 0 : DocumentLimits::MaxNavAreas, AreaShape::Squares, &nodes, &segments));
        setup.push_back(goalPoseStage(sitePoses));
        setup.push_back(stationStage(capped(entriesAtCap(DocumentLimits::Stations))));
        setup.push_back(layoutStage());
        setup.push_back(statusStage());
        entries = nodes + sitePoses + capped(entriesAtCap(DocumentLimits::Stations)) + layoutNodes;
        if (row == QLatin1String("caps"))
            return runCapsRow(sim, window, setup, entries, timeoutS, listTurns);
        return runIdleRow(sim, window, setup, entries, timeoutS, listTurns, pictures);
    } else if (row == QLatin1String("posesreplaced")) {
        // Every goal pose of the site goes and as many new ones come, in one document.
        entries = sitePoses;
        first.reset(new Stage(goalPoseStage(entries)));
        stage = goalPoseStage(entries);
        stage.document.json = locations(entries, entries + 1);
        stage.items = [poses, entries] { return drawnGoalPoses(poses, entries + 1); };
    } else if (row == QLatin1String("stationsreplaced")) {
        // Every station of the site goes and as many new ones come, beside the goal poses.
        setup.push_back(goalPoseStage(sitePoses));
        entries = capped(entriesAtCap(DocumentLimits::Stations));
        first.reset(new Stage(stationStage(entries)));
        stage = stationStage(entries);
        stage.document.json = stations(entries, sitePoses, entries + 1);
        stage.items = [stationLayer, entries] { return drawnStations(stationLayer, entries + 1); };
    } else if (row == QLatin1String("layoutreplaced") || row == QLatin1String("layoutsame")) {
        // A layout that replaces one point (the whole layout, as any new one), or the same bytes.
        entries = layoutNodes;
        first.reset(new Stage(layoutStage()));
        stage = layoutStage();
        if (row == QLatin1String("layoutreplaced"))
            stage.document.json = layout(layoutNodes, true);
        stage.items = [statusLayer] { return shownStatusPoints(statusLayer); };
    } else if (row == QLatin1String("statusids")) {
        // The points' ids shown and, once all are, hidden again.
        entries = layoutNodes;
        first.reset(new Stage(layoutStage()));
        stage.layer = statusLayer;
        stage.pending = "pending";
        const auto idsShown = [window](bool shown) { window->setProperty("pathStatusNodeIdNumberVisible", shown); };
        twoSteps(
            stage, [idsShown] { idsShown(true); }, [idsShown] { idsShown(false); },
            // The item that draws the points draws their ids.
            [window, statusLayer] {
                const bool shown = window->property("pathStatusNodeIdNumberVisible").toBool();
                const QQuickItem *painter = statusLayer->findChild<QQuickItem *>(QStringLiteral("pathStatusPainter"));
                return painter && painter->property("idsShown").toBool() == shown && !painter->property("pending").toBool();
            },
            entries, 0);
    } else if (row == QLatin1String("animations")) {
        // The goal poses' animations switched over and, three seconds later, back.
        entries = sitePoses;
        first.reset(new Stage(goalPoseStage(entries)));
        AppSettings *settings = console.object<AppSettings>();
        twoSteps(
            stage, [settings] { settings->setAnimationsEnabled(!settings->animationsEnabled()); },
            [settings] { settings->setAnimationsEnabled(!settings->animationsEnabled()); }, [] { return true; },
            entries, 3000);
        stage.layer = map;
        stage.pending = "siteItemsPending";
    } else if (row == QLatin1String("siteeditor")) {
        // The path-network editor opened with the goal poses and stations at their caps, and
        // left two seconds later.
        setup.push_back(goalPoseStage(sitePoses));
        entries = capped(entriesAtCap(DocumentLimits::Stations));
        first.reset(new Stage(stationStage(entries)));
        const auto mode = [window](int m) { window->setProperty("userInteractionMode", m); };
        twoSteps(
            stage, [mode] { mode(5); }, [mode] { mode(0); }, [] { return true; }, sitePoses + entries, 2000);
        stage.layer = map;
        stage.pending = "siteItemsPending";
    } else if (row == QLatin1String("drawings")) {
        entries = capped(drawingsAllowed());
        stage.document = Document{SimServer::channelTopic(34), drawings(entries), {}, {}};
        stage.peer = 1;
        stage.layer = drawingLayer;
        stage.pending = "pending";
        const QStringList names{QStringLiteral("debugVisLine"), QStringLiteral("debugVisCircle"),
                                QStringLiteral("debugVisText")};
        stage.items = [drawingLayer, names] {
            return boundItems(drawingLayer, names, "debugLineData", true) + boundItems(drawingLayer, names, "debugCircleData", true)
                   + boundItems(drawingLayer, names, "debugTextData", true);
        };
        // A robot holds at most so many drawings: those of the document it took, once it has
        // taken them all.
        stage.expected = [robotId, entries] {
            if (DebugObjects::instance()->isLoading(robotId))
                return -1;
            int held = 0;
            for (int i = 0; i < entries; ++i) {
                const char *kind = i % 3 == 0 ? "line" : i % 3 == 1 ? "circle" : "text";
                const QVariant object = DebugObjects::instance()->getObject(robotId, QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(i));
                held += object.value<QObject *>() ? 1 : 0;
            }
            return held;
        };
    } else if (row == QLatin1String("text") || row == QLatin1String("textHidden")) {
        console.object<AppSettings>()->setShowDebugVis(row == QLatin1String("text"));
        entries = 1;
        const QString text(20 * 1000 * 1000, QLatin1Char('W'));
        stage.document = Document{SimServer::channelTopic(34),
                                  compact({{QStringLiteral("texts"),
                                            QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("long")},
                                                                   {QStringLiteral("text"), text},
                                                                   {QStringLiteral("font.pixelSize"), 1e9},
                                                                   {QStringLiteral("x"), 1},
                                                                   {QStringLiteral("y"), 1}}}}}),
                                  {},
                                  {}};
        stage.peer = SimFleet::Master;
        stage.layer = drawingLayer;
        stage.pending = "pending";
        // The text's item, once it shows the drawing.
        stage.items = [drawingLayer] {
            int n = 0;
            for (QQuickItem *child : drawingLayer->findChildren<QQuickItem *>(QStringLiteral("debugVisText"))) {
                const QObject *data = child->property("debugTextData").value<QObject *>();
                n += data && data->property("key").toString() == QLatin1String("long") ? 1 : 0;
            }
            return n;
        };
        stage.expected = [] { return 1; };
        // A text drawn at its size grew the render thread by hundreds of MB a second.
        stage.settleMs = 10000;
    } else {
        out << "no row " << row << "\n";
        return 2;
    }

    Turns turns;
    turns.follow(window);
    // When the model took the document (its first signal of it).
    double takenAt = -1;
    const auto taken = [&] {
        if (takenAt < 0)
            takenAt = turns.elapsedMs();
    };
    QObject::connect(GoalPoseContainer::instance(), &GoalPoseContainer::countChanged, &turns, taken);
    QObject::connect(StationsContainer::instance(), &StationsContainer::countChanged, &turns, taken);
    QObject::connect(PathStatus::instance(), &PathStatus::layoutChanged, &turns, taken);
    QObject::connect(DebugObjects::instance(), &DebugObjects::objectAdded, &turns, taken);

    // Measured from before the first document, when there is one.
    qint64 before = -1;
    qint64 firstPeak = -1;
    int firstItems = 0;
    for (const Stage &before : setup) {
        const Measured done = measure(sim, before, timeoutS, false, turns);
        if (!done.done || done.items < before.expected()) {
            out << "the documents before the row's were not shown\n";
            return 2;
        }
    }
    if (first) {
        Allocator::releaseFreed();
        before = zel::test::resetPeakMemory() ? zel::test::peakMemory() : -1;
        const Measured done = measure(sim, *first, timeoutS, false, turns, before);
        if (!done.done || done.items < first->expected()) {
            out << "the first document's items were not shown\n";
            return 2;
        }
        firstPeak = zel::test::peakMemory();
        firstItems = done.items;
    }
    // A status document touches no container: its last point's new status is the sign.
    if (row == QLatin1String("status")) {
        const QVariantList nodes = PathStatus::instance()->layout();
        if (!nodes.isEmpty())
            QObject::connect(nodes.last().value<PathStatusData *>(), &PathStatusData::statusChanged, &turns, taken);
    }
    takenAt = -1;
    Measured m = measure(sim, stage, timeoutS, listTurns, turns);
    m.entries = entries;
    if (first && before >= 0) {
        m.together = std::max(firstPeak, zel::test::peakMemory()) - before;
        // A status document's items are the layout's.
        m.togetherItems = row == QLatin1String("status") ? m.items : firstItems + m.items;
    }
    if (listTurns)
        out << "  the model took the document " << takenAt << " ms after it was sent\n";
    printRow(row, m, -1);
    return 0;
}

// What a row must meet besides the longest turn (100 ms, 150 ms beside busy loops); 0 for none.
// The growth is the row's own, the budget with the first document that of the row and the one
// before it, and the budget per item that of the growth with the first document where there is
// one.
struct RowSpec
{
    const char *name;
    const char *title;
    int growthMiB;
    int togetherMiB;
    double kibPerItem;
    const char *itemName;
    bool frames; // the longest gap between two frames within 100 ms
    const char *what; // for --help
};

const RowSpec Rows[] = {
    {"poses", "goal poses at the cap", 320, 0, 0, "", false, "8192 goal poses arrive"},
    {"stations", "stations beside the goal poses", 0, 320, 0, "", false, "2048 stations arrive beside the goal poses"},
    {"layout", "path-status layout at the cap", 256, 0, 0, "", false, "a path-status layout of 16 384 points arrives"},
    {"status", "its first status document", 0, 256, 16, "node", false, "the layout's first status document"},
    {"drawings", "drawings of a robot at the limit", 256, 0, 0, "", false, "a robot's drawings, as many as its document lets through"},
    {"poses2000", "2000 goal poses", 0, 0, 64, "goal pose", false, "2000 goal poses arrive (the memory a goal pose)"},
    {"posesreplaced", "goal poses, every id replaced", 0, 0, 0, "", false, "a locations document whose ids are all new"},
    {"stationsreplaced", "stations, every id replaced", 0, 0, 0, "", false, "a stations document whose ids are all new"},
    {"layoutreplaced", "a layout replacing one point", 0, 0, 0, "", false, "a layout that replaces one point of the last"},
    {"layoutsame", "the same layout again", 0, 0, 0, "", false, "the same layout's bytes again"},
    {"statusids", "status ids shown, then hidden", 0, 0, 0, "", false, "the status points' ids shown and hidden"},
    {"animations", "animations switched, and back", 0, 0, 0, "", false, "the animations switched, and three seconds later back"},
    {"siteeditor", "editor opened, left (site at caps)", 0, 0, 0, "", false, "the path-network editor opened and left beside the goal poses and stations at their caps"},
    {"networkpaths", "path network, paths alone", 0, 0, 16, "node", false, "4096 paths of 4 nodes arrive, without areas"},
    {"network", "path network at the cap", 0, 0, 16, "node", false, "the paths and 256 areas of 64 corners, squares of 20 m, arrive"},
    {"networkdiscs", "path network, areas discs of 3 m", 0, 0, 16, "node", false, "the paths and 256 areas of 64 corners, discs of 3 m, arrive"},
    {"networkstars", "256 stars {64/31}, and alternating", 0, 0, 0, "", false, "256 areas alone of 64 corners crossing each other, stars {64/31} of 3 m, arrive; then two such documents alternate twice a second, eleven in all"},
    {"editor", "its editor opened", 0, 0, 32, "node", false, "the editor opened on the network at its caps"},
    {"drag", "a node dragged in the editor", 0, 0, 0, "", true, "a node dragged in the editor (and the gaps between frames)"},
    {"accept", "the drag accepted, sent back", 0, 0, 0, "", false, "the drag accepted, and the fleet master's copy read"},
    {"cancel", "Cancel with nothing edited", 0, 0, 0, "", false, "Cancel in the editor with nothing edited"},
    {"posesnetwork", "goal poses beside the network", 0, 0, 0, "", false, "8192 goal poses arrive beside the network held at its caps"},
    {"caps", "the site at its caps, each arrival", 0, 0, 0, "", false, "the network, goal poses, stations, layout and status at their caps, one after the other: the longest turn of any"},
    {"capsidle", "idle 10 s at the caps", 0, 0, 0, "", false, "ten seconds with the site at its caps and nothing arriving: no turn over 50 ms, and the render thread's share of a processor"},
    {"sites30", "two sites at the caps, 30 by turns", 0, 0, 0, "", false, "two whole sites at the caps posted by turns 30 times: the longest turn, and the GUI thread's time for the last five within 1.2 times that of sites 2-6"},
};

// The areas at the caps cost at most this much above the paths alone.
const qint64 AreasAboveThePathsMiB = 64;

void printUsage(FILE *to)
{
    std::fprintf(to, "%s",
                 "bench_scene_site [--cap N] [--timeout S] [--still] [--busy N | --loaded] [--render-share P] [row...]\n"
                 "bench_scene_site --row ROW [--turns] [--sync] [--cap N] [--timeout S] [--still] [--pictures DIR]\n\n"
                 "Each row runs in a process of its own and counts each change until the frame that shows it has\n"
                 "been rendered. --busy N starts N busy loops beside the rows (and ends them), --loaded says that\n"
                 "the machine is busy otherwise: the longest turn may then be 150 ms instead of 100 ms.\n"
                 "--render-share P gives the render thread's share of a processor idle at the caps before a\n"
                 "change, in percent, for the capsidle row to compare with; --pictures DIR with --row capsidle\n"
                 "saves the window at the caps, outside the editor and in it. The rows, all without a name:\n\n");
    for (const RowSpec &spec : Rows)
        std::fprintf(to, "  %-17s %s\n", spec.name, spec.what);
    std::fprintf(to, "%s",
                 "\nWith --row only: text, textHidden (a drawing of one text of 20 MB, shown or hidden).\n"
                 "After network and networkpaths, the areas' cost above the paths alone: at most 64 MiB.\n");
}

} // namespace

int main(int argc, char *argv[])
{
    // As the console runs: on glibc's allocator, its heap in huge pages where the system gives them.
    Platform::restartWithHugePages(argv);
    const zel::bench::IsolatedRun isolated;
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int cap = 0, timeoutS = 300, busy = 0;
    bool listTurns = false;
    bool still = false;
    bool probeSync = false;
    bool loaded = false;
    double renderShareBefore = -1;
    QString row;
    QString pictures;
    QStringList rows;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--cap") && i + 1 < arguments.size())
            cap = arguments[++i].toInt();
        else if (a == QLatin1String("--timeout") && i + 1 < arguments.size())
            timeoutS = arguments[++i].toInt();
        else if (a == QLatin1String("--busy") && i + 1 < arguments.size())
            busy = std::max(0, arguments[++i].toInt());
        else if (a == QLatin1String("--render-share") && i + 1 < arguments.size())
            renderShareBefore = arguments[++i].toDouble();
        else if (a == QLatin1String("--loaded"))
            loaded = true;
        else if (a == QLatin1String("--turns"))
            listTurns = true;
        else if (a == QLatin1String("--still"))
            still = true;
        else if (a == QLatin1String("--sync"))
            probeSync = true;
        else if (a == QLatin1String("--row") && i + 1 < arguments.size())
            row = arguments[++i];
        else if (a == QLatin1String("--pictures") && i + 1 < arguments.size())
            pictures = arguments[++i];
        else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            printUsage(stdout);
            return 0;
        } else
            rows << a;
    }
    if (!row.isEmpty())
        return runRow(row, cap, timeoutS, listTurns, still, probeSync, pictures);
    for (const QString &name : qAsConst(rows)) {
        const bool known = std::any_of(std::begin(Rows), std::end(Rows),
                                       [&](const RowSpec &spec) { return name == QLatin1String(spec.name); });
        if (!known) {
            std::fprintf(stderr, "No row %s.\n\n", qPrintable(name));
            printUsage(stderr);
            return 2;
        }
    }

    // Busy loops beside the rows, each a shell of its own, ended by their process ids.
    std::vector<std::unique_ptr<QProcess>> loops;
    for (int i = 0; i < busy; ++i) {
        loops.push_back(std::make_unique<QProcess>());
        loops.back()->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    }
    const double turnLimit = busy > 0 || loaded ? 150 : 100;

    std::printf("load average %s%s\n", qPrintable(loadAverage()),
                busy > 0 ? qPrintable(QStringLiteral(", %1 busy loops beside").arg(busy)) : "");
    std::printf("%-36s %7s %7s %9s %8s %10s %10s %8s %10s %8s %7s  %s\n", "row", "entries", "items", "bytes",
                "parse ms", "longest ms", "growth MiB", "KiB/item", "with first", "KiB/item", "shown s", "targets");
    bool allMet = true;
    QHash<QString, qint64> growthOf;
    for (const RowSpec &spec : Rows) {
        if (!rows.isEmpty() && !rows.contains(QLatin1String(spec.name)))
            continue;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList childArguments{QStringLiteral("--row"), QLatin1String(spec.name), QStringLiteral("--cap"),
                                   QString::number(cap), QStringLiteral("--timeout"), QString::number(timeoutS)};
        if (still)
            childArguments << QStringLiteral("--still");
        child.start(app.applicationFilePath(), childArguments);
        child.waitForFinished(-1);
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
        const auto result = std::find_if(lines.cbegin(), lines.cend(), [](const QString &l) { return l.startsWith(QLatin1String("row ")); });
        if (result == lines.cend()) {
            std::printf("%-36s failed: %s\n", spec.title, qPrintable(lines.join(QLatin1Char(' ')).trimmed()));
            allMet = false;
            continue;
        }
        const QStringList f = result->split(QLatin1Char(' '));
        Measured m;
        m.entries = f.value(2).toInt();
        m.items = f.value(3).toInt();
        m.bytes = f.value(4).toLongLong();
        m.parseMs = f.value(5).toDouble();
        m.longestMs = f.value(6).toDouble();
        m.growth = f.value(7).toLongLong();
        m.seconds = f.value(8).toDouble();
        m.done = f.value(9) == QLatin1String("1");
        m.together = f.value(10).toLongLong();
        m.togetherItems = f.value(11).toInt();
        const double frameMs = f.value(12).toDouble();
        const double renderShare = f.value(13).toDouble();
        growthOf.insert(QLatin1String(spec.name), m.growth);
        const auto kib = [](qint64 bytes, int items) { return items > 0 && bytes >= 0 ? double(bytes) / 1024 / items : 0; };
        const bool withFirst = m.together >= 0;
        const double perItem = withFirst ? kib(m.together, m.togetherItems) : kib(m.growth, m.items);
        QStringList targets;
        bool met = m.done;
        if (!m.done)
            targets << QStringLiteral("not every item shown");
        const auto check = [&](bool ok, const QString &target) {
            met = met && ok;
            targets << target + (ok ? QStringLiteral(" met") : QStringLiteral(" MISSED"));
        };
        const bool idle = spec.name == QLatin1String("capsidle");
        const double limit = idle ? 50 : turnLimit;
        check(m.longestMs <= limit, QStringLiteral("turn <= %1 ms").arg(limit));
        if (idle) {
            if (renderShare < 0)
                targets << QStringLiteral("no render thread");
            else if (renderShareBefore >= 0)
                check(renderShare <= renderShareBefore,
                      QStringLiteral("render thread %1 % <= %2 % before").arg(renderShare, 0, 'f', 1).arg(renderShareBefore, 0, 'f', 1));
            else
                targets << QStringLiteral("render thread %1 % of a processor (give --render-share to compare)")
                               .arg(renderShare, 0, 'f', 1);
        }
        if (spec.frames)
            check(frameMs >= 0 && frameMs <= 100, QStringLiteral("frame %1 ms <= 100 ms").arg(frameMs, 0, 'f', 1));
        // Each site's GUI time and longest turn: the last five cost no more than 1.2 times sites 2-6.
        QVector<double> siteGui, siteLongest;
        if (spec.name == QLatin1String("sites30")) {
            for (const QString &one : f.value(14).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                siteGui << one.section(QLatin1Char(':'), 0, 0).toDouble();
                siteLongest << one.section(QLatin1Char(':'), 1, 1).toDouble();
            }
            const auto mean = [&siteGui](int from, int to) {
                double sum = 0;
                for (int i = from; i < to; ++i)
                    sum += siteGui.value(i);
                return sum / (to - from);
            };
            const int n = siteGui.size();
            if (n < 10) {
                check(false, QStringLiteral("%1 sites").arg(n));
            } else {
                const double early = mean(1, 6), late = mean(n - 5, n);
                check(late <= 1.2 * early, QStringLiteral("GUI time of the last five %1 s <= 1.2 x %2 s of sites 2-6")
                                               .arg(late, 0, 'f', 3).arg(early, 0, 'f', 3));
            }
        }
        if (spec.growthMiB > 0)
            check(m.growth >= 0 && m.growth <= spec.growthMiB * MiB, QStringLiteral("growth <= %1 MiB").arg(spec.growthMiB));
        if (spec.togetherMiB > 0)
            check(withFirst && m.together <= spec.togetherMiB * MiB, QStringLiteral("with first <= %1 MiB").arg(spec.togetherMiB));
        if (spec.kibPerItem > 0)
            check(perItem > 0 && perItem <= spec.kibPerItem,
                  QStringLiteral("<= %1 KiB/%2").arg(spec.kibPerItem).arg(QLatin1String(spec.itemName)));
        allMet = allMet && met;
        const QString together = withFirst ? QString::number(double(m.together) / MiB, 'f', 1) : QStringLiteral("-");
        const QString togetherPerItem = withFirst ? QString::number(perItem, 'f', 1) : QStringLiteral("-");
        std::printf("%-36s %7d %7d %9lld %8.2f %10.1f %10.1f %8.1f %10s %8s %7.1f  %s\n", spec.title, m.entries, m.items,
                    m.bytes, m.parseMs, m.longestMs, double(m.growth) / MiB, kib(m.growth, m.items), qPrintable(together),
                    qPrintable(togetherPerItem), m.seconds, qPrintable(targets.join(QStringLiteral(", "))));
        if (!siteGui.isEmpty()) {
            QStringList gui, turnsMs;
            for (int i = 0; i < siteGui.size(); ++i) {
                gui << QString::number(siteGui[i], 'f', 2);
                turnsMs << QString::number(siteLongest[i], 'f', 0);
            }
            std::printf("  GUI thread per site (s): %s\n  longest turn per site (ms): %s\n", qPrintable(gui.join(QLatin1Char(' '))),
                        qPrintable(turnsMs.join(QLatin1Char(' '))));
        }
        std::fflush(stdout);
    }
    // What the areas at their caps cost above the paths alone.
    for (const char *areas : {"network", "networkdiscs"}) {
        const qint64 paths = growthOf.value(QStringLiteral("networkpaths"), -1);
        const qint64 with = growthOf.value(QLatin1String(areas), -1);
        if (paths < 0 || with < 0)
            continue;
        const bool squares = areas == QLatin1String("network");
        const bool ok = with - paths <= AreasAboveThePathsMiB * MiB;
        if (squares)
            allMet = allMet && ok;
        std::printf("%-36s %.1f MiB above the paths alone%s\n",
                    squares ? "256 areas, squares of 20 m" : "256 areas, discs of 3 m", double(with - paths) / MiB,
                    squares ? qPrintable(QStringLiteral(", <= %1 MiB %2").arg(AreasAboveThePathsMiB).arg(ok ? "met" : "MISSED"))
                            : "");
    }
    std::printf("load average %s\n", qPrintable(loadAverage()));
    for (const std::unique_ptr<QProcess> &loop : loops) {
        loop->kill();
        loop->waitForFinished(5000);
    }
    return allMet ? 0 : 1;
}
