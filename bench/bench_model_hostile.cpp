// The GUI thread's longest turn while a running model takes hostile documents and frames from
// the simulated fleet (in this process, on its own thread), beside the toolkit parser's own
// time on the same bytes (QJsonDocument for JSON, QXmlStreamReader for XML, the image reader's
// header for images; a scan has no parser). Targets: no turn longer than 50 ms for a hostile
// row; for a valid document of the same size, the longest turn at most twice the parser's time.
// Each row runs three times; the smallest of the longest turns is printed. Run from a release
// build.

#include "bench/consolebench.h"
#include "tests/srcs/hostiledocuments.h"

#include "simfleet/simfleet.h"
#include "srcs/drawings/debugobjects.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/controller/jobcontainer.h"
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
#include <QImageReader>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <functional>

using zel::simfleet::Document;
using zel::simfleet::SimFleet;
using namespace hostile;

using zel::bench::runFor;
using zel::bench::waitFor;

namespace {

enum class Parser { Json, Xml, Image, None };

int refusedLocations = 0;
QtMessageHandler previousHandler = nullptr;

void countRefusals(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("locations document refused")))
        ++refusedLocations;
    else if (type != QtDebugMsg && type != QtInfoMsg && type != QtWarningMsg)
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
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("ZEL GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("Ambrix hostile benchmark"));
    QSettings().clear();
    previousHandler = qInstallMessageHandler(countRefusals);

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
    QVector<Row> rows;
    rows << Row{"nested path-network coordinates, 1 MB", SimFleet::Master,
                Document{QStringLiteral("pathnetwork"), nested, {}, {}}, Parser::Xml, false, networkOf(1, true),
                emptyNetwork};
    rows << Row{"valid path network, 1 MB", SimFleet::Master,
                Document{QStringLiteral("pathnetwork"), validNetwork, {}, {}}, Parser::Xml, true,
                networkOf(validNetwork.count("<path "), false), emptyNetwork};
    rows << Row{"JSON nested 16 MiB deep", SimFleet::Master,
                Document{QStringLiteral("smartlocations"), QByteArray(16 << 20, '['), {}, {}}, Parser::Json, false,
                [](int run) { return refusedLocations == run + 1; }, noLocations};
    rows << Row{"valid locations JSON, 16 MiB", SimFleet::Master,
                Document{QStringLiteral("smartlocations"), validLocations(16 << 20), {}, {}}, Parser::Json, true,
                [&](int) { return goalPoses.count() == 1; }, noLocations};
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

    std::printf("%-48s %10s %12s %12s  %s\n", "row", "bytes", "parser ms", "longest ms", "target");
    TurnWatch watch;
    bool allMet = true;
    for (const Row &row : rows) {
        double longest = 1e9;
        for (int run = 0; run < 3; ++run) {
            if (!row.before.topic.isEmpty()) {
                sim.publish(row.before, row.peer);
                runFor(300);
            }
            runFor(100);
            // The fleet's publish runs in its own thread while this one waits (for a scan of
            // 4 M ranges a few hundred ms of converting and sending): that is the peer's time,
            // not the model's. The model takes the frame only on a later turn of this thread.
            sim.publish(row.document, row.peer);
            watch.start();
            // The frame must have arrived before "idle" means done.
            runFor(150);
            const bool done = waitFor([&] { return row.taken(run); }, 30000);
            runFor(100);
            const double ms = watch.stopMs();
            if (!done)
                std::fprintf(stderr, "%s: not taken in time\n", row.name);
            longest = std::min(longest, ms);
        }
        const double parser = parserMs(row.parser, row.document);
        const double bytes = double(row.document.json.size() + row.document.data.size());
        const bool met = row.valid ? longest <= 2 * parser : longest <= 50;
        allMet = allMet && met;
        char target[64];
        if (row.valid)
            std::snprintf(target, sizeof target, "<= 2 x parser (%.1f ms) %s", 2 * parser, met ? "met" : "MISSED");
        else
            std::snprintf(target, sizeof target, "<= 50 ms %s", met ? "met" : "MISSED");
        if (parser < 0)
            std::printf("%-48s %10.0f %12s %12.1f  %s\n", row.name, bytes, "-", longest, target);
        else
            std::printf("%-48s %10.0f %12.2f %12.1f  %s\n", row.name, bytes, parser, longest, target);
        std::fflush(stdout);
    }
    return allMet ? 0 : 2;
}
