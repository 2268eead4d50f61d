// Hostile documents and frames, each sent by the simulated fleet to a running model: the model
// refuses or bounds them, the process's peak memory stays within a small multiple of the bytes
// sent plus a fixed allowance (for images, plus the robot's pixel budget), and what the model
// held before is still held. Each kind of JSON document is taken with exactly as many values
// as its limit allows and refused with one more, which its reader then handles as a document
// that does not parse.
//
// The memory bound is checked in builds without the address sanitizer only: its shadow memory
// and redzones scale allocations by a factor of their own. The sanitizer build runs the same
// rows for everything else.

#include "tests/common/peakmemory.h"
#include "tests/common/privatesettings.h"
#include "tests/common/testmain.h"
#include "tests/common/testtiming.h"
#include "tests/srcs/hostiledocuments.h"
#include "tests/srcs/modelobjects.h"

#include "simfleet/hostile.h"
#include "simfleet/simfleet.h"
#include "simfleet/simserver.h"
#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/controller/job.h"
#include "srcs/drawings/debugobject.h"
#include "srcs/drawings/debugobjects.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/drawings/imagedebugobject.h"
#include "srcs/drawings/linedebugobject.h"
#include "srcs/controller/jobcontainer.h"
#include "srcs/robots/mycom.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/site/path.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/pathnode.h"
#include "srcs/site/pathstatus.h"
#include "srcs/base/pixelbudget.h"
#include "srcs/base/pose.h"
#include "srcs/robots/masterrestclient.h"
#include "srcs/robots/person.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcom.h"
#include "srcs/robots/robotcontainer.h"
#include "srcs/site/goalpose.h"
#include "srcs/site/pathstatusdata.h"
#include "srcs/site/station.h"
#include "srcs/site/stationscontainer.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QStandardPaths>
#include <QtTest>

#include <functional>
#include <memory>

using zel::simfleet::Document;
using zel::simfleet::SimFleet;
using namespace hostile;

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_MEMORY_DISTORTED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZEL_MEMORY_DISTORTED 1
#endif

const int kWait = 30000;
// Beside the bytes sent: the code, the decoders' threads, the toolkit's caches.
const qint64 kAllowance = 48 * 1024 * 1024;
// The fleet and the model run in this process: the fleet's copy of a document, its frame on
// either side of the socket, the model's copy and what it reads from it.
const int kMultiple = 6;

QMutex messagesLock;
QStringList messages;
QtMessageHandler previousHandler = nullptr;

void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&messagesLock);
        messages << message;
    }
    if (type != QtDebugMsg)
        previousHandler(type, context, message);
}

bool logged(const QString &text)
{
    QMutexLocker lock(&messagesLock);
    for (const QString &message : qAsConst(messages)) {
        if (message.contains(text))
            return true;
    }
    return false;
}

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void boundedAndShown_data();
    void boundedAndShown();
    void valueLimits_data();
    void valueLimits();
    void siteListCaps_data();
    void siteListCaps();

private:
    Robot *robot() const { return m_model->robots->findRobot(m_sim->robotId(0)); }

    zel::test::PrivateSettings m_settings;
    std::unique_ptr<ModelObjects> m_model;
    std::unique_ptr<MasterRestClient> m_catalogue;
    SimFleet *m_sim = nullptr;
    // What the robot's connection reported last: the first point of a plan, the first log's name.
    double m_planStart = 0;
    QString m_firstLog;
};

using Check = std::function<bool(TestHostile *, Robot *)>;
Q_DECLARE_METATYPE(Check)

namespace {

// The station-type catalogue takes its documents as an HTTP reply's body, not from a peer.
const int CataloguePeer = -2;
const QByteArray Catalogue = R"({"station-types":[{"type-name":"Lathe"}]})";

// A document whose lists hold `entries` entries of one kind (at least 1), carrying `marker`
// (1 or 2) where the model shows it when it takes the document; its values grow by the same
// number with each entry.
using ListDocument = std::function<Document(TestHostile *, int entries, int marker)>;
// The marker the model shows; 0 for none.
using Shown = std::function<int(TestHostile *)>;

// A list the document's reader does not read, for documents that carry none of their own.
QByteArray padding(int entries)
{
    return "\"pad\":[" + listOf("0", entries) + "]";
}

QByteArray number(int n)
{
    return QByteArray::number(n);
}

// The marker in a text "bound <marker>".
int markerIn(const QString &text)
{
    return text.startsWith(QLatin1String("bound ")) ? text.mid(6).toInt() : 0;
}

// A list of the object 77 again and again, at x = marker: goal poses, stations, status nodes.
ListDocument objectAtMarker(const QString &topic)
{
    return [topic](TestHostile *, int entries, int marker) {
        return Document{topic, dataList("{\"id\":77,\"x\":" + number(marker) + "}", entries), {}, {}};
    };
}

int lineStart(const QVariant &drawing)
{
    const auto *line = qobject_cast<LineDebugObject *>(drawing.value<DebugObject *>());
    return line ? int(line->x0()) : 0;
}

// The values of a document as the reader counts them: every list entry and object member.
int valuesIn(const QJsonValue &value)
{
    int values = 0;
    if (value.isArray()) {
        for (const QJsonValue &entry : value.toArray())
            values += 1 + valuesIn(entry);
    } else if (value.isObject()) {
        for (const QJsonValue &member : value.toObject())
            values += 1 + valuesIn(member);
    }
    return values;
}

int valuesIn(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    return valuesIn(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
}

// The document `make` makes with as many entries as fit in `values` (at most `entries`), and
// the rest filled up with a list the readers do not read: exactly `values` values.
Document withValues(const ListDocument &make, TestHostile *t, int values, int entries, int marker)
{
    const int one = valuesIn(make(t, 1, marker).json);
    const int each = valuesIn(make(t, 2, marker).json) - one;
    Document document = make(t, std::min(1 + (values - one) / each, entries), marker);
    const int rest = values - valuesIn(document.json);
    if (rest > 0) {
        document.json.chop(1);
        document.json += ",\"fill\":[" + listOf("0", rest - 1) + "]}";
    }
    return document;
}

// A site document whose list `list` holds `entries` entries of `values` values each: the
// entry itself, the `count` members `members(i)` of the i-th entry, and as many more as it takes.
Document siteDocument(const QString &topic, const char *list, int entries, int values, int count,
                      const std::function<QByteArray(int)> &members)
{
    QByteArray json = "{\"" + QByteArray(list) + "\":[";
    json.reserve(entries * (16 + 8 * values));
    for (int i = 1; i <= entries; ++i) {
        json += (i > 1 ? ",{" : "{") + members(i);
        for (int m = count; m < values - 1; ++m)
            json += ",\"m" + number(m) + "\":0";
        json += '}';
    }
    return Document{topic, json + "]}", {}, {}};
}

// A site document of `entries` entries of `values` values each.
using SiteList = std::function<Document(int entries, int values)>;

} // namespace

Q_DECLARE_METATYPE(const ValueLimit *)
Q_DECLARE_METATYPE(ListDocument)
Q_DECLARE_METATYPE(Shown)
Q_DECLARE_METATYPE(SiteList)

void TestHostile::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_settings.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("ZEL GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("Ambrix hostile peers test"));
    // The refusals of documents are written to the debug stream; the test reads them there.
    QLoggingCategory::setFilterRules(QStringLiteral("console.*.debug=true"));
    previousHandler = qInstallMessageHandler(record);
    SimFleet::Options options;
    options.robots = 1;
    m_sim = new SimFleet(options);
    QString error;
    QVERIFY2(m_sim->start(&error), qPrintable(error));
    m_model = std::make_unique<ModelObjects>();
    m_model->com->setServerAddress(m_sim->masterEndpoint());
    m_model->com->establishConnection();
    QTRY_VERIFY_WITH_TIMEOUT(robot(), zel::test::patience(kWait));
    robot()->setScanEnabled(true);
    robot()->setShowImage0(true);
    robot()->setCostMapEnabled(true);
    // What the model holds before: the fleet's documents, the robot's camera frame and cost map,
    // a drawing of the fleet master and one of the robot.
    QTRY_VERIFY_WITH_TIMEOUT(m_model->goalPoses->count() > 0 && !m_model->network->paths().isEmpty()
                                 && !robot()->image0().isNull() && !robot()->costMapImage().isNull(),
                             zel::test::patience(kWait));
    m_sim->holdDocuments(true);
    QImage small(8, 8, QImage::Format_ARGB32);
    small.fill(Qt::blue);
    QVERIFY(m_sim->publish(drawing(QStringLiteral("held"), imageFile(small, "PNG"))));
    QVERIFY(m_sim->publish(drawing(QStringLiteral("held"), imageFile(small, "PNG")), 0));
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->drawings->image(-1, QStringLiteral("held")).isNull()
                                 && !m_model->drawings->image(robot()->id(), QStringLiteral("held")).isNull(),
                             zel::test::patience(kWait));
    // Made once the connection is up, so it fetches nothing: the rows hand it its catalogue.
    m_catalogue = std::make_unique<MasterRestClient>(m_model->com);
    m_catalogue->takeCatalogue(Catalogue);
    connect(robot()->robotCom(), &RobotCom::navigationPlanChanged, this,
            [this](const NavigationPlan &plan) { m_planStart = plan.isEmpty() ? 0 : plan.first().x(); });
    connect(robot()->robotCom(), &RobotCom::logListChanged, this, [this](const QVariantList &logs) {
        m_firstLog = logs.value(0).toMap().value(QStringLiteral("NAME")).toString();
    });
}

void TestHostile::cleanupTestCase()
{
    m_catalogue.reset();
    m_model.reset();
    delete m_sim;
    qInstallMessageHandler(previousHandler);
}

void TestHostile::boundedAndShown_data()
{
    QTest::addColumn<int>("peer");
    QTest::addColumn<Document>("document");
    QTest::addColumn<bool>("image"); // the pixel budget counts beside the bytes
    QTest::addColumn<Check>("arrived");

    // Before: a reader that collected every fragment into every open coordinate took about a
    // gigabyte for this megabyte. The innermost path, the last of id 1, wins; the outer ones
    // have coordinates of more than a kilobyte, which read 0.
    QTest::newRow("nested path-network coordinates, 4096 deep")
        << int(SimFleet::Master) << Document{QStringLiteral("pathnetwork"), nestedPathNetwork(4096 * 70), {}, {}} << false
        << Check([](TestHostile *t, Robot *) {
               const auto paths = t->m_model->network->paths();
               return paths.size() == 1 && paths.first()->nodeList().size() == 1
                   && paths.first()->nodeList().first()->position() == QPointF(1111111111, 2);
           });
    // Nested deeper than the document may hold paths: refused at the first path beyond.
    QTest::newRow("nested path-network coordinates, 1 MB")
        << int(SimFleet::Master) << Document{QStringLiteral("pathnetwork"), nestedPathNetwork(1 << 20), {}, {}} << false
        << Check([](TestHostile *, Robot *) {
               return logged(QStringLiteral("the path-network document holds more than 4096 paths"));
           });
    // Before: a scan of 16 MiB of brackets for repeated keys, at about 33 times its size.
    QTest::newRow("JSON nested 16 MiB deep")
        << int(SimFleet::Master) << Document{QStringLiteral("smartlocations"), QByteArray(16 << 20, '['), {}, {}} << false
        << Check([](TestHostile *, Robot *) { return logged(QStringLiteral("the locations document is nested deeper than 1024 levels")); });
    // Before: a point of a scan cost about 120 bytes against 4 on the wire.
    QTest::newRow("laser scan of 4 M ranges")
        << 0 << Document{QStringLiteral("scan0"), QByteArray("{\"range_max\":30}"), QByteArray(4 * 1024 * 1024 * 4, '\0'), {}} << false
        << Check([](TestHostile *, Robot *r) { return r->robotCom()->refusedScans() == 1; });
    // A few hundred bytes that would decode to 10000 x 10000 pixels, beyond any budget.
    QTest::newRow("camera frame: truncated JPEG of 10000 x 10000")
        << 0 << Document{QStringLiteral("image0"), zel::simfleet::jpegHeaderClaiming(10000, 10000), {}, {}} << true
        << Check([](TestHostile *, Robot *) { return logged(QStringLiteral("camera of robot")); });
    QTest::newRow("master drawing: BMP header of 10000 x 10000")
        << int(SimFleet::Master) << drawing(QStringLiteral("held"), bmpHeader()) << true
        << Check([](TestHostile *, Robot *) { return logged(QStringLiteral("drawings of robot -1")); });
    QImage mono(10000, 10000, QImage::Format_Mono);
    mono.fill(0);
    QTest::newRow("cost map: one-bit PNG of 10000 x 10000")
        << 0 << costMap(imageFile(mono, "PNG")) << true
        << Check([](TestHostile *, Robot *) { return logged(QStringLiteral("cost map of robot")); });
    // Each within the budget, together beyond it: the ones that do not fit are refused.
    QImage part(3000, 3000, QImage::Format_Mono);
    part.fill(0);
    const QByteArray partFile = imageFile(part, "PNG");
    QTest::newRow("robot drawings adding up beyond the budget")
        << 0 << drawings({partFile, partFile}) << true
        << Check([](TestHostile *, Robot *r) {
               return !DebugObjects::instance()->image(r->id(), QStringLiteral("part 0")).isNull()
                   && logged(QStringLiteral("drawings of robot %1:").arg(r->id()));
           });
}

void TestHostile::boundedAndShown()
{
    QFETCH(int, peer);
    QFETCH(Document, document);
    QFETCH(bool, image);
    QFETCH(Check, arrived);
    Robot *r = robot();
    QVERIFY(r);
    const int goalPoses = m_model->goalPoses->count();
    const QSize frame = r->image0().size();
    const QSize costMap = r->costMapImage().size();
    const QImage masterShown = m_model->drawings->image(-1, QStringLiteral("held"));
    const qint64 bytes = document.json.size() + document.data.size();
    const bool reset = zel::test::resetPeakMemory();
    const qint64 before = reset ? 0 : zel::test::peakMemory();
    const qint64 resident = zel::test::peakMemory();

    QVERIFY(m_sim->publish(document, peer));
    QTRY_VERIFY_WITH_TIMEOUT(arrived(this, r), zel::test::patience(kWait));

    const qint64 grown = zel::test::peakMemory() - (reset ? resident : before);
    const qint64 bound = kMultiple * bytes + kAllowance + (image ? 4 * PixelBudget::DefaultPixels : 0);
    qInfo("sent %lld bytes, peak resident size grew by %lld kB (bound %lld kB)", bytes, grown / 1024, bound / 1024);
#ifndef ZEL_MEMORY_DISTORTED
    QVERIFY2(grown <= bound, qPrintable(QStringLiteral("grew by %1 kB").arg(grown / 1024)));
#endif
    // What the model held before.
    QCOMPARE(robot(), r);
    QCOMPARE(r->image0().size(), frame);
    QCOMPARE(r->costMapImage().size(), costMap);
    QCOMPARE(m_model->drawings->image(-1, QStringLiteral("held")), masterShown);
    QCOMPARE(m_model->goalPoses->count(), goalPoses);
}

void TestHostile::valueLimits_data()
{
    QTest::addColumn<int>("peer");
    QTest::addColumn<const ValueLimit *>("limit");
    // Published first and waited for, where the document needs something held.
    QTest::addColumn<Document>("prepare");
    QTest::addColumn<Check>("ready");
    QTest::addColumn<ListDocument>("document");
    QTest::addColumn<Shown>("shown");
    // What the model shows once the document beyond the limit is refused: what it shows when
    // a document of the kind does not parse. 1 for what it held, 0 for nothing.
    QTest::addColumn<int>("refused");
    const int master = SimFleet::Master;

    // Each document below lists one entry again and again, or pads itself with a list the
    // reader does not read, up to the number of values asked for. Before, the members of
    // objects were not counted, and a document beyond its limit left the robot's persons,
    // plan and drawings and the fleet's jobs as they were.
    QTest::newRow("robot table")
        << master << &DocumentLimits::RobotTable << Document() << Check()
        << ListDocument([](TestHostile *t, int entries, int marker) {
               // The fleet's own robots stay listed; the others are one robot listed again and again.
               QByteArray held;
               const QJsonArray table = QJsonDocument::fromJson(t->m_sim->document(QStringLiteral("smartrobotinfo")).json)
                                            .object().value(QStringLiteral("DATA")).toArray();
               for (const QJsonValue &entry : table) {
                   if (entry.toObject().value(QStringLiteral("id")).toInt() == 99999)
                       continue;
                   held += QJsonDocument(entry.toObject()).toJson(QJsonDocument::Compact) + ",";
               }
               const QByteArray entry = "{\"id\":99999,\"state\":\"" + QByteArray(marker == 1 ? "idle" : "error") + "\"}";
               return Document{QStringLiteral("smartrobotinfo"), "{\"DATA\":[" + held + listOf(entry, entries) + "]}", {}, {}};
           })
        << Shown([](TestHostile *t) {
               const Robot *r = t->m_model->robots->findRobot(99999);
               if (!r)
                   return 0;
               return r->smartRobotState() == Robot::SmartRobotState_Idle ? 1 : r->smartRobotState() == Robot::SmartRobotState_Error ? 2 : 0;
           })
        << 1;
    QTest::newRow("localisation mode")
        << master << &DocumentLimits::LocalisationMode << Document() << Check()
        << ListDocument([](TestHostile *t, int entries, int marker) {
               return Document{QStringLiteral("localizationMode"),
                               "{\"localization\":\"" + QByteArray(marker == 1 ? "slam" : "amcl") + "\",\"veldoID\":"
                                   + number(t->robot()->id()) + "," + padding(entries) + "}",
                               {}, {}};
           })
        << Shown([](TestHostile *t) {
               const int mode = t->m_model->fleet->localizationMode();
               return mode == MyAmbrix4::LocalizationMode_Slam ? 1 : mode == MyAmbrix4::LocalizationMode_Amcl ? 2 : 0;
           })
        << 1;
    QTest::newRow("own robot id")
        << master << &DocumentLimits::OwnRobotId << Document() << Check()
        << ListDocument([](TestHostile *, int entries, int marker) {
               return Document{QStringLiteral("smartmyrobotid"),
                               "{\"myrobotid\":\"424" + number(marker) + "\"," + padding(entries) + "}", {}, {}};
           })
        << Shown([](TestHostile *t) {
               const int id = t->m_model->fleet->myVeldoId() - 4240;
               return id == 1 || id == 2 ? id : 0;
           })
        << 1;
    QTest::newRow("command response")
        << master << &DocumentLimits::CommandResponse << Document() << Check()
        << ListDocument([](TestHostile *t, int entries, int marker) {
               return Document{QStringLiteral("fleetcom_response"),
                               "{\"TYPE\":\"fleetcom-response\",\"veldoid\":\"" + number(t->robot()->id())
                                   + "\",\"COMMAND\":\"CommandInfo\",\"state\":\"bound " + number(marker) + "\","
                                   + padding(entries) + "}",
                               {}, {}};
           })
        << Shown([](TestHostile *t) { return markerIn(t->robot()->jobStateMessage()); })
        << 1;
    QTest::newRow("map directory")
        << master << &DocumentLimits::Maps << Document() << Check()
        << ListDocument([](TestHostile *, int entries, int marker) {
               return Document{SimServer::channelTopic(35), dataList("{\"name\":\"bound " + number(marker) + "\"}", entries), {}, {}};
           })
        << Shown([](TestHostile *t) { return markerIn(t->m_model->fleet->mapName(0)); })
        << 1;
    QTest::newRow("locations")
        << master << &DocumentLimits::Locations << Document() << Check()
        << objectAtMarker(QStringLiteral("smartlocations"))
        << Shown([](TestHostile *t) {
               const GoalPose *goalPose = t->m_model->goalPoses->findGoalPose(77);
               return goalPose ? int(goalPose->pose()->x()) : 0;
           })
        << 1;
    QTest::newRow("stations")
        << master << &DocumentLimits::Stations << Document() << Check()
        << objectAtMarker(QStringLiteral("smartstations"))
        << Shown([](TestHostile *t) {
               const Station *station = t->m_model->stations->findStation(77);
               return station ? int(station->pose()->x()) : 0;
           })
        << 1;
    QTest::newRow("station-type catalogue")
        << CataloguePeer << &DocumentLimits::StationTypes << Document() << Check()
        << ListDocument([](TestHostile *, int entries, int marker) {
               return Document{QString(), "{\"station-types\":[" + listOf("{\"type-name\":\"bound " + number(marker) + "\"}", entries) + "]}", {}, {}};
           })
        << Shown([](TestHostile *t) {
               const QStringList names = t->m_catalogue->stationTypeNames();
               return names.size() == 1 ? markerIn(names.first()) : 0;
           })
        << 1;
    QTest::newRow("job list")
        << master << &DocumentLimits::Jobs << Document() << Check()
        << ListDocument([](TestHostile *, int entries, int marker) {
               return Document{QStringLiteral("smartjoblist"), dataList("{\"id\":77,\"state\":\"bound " + number(marker) + "\"}", entries), {}, {}};
           })
        << Shown([](TestHostile *t) {
               const QList<Job *> jobs = t->m_model->jobs->findJobs({{QStringLiteral("id"), 77}});
               return jobs.isEmpty() ? 0 : markerIn(jobs.first()->jobState());
           })
        << 0; // the list is emptied
    const auto node = [](TestHostile *t) -> PathStatusData * {
        for (const QVariant &entry : t->m_model->pathStatus->layout()) {
            auto *data = entry.value<PathStatusData *>();
            if (data && data->id() == 77)
                return data;
        }
        return nullptr;
    };
    QTest::newRow("path-status layout")
        << master << &DocumentLimits::PathLayout << Document() << Check() << objectAtMarker(QStringLiteral("mclayout"))
        << Shown([node](TestHostile *t) { return node(t) ? int(node(t)->x()) : 0; })
        << 1;
    QTest::newRow("path status")
        << master << &DocumentLimits::PathStatuses
        << Document{QStringLiteral("mclayout"), "{\"DATA\":[{\"id\":77,\"x\":5}]}", {}, {}}
        << Check([node](TestHostile *t, Robot *) { return node(t) && node(t)->x() == 5; })
        << ListDocument([](TestHostile *, int entries, int marker) {
               return Document{QStringLiteral("mcstatus"),
                               "{\"STATUS\":[" + listOf("{\"id\":77,\"sts\":" + number(marker) + "}", entries) + "]}", {}, {}};
           })
        << Shown([node](TestHostile *t) { return node(t) ? node(t)->status() : 0; })
        << 1;
    const auto lines = [](TestHostile *, int entries, int marker) {
        return Document{SimServer::channelTopic(34),
                        "{\"lines\":[" + listOf("{\"key\":\"bound\",\"x0\":" + number(marker) + "}", entries) + "]}", {}, {}};
    };
    QTest::newRow("drawings of the fleet master")
        << master << &DocumentLimits::Drawings << Document() << Check() << ListDocument(lines)
        << Shown([](TestHostile *t) { return lineStart(t->m_model->drawings->getObject(-1, QStringLiteral("bound"))); })
        << 0; // the master's drawings are removed
    QTest::newRow("drawings of a robot")
        << 0 << &DocumentLimits::Drawings << Document() << Check() << ListDocument(lines)
        << Shown([](TestHostile *t) {
               return lineStart(t->m_model->drawings->getObject(t->robot()->id(), QStringLiteral("bound")));
           })
        << 0; // the robot's drawings are removed
    QTest::newRow("carrot and corridor")
        << 0 << &DocumentLimits::Carrot << Document() << Check()
        << ListDocument([](TestHostile *, int entries, int marker) {
               return Document{SimServer::channelTopic(1),
                               "{\"carrotpoint\":{\"x\":" + number(marker) + ",\"y\":0}," + padding(entries) + "}", {}, {}};
           })
        << Shown([](TestHostile *t) { return int(t->robot()->carrotPoint().toPointF().x()); })
        << 1;
    QTest::newRow("persons")
        << 0 << &DocumentLimits::Persons << Document() << Check()
        << ListDocument([](TestHostile *, int entries, int marker) {
               return Document{SimServer::channelTopic(2), "{\"persons\":[" + listOf("{\"id\":" + number(marker) + "}", entries) + "]}", {}, {}};
           })
        << Shown([](TestHostile *t) {
               const auto *person = t->robot()->smartPersonTrackerData().value(0).value<Person *>();
               return person ? person->id() : 0;
           })
        << 0; // the persons are cleared
    QTest::newRow("navigation plan")
        << 0 << &DocumentLimits::Plan << Document() << Check()
        << ListDocument([](TestHostile *, int entries, int marker) {
               return Document{SimServer::channelTopic(32), dataList("{\"x\":" + number(marker) + "}", entries), {}, {}};
           })
        << Shown([](TestHostile *t) { return int(t->m_planStart); })
        << 0; // an empty plan is shown
    QTest::newRow("cost map")
        << 0 << &DocumentLimits::CostMap << Document() << Check()
        << ListDocument([](TestHostile *, int entries, int marker) {
               // A cost map of 2 x 2 pixels for marker 1, 4 x 4 for marker 2, listed again and again.
               QImage image(2 * marker, 2 * marker, QImage::Format_ARGB32);
               image.fill(Qt::gray);
               const QByteArray file = imageFile(image, "PNG");
               const QByteArray element = "{\"dataOffset\":0,\"dataSize\":" + number(file.size()) + ",\"type\":\"costMap\",\"EOF\":true}";
               return Document{SimServer::channelTopic(36),
                               "{\"resolution\":0.05,\"offsetx\":0,\"offsety\":0,\"INFO\":[" + listOf(element, entries) + "]}", file, {}};
           })
        << Shown([](TestHostile *t) { return t->robot()->costMapImage().width() / 2; })
        << 1;
    QTest::newRow("log list")
        << 0 << &DocumentLimits::RobotLogs << Document() << Check()
        << ListDocument([](TestHostile *, int entries, int marker) {
               return Document{SimServer::channelTopic(4),
                               "{\"RESPONSE\":\"getloglist\",\"LOGS\":[" + listOf("{\"NAME\":\"" + number(marker) + "\"}", entries) + "]}", {}, {}};
           })
        << Shown([](TestHostile *t) { return t->m_firstLog.toInt(); })
        << 1;
}

void TestHostile::valueLimits()
{
    QFETCH(int, peer);
    QFETCH(const ValueLimit *, limit);
    QFETCH(Document, prepare);
    QFETCH(Check, ready);
    QFETCH(ListDocument, document);
    QFETCH(Shown, shown);
    QFETCH(int, refused);
    QVERIFY(robot());
    const auto send = [&](const Document &d) {
        if (peer == CataloguePeer) {
            m_catalogue->takeCatalogue(d.json);
            return true;
        }
        return m_sim->publish(d, peer);
    };
    if (!prepare.topic.isEmpty()) {
        QVERIFY(send(prepare));
        QTRY_VERIFY_WITH_TIMEOUT(ready(this, robot()), zel::test::patience(kWait));
    }

    QVERIFY(send(withValues(document, this, limit->values(), limit->entries(), 1)));
    QTRY_COMPARE_WITH_TIMEOUT(shown(this), 1, zel::test::patience(kWait));

    const quint64 refusals = limit->refusals();
    QVERIFY(send(withValues(document, this, limit->values() + 1, limit->entries(), 2)));
    QTRY_COMPARE_WITH_TIMEOUT(limit->refusals(), refusals + 1, zel::test::patience(kWait));
    // What a robot's connection reads reaches the robot queued, on a later turn; drawings
    // go when nothing of the robot's is still decoding.
    QCoreApplication::sendPostedEvents();
    QTRY_COMPARE_WITH_TIMEOUT(shown(this), refused, zel::test::patience(kWait));
    if (peer == CataloguePeer)
        m_catalogue->takeCatalogue(Catalogue);
}

void TestHostile::siteListCaps_data()
{
    QTest::addColumn<const ValueLimit *>("limit");
    // Published first and waited for, where the document needs something held.
    QTest::addColumn<Document>("prepare");
    QTest::addColumn<Check>("ready");
    QTest::addColumn<SiteList>("list");
    // How many entries of its list the model holds.
    QTest::addColumn<Shown>("held");
    // The entries of a document taken whole, of `values` values each.
    QTest::addColumn<int>("values");
    // A document refused for its entries, though its values are within their limit.
    QTest::addColumn<Document>("beyond");

    const SiteList goalPoses = [](int entries, int values) {
        return siteDocument(QStringLiteral("smartlocations"), "DATA", entries, values, 7, [](int i) {
            return "\"id\":" + number(i) + ",\"x\":" + number(i % 100) + ",\"y\":" + number(i / 100)
                + ",\"phi\":90,\"type\":\"pose\",\"name\":\"pose " + number(i) + "\",\"zone\":\"hall\"";
        });
    };
    const Shown goalPosesHeld = [](TestHostile *t) { return t->m_model->goalPoses->count(); };
    QTest::newRow("8192 goal poses, one more refused")
        << &DocumentLimits::Locations << Document() << Check() << goalPoses << goalPosesHeld << 12 << goalPoses(8193, 12);
    // Before, 49152 entries of {"id":i} passed a limit of values that 8192 real ones fit in.
    QTest::newRow("8192 goal poses, 49152 of {\"id\":i} refused")
        << &DocumentLimits::Locations << Document() << Check() << goalPoses << goalPosesHeld << 12
        << siteDocument(QStringLiteral("smartlocations"), "DATA", 49152, 2, 1, [](int i) { return "\"id\":" + number(i); });
    const SiteList stations = [](int entries, int values) {
        return siteDocument(QStringLiteral("smartstations"), "DATA", entries, values, 8, [](int i) {
            return "\"id\":" + number(i) + ",\"x\":" + number(i % 100) + ",\"y\":" + number(i / 100)
                + ",\"phi\":0,\"stationType\":\"Lathe\",\"approachLocation\":-1,\"name\":\"station " + number(i)
                + "\",\"zone\":\"hall\"";
        });
    };
    QTest::newRow("2048 stations, one more refused")
        << &DocumentLimits::Stations << Document() << Check() << stations
        << Shown([](TestHostile *t) { return t->m_model->stations->count(); }) << 12 << stations(2049, 12);
    const SiteList nodes = [](int entries, int values) {
        return siteDocument(QStringLiteral("mclayout"), "DATA", entries, values, 5, [](int i) {
            return "\"id\":" + number(i) + ",\"x\":" + number(i % 100) + ",\"y\":" + number(i / 100)
                + ",\"path\":" + number(i / 5) + ",\"pose\":" + number(i / 5);
        });
    };
    QTest::newRow("16384 path-status nodes, one more refused")
        << &DocumentLimits::PathLayout << Document() << Check() << nodes
        << Shown([](TestHostile *t) { return t->m_model->pathStatus->layout().size(); }) << 12 << nodes(16385, 12);
    // A status for each of those nodes, of twice the values of a real one.
    const SiteList statuses = [](int entries, int values) {
        return siteDocument(QStringLiteral("mcstatus"), "STATUS", entries, values, 3,
                            [](int i) { return "\"id\":" + number(i) + ",\"sts\":3,\"rId\":1"; });
    };
    QTest::newRow("16384 node statuses, one more refused")
        << &DocumentLimits::PathStatuses << nodes(16384, 6)
        << Check([](TestHostile *t, Robot *) { return t->m_model->pathStatus->layout().size() == 16384; })
        << statuses
        << Shown([](TestHostile *t) {
               int taken = 0;
               for (const QVariant &entry : t->m_model->pathStatus->layout()) {
                   const auto *node = entry.value<PathStatusData *>();
                   taken += node && node->status() == 3 ? 1 : 0;
               }
               return taken;
           })
        << 8 << statuses(16385, 8);
}

void TestHostile::siteListCaps()
{
    QFETCH(const ValueLimit *, limit);
    QFETCH(Document, prepare);
    QFETCH(Check, ready);
    QFETCH(SiteList, list);
    QFETCH(Shown, held);
    QFETCH(int, values);
    QFETCH(Document, beyond);
    QVERIFY(robot());
    if (!prepare.topic.isEmpty()) {
        QVERIFY(m_sim->publish(prepare));
        QTRY_VERIFY_WITH_TIMEOUT(ready(this, robot()), zel::test::patience(kWait));
    }
    const int cap = limit->entries();
    const Document whole = list(cap, values);
    // The reader counts the entry and its members, and the member that holds the list.
    QCOMPARE(valuesIn(whole.json), cap * values + 1);
    QVERIFY(m_sim->publish(whole));
    QTRY_COMPARE_WITH_TIMEOUT(held(this), cap, zel::test::patience(kWait));

    QVERIFY(valuesIn(beyond.json) <= limit->values());
    const quint64 refusals = limit->refusals(JsonReader::Refusal::TooManyEntries);
    QVERIFY(m_sim->publish(beyond));
    QTRY_COMPARE_WITH_TIMEOUT(limit->refusals(JsonReader::Refusal::TooManyEntries), refusals + 1,
                              zel::test::patience(kWait));
    QVERIFY(logged(QStringLiteral("holds more than %1 %2").arg(cap).arg(QLatin1String(limit->entryName()))));
    // What the model held stays.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(held(this), cap);
}

ZEL_TEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
