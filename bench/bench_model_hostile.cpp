// The GUI thread's longest turn while a running model takes hostile documents and frames from
// the simulated fleet (in this process, on its own thread), beside the toolkit parser's own
// time on the same bytes (QJsonDocument for JSON, QXmlStreamReader for XML, the image reader's
// header for images; a scan has no parser). Targets: no turn longer than 50 ms for a hostile
// row; for a valid document of the same size, the longest turn at most twice the parser's time,
// or 50 ms when that is longer: a valid locations document of 16 MiB is long texts now (its
// values are bounded), which the parser takes in about 10 ms, less than the model's copies of
// the bytes.
// Then the document of a million small entries (14 MB), and the object of a million members
// (12.5 MB), as each kind of JSON document the model reads, which it refuses for its value
// limit: the longest turn at most twice the parser's time, and the process's peak resident
// size, fleet side included, grown by at most 6 times the bytes plus 48 MiB. Each row runs
// three times; the smallest of the longest turns and the largest growth are printed.
//
// Then the JSON reader beside the toolkit's parse of the same bytes, in this thread: keys built
// to collide in the toolkit's string hash, as many as the robot table takes, and one key of
// 100 MB (target: the reader within 1.5 times the toolkit's time and peak memory), and the
// million members (refused). Last, a robot table whose key is written once with an escaped
// byte-order mark and once with a raw one, sent 100 times: the toolkit lost its list's memory
// for each (target: the peak resident size after the 100th within 8 MiB of that after the
// 10th). Then objects of 16384 keys sharing a long prefix, raw beyond ASCII, escaped, both,
// and plain, and lists of small objects whose keys are all escapes: the reader's scan alone
// and the whole reader beside the toolkit's parse, in processor time (targets: 1.5 and 2.5
// times); `bench_model_hostile keys` runs these alone.
//
// Last, what a peer's shape and rate of documents cost beyond its entries
// (`bench_model_hostile readers` runs these alone):
// - a flood: the fleet master publishes a locations document of 8192 goal poses and one of 10
//   in turn, from a thread of its own, as fast as it can, for 10 s. Targets: the peak resident
//   size grows by at most twice what one site at the cap grows it by, and the GUI thread is
//   idle (under 5 % of a core over 1 s) within 5 s of the flood's end;
// - 40 000 and 200 000 attributes on one element of a path-network document and of a bus
//   configuration, refused in at most twice the toolkit's parse of a document of that size in
//   the usual shape;
// - Accept writing the document of a site of 8192 goal poses, 4096 paths of 16 384 nodes and
//   256 areas: with the fleet master's far coordinates (every coordinate times 10^15), and with
//   every x beyond 8.99e307 m and every y beyond -8.99e307 m (where a coordinate in half metres
//   is beyond the largest double), in at most twice the time of the real site; with 256 combs of
//   64 corners whose bounds hold every goal pose in at most twice the real site's time per
//   megabyte written.
// Run from a release build.

#include "bench/consolebench.h"
#include "tests/common/peakmemory.h"
#include "tests/srcs/collidingkeys.h"
#include "tests/srcs/hostiledocuments.h"

#include "rpc/configuration/configuration.h"
#include "simfleet/simfleet.h"
#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/drawings/debugobjects.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/controller/jobcontainer.h"
#include "srcs/robots/masterrestclient.h"
#include "srcs/robots/mycom.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/site/path.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/pathnode.h"
#include "srcs/site/pathstatus.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcom.h"
#include "srcs/robots/robotcontainer.h"
#include "srcs/site/stationscontainer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QXmlStreamReader>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

using zel::simfleet::Document;
using zel::simfleet::SimFleet;
using namespace hostile;

using zel::bench::runFor;
using zel::bench::waitFor;

namespace {

enum class Parser { Json, Xml, Image, None };

QtMessageHandler previousHandler = nullptr;

// The rows' refusals are counted by the model itself; their warnings are not printed.
void quietWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && type != QtWarningMsg)
        previousHandler(type, context, message);
}

// The longest gap between two turns of the event loop, seen by a timer that fires on every turn.
class TurnWatch : public QObject
{
public:
    TurnWatch()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start(0);
    }
    double stopMs()
    {
        m_timer.stop();
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

double parserMs(Parser parser, const Document &document)
{
    // The million-entry rows share one document: its parse is timed once.
    static QHash<const char *, double> timed;
    const auto known = timed.constFind(document.json.constData());
    if (known != timed.constEnd())
        return *known;
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        switch (parser) {
        case Parser::Json: {
            QJsonParseError error;
            QJsonDocument parsed = QJsonDocument::fromJson(document.json, &error);
            Q_UNUSED(parsed);
            break;
        }
        case Parser::Xml: {
            QXmlStreamReader reader(document.json);
            while (!reader.atEnd())
                reader.readNext();
            break;
        }
        case Parser::Image: {
            QByteArray bytes = document.data.isEmpty() ? document.json : document.data;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            Q_UNUSED(reader.size());
            break;
        }
        case Parser::None:
            return -1;
        }
        best = std::min(best, double(clock.nsecsElapsed()) / 1e6);
    }
    timed.insert(document.json.constData(), best);
    return best;
}

// The robot table the fleet holds, with robot 99998 listed as well, and beside its list an
// object of keys that all collide in the toolkit's string hash: exactly as many values as
// the robot table takes.
QByteArray collidingRobotTable(const QByteArray &held)
{
    QJsonObject table = QJsonDocument::fromJson(held).object();
    QJsonArray lines = table.value(QStringLiteral("DATA")).toArray();
    lines.append(QJsonObject{{"id", 99998}, {"state", "idle"}});
    table.insert(QStringLiteral("DATA"), lines);
    int values = 1;
    for (const QJsonValue &line : lines)
        values += 1 + line.toObject().size();
    // The member "extra" itself, and its keys.
    const int keys = DocumentLimits::RobotTable.values() - values - 1;
    std::printf("The robot table with keys that collide: %d values, %d of them such keys\n",
                DocumentLimits::RobotTable.values(), keys);
    QByteArray json = QJsonDocument(table).toJson(QJsonDocument::Compact);
    json.chop(1);
    return json + ",\"extra\":" + collidingkeys::object(collidingkeys::keys(keys)) + "}";
}

// The bound of a million-entry row's growth of the peak resident size.
qint64 memoryLimit(qint64 bytes)
{
    return 6 * bytes + 48 * 1024 * 1024;
}

double mib(qint64 bytes)
{
    return double(bytes) / (1024 * 1024);
}

// The least time of the runs and the largest growth of the peak resident size, each run after
// the allocator has handed back what it could.
struct Cost
{
    double ms = 1e9;
    qint64 grown = -1;

    void add(const std::function<void()> &run)
    {
        malloc_trim(0);
        const bool reset = zel::test::resetPeakMemory();
        const qint64 resident = zel::test::peakMemory();
        QElapsedTimer clock;
        clock.start();
        run();
        ms = std::min(ms, double(clock.nsecsElapsed()) / 1e6);
        if (reset)
            grown = std::max(grown, zel::test::peakMemory() - resident);
    }
};

bool readerBesideToolkit(const QByteArray &colliding, const QByteArray &members)
{
    const QByteArray key = longKey(100 * 1000 * 1000);
    const QByteArray locations = validLocations(16 << 20, 500);
    struct Case
    {
        const char *name;
        const QByteArray &json;
        const ValueLimit &limit;
        double target; // of both ratios; 0 for none
    };
    const Case cases[] = {
        {"robot table with 65k colliding keys", colliding, DocumentLimits::RobotTable, 2},
        {"valid locations, 16 MiB", locations, DocumentLimits::Locations, 2},
        {"object of a million members (refused)", members, DocumentLimits::Plan, 0},
        {"one key of 100 MB", key, DocumentLimits::LocalisationMode, 1.5},
    };
    std::printf("\nThe JSON reader beside the toolkit's parse of the same bytes, in this thread (memory: growth of the "
                "peak resident size):\n");
    std::printf("%-40s %11s %10s %10s %7s %11s %11s %7s  %s\n", "row", "bytes", "reader ms", "parser ms", "ratio",
                "reader MiB", "parser MiB", "ratio", "target");
    bool allMet = true;
    for (const Case &c : cases) {
        quint64 comparisons = 0;
        // In turn, five times each, so that the machine's load falls on both alike.
        Cost reader;
        Cost parser;
        for (int run = 0; run < 5; ++run) {
            reader.add([&] {
                const JsonReader::Result read = JsonReader::parse(c.json, c.limit);
                comparisons = read.keyComparisons();
            });
            parser.add([&] {
                QJsonParseError error;
                const QJsonDocument parsed = QJsonDocument::fromJson(c.json, &error);
                Q_UNUSED(parsed);
            });
        }
        const double time = reader.ms / parser.ms;
        const double memory = parser.grown > 0 ? double(reader.grown) / double(parser.grown) : 0;
        char target[64] = "-";
        if (c.target > 0) {
            const bool met = time <= c.target && memory <= c.target;
            allMet = allMet && met;
            std::snprintf(target, sizeof target, "<= %.1f %s", c.target, met ? "met" : "MISSED");
        }
        std::printf("%-40s %11d %10.1f %10.1f %7.2f %11.1f %11.1f %7.2f  %s", c.name, int(c.json.size()), reader.ms,
                    parser.ms, time, mib(reader.grown), mib(parser.grown), memory, target);
        if (comparisons > 0)
            std::printf("  (%llu key comparisons)", static_cast<unsigned long long>(comparisons));
        std::printf("\n");
        std::fflush(stdout);
    }
    return allMet;
}

// An object of 16384 keys that share a prefix of about 1000 bytes, then differ in a number.
// `even` and `odd` spell the same prefix for the even and the odd keys.
QByteArray keysWithPrefix(const QByteArray &even, const QByteArray &odd)
{
    QByteArray json = "{";
    json.reserve(16384 * (std::max(even.size(), odd.size()) + 12));
    for (int i = 0; i < 16384; ++i)
        json += (i ? ",\"" : "\"") + (i % 2 ? odd : even) + QByteArray::number(i) + "\":1";
    return json + "}";
}

// A list of `objects` objects of `keys` keys each: `key` followed by the key's number within
// its object, or `key` alone for objects of one key.
QByteArray smallObjects(int objects, int keys, const QByteArray &key)
{
    QByteArray json = "[";
    json.reserve(objects * keys * (key.size() + 10));
    for (int o = 0; o < objects; ++o) {
        json += o ? ",{" : "{";
        for (int k = 0; k < keys; ++k)
            json += (k ? ",\"" : "\"") + key + (keys > 1 ? QByteArray::number(k) : QByteArray()) + "\":1";
        json += '}';
    }
    return json + "]";
}

// The least processor time of this thread over the runs, each after the allocator has handed
// back what it could. Beside the clock's time, it leaves out the time the thread waited for a
// processor, which on a loaded machine is most of it and falls on the runs unevenly.
struct ProcessorTime
{
    double ms = 1e9;

    static double now()
    {
        timespec time;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
    }

    void add(const std::function<void()> &run)
    {
        malloc_trim(0);
        const double start = now();
        run();
        ms = std::min(ms, now() - start);
    }
};

// The scan alone and the whole reader beside the toolkit's parse of the same bytes, for keys of
// every script and spelling, in objects of many keys and of one: the scan's cost must not
// depend on them. Targets: the scan within 1.5 times the parse, the reader (scan and parse)
// within 2.5 times, in this thread's processor time, the least of seven runs taken in turn.
bool keyShapesBesideToolkit()
{
    const QByteArray twoBytes = QByteArray("\xc3\xa9").repeated(500); // é
    const QByteArray fourBytes = QByteArray("\xf0\x9f\x98\x80").repeated(250); // U+1F600
    const QByteArray escaped = QByteArray("\\u00e9").repeated(166);
    const QByteArray newLines = QByteArray("\\n").repeated(1500);
    const QByteArray tabReturns = QByteArray("\\t\\r").repeated(750);
    const struct
    {
        const char *name;
        QByteArray json;
    } cases[] = {
        {"raw two-byte (500 x U+00E9)", keysWithPrefix(twoBytes, twoBytes)},
        {"raw four-byte (250 x U+1F600)", keysWithPrefix(fourBytes, fourBytes)},
        {"escaped (166 x \\u00e9)", keysWithPrefix(escaped, escaped)},
        {"raw and escaped (250 x U+00E9)", keysWithPrefix(twoBytes.left(500), QByteArray("\\u00e9").repeated(250))},
        {"plain ASCII (1000 x a)", keysWithPrefix(QByteArray(1000, 'a'), QByteArray(1000, 'a'))},
        {"16384 x 1 key: 1500 x \\n", smallObjects(16384, 1, newLines)},
        {"16384 x 1 key: 750 x \\t\\r", smallObjects(16384, 1, tabReturns)},
        {"1000 x 16 keys: 1500 x \\n", smallObjects(1000, 16, newLines)},
        {"16384 x 1 key: 500 x \\u00e9", smallObjects(16384, 1, QByteArray("\\u00e9").repeated(500))},
    };
    std::printf("\nObjects of 16384 keys with a common prefix, then lists of small objects, the scan alone and the "
                "reader beside the toolkit's parse of the same bytes (processor time, least of seven runs in turn):\n");
    std::printf("%-34s %10s %9s %9s %9s %7s %7s  %s\n", "keys", "bytes", "scan ms", "reader ms", "parse ms",
                "scan", "reader", "target");
    bool allMet = true;
    for (const auto &c : cases) {
        ProcessorTime scan;
        ProcessorTime reader;
        ProcessorTime parser;
        for (int run = 0; run < 7; ++run) {
            scan.add([&] {
                if (JsonReader::scanOnly(c.json, DocumentLimits::RobotTable) != JsonReader::Refusal::None)
                    std::fprintf(stderr, "%s: refused\n", c.name);
            });
            reader.add([&] { JsonReader::parse(c.json, DocumentLimits::RobotTable); });
            parser.add([&] {
                QJsonParseError error;
                const QJsonDocument parsed = QJsonDocument::fromJson(c.json, &error);
                Q_UNUSED(parsed);
            });
        }
        const double scanRatio = scan.ms / parser.ms;
        const double readerRatio = reader.ms / parser.ms;
        const bool met = scanRatio <= 1.5 && readerRatio <= 2.5;
        allMet = allMet && met;
        std::printf("%-34s %10d %9.1f %9.1f %9.1f %7.2f %7.2f  <= 1.5, <= 2.5 %s\n", c.name, int(c.json.size()), scan.ms,
                    reader.ms, parser.ms, scanRatio, readerRatio, met ? "met" : "MISSED");
        std::fflush(stdout);
    }
    return allMet;
}

bool byteOrderMarkRepeated(SimFleet &sim, RobotContainer &robots)
{
    const Document document{QStringLiteral("smartrobotinfo"), byteOrderMarkKeys(), {}, {}};
    const quint64 start = DocumentLimits::RobotTable.refusals();
    malloc_trim(0);
    zel::test::resetPeakMemory();
    const qint64 before = zel::test::peakMemory();
    qint64 afterTenth = -1;
    qint64 afterLast = -1;
    for (int i = 1; i <= 100; ++i) {
        sim.publish(document);
        if (!waitFor([&] { return DocumentLimits::RobotTable.refusals() >= start + quint64(i); }, 30000)) {
            std::fprintf(stderr, "byte-order mark: document %d not refused in time\n", i);
            return false;
        }
        if (i == 10)
            afterTenth = zel::test::peakMemory();
    }
    afterLast = zel::test::peakMemory();
    const bool met = afterTenth > 0 && afterLast - afterTenth <= 8 * 1024 * 1024;
    std::printf("\nA robot table with a key written with an escaped and a raw byte-order mark, %d bytes, sent 100 "
                "times: peak resident size %.1f MiB before, %.1f MiB after the 10th, %.1f MiB after the 100th, "
                "%+.1f MiB (target <= 8 MiB) %s; %d robots held\n",
                int(document.json.size()), mib(before), mib(afterTenth), mib(afterLast), mib(afterLast - afterTenth),
                met ? "met" : "MISSED", robots.count());
    std::fflush(stdout);
    return met;
}


// Where a site's coordinates go: a coordinate of the real site times `scale`, moved by the
// axis's offset. The goal poses and the network's nodes go through the same arithmetic, so a
// node on a goal pose stays exactly on it.
struct Placement
{
    double scale = 1;
    double xOffset = 0;
    double yOffset = 0;

    double x(double v) const { return xOffset + v * scale; }
    double y(double v) const { return yOffset + v * scale; }
};

QByteArray coordinate(double v)
{
    return QByteArray::number(v, 'g', 17);
}

// A locations document of `count` goal poses, ids from 1, on a grid 1.5 m apart, placed.
QByteArray goalPoseSite(int count, const Placement &placement = Placement())
{
    QByteArray json = "{\"DATA\":[";
    json.reserve(count * 64);
    for (int i = 0; i < count; ++i) {
        json += (i ? ",{\"id\":" : "{\"id\":") + QByteArray::number(i + 1) + ",\"x\":"
            + coordinate(placement.x((i % 128) * 1.5)) + ",\"y\":" + coordinate(placement.y((i / 128) * 1.5))
            + ",\"phi\":90,\"type\":\"pose\"}";
    }
    return json + "]}";
}

// The GUI thread's time on a processor while the event loop runs for ms.
double guiProcessorMs(int ms)
{
    const double start = ProcessorTime::now();
    runFor(ms);
    return ProcessorTime::now() - start;
}

// Locations documents of 8192 goal poses and of 10 in turn, from a thread of the bench's
// own, as fast as the fleet publishes them.
bool flood(SimFleet &sim, GoalPoseContainer &goalPoses)
{
    const int most = DocumentLimits::MaxGoalPoses;
    const Document none{QStringLiteral("smartlocations"), "{\"DATA\":[]}", {}, {}};
    const Document site{QStringLiteral("smartlocations"), goalPoseSite(most), {}, {}};
    const Document few{QStringLiteral("smartlocations"), goalPoseSite(10), {}, {}};
    const auto settle = [&](const Document &document, int count) {
        sim.publish(document);
        waitFor([&] { return goalPoses.count() == count; }, 30000);
        // What leaves is deleted on the turns after.
        runFor(2000);
        malloc_trim(0);
    };

    // One site at the cap, from none.
    settle(none, 0);
    zel::test::resetPeakMemory();
    const qint64 before = zel::test::peakMemory();
    sim.publish(site);
    waitFor([&] { return goalPoses.count() == most; }, 30000);
    runFor(500);
    const qint64 oneSite = zel::test::peakMemory() - before;

    settle(none, 0);
    const bool reset = zel::test::resetPeakMemory();
    const qint64 start = zel::test::peakMemory();
    int read = 0;
    QObject counting;
    QObject::connect(&goalPoses, &GoalPoseContainer::countChanged, &counting, [&read] { ++read; });
    std::atomic<bool> stop{false};
    std::atomic<int> published{0};
    std::thread flooder([&] {
        while (!stop) {
            sim.publish(site);
            sim.publish(few);
            published += 2;
        }
    });
    const int floodMs = 10000;
    const double floodGuiMs = guiProcessorMs(floodMs);
    stop = true;
    flooder.join();

    // The GUI thread's time over each second after the flood, in steps of 250 ms: idle once a
    // second of them took less than 5 % of a core.
    const int step = 250;
    const int waitMs = 30000;
    QVector<double> steps;
    double idleAfter = -1;
    double lastSecond = 0;
    for (int t = step; t <= waitMs && idleAfter < 0; t += step) {
        steps << guiProcessorMs(step);
        if (steps.size() < 1000 / step)
            continue;
        lastSecond = 0;
        for (int i = steps.size() - 1000 / step; i < steps.size(); ++i)
            lastSecond += steps.at(i);
        if (lastSecond < 50)
            idleAfter = t / 1000.0;
    }
    const qint64 grown = reset ? zel::test::peakMemory() - start : -1;
    const bool memoryMet = grown >= 0 && oneSite > 0 && grown <= 2 * oneSite;
    const bool idleMet = idleAfter >= 0 && idleAfter <= 5;
    char idle[64];
    if (idleAfter >= 0)
        std::snprintf(idle, sizeof idle, "idle %.2f s after its end", idleAfter);
    else
        std::snprintf(idle, sizeof idle, "not idle %d s after its end (%.0f ms of the last second)", waitMs / 1000,
                      lastSecond);
    std::printf("\nA flood of locations documents of %d and of 10 goal poses in turn, %d s (load %s):\n", most,
                floodMs / 1000, qPrintable(zel::bench::loadAverage()));
    std::printf("  %d documents published, %d read; the GUI thread busy %.0f %% of the flood\n", published.load(), read,
                100 * floodGuiMs / floodMs);
    std::printf("  peak resident size grown %.1f MiB against %.1f MiB for one site at the cap (%.2f times; target <= 2) "
                "%s\n",
                mib(grown), mib(oneSite), oneSite > 0 ? double(grown) / double(oneSite) : 0.0,
                memoryMet ? "met" : "MISSED");
    std::printf("  GUI thread %s (target: under 5 %% of a core over 1 s within 5 s) %s\n", idle,
                idleMet ? "met" : "MISSED");
    std::fflush(stdout);
    settle(none, 0);
    return memoryMet && idleMet;
}

// `count` attributes on one tag, with the names the tag's own ones would have after them.
QByteArray attributes(int count)
{
    QByteArray out;
    out.reserve(count * 12);
    for (int i = 0; i < count; ++i)
        out += " a" + QByteArray::number(i) + "=\"1\"";
    return out;
}

// A bus configuration of about `bytes` in its usual shape: items of topics and their companions.
QByteArray usualConfiguration(int bytes)
{
    QByteArray xml = "<configuration>\n";
    for (int i = 0; xml.size() < bytes; ++i) {
        xml += " <item id=\"" + QByteArray::number(i) + "\" name=\"zel_veldo_rpc_topic_" + QByteArray::number(i)
            + "\" serveronly=\"true\" permanent=\"true\"/>\n";
    }
    return xml + "</configuration>\n";
}

double xmlParseMs(const QByteArray &xml)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        QXmlStreamReader reader(xml);
        while (!reader.atEnd())
            reader.readNext();
        best = std::min(best, double(clock.nsecsElapsed()) / 1e6);
    }
    return best;
}

// The least time of up to three runs; one when the first takes longer than 10 s.
double leastMs(const std::function<void()> &run)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        run();
        best = std::min(best, double(clock.nsecsElapsed()) / 1e6);
        if (best > 10000)
            break;
    }
    return best;
}

bool manyAttributes(PathNetwork &network)
{
    const QByteArray emptyNetwork = "<root/>";
    std::printf("\nMany attributes on one element, refused, beside the toolkit's parse of a document of that size "
                "in the usual shape (load %s):\n",
                qPrintable(zel::bench::loadAverage()));
    std::printf("%-44s %10s %12s %10s %7s  %s\n", "row", "bytes", "refused ms", "parse ms", "ratio", "target");
    bool allMet = true;
    for (const int count : {40000, 200000}) {
        const QByteArray path = "<root><paths><path id=\"1\" direction=\"1\" width=\"1\"" + attributes(count - 3)
                                + "><nodes><node id=\"1\"><x>1</x><y>1</y></node></nodes></path></paths><areas/></root>";
        const QByteArray item = "<configuration><item id=\"1\" name=\"t\"" + attributes(count - 2) + "/></configuration>";
        const struct
        {
            QString name;
            const QByteArray &xml;
            QByteArray usual;
            std::function<void()> read;
        } rows[] = {
            {QStringLiteral("path network, %1 on a path").arg(count), path, validPathNetwork(path.size()),
             [&] {
                 network.setNetwork(path);
                 network.setNetwork(emptyNetwork);
             }},
            {QStringLiteral("bus configuration, %1 on an item").arg(count), item, usualConfiguration(item.size()),
             [&] {
                 zel::rpc::configuration::Configuration configuration;
                 configuration.load(item);
             }},
        };
        for (const auto &row : rows) {
            const double refused = leastMs(row.read);
            const double parse = xmlParseMs(row.usual);
            const bool met = refused <= 2 * parse;
            allMet = allMet && met;
            std::printf("%-44s %10d %12.1f %10.1f %7.2f  <= 2 %s\n", qPrintable(row.name), int(row.xml.size()), refused,
                        parse, refused / parse, met ? "met" : "MISSED");
            std::fflush(stdout);
        }
    }
    return allMet;
}

// A path-network document of 4096 paths of 4 nodes on the goal poses of goalPoseSite() and
// between them, and 256 areas: small squares of 4 corners on a real site, or combs of 64
// corners whose bounds hold every goal pose; every coordinate placed as the goal poses are.
QByteArray siteNetwork(const Placement &placement, bool combs)
{
    QByteArray xml = "<root>\n <paths>\n";
    for (int p = 0; p < 4096; ++p) {
        xml += "  <path id=\"" + QByteArray::number(p + 1) + "\" direction=\"1\" width=\"1\">\n   <nodes>\n";
        const int row = p / 64;
        const int column = (p % 64) * 2;
        for (int n = 0; n < 4; ++n) {
            // On a goal pose at every other node, between two at the others.
            const double x = (column + n * 0.5) * 1.5;
            xml += "    <node id=\"" + QByteArray::number(n + 1) + "\"><x>" + coordinate(placement.x(x)) + "</x><y>"
                + coordinate(placement.y(row * 1.5)) + "</y></node>\n";
        }
        xml += "   </nodes>\n  </path>\n";
    }
    xml += " </paths>\n <areas>\n";
    const double width = 127 * 1.5;
    const double height = 63 * 1.5;
    for (int a = 0; a < 256; ++a) {
        QVector<QPointF> corners;
        if (combs) {
            // A base below the goal poses and 15 narrow teeth up through them, past the top: the
            // bounds hold every goal pose and the teeth about one in eight, so that what costs
            // is asking about each goal pose more than writing those inside.
            const double shift = a * 0.01;
            corners << QPointF(-1, -2) << QPointF(width + 1, -2);
            const int teeth = 15;
            const double pitch = (width + 2) / teeth;
            for (int t = teeth - 1; t >= 0; --t) {
                const double left = -1 + t * pitch + shift;
                const double right = left + pitch / 8;
                corners << QPointF(right, -1) << QPointF(right, height + 1) << QPointF(left, height + 1)
                        << QPointF(left, -1);
            }
            corners << QPointF(-1, -1.5) << QPointF(-1.5, -1.75);
        } else {
            const double x = (a % 16) * 12.0;
            const double y = (a / 16) * 6.0;
            corners << QPointF(x, y) << QPointF(x + 2.9, y) << QPointF(x + 2.9, y + 2.9) << QPointF(x, y + 2.9);
        }
        xml += "  <area id=\"" + QByteArray::number(a) + "\">";
        for (const QPointF &c : qAsConst(corners))
            xml += "<point x=\"" + coordinate(placement.x(c.x())) + "\" y=\"" + coordinate(placement.y(c.y())) + "\"/>";
        xml += "</area>\n";
    }
    return xml + " </areas>\n</root>\n";
}

bool acceptCosts(GoalPoseContainer &goalPoses, PathNetwork &network)
{
    struct Row
    {
        const char *name;
        Placement placement;
        bool combs;
        double ms = 0;
        int bytes = 0;
    };
    // Beyond half the largest double (8.99e307) a coordinate in half metres is no longer a
    // double: the site's 190 by 95 m stretched 4e305 times, every x beyond 8.99e307 and
    // every y beyond -8.99e307, none beyond the largest double.
    Row rows[] = {
        {"real site", Placement(), false},
        {"far coordinates (times 10^15)", Placement{1e15, 0, 0}, false},
        {"256 combs holding every goal pose", Placement(), true},
        {"x beyond 8.99e307, y beyond -8.99e307", Placement{4e305, 9e307, -1.6e308}, false},
    };
    std::printf("\nAccept: the path-network document of 8192 goal poses, 4096 paths of 16384 nodes and 256 areas "
                "written (load %s):\n",
                qPrintable(zel::bench::loadAverage()));
    // "named": the goal poses the document names at nodes and in areas, the same on every site
    // but the combs, so that a far site's document is as much work as the real one's.
    std::printf("%-38s %10s %11s %10s %10s  %s\n", "row", "bytes", "named", "ms", "ms/MB", "target");
    bool allMet = true;
    for (Row &row : rows) {
        goalPoses.load(goalPoseSite(DocumentLimits::MaxGoalPoses, row.placement));
        network.setNetwork(siteNetwork(row.placement, row.combs));
        runFor(200);
        QByteArray written;
        row.ms = leastMs([&] { written = network.save(); });
        row.bytes = written.size();
        const double perMb = row.ms / (row.bytes / 1e6);
        char target[96] = "";
        if (&row == &rows[1] || &row == &rows[3]) {
            const bool met = row.ms <= 2 * rows[0].ms;
            allMet = allMet && met;
            std::snprintf(target, sizeof target, "<= 2 x real site (%.1f ms) %s", 2 * rows[0].ms, met ? "met" : "MISSED");
        } else if (&row == &rows[2]) {
            const double realPerMb = rows[0].ms / (rows[0].bytes / 1e6);
            const bool met = perMb <= 2 * realPerMb;
            allMet = allMet && met;
            std::snprintf(target, sizeof target, "<= 2 x real site per MB (%.1f ms/MB) %s", 2 * realPerMb,
                          met ? "met" : "MISSED");
        }
        const QByteArray named = QByteArray::number(written.count(" posid=\"")) + "+"
                                 + QByteArray::number(written.count("<pose id=\""));
        std::printf("%-38s %10d %11s %10.1f %10.1f  %s\n", row.name, row.bytes, named.constData(), row.ms, perMb,
                    target);
        std::fflush(stdout);
    }
    goalPoses.load("{\"DATA\":[]}");
    network.setNetwork("<root/>");
    runFor(2000);
    return allMet;
}

bool readerCosts(SimFleet &sim, GoalPoseContainer &goalPoses, PathNetwork &network)
{
    bool allMet = flood(sim, goalPoses);
    allMet = manyAttributes(network) && allMet;
    allMet = acceptCosts(goalPoses, network) && allMet;
    return allMet;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // "keys": the objects of keys with a common prefix alone.
    if (app.arguments().value(1) == QLatin1String("keys"))
        return keyShapesBesideToolkit() ? 0 : 2;
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("ZEL GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("Ambrix hostile benchmark"));
    QSettings().clear();
    previousHandler = qInstallMessageHandler(quietWarnings);

    SimFleet::Options options;
    options.robots = 1;
    SimFleet sim(options);
    QString error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "no simulated fleet: %s\n", qPrintable(error));
        return 1;
    }
    MyCom com;
    com.setServerAddress(sim.masterEndpoint());
    DebugObjects registry;
    RobotContainer robots;
    JobContainer jobs;
    PathStatus pathStatus;
    GoalPoseContainer goalPoses;
    StationsContainer stations;
    PathNetwork network;
    NavAreaContainer areas;
    MyAmbrix4 fleet;
    com.establishConnection();
    // Stations are read once station types are known; the catalogue row hands its body over
    // as the HTTP reply's.
    MasterRestClient catalogue(&com);
    catalogue.takeCatalogue(R"({"station-types":[{"type-name":"Lathe"}]})");
    const auto robot = [&] { return robots.findRobot(sim.robotId(0)); };
    if (!waitFor([&] { return robot() && !network.paths().isEmpty() && goalPoses.count() > 0; }, 30000)) {
        std::fprintf(stderr, "the model did not fill\n");
        return 1;
    }
    robot()->setScanEnabled(true);
    robot()->setShowImage0(true);
    robot()->setCostMapEnabled(true);
    waitFor([&] { return !robot()->image0().isNull() && !robot()->costMapImage().isNull(); }, 30000);
    sim.holdDocuments(true);
    runFor(500);
    if (app.arguments().value(1) == QLatin1String("readers"))
        return readerCosts(sim, goalPoses, network) ? 0 : 2;

    QImage mono(10000, 10000, QImage::Format_Mono);
    mono.fill(0);
    QImage part(3000, 3000, QImage::Format_Mono);
    part.fill(0);
    const QByteArray partFile = imageFile(part, "PNG");

    struct Row
    {
        const char *name;
        int peer;
        Document document;
        Parser parser;
        bool valid;
        // Done when the model has taken it; `run` tells one repetition from the next.
        std::function<bool(int run)> taken;
        // Published before each repetition, so that the document differs from the one the model holds.
        Document before;
        // A million-entry row: the limit that refuses it; its peak memory is measured too.
        const ValueLimit *limit = nullptr;
    };
    const auto networkOf = [&](int paths, bool nested) {
        return [&network, paths, nested](int) {
            const auto held = network.paths();
            if (held.size() != paths)
                return false;
            return !nested || held.first()->nodeList().value(0)->position() == QPointF(1111111111, 2);
        };
    };
    const Document emptyNetwork{QStringLiteral("pathnetwork"), "<root/>", {}, {}};
    const Document noLocations{QStringLiteral("smartlocations"), "{\"DATA\":[]}", {}, {}};
    const QByteArray nested = nestedPathNetwork(1 << 20);
    const QByteArray validNetwork = validPathNetwork(1 << 20);
    const Document heldTable = sim.document(QStringLiteral("smartrobotinfo"));
    const QByteArray colliding = collidingRobotTable(heldTable.json);
    QVector<Row> rows;
    rows << Row{"nested path-network coordinates, 1 MB", SimFleet::Master,
                Document{QStringLiteral("pathnetwork"), nested, {}, {}}, Parser::Xml, false, networkOf(1, true),
                emptyNetwork};
    rows << Row{"valid path network, 1 MB", SimFleet::Master,
                Document{QStringLiteral("pathnetwork"), validNetwork, {}, {}}, Parser::Xml, true,
                networkOf(validNetwork.count("<path "), false), emptyNetwork};
    rows << Row{"JSON nested 16 MiB deep", SimFleet::Master,
                Document{QStringLiteral("smartlocations"), QByteArray(16 << 20, '['), {}, {}}, Parser::Json, false,
                [refused = DocumentLimits::Locations.refusals()](int run) {
                    return DocumentLimits::Locations.refusals() == refused + quint64(run) + 1;
                },
                noLocations};
    // The goal poses of a site, with names long enough for the bytes: the parse and the
    // reader's scan of 16 MiB, not the model's work on each goal pose.
    const int poses = 500;
    rows << Row{"valid locations JSON, 16 MiB", SimFleet::Master,
                Document{QStringLiteral("smartlocations"), validLocations(16 << 20, poses), {}, {}}, Parser::Json, true,
                [&](int) { return goalPoses.count() == poses; }, noLocations};
    rows << Row{"robot table with 65k keys that collide in the toolkit's hash", SimFleet::Master,
                Document{QStringLiteral("smartrobotinfo"), colliding, {}, {}}, Parser::Json, true,
                [&](int) { return robots.findRobot(99998) != nullptr; }, heldTable};
    rows << Row{"laser scan of 4 M ranges", 0,
                Document{QStringLiteral("scan0"), QByteArray("{\"range_max\":30}"), QByteArray(16 << 20, '\0'), {}},
                Parser::None, false, [&](int run) { return int(robot()->robotCom()->refusedScans()) == run + 1; },
                Document()};
    rows << Row{"camera frame: truncated JPEG of 10000 x 10000", 0,
                Document{QStringLiteral("image0"), zel::simfleet::jpegHeaderClaiming(10000, 10000), {}, {}},
                Parser::Image, false, [&](int) { return robot()->robotCom()->isCameraIdle(); }, Document()};
    rows << Row{"master drawing: BMP header of 10000 x 10000", SimFleet::Master,
                drawing(QStringLiteral("bmp"), bmpHeader()), Parser::Image, false,
                [&](int) { return !registry.isLoading(-1); }, Document()};
    rows << Row{"cost map: one-bit PNG of 10000 x 10000", 0, costMap(imageFile(mono, "PNG")), Parser::Image, false,
                [&](int) { return robot()->robotCom()->isCostMapIdle(); }, Document()};
    rows << Row{"robot drawings adding up beyond the budget", 0, drawings({partFile, partFile}), Parser::Image,
                false, [&](int) { return !registry.isLoading(robot()->id()); }, Document()};

    // The peer that stands for the station-type catalogue's HTTP reply.
    const int cataloguePeer = -2;
    const QByteArray million = millionEntries();
    const QByteArray members = millionMembers();
    struct Kind
    {
        const char *name;
        int peer;
        QString topic;
        const ValueLimit &limit;
    };
    const Kind kinds[] = {
        {"robot table", SimFleet::Master, QStringLiteral("smartrobotinfo"), DocumentLimits::RobotTable},
        {"localisation mode", SimFleet::Master, QStringLiteral("localizationMode"), DocumentLimits::LocalisationMode},
        {"own robot id", SimFleet::Master, QStringLiteral("smartmyrobotid"), DocumentLimits::OwnRobotId},
        {"command response", SimFleet::Master, QStringLiteral("fleetcom_response"), DocumentLimits::CommandResponse},
        {"map directory", SimFleet::Master, SimServer::channelTopic(35), DocumentLimits::Maps},
        {"locations", SimFleet::Master, QStringLiteral("smartlocations"), DocumentLimits::Locations},
        {"stations", SimFleet::Master, QStringLiteral("smartstations"), DocumentLimits::Stations},
        {"station-type catalogue", cataloguePeer, QString(), DocumentLimits::StationTypes},
        {"job list", SimFleet::Master, QStringLiteral("smartjoblist"), DocumentLimits::Jobs},
        {"path-status layout", SimFleet::Master, QStringLiteral("mclayout"), DocumentLimits::PathLayout},
        {"path status", SimFleet::Master, QStringLiteral("mcstatus"), DocumentLimits::PathStatuses},
        {"drawings of the fleet master", SimFleet::Master, SimServer::channelTopic(34), DocumentLimits::Drawings},
        {"drawings of a robot", 0, SimServer::channelTopic(34), DocumentLimits::Drawings},
        {"carrot and corridor", 0, SimServer::channelTopic(1), DocumentLimits::Carrot},
        {"persons", 0, SimServer::channelTopic(2), DocumentLimits::Persons},
        {"navigation plan", 0, SimServer::channelTopic(32), DocumentLimits::Plan},
        {"cost map", 0, SimServer::channelTopic(36), DocumentLimits::CostMap},
        {"log list", 0, SimServer::channelTopic(4), DocumentLimits::RobotLogs},
    };
    for (const Kind &kind : kinds) {
        // A refused document is not held, so the same one is read again, but for those whose
        // bytes are compared with the last ones first: an empty list comes between.
        const Document empty{kind.topic, "{\"DATA\":[]}", {}, {}};
        const bool compared = kind.topic == QLatin1String("smartlocations")
                              || kind.topic == QLatin1String("smartstations") || kind.topic == QLatin1String("smartjoblist");
        // A cost map is read only with its payload.
        const QByteArray payload = kind.topic == SimServer::channelTopic(36) ? QByteArray("payload") : QByteArray();
        rows << Row{kind.name, kind.peer, Document{kind.topic, million, payload, {}}, Parser::Json, true, nullptr,
                    compared ? empty : Document(), &kind.limit};
    }
    for (const Kind &kind : kinds) {
        const Document empty{kind.topic, "{\"DATA\":[]}", {}, {}};
        const bool compared = kind.topic == QLatin1String("smartlocations")
                              || kind.topic == QLatin1String("smartstations") || kind.topic == QLatin1String("smartjoblist");
        const QByteArray payload = kind.topic == SimServer::channelTopic(36) ? QByteArray("payload") : QByteArray();
        rows << Row{kind.name, kind.peer, Document{kind.topic, members, payload, {}}, Parser::Json, true, nullptr,
                    compared ? empty : Document(), &kind.limit};
    }

    TurnWatch watch;
    bool allMet = true;
    const char *header = nullptr;
    for (const Row &row : rows) {
        if (row.limit && header != row.document.json.constData()) {
            header = row.document.json.constData();
            std::printf("\nThe %s, %d bytes, as each kind of document (memory: growth of the peak resident size, fleet "
                        "side included, and its limit):\n",
                        header == million.constData() ? "document of a million entries" : "object of a million members",
                        int(row.document.json.size()));
            std::printf("%-48s %10s %12s %12s %7s %11s %11s  %s\n", "row", "bytes", "parser ms", "longest ms", "ratio",
                        "memory MiB", "limit MiB", "target");
        } else if (&row == &rows.first()) {
            std::printf("%-48s %10s %12s %12s  %s\n", "row", "bytes", "parser ms", "longest ms", "target");
        }
        double longest = 1e9;
        qint64 grown = -1;
        for (int run = 0; run < 3; ++run) {
            if (!row.before.topic.isEmpty()) {
                sim.publish(row.before, row.peer);
                runFor(300);
            }
            runFor(100);
            // A million-entry row is done when its limit has refused it.
            const quint64 refused = row.limit ? row.limit->refusals() : 0;
            // What the allocator keeps of the rows before is given back, so that the peak
            // grows by what this one takes.
            if (row.limit)
                malloc_trim(0);
            const bool reset = zel::test::resetPeakMemory();
            const qint64 resident = zel::test::peakMemory();
            // The fleet's publish runs in its own thread while this one waits (for a scan of
            // 4 M ranges a few hundred ms of converting and sending): that is the peer's time,
            // not the model's. The model takes the frame only on a later turn of this thread.
            if (row.peer != cataloguePeer)
                sim.publish(row.document, row.peer);
            else
                QTimer::singleShot(0, &catalogue, [&] { catalogue.takeCatalogue(row.document.json); });
            watch.start();
            // The frame must have arrived before "idle" means done.
            runFor(150);
            const bool done = waitFor([&] { return row.limit ? row.limit->refusals() > refused : row.taken(run); }, 30000);
            runFor(100);
            const double ms = watch.stopMs();
            if (!done)
                std::fprintf(stderr, "%s: not taken in time\n", row.name);
            longest = std::min(longest, ms);
            grown = std::max(grown, reset ? zel::test::peakMemory() - resident : -1);
        }
        const double parser = parserMs(row.parser, row.document);
        const double bytes = double(row.document.json.size() + row.document.data.size());
        if (row.limit) {
            const qint64 memory = memoryLimit(row.document.json.size());
            const bool met = longest <= 2 * parser && grown >= 0 && grown <= memory;
            allMet = allMet && met;
            std::printf("%-48s %10.0f %12.2f %12.1f %7.4f %11.1f %11.1f  %s\n", row.name, bytes, parser, longest,
                        longest / parser, mib(grown), mib(memory), met ? "met" : "MISSED");
            std::fflush(stdout);
            continue;
        }
        const double bound = row.valid ? std::max(2 * parser, 50.0) : 50;
        const bool met = longest <= bound;
        allMet = allMet && met;
        char target[64];
        if (row.valid)
            std::snprintf(target, sizeof target, "<= 2 x parser or 50 (%.1f ms) %s", bound, met ? "met" : "MISSED");
        else
            std::snprintf(target, sizeof target, "<= 50 ms %s", met ? "met" : "MISSED");
        if (parser < 0)
            std::printf("%-48s %10.0f %12s %12.1f  %s\n", row.name, bytes, "-", longest, target);
        else
            std::printf("%-48s %10.0f %12.2f %12.1f  %s\n", row.name, bytes, parser, longest, target);
        std::fflush(stdout);
    }

    allMet = readerBesideToolkit(colliding, members) && allMet;
    allMet = keyShapesBesideToolkit() && allMet;
    allMet = byteOrderMarkRepeated(sim, robots) && allMet;
    allMet = readerCosts(sim, goalPoses, network) && allMet;
    return allMet ? 0 : 2;
}
