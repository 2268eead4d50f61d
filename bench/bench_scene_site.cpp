// What the site's documents cost the scene with the main window shown: a locations document,
// a stations document, a path-status layout and a robot's drawing document, each of real-shaped
// entries as many as its document limit lets through, and a locations document of 2000 goal
// poses. For each it prints the GUI thread's longest turn from the document's arrival until
// the scene shows an item for every entry (and a second after), beside the toolkit's own parse
// of the same bytes, and the growth of the process's peak resident size.
//
// Targets: the longest turn at most twice the parse, or 100 ms when that is longer; the growth
// within 256 MiB; for the 2000 goal poses, at most 64 KiB a goal pose.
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

#include "bench/consolebench.h"
#include "qml/sceneresources.h"
#include "simfleet/simfleet.h"
#include "simfleet/simserver.h"
#include "srcs/app/appsettings.h"
#include "srcs/app/console.h"
#include "srcs/base/documentlimits.h"
#include "srcs/drawings/debugobjects.h"
#include "srcs/robots/mycom.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcontainer.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/site/pathstatus.h"
#include "srcs/site/stationscontainer.h"
#include "tests/common/peakmemory.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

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

// Goal poses as the fleet master sends them: plain positions, parking and charging places.
QByteArray locations(int count)
{
    QJsonArray entries;
    for (int i = 1; i <= count; ++i) {
        const char *type = i % 7 == 0 ? "charging" : i % 3 == 0 ? "parking" : "pose";
        entries << QJsonObject{{QStringLiteral("id"), i},
                               {QStringLiteral("x"), coordinate(i, 1, 300)},
                               {QStringLiteral("y"), coordinate(i, 2, 200)},
                               {QStringLiteral("phi"), double((i * 37) % 360 - 180)},
                               {QStringLiteral("type"), QLatin1String(type)}};
    }
    return compact({{QStringLiteral("DATA"), entries}});
}

// Stations of the demo fleet's types, each approached from a goal pose of `poses`.
QByteArray stations(int count, int poses)
{
    QJsonArray entries;
    for (int i = 1; i <= count; ++i) {
        entries << QJsonObject{{QStringLiteral("id"), i},
                               {QStringLiteral("x"), coordinate(i, 3, 300)},
                               {QStringLiteral("y"), coordinate(i, 4, 200)},
                               {QStringLiteral("phi"), double((i * 90) % 360)},
                               {QStringLiteral("stationType"), i % 2 ? QStringLiteral("Conveyor") : QStringLiteral("Lathe")},
                               {QStringLiteral("approachLocation"), poses > 0 ? 1 + (i * 13) % poses : -1}};
    }
    return compact({{QStringLiteral("DATA"), entries}});
}

// Status points along paths of 20 nodes, some of them on a goal pose.
QByteArray layout(int count)
{
    QJsonArray entries;
    for (int i = 1; i <= count; ++i) {
        const int path = (i - 1) / 20;
        entries << QJsonObject{{QStringLiteral("id"), i},
                               {QStringLiteral("x"), coordinate(path, 5, 280) + ((i - 1) % 20)},
                               {QStringLiteral("y"), coordinate(path, 6, 200)},
                               {QStringLiteral("path"), path + 1},
                               {QStringLiteral("pose"), i % 10 == 0 ? i / 10 : 0}};
    }
    return compact({{QStringLiteral("DATA"), entries}});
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

// The gaps between two ticks of a 1 ms timer: the longest is the longest the GUI thread stayed
// away from its event loop.
class Turns : public QObject
{
public:
    struct Turn
    {
        double ms;
        double endedAt; // ms after start()
    };

    Turns()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_turns.push_back({(now - m_last) / 1e6, now / 1e6});
            m_last = now;
        });
    }
    double elapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }
    void start()
    {
        m_turns.clear();
        m_clock.start();
        m_last = 0;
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
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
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

struct Measured
{
    int entries = 0;
    int items = 0;
    qint64 bytes = 0;
    double parseMs = 0;
    double longestMs = 0;
    qint64 growth = -1;
    double seconds = 0; // until every item was shown
    bool done = false;
};

// One row in this process: the console beside its own simulated fleet.
int runRow(const QString &row, int cap, int timeoutS, bool listTurns, bool still)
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
    if (!poses || !stationLayer || !statusLayer || !drawingLayer)
        return 2;
    if (!waitFor([window] { return window->isExposed(); }, 20000))
        return 2;
    window->resize(1600, 1000);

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

    const auto capped = [cap](int n) { return cap > 0 ? std::min(cap, n) : n; };
    const auto goalPoseItems = [poses] {
        return boundItems(poses, {QStringLiteral("goalposeItem")}, "goalPose");
    };
    // While the scene is still making items of its layer, counting them would only add to the
    // GUI thread's time.
    QQuickItem *map = item("rootItem");
    const char *pending = "siteItemsPending";
    Document document;
    int peer = SimFleet::Master;
    Measured m;
    std::function<int()> items;
    std::function<int()> expected;
    if (row == QLatin1String("poses") || row == QLatin1String("poses2000")) {
        m.entries = row == QLatin1String("poses") ? capped(entriesAllowed(DocumentLimits::Locations, 6)) : 2000;
        document = Document{QStringLiteral("smartlocations"), locations(m.entries), {}, {}};
        items = goalPoseItems;
        expected = [&m] { return m.entries; };
    } else if (row == QLatin1String("stations")) {
        // The site's goal poses first, so that every station has its docking pose.
        const int siteposes = capped(entriesAllowed(DocumentLimits::Locations, 6));
        sim.publish(Document{QStringLiteral("smartlocations"), locations(siteposes), {}, {}});
        if (!waitFor([&] { return goalPoseItems() == siteposes || zel::test::peakMemory() > GiveUpResident; },
                     timeoutS * 1000)) {
            out << "the site's goal poses were not shown\n";
            return 2;
        }
        m.entries = capped(entriesAllowed(DocumentLimits::Stations, 7));
        document = Document{QStringLiteral("smartstations"), stations(m.entries, siteposes), {}, {}};
        items = [stationLayer] { return boundItems(stationLayer, {QStringLiteral("stationItem")}, "station"); };
        expected = [&m] { return m.entries; };
    } else if (row == QLatin1String("layout")) {
        m.entries = capped(entriesAllowed(DocumentLimits::PathLayout, 6));
        document = Document{QStringLiteral("mclayout"), layout(m.entries), {}, {}};
        items = [statusLayer] {
            return boundItems(statusLayer, {QStringLiteral("pathStatusNode")}, "pathStatusData");
        };
        map = statusLayer;
        pending = "pending";
        expected = [&m] { return m.entries; };
    } else if (row == QLatin1String("drawings")) {
        m.entries = capped(drawingsAllowed());
        document = Document{SimServer::channelTopic(34), drawings(m.entries), {}, {}};
        peer = 1;
        map = drawingLayer;
        pending = "pending";
        const QStringList names{QStringLiteral("debugVisLine"), QStringLiteral("debugVisCircle"),
                                QStringLiteral("debugVisText")};
        items = [drawingLayer, names] {
            return boundItems(drawingLayer, names, "debugLineData", true) + boundItems(drawingLayer, names, "debugCircleData", true)
                   + boundItems(drawingLayer, names, "debugTextData", true);
        };
        // A robot holds at most so many drawings: those of the document it took.
        expected = [robotId, &m] {
            int held = 0;
            for (int i = 0; i < m.entries; ++i) {
                const char *kind = i % 3 == 0 ? "line" : i % 3 == 1 ? "circle" : "text";
                const QVariant object = DebugObjects::instance()->getObject(robotId, QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(i));
                held += object.value<QObject *>() ? 1 : 0;
            }
            return held;
        };
    } else {
        out << "no row " << row << "\n";
        return 2;
    }
    m.bytes = document.json.size();
    m.parseMs = toolkitParseMs(document.json);

    Turns turns;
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
    malloc_trim(0);
    const bool reset = zel::test::resetPeakMemory();
    const qint64 before = zel::test::peakMemory();
    QElapsedTimer clock;
    clock.start();
    // The fleet's publish runs in its own thread; the console takes the document on a later
    // turn of this one.
    sim.publish(document, peer);
    turns.start();
    runFor(200);
    int target = -1;
    m.done = waitFor(
        [&] {
            if (zel::test::peakMemory() > GiveUpResident)
                return true;
            if (target < 0 && (peer == SimFleet::Master || !DebugObjects::instance()->isLoading(robotId)))
                target = expected();
            return target >= 0 && !(map && map->property(pending).toBool()) && items() >= target;
        },
        timeoutS * 1000);
    m.done = m.done && zel::test::peakMemory() <= GiveUpResident;
    m.seconds = clock.elapsed() / 1000.0;
    runFor(1000);
    const std::vector<Turns::Turn> longest = turns.stop();
    m.longestMs = longest.empty() ? 0 : longest.front().ms;
    if (listTurns) {
        out << "  the model took the document " << takenAt << " ms after it was sent\n";
        for (size_t i = 0; i < std::min<size_t>(10, longest.size()); ++i)
            out << "  turn of " << longest[i].ms << " ms ended " << longest[i].endedAt << " ms after the document\n";
    }
    m.items = items();
    m.growth = reset ? zel::test::peakMemory() - before : -1;
    out << "row " << row << ' ' << m.entries << ' ' << m.items << ' ' << m.bytes << ' ' << m.parseMs << ' '
        << m.longestMs << ' ' << m.growth << ' ' << m.seconds << ' ' << (m.done ? 1 : 0) << "\n";
    out.flush();
    return 0;
}

struct RowSpec
{
    const char *name;
    const char *title;
};

const RowSpec Rows[] = {
    {"poses", "goal poses at the limit"},
    {"stations", "stations at the limit"},
    {"layout", "path-status layout at the limit"},
    {"drawings", "drawings of a robot at the limit"},
    {"poses2000", "2000 goal poses"},
};

} // namespace

int main(int argc, char *argv[])
{
    const zel::bench::IsolatedRun isolated;
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int cap = 0, timeoutS = 300;
    bool listTurns = false;
    bool still = false;
    QString row;
    QStringList rows;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--cap") && i + 1 < arguments.size())
            cap = arguments[++i].toInt();
        else if (a == QLatin1String("--timeout") && i + 1 < arguments.size())
            timeoutS = arguments[++i].toInt();
        else if (a == QLatin1String("--turns"))
            listTurns = true;
        else if (a == QLatin1String("--still"))
            still = true;
        else if (a == QLatin1String("--row") && i + 1 < arguments.size())
            row = arguments[++i];
        else
            rows << a;
    }
    if (!row.isEmpty())
        return runRow(row, cap, timeoutS, listTurns, still);

    std::printf("load average %s\n", qPrintable(loadAverage()));
    std::printf("%-34s %8s %8s %9s %9s %11s %11s %10s %9s  %s\n", "row", "entries", "items", "bytes", "parse ms",
                "longest ms", "growth MiB", "KiB/item", "shown s", "targets");
    bool allMet = true;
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
            std::printf("%-34s failed: %s\n", spec.title, qPrintable(lines.join(QLatin1Char(' ')).trimmed()));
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
        const double perItem = m.items > 0 ? double(m.growth) / 1024 / m.items : 0;
        QString targets;
        bool met = m.done;
        if (!m.done)
            targets = QStringLiteral("not every item shown; ");
        if (qstrcmp(spec.name, "poses2000") == 0) {
            const bool small = m.growth >= 0 && perItem <= 64;
            met = met && small;
            targets += QStringLiteral("<= 64 KiB/goal pose %1").arg(small ? "met" : "MISSED");
        } else {
            const double turnLimit = std::max(2 * m.parseMs, 100.0);
            const bool quick = m.longestMs <= turnLimit;
            const bool small = m.growth >= 0 && m.growth <= 256 * MiB;
            met = met && quick && small;
            targets += QStringLiteral("turn <= %1 ms %2, growth <= 256 MiB %3")
                           .arg(turnLimit, 0, 'f', 0)
                           .arg(quick ? "met" : "MISSED")
                           .arg(small ? "met" : "MISSED");
        }
        allMet = allMet && met;
        std::printf("%-34s %8d %8d %9lld %9.2f %11.1f %11.1f %10.1f %9.1f  %s\n", spec.title, m.entries, m.items,
                    m.bytes, m.parseMs, m.longestMs, double(m.growth) / MiB, perItem, m.seconds, qPrintable(targets));
        std::fflush(stdout);
    }
    std::printf("load average %s\n", qPrintable(loadAverage()));
    return allMet ? 0 : 1;
}
