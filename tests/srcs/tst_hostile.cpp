// Hostile documents and frames, each sent by the simulated fleet to a running model: the model
// refuses or bounds them, the process's peak memory stays within a small multiple of the bytes
// sent plus a fixed allowance (for images, plus the robot's pixel budget), and what the model
// held before is still held.
//
// The memory bound is checked in builds without the address sanitizer only: its shadow memory
// and redzones scale allocations by a factor of their own. The sanitizer build runs the same
// rows for everything else.

#include "tests/common/peakmemory.h"
#include "tests/common/testtiming.h"
#include "tests/srcs/hostiledocuments.h"
#include "tests/srcs/modelobjects.h"

#include "simfleet/hostile.h"
#include "simfleet/simfleet.h"
#include "simfleet/simserver.h"
#include "srcs/drawings/debugobject.h"
#include "srcs/drawings/debugobjects.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/drawings/imagedebugobject.h"
#include "srcs/controller/jobcontainer.h"
#include "srcs/robots/mycom.h"
#include "srcs/controller/myambrix4.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/site/path.h"
#include "srcs/site/pathnetwork.h"
#include "srcs/site/pathnode.h"
#include "srcs/site/pathstatus.h"
#include "srcs/base/pixelbudget.h"
#include "srcs/robots/robot.h"
#include "srcs/robots/robotcom.h"
#include "srcs/robots/robotcontainer.h"
#include "srcs/site/stationscontainer.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QSettings>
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
    void boundedAndHeld_data();
    void boundedAndHeld();

private:
    Robot *robot() const { return m_model->robots->findRobot(m_sim->robotId(0)); }

    std::unique_ptr<ModelObjects> m_model;
    SimFleet *m_sim = nullptr;
};

using Check = std::function<bool(TestHostile *, Robot *)>;
Q_DECLARE_METATYPE(Check)

void TestHostile::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("ZEL GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("Ambrix hostile peers test"));
    QSettings().clear();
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
}

void TestHostile::cleanupTestCase()
{
    m_model.reset();
    delete m_sim;
    qInstallMessageHandler(previousHandler);
    QSettings().clear();
}

void TestHostile::boundedAndHeld_data()
{
    QTest::addColumn<int>("peer");
    QTest::addColumn<Document>("document");
    QTest::addColumn<bool>("image"); // the pixel budget counts beside the bytes
    QTest::addColumn<Check>("arrived");

    // Before: a reader that collected every fragment into every open coordinate took about a
    // gigabyte for this megabyte. The innermost path, the last of id 1, wins; the outer ones
    // have coordinates of more than a kilobyte, which read 0.
    QTest::newRow("nested path-network coordinates, 1 MB")
        << int(SimFleet::Master) << Document{QStringLiteral("pathnetwork"), nestedPathNetwork(1 << 20), {}, {}} << false
        << Check([](TestHostile *t, Robot *) {
               const auto paths = t->m_model->network->paths();
               return paths.size() == 1 && paths.first()->nodeList().size() == 1
                   && paths.first()->nodeList().first()->position() == QPointF(1111111111, 2);
           });
    // Before: a scan of 16 MiB of brackets for repeated keys, at about 33 times its size.
    QTest::newRow("JSON nested 16 MiB deep")
        << int(SimFleet::Master) << Document{QStringLiteral("smartlocations"), QByteArray(16 << 20, '['), {}, {}} << false
        << Check([](TestHostile *, Robot *) { return logged(QStringLiteral("locations document refused: too deeply nested document")); });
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

void TestHostile::boundedAndHeld()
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
    const QImage masterHeld = m_model->drawings->image(-1, QStringLiteral("held"));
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
    QCOMPARE(m_model->drawings->image(-1, QStringLiteral("held")), masterHeld);
    QCOMPARE(m_model->goalPoses->count(), goalPoses);
}

QTEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
