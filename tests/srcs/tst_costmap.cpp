// A robot's navigation plan and cost map, by direct calls of the planner's callbacks: the
// composition of cost map and mask, the checks on the document, and the order of documents
// that arrive while images are still being decoded.

#include "peerimages.h"
#include "srcs/base/documentlimits.h"
#include "srcs/robots/robotcom.h"
#include "srcs/robots/veldosmartnavigationplanner.h"
#include "tests/common/testtiming.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using zel::veldo::api2::ComId;

namespace {

const int kWait = zel::test::patience(20000);
const QRgb Transparent = 0x00000000;

// A cost-map document: one INFO element per image, laid out one after the other.
struct CostMapDocument
{
    QJsonObject root{{QStringLiteral("resolution"), 0.05}, {QStringLiteral("offsetx"), -3}, {QStringLiteral("offsety"), 4.5}};
    QJsonArray info;
    QByteArray payload;

    CostMapDocument &add(const QString &type, const QByteArray &image, bool eof)
    {
        info << QJsonObject{{QStringLiteral("type"), type},
                            {QStringLiteral("dataOffset"), payload.size()},
                            {QStringLiteral("dataSize"), image.size()},
                            {QStringLiteral("EOF"), eof}};
        payload += image;
        return *this;
    }
    QByteArray json() const
    {
        QJsonObject document = root;
        document.insert(QStringLiteral("INFO"), info);
        return QJsonDocument(document).toJson(QJsonDocument::Compact);
    }
    void sendTo(VeldoSmartNavigationPlanner &planner) const
    {
        const QByteArray text = json();
        planner.smartNavigationCostMapEvent(text.constData(), unsigned(text.size()), payload.constData(),
                                            unsigned(payload.size()));
    }
};

// A one-bit image of the given rows, one byte each, the most significant bit leftmost.
QImage mask(int width, const QVector<uchar> &rows)
{
    QImage image(width, rows.size(), QImage::Format_Mono);
    for (int y = 0; y < rows.size(); ++y)
        *image.scanLine(y) = rows.at(y);
    return image;
}

QByteArray png(const QImage &image)
{
    return PeerImages::encode(image, "PNG");
}

} // namespace

class TestCostMap : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void maskBits();
    void maskExample();
    void maskOfAnotherSize();
    void onlyCostMapEmitsAtOnce();
    void documentWithoutCostMapMasksThePrevious();
    void ranges_data();
    void ranges();
    void nothingToDecode_data();
    void nothingToDecode();
    void tooManyImagesRefused();
    void backToBackDocuments();
    void threeDocumentsInOneTurn();
    void repeatedImages_data();
    void repeatedImages();
    void plans_data();
    void plans();
    void tooLongPlanRefused();

private:
    QList<QImage> costMaps() const;

    RobotCom *m_robotCom = nullptr;
    VeldoSmartNavigationPlanner *m_planner = nullptr;
    QSignalSpy *m_spy = nullptr;
};

void TestCostMap::init()
{
    m_robotCom = new RobotCom(nullptr, 3);
    m_planner = new VeldoSmartNavigationPlanner(ComId(), m_robotCom);
    m_spy = new QSignalSpy(m_robotCom, &RobotCom::costMapChanged);
}

void TestCostMap::cleanup()
{
    delete m_spy;
    delete m_planner;
    delete m_robotCom;
}

QList<QImage> TestCostMap::costMaps() const
{
    QList<QImage> images;
    for (const QList<QVariant> &emission : *m_spy)
        images << emission.at(0).value<QImage>();
    return images;
}

void TestCostMap::maskBits()
{
    QImage costMap = PeerImages::pattern(4, 2).convertToFormat(QImage::Format_ARGB32);
    const QImage original = costMap;
    QVERIFY(VeldoSmartNavigationPlanner::applyMask(costMap, mask(4, {0xa0, 0x01})));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool cleared = y == 0 && (x == 0 || x == 2);
            QCOMPARE(costMap.pixel(x, y), cleared ? Transparent : original.pixel(x, y));
        }
    }
    QVERIFY(!VeldoSmartNavigationPlanner::applyMask(costMap, mask(8, {0xff, 0xff})));
}

void TestCostMap::maskExample()
{
    const QImage costMap = PeerImages::pattern(4, 2);
    CostMapDocument document;
    document.add(QStringLiteral("costMap"), png(costMap), false).add(QStringLiteral("alphaMask"), png(mask(4, {0xa0, 0x00})), true);
    document.sendTo(*m_planner);
    QVERIFY(m_spy->wait(kWait));
    QCOMPARE(m_spy->count(), 1);
    const QImage composed = costMaps().first();
    QCOMPARE(composed.format(), QImage::Format_ARGB32);
    QCOMPARE(composed.pixel(0, 0), Transparent);
    QCOMPARE(composed.pixel(2, 0), Transparent);
    QCOMPARE(composed.pixel(1, 0), costMap.pixel(1, 0));
    QCOMPARE(composed.pixel(3, 1), costMap.pixel(3, 1));
    const QVariantMap parameters = m_spy->first().at(1).toMap();
    QCOMPARE(parameters.value(QStringLiteral("resolution")).toDouble(), 0.05);
    QCOMPARE(parameters.value(QStringLiteral("offsetx")).toDouble(), -3.0);
    QCOMPARE(parameters.value(QStringLiteral("offsety")).toDouble(), 4.5);
}

void TestCostMap::maskOfAnotherSize()
{
    const QImage costMap = PeerImages::pattern(4, 2);
    CostMapDocument document;
    document.add(QStringLiteral("costMap"), png(costMap), false).add(QStringLiteral("alphaMask"), png(mask(3, {0xff, 0xff})), true);
    document.sendTo(*m_planner);
    QVERIFY(m_spy->wait(kWait));
    QCOMPARE(costMaps().first(), costMap.convertToFormat(QImage::Format_ARGB32));
}

void TestCostMap::onlyCostMapEmitsAtOnce()
{
    CostMapDocument document;
    document.add(QStringLiteral("costMap"), png(PeerImages::pattern(5, 5)), true);
    document.sendTo(*m_planner);
    QVERIFY(m_spy->wait(kWait));
    QCOMPARE(costMaps().first().size(), QSize(5, 5));
    // A later document without "offsetx" places the map at 0.
    QTRY_VERIFY_WITH_TIMEOUT(m_planner->costMapParameters().size() == 3, kWait);
    CostMapDocument later;
    later.root.remove(QStringLiteral("offsetx"));
    later.add(QStringLiteral("costMap"), png(PeerImages::pattern(5, 5)), true);
    later.sendTo(*m_planner);
    QTRY_COMPARE_WITH_TIMEOUT(m_spy->count(), 2, kWait);
    QCOMPARE(m_spy->at(1).at(1).toMap().value(QStringLiteral("offsetx")).toDouble(), 0.0);
}

void TestCostMap::documentWithoutCostMapMasksThePrevious()
{
    CostMapDocument first;
    first.add(QStringLiteral("costMap"), png(PeerImages::pattern(4, 2)), true);
    first.sendTo(*m_planner);
    QVERIFY(m_spy->wait(kWait));
    CostMapDocument second;
    second.add(QStringLiteral("alphaMask"), png(mask(4, {0x80, 0x00})), true);
    second.sendTo(*m_planner);
    QTRY_COMPARE_WITH_TIMEOUT(m_spy->count(), 2, kWait);
    QCOMPARE(costMaps().at(1).pixel(0, 0), Transparent);
    // What was reported before stays as it was.
    QVERIFY(costMaps().at(0).pixel(0, 0) != Transparent);
}

void TestCostMap::ranges_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("sizeChange"); // added to the image's own size
    QTest::addColumn<int>("payloadChange"); // bytes the payload lacks (negative) past the image
    QTest::addColumn<bool>("decoded");
    QTest::newRow("ends at the payload's end") << 100 << 0 << 0 << true;
    QTest::newRow("one byte past the end") << 100 << 0 << -1 << false;
    QTest::newRow("negative offset") << -1 << 0 << 0 << false;
    QTest::newRow("negative size") << 100 << -1000000 << 0 << false;
}

void TestCostMap::ranges()
{
    QFETCH(int, offset);
    QFETCH(int, sizeChange);
    QFETCH(int, payloadChange);
    QFETCH(bool, decoded);
    const QByteArray image = png(PeerImages::pattern(2, 2));
    QByteArray payload = QByteArray(100, 'x') + image;
    payload.resize(payload.size() + payloadChange);
    const QJsonObject element{{QStringLiteral("type"), QStringLiteral("costMap")},
                              {QStringLiteral("dataOffset"), offset},
                              {QStringLiteral("dataSize"), image.size() + sizeChange},
                              {QStringLiteral("EOF"), true}};
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("INFO"), QJsonArray{element}}}).toJson();
    if (!decoded)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("outside the payload"));
    m_planner->smartNavigationCostMapEvent(json.constData(), unsigned(json.size()), payload.constData(), unsigned(payload.size()));
    if (decoded) {
        QVERIFY(m_spy->wait(kWait));
        QCOMPARE(costMaps().first().size(), QSize(2, 2));
    } else {
        // Nothing was handed to the decoder: nothing can come back.
        QCoreApplication::processEvents();
        QCOMPARE(m_spy->count(), 0);
    }
}

void TestCostMap::nothingToDecode_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("empty JSON") << QByteArray() << QByteArray("x");
    QTest::newRow("empty payload") << QByteArray(R"({"INFO":[{"dataOffset":0,"dataSize":0,"EOF":true}]})") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("cost") << QByteArray("x");
    QTest::newRow("no INFO") << QByteArray(R"({"resolution":1})") << QByteArray("x");
}

void TestCostMap::nothingToDecode()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, payload);
    m_planner->smartNavigationCostMapEvent(json.constData(), unsigned(json.size()), payload.constData(), unsigned(payload.size()));
    QCoreApplication::processEvents();
    QCOMPARE(m_spy->count(), 0);
}

void TestCostMap::tooManyImagesRefused()
{
    // Every element names the same bytes: the images would be views into one payload.
    const QByteArray image = png(PeerImages::pattern(2, 2));
    QJsonArray info;
    const QJsonObject element{{QStringLiteral("type"), QStringLiteral("costMap")},
                              {QStringLiteral("dataOffset"), 0},
                              {QStringLiteral("dataSize"), image.size()},
                              {QStringLiteral("EOF"), true}};
    for (int i = 0; i < 20000; ++i)
        info << element;
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("INFO"), info}}).toJson(QJsonDocument::Compact);
    const quint64 refused = DocumentLimits::CostMap.refusals();
    m_planner->smartNavigationCostMapEvent(json.constData(), unsigned(json.size()), image.constData(), unsigned(image.size()));
    QCOMPARE(DocumentLimits::CostMap.refusals(), refused + 1);
    QVERIFY(m_planner->isIdle());
    QCoreApplication::processEvents();
    QCOMPARE(m_spy->count(), 0);
}

void TestCostMap::backToBackDocuments()
{
    // Each document carries its own cost map and mask; the second arrives while the first is
    // still decoding.
    CostMapDocument first;
    first.add(QStringLiteral("costMap"), png(PeerImages::pattern(4, 2)), false).add(QStringLiteral("alphaMask"), png(mask(4, {0x80, 0x00})), true);
    CostMapDocument second;
    second.root.insert(QStringLiteral("resolution"), 0.1);
    second.add(QStringLiteral("costMap"), png(PeerImages::pattern(6, 2)), false).add(QStringLiteral("alphaMask"), png(mask(6, {0x04, 0x00})), true);
    first.sendTo(*m_planner);
    second.sendTo(*m_planner);
    QTRY_COMPARE_WITH_TIMEOUT(m_spy->count(), 2, kWait);
    const QList<QImage> maps = costMaps();
    QCOMPARE(maps.at(0).size(), QSize(4, 2));
    QCOMPARE(maps.at(0).pixel(0, 0), Transparent);
    QCOMPARE(maps.at(1).size(), QSize(6, 2));
    QVERIFY(maps.at(1).pixel(0, 0) != Transparent);
    QCOMPARE(maps.at(1).pixel(5, 0), Transparent);
    // The parameters are the latest document's.
    QCOMPARE(m_spy->at(1).at(1).toMap().value(QStringLiteral("resolution")).toDouble(), 0.1);
}

void TestCostMap::threeDocumentsInOneTurn()
{
    for (int width : {3, 4, 5}) {
        CostMapDocument document;
        document.add(QStringLiteral("costMap"), png(PeerImages::pattern(width, 2)), true);
        document.sendTo(*m_planner);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_spy->count(), 2, kWait);
    QCOMPARE(costMaps().at(0).width(), 3);
    QCOMPARE(costMaps().at(1).width(), 5);
    // Nothing further is on its way.
    QTRY_VERIFY_WITH_TIMEOUT(m_planner->isIdle(), kWait);
    QCOMPARE(m_spy->count(), 2);
}

void TestCostMap::repeatedImages_data()
{
    // A second document after a first of a cost map with the mask 0x80 (pixel 0 transparent).
    QTest::addColumn<uchar>("maskRow");
    QTest::addColumn<bool>("resultAfterCostMap"); // EOF on the cost map element too
    QTest::addColumn<QList<bool>>("firstPixelTransparent"); // of each image the second emits
    QTest::newRow("same images, new placement") << uchar(0x80) << false << QList<bool>{true};
    QTest::newRow("another mask") << uchar(0x40) << false << QList<bool>{false};
    QTest::newRow("same images, a result after each") << uchar(0x80) << true << QList<bool>{false, true};
}

void TestCostMap::repeatedImages()
{
    QFETCH(uchar, maskRow);
    QFETCH(bool, resultAfterCostMap);
    QFETCH(QList<bool>, firstPixelTransparent);
    const QImage costMap = PeerImages::pattern(4, 2);
    CostMapDocument first;
    first.add(QStringLiteral("costMap"), png(costMap), false).add(QStringLiteral("alphaMask"), png(mask(4, {0x80, 0x00})), true);
    first.sendTo(*m_planner);
    QVERIFY(m_spy->wait(kWait));
    QTRY_VERIFY_WITH_TIMEOUT(m_planner->isIdle(), kWait);
    CostMapDocument second;
    second.root.insert(QStringLiteral("offsetx"), 7.5);
    second.add(QStringLiteral("costMap"), png(costMap), resultAfterCostMap)
        .add(QStringLiteral("alphaMask"), png(mask(4, {maskRow, 0x00})), true);
    second.sendTo(*m_planner);
    QTRY_COMPARE_WITH_TIMEOUT(m_spy->count(), 1 + firstPixelTransparent.size(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(m_planner->isIdle(), kWait);
    QCOMPARE(m_spy->count(), 1 + firstPixelTransparent.size());
    for (int i = 0; i < firstPixelTransparent.size(); ++i) {
        const QImage image = costMaps().at(1 + i);
        QCOMPARE(image.size(), QSize(4, 2));
        QCOMPARE(image.pixel(0, 0) == Transparent, firstPixelTransparent.at(i));
        QCOMPARE(image.pixel(1, 0) == Transparent, maskRow == 0x40 && i == firstPixelTransparent.size() - 1);
        QCOMPARE(image.pixel(3, 1), costMap.pixel(3, 1));
        QCOMPARE(m_spy->at(1 + i).at(1).toMap().value(QStringLiteral("offsetx")).toDouble(), 7.5);
    }
    // What was reported before stays as it was.
    QCOMPARE(costMaps().at(0).pixel(0, 0), Transparent);
    QVERIFY(costMaps().at(0).pixel(1, 0) != Transparent);
}

void TestCostMap::plans_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("points"); // x:y:cost each
    QTest::addColumn<QString>("logged"); // the toolkit parser's refusal, as the debug stream has it
    QTest::newRow("three points") << QByteArray(R"({"DATA":[{"x":1,"y":2,"c":3},{"x":4,"y":5},{"x":-1.5,"y":0,"c":0.25}]})")
                                  << "1:2:3 4:5:0 -1.5:0:0.25" << "";
    QTest::newRow("no DATA") << QByteArray(R"({"PLAN":[]})") << "" << "";
    QTest::newRow("not JSON") << QByteArray("plan") << "" << "navigation plan shown empty: illegal value";
    QTest::newRow("empty") << QByteArray() << "" << "navigation plan shown empty: illegal value";
    QTest::newRow("a broken escape in a key")
        << QByteArray(R"({"DATA":[{"x":1,"y":2}],"\u00g9":1})") << "" << "navigation plan shown empty: invalid escape sequence";
}

void TestCostMap::plans()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, points);
    QFETCH(QString, logged);
    QSignalSpy spy(m_robotCom, &RobotCom::navigationPlanChanged);
    QLoggingCategory::setFilterRules(QStringLiteral("console.robots.debug=true"));
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(logged));
    m_planner->smartNavigationPlannerEvent(json.constData(), unsigned(json.size()), nullptr, 0);
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(spy.count(), 1);
    QStringList seen;
    for (const NavigationPlanPoint &p : spy.first().at(0).value<NavigationPlan>())
        seen << QStringLiteral("%1:%2:%3").arg(p.x()).arg(p.y()).arg(p.cost());
    QCOMPARE(seen.join(QLatin1Char(' ')), points);
}

void TestCostMap::tooLongPlanRefused()
{
    // Like a plan that does not parse, it is reported as an empty one: the robot no longer
    // drives the plan it had.
    const QByteArray json = "{\"DATA\":[" + QByteArray("{},").repeated(DocumentLimits::Plan.values()) + "{}]}";
    QSignalSpy spy(m_robotCom, &RobotCom::navigationPlanChanged);
    const quint64 refused = DocumentLimits::Plan.refusals();
    m_planner->smartNavigationPlannerEvent(json.constData(), unsigned(json.size()), nullptr, 0);
    QCOMPARE(DocumentLimits::Plan.refusals(), refused + 1);
    QCOMPARE(spy.count(), 1);
    QVERIFY(spy.first().at(0).value<NavigationPlan>().isEmpty());
}

QTEST_GUILESS_MAIN(TestCostMap)
#include "tst_costmap.moc"
