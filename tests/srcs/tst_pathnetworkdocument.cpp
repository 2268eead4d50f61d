// The path-network document: read into paths and areas, compared by content, written back
// with the ids renumbered and numbers in six significant digits, refused when it is not XML
// or brings a document type, and sent to the simulated fleet master on accept.

#include "pathnetworktesting.h"
#include "tests/common/peakmemory.h"

#include "tests/srcs/fleetlink.h"

#include "rpc/xmlscan.h"
#include "srcs/base/documentlimits.h"
#include "srcs/base/numberformat.h"
#include "srcs/site/goalposecontainer.h"
#include "srcs/site/goalposelookup.h"
#include "srcs/site/navarea.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/site/navareapoint.h"
#include "srcs/site/pathnetworkdocument.h"
#include "tests/common/testtiming.h"

#include <QSignalSpy>
#include <QtTest>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>

using zel::simfleet::SimFleet;

namespace {

const int kWait = zel::test::patience(20000);

QByteArray pathXml(const QByteArray &attributes, const QByteArray &children)
{
    return "<path " + attributes + ">" + children + "</path>";
}

QByteArray nodeXml(const QByteArray &x, const QByteArray &y)
{
    return "<node id=\"7\"><x>" + x + "</x><y>" + y + "</y></node>";
}

QByteArray document(const QByteArray &paths, const QByteArray &areas = QByteArray())
{
    return "<root><paths>" + paths + "</paths><areas>" + areas + "</areas></root>";
}

QByteArray areaXml(const Points &points)
{
    QByteArray xml = "<area id=\"3\">";
    for (const QPointF &p : points)
        xml += "<point x=\"" + QByteArray::number(p.x()) + "\" y=\"" + QByteArray::number(p.y()) + "\"/>";
    return xml + "<pose id=\"4\"/></area>";
}

// "id:type,width:x;y x;y ..." per path, in id order.
QStringList describe(const PathNetwork &network)
{
    QStringList out;
    for (const Path *path : network.paths()) {
        QString line = QStringLiteral("%1:%2,%3:").arg(path->id()).arg(int(path->pathType())).arg(path->corridorWidth());
        QStringList nodes;
        for (const PathNode *node : path->nodeList())
            nodes << QStringLiteral("%1;%2").arg(node->position().x()).arg(node->position().y());
        out << line + nodes.join(QLatin1Char(' '));
    }
    return out;
}

// `paths` paths of `nodesEach` nodes (the last `lastMore` more), and `areas` areas of
// `corners` corners, in one document.
QByteArray networkOf(int paths, int nodesEach, int areas = 0, int corners = 3, int lastMore = 0)
{
    QByteArray pathsXml;
    for (int p = 0; p < paths; ++p) {
        QByteArray nodes;
        for (int n = 0; n < nodesEach + (p == paths - 1 ? lastMore : 0); ++n)
            nodes += nodeXml(QByteArray::number(n), QByteArray::number(p));
        pathsXml += pathXml("id=\"" + QByteArray::number(p + 1) + "\"", "<nodes>" + nodes + "</nodes>");
    }
    QByteArray areasXml;
    for (int a = 0; a < areas; ++a) {
        Points points;
        for (int c = 0; c < corners; ++c)
            points << QPointF(std::cos(c * 6.283 / corners) + a * 3, std::sin(c * 6.283 / corners));
        areasXml += areaXml(points);
    }
    return document(pathsXml, areasXml);
}

int nodeCount(const PathNetwork &network)
{
    int n = 0;
    for (const Path *path : network.paths())
        n += path->count();
    return n;
}

QVector<Points> areasOf(const NavAreaContainer &container)
{
    QVector<Points> out;
    for (const NavArea *area : container.areaList()) {
        Points points;
        for (const NavAreaPoint *p : area->pointList())
            points << p->position();
        out << points;
    }
    return out;
}

} // namespace

class TestPathNetworkDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void reads_data();
    void reads();
    void writesRenumberedIdsAndAreas();
    void goalPoseGridAnswersAsTheLookup();
    void goalPoseGridLooksOnlyNearby_data();
    void goalPoseGridLooksOnlyNearby();
    void numbersAsPrintfWrites_data();
    void numbersAsPrintfWrites();
    void comparesByContent_data();
    void comparesByContent();
    void invalidXmlClearsBothAndIsStored_data();
    void invalidXmlClearsBothAndIsStored();
    void entityExpansionIsRefused_data();
    void entityExpansionIsRefused();
    void capsRefuseAndKeepWhatWasHeld_data();
    void capsRefuseAndKeepWhatWasHeld();
    void rejectChanges();
    void readerStopsAtTheFirstEntryBeyond();
    void rejectKeepsWhatWasNotEdited();
    void acceptSendsToFleetMaster();

private:
    // The path network reads the areas of its document too.
    void setDocument(const QByteArray &xml) { m_network->setNetwork(xml); }

    PathNetwork *m_network = nullptr;
    NavAreaContainer *m_areas = nullptr;
    FleetLink *m_master = nullptr;
    SimFleet *m_fleet = nullptr;
};

void TestPathNetworkDocument::initTestCase()
{
    m_master = new FleetLink;
    QString error;
    QVERIFY2(m_master->start(true, &error), qPrintable(error));
    m_fleet = &m_master->fleet();
}

void TestPathNetworkDocument::cleanupTestCase()
{
    delete m_master;
}

void TestPathNetworkDocument::init()
{
    m_network = new PathNetwork;
    m_areas = new NavAreaContainer;
}

void TestPathNetworkDocument::cleanup()
{
    delete m_areas;
    delete m_network;
}

void TestPathNetworkDocument::reads_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("expected");
    const QByteArray twoNodes = "<nodes>" + nodeXml("1", "2") + nodeXml("3", "4") + "</nodes>";
    QTest::newRow("ids kept as keys, types and widths")
        << document(pathXml("id=\"9\" direction=\"3\" width=\"2\"", twoNodes)
                    + pathXml("id=\"5\" direction=\"2\" width=\"0.8\"", twoNodes))
        << QStringList{"5:1,1:1;2 3;4", "9:2,2:1;2 3;4"};
    QTest::newRow("defaults") << document(pathXml("", twoNodes).replace("<path ", "<path id=\"0\""))
                              << QStringList{"0:0,1:1;2 3;4"};
    QTest::newRow("invalid direction is one-way") << document(pathXml("id=\"1\" direction=\"4\"", twoNodes))
                                                  << QStringList{"1:0,1:1;2 3;4"};
    QTest::newRow("negative id dropped, missing id too")
        << document(pathXml("id=\"-2\"", twoNodes) + pathXml("direction=\"2\"", twoNodes)) << QStringList{};
    QTest::newRow("later path of an id wins")
        << document(pathXml("id=\"1\"", twoNodes) + pathXml("id=\"1\" width=\"3\"", "<nodes>" + nodeXml("5", "6") + "</nodes>"))
        << QStringList{"1:0,3:5;6"};
    QTest::newRow("first child not nodes") << document(pathXml("id=\"1\"", "<!-- c -->" + twoNodes)
                                                       + pathXml("id=\"2\"", "<other/>" + twoNodes))
                                           << QStringList{"1:0,1:", "2:0,1:"};
    QTest::newRow("missing, bad and non-finite coordinates")
        << document(pathXml("id=\"1\"", "<nodes><node><y>2</y></node>" + nodeXml("abc", "nan") + nodeXml("inf", " 7 ")
                                            + "<node><x>1<!-- c -->2</x><x>9</x><y>3<b>4</b></y></node></nodes>"))
        << QStringList{"1:0,1:0;2 0;0 0;7 12;34"};
    QTest::newRow("paths anywhere, other elements in nodes skipped")
        << "<root><x>" + pathXml("id=\"4\"", "<nodes><a/>" + nodeXml("1", "1") + "</nodes>") + "</x></root>"
        << QStringList{"4:0,1:1;1"};
    QTest::newRow("a path inside extra wrapper elements")
        << "<root><site><group><paths>" + pathXml("id=\"2\"", "<nodes>" + nodeXml("1", "2") + "</nodes>")
               + "</paths></group></site><areas/></root>"
        << QStringList{"2:0,1:1;2"};
    // A coordinate's text is limited to 1 KiB, blanks around it aside; longer text reads 0.
    const QByteArray blanks(4000, ' ');
    QTest::newRow("coordinate text at the limit, blanks around it")
        << document(pathXml("id=\"1\"", "<nodes>" + nodeXml(blanks + QByteArray(1023, '0') + "5" + blanks, "\n 2.5e0 \n")
                                            + "</nodes>"))
        << QStringList{"1:0,1:5;2.5"};
    QTest::newRow("coordinate text beyond the limit reads 0")
        << document(pathXml("id=\"1\"", "<nodes>" + nodeXml(QByteArray(1024, '0') + "5", "1" + QByteArray(600, ' ') + "<!-- c -->"
                                                                                       + QByteArray(600, ' ') + "2")
                                            + "</nodes>"))
        << QStringList{"1:0,1:0;0"};
    // An "x" holding a path: its text is its own and its descendants', so the outer path's x
    // reads "1", "2" and "3" in a row; the inner path is read as well.
    const QByteArray inner = pathXml("id=\"2\"", "<nodes>" + nodeXml("2", "3") + "</nodes>");
    QTest::newRow("nested coordinates take their descendants' text")
        << document(pathXml("id=\"1\"", "<nodes>" + nodeXml("1" + inner, "4") + "</nodes>"))
        << QStringList{"1:0,1:123;4", "2:0,1:2;3"};
    QTest::newRow("an outer coordinate beyond the limit, an inner one within")
        << document(pathXml("id=\"1\"", "<nodes>" + nodeXml(" 1" + inner + QByteArray(1100, '7') + " ", "4") + "</nodes>"))
        << QStringList{"1:0,1:0;4", "2:0,1:2;3"};
}

void TestPathNetworkDocument::reads()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, expected);
    m_network->setNetwork(xml);
    QCOMPARE(describe(*m_network), expected);
    for (const Path *path : m_network->paths()) {
        Ids ids;
        for (int i = 1; i <= path->count(); ++i)
            ids << i;
        QCOMPARE(idsOf(path), ids);
    }
}

// The document asks a grid of the goal poses for the one at each node and for those within
// each area's reach: it must name the ones the plain lookup and a plain filter name, across
// the grid's cell borders, for goal poses out of id order in neighbouring cells, on both sides
// of 2^51 m, where a coordinate's neighbouring doubles grow to half a metre apart, far beyond
// any site, and beyond half the largest double, where a coordinate in half metres is none.
void TestPathNetworkDocument::goalPoseGridAnswersAsTheLookup()
{
    GoalPoseContainer goalPoses;
    goalPoses.load(R"({"DATA": [{"id": 9, "x": 0, "y": 0}, {"id": 2, "x": 0.45, "y": 0.05},
                                {"id": 4, "x": -0.01, "y": -0.49}, {"id": 5, "x": 0.51, "y": 0.5},
                                {"id": 6, "x": 1e300, "y": -1e300}, {"id": 7, "x": 3, "y": 3},
                                {"id": 8, "x": 3.2, "y": 3},
                                {"id": 10, "x": 2251799813685248, "y": 0},
                                {"id": 11, "x": 2251799813685248.5, "y": 0.4},
                                {"id": 12, "x": -4503599627370497, "y": 1},
                                {"id": 13, "x": -4503599627370496, "y": 1},
                                {"id": 14, "x": 1e17, "y": -1e17}, {"id": 15, "x": 1.0000000000000002e17, "y": -1e17},
                                {"id": 16, "x": -1.7e308, "y": 1.7e308},
                                {"id": 17, "x": 2251799813685247.75, "y": 0.1},
                                {"id": 18, "x": -2251799813685247.75, "y": 7}, {"id": 19, "x": -2251799813685248, "y": 7.3},
                                {"id": 20, "x": 8.9884656743115795e307, "y": 0.2},
                                {"id": 21, "x": 8.9884656743115815e307, "y": 0.3},
                                {"id": 22, "x": 9e307, "y": -0.2}, {"id": 23, "x": 9e307, "y": 0.2},
                                {"id": 24, "x": -1.2e308, "y": -1.2e308}, {"id": 25, "x": -1.2e308, "y": -1.2e308}]})");
    QCOMPARE(goalPoses.count(), 23);
    const QVector<GoalPoseSpot> spots = goalPoseSpots();
    const GoalPoseGrid grid(spots);
    QVector<QPointF> points{{1e300 + 1e285, -1e300}, {-1e300, 1e300}, {3.1, 3}, {2.6, 3}};
    const double inf = std::numeric_limits<double>::infinity();
    for (const GoalPoseSpot &spot : spots) {
        const QPointF p = spot.position;
        for (const double dx : {-0.75, -0.5, -0.25, 0.0, 0.25, 0.5, 0.75}) {
            for (const double dy : {-0.5, -0.25, 0.0, 0.25, 0.5})
                points << p + QPointF(dx, dy);
        }
        points << QPointF(std::nextafter(p.x(), inf), p.y()) << QPointF(std::nextafter(p.x(), -inf), p.y());
    }
    for (double x = -1.5; x <= 1.5; x += 0.05) {
        for (double y = -1.5; y <= 1.5; y += 0.05)
            points << QPointF(x, y);
    }
    for (const QPointF &p : qAsConst(points)) {
        const auto expected = goalPoseAt(p);
        const auto found = grid.at(p);
        QVERIFY2(bool(expected) == bool(found) && (!expected || expected->id == found->id),
                 qPrintable(QStringLiteral("at %1 %2: %3 against %4")
                                .arg(p.x(), 0, 'g', 17)
                                .arg(p.y(), 0, 'g', 17)
                                .arg(found ? found->id : -1)
                                .arg(expected ? expected->id : -1)));
    }

    struct Bounds
    {
        double left, right, bottom, top;
    };
    const QVector<Bounds> bounds{{-inf, inf, -inf, inf},    {0, 0.45, 0, 0.05},   {-0.01, 3, -0.49, 0.5},
                                 {0.46, 3.1, -inf, inf},    {-inf, inf, 0, 0.4},  {2251799813685248, inf, -inf, 0.4},
                                 {-inf, -4503599627370497, 1, 1}, {1e17, 1e17, -inf, inf}, {-inf, -1e308, 1e308, inf},
                                 {3, 0, -inf, inf},         {-1e18, 1e18, -1e17, -1e17}};
    for (const Bounds &b : bounds) {
        Ids expected;
        for (const GoalPoseSpot &spot : spots) {
            const QPointF p = spot.position;
            if (p.x() >= b.left && p.x() <= b.right && p.y() >= b.bottom && p.y() <= b.top)
                expected << spot.id;
        }
        Ids found;
        for (const GoalPoseSpot &spot : grid.within(b.left, b.right, b.bottom, b.top))
            found << spot.id;
        QCOMPARE(found, expected);
    }
}

void TestPathNetworkDocument::goalPoseGridLooksOnlyNearby_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("xOffset");
    QTest::addColumn<double>("yOffset");
    QTest::addColumn<int>("copies");
    QTest::newRow("a real site") << 1.0 << 0.0 << 0.0 << 1;
    QTest::newRow("times 10^15") << 1e15 << 0.0 << 0.0 << 1;
    QTest::newRow("x beyond 8.99e307") << 1e306 << 9e307 << 0.0 << 1;
    QTest::newRow("y beyond -8.99e307") << 1e306 << 0.0 << -1.2e308 << 1;
    QTest::newRow("x and y beyond, opposite signs") << 1e306 << -1.5e308 << 9e307 << 1;
    QTest::newRow("beyond 8.99e307, 64 on each place") << 1e306 << 9e307 << 9e307 << 64;
    QTest::newRow("just beyond 8.99e307, 64 on each place") << 1e294 << 8.99e307 << -8.99e307 << 64;
}

// Each of its questions costs the grid only the goal poses of the point's neighbourhood,
// wherever the site lies: 512 goal poses on places 1.5 m apart, scaled and moved, asked at
// each place and between places. The questions together measure no more goal poses than
// there are questions: a point's cells hold at most one place, and of the copies on a place
// the first is in reach. A grid whose cells run together far out measures a row of places or
// all of them for each.
void TestPathNetworkDocument::goalPoseGridLooksOnlyNearby()
{
    QFETCH(double, scale);
    QFETCH(double, xOffset);
    QFETCH(double, yOffset);
    QFETCH(int, copies);
    const auto place = [&](double x, double y) { return QPointF(xOffset + x * scale, yOffset + y * scale); };
    QByteArray json = "{\"DATA\": [";
    QVector<QPointF> points;
    const int count = 512;
    for (int i = 0; i < count; ++i) {
        const int at = i / copies;
        const double x = (at % 32) * 1.5;
        const double y = (at / 32) * 1.5;
        const QPointF p = place(x, y);
        // Ids out of the places' order.
        json += (i ? ", {\"id\": " : "{\"id\": ") + QByteArray::number((i * 37) % count + 1) + ", \"x\": "
                + QByteArray::number(p.x(), 'g', 17) + ", \"y\": " + QByteArray::number(p.y(), 'g', 17) + "}";
        if (i % copies == 0)
            points << p << place(x + 0.75, y) << place(x, y + 0.75) << place(x + 0.75, y + 0.75);
    }
    GoalPoseContainer goalPoses;
    goalPoses.load(json + "]}");
    QCOMPARE(goalPoses.count(), count);
    const GoalPoseGrid grid(goalPoseSpots());
    int found = 0;
    for (const QPointF &p : qAsConst(points)) {
        const auto expected = goalPoseAt(p);
        const auto answer = grid.at(p);
        QVERIFY2(bool(expected) == bool(answer) && (!expected || expected->id == answer->id),
                 qPrintable(QStringLiteral("at %1 %2").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17)));
        found += answer ? 1 : 0;
    }
    QCOMPARE(found, count / copies);
    QVERIFY2(grid.candidatesVisited() <= quint64(points.size()),
             qPrintable(QStringLiteral("%1 goal poses measured for %2 questions")
                            .arg(grid.candidatesVisited())
                            .arg(points.size())));
}

void TestPathNetworkDocument::writesRenumberedIdsAndAreas()
{
    const QByteArray nodes = "<nodes>" + nodeXml("1.23456789", "1") + nodeXml("1", "1") + nodeXml("2.5e6", "0.25")
                             + "</nodes>";
    setDocument(document(pathXml("id=\"5\" direction=\"2\" width=\"2\"", nodes)
                             + pathXml("id=\"9\"", "<nodes>" + nodeXml("3", "3") + nodeXml("8", "8") + nodeXml("9", "9") + "</nodes>"),
                         areaXml({{0, 0}, {1, 0}}) + areaXml(Square) + areaXml({{5, 5}, {6, 5}, {6, 6}})
                             + areaXml({{-1, -1}, {4, -1}, {4, 4}, {-1, 4}})));
    QCOMPARE(m_areas->areaList().size(), 3);
    // Two goal poses by a node: the first in id order is named.
    GoalPoseContainer goalPoses;
    goalPoses.load(R"({"DATA": [{"id": 3, "x": 1.2, "y": 1}, {"id": 2, "x": 1.4, "y": 1.1}, {"id": 7, "x": 8.3, "y": 8.3}]})");
    // A node id that repeats goes out as it is.
    m_network->path(9)->removeNode(m_network->path(9)->nodeList().first());
    m_network->path(9)->addNode(3, 3.5);
    const QByteArray expected = R"(<root>
 <paths>
  <path id="1" direction="2" width="2">
   <nodes>
    <node id="1" navArea="2" posid="2">
     <x>1.23457</x>
     <y>1</y>
    </node>
    <node id="2" posid="2">
     <x>1</x>
     <y>1</y>
    </node>
    <node id="3">
     <x>2.5e+06</x>
     <y>0.25</y>
    </node>
   </nodes>
  </path>
  <path id="2" direction="1" width="1">
   <nodes>
    <node id="2" posid="7">
     <x>8</x>
     <y>8</y>
    </node>
    <node id="3">
     <x>9</x>
     <y>9</y>
    </node>
    <node id="3" navArea="2">
     <x>3</x>
     <y>3.5</y>
    </node>
   </nodes>
  </path>
 </paths>
 <areas>
  <area id="0">
   <point x="0" y="0"/>
   <point x="2" y="0"/>
   <point x="2" y="2"/>
   <point x="0" y="2"/>
   <pose id="2"/>
   <pose id="3"/>
  </area>
  <area id="1">
   <point x="5" y="5"/>
   <point x="6" y="5"/>
   <point x="6" y="6"/>
  </area>
  <area id="2">
   <point x="-1" y="-1"/>
   <point x="4" y="-1"/>
   <point x="4" y="4"/>
   <point x="-1" y="4"/>
   <pose id="2"/>
   <pose id="3"/>
  </area>
 </areas>
</root>
)";
    const QByteArray saved = m_network->save();
    QCOMPARE(saved, expected);
    QCOMPARE(m_network->save(), saved);
    // Inner nodes carry no area even inside one.
    QCOMPARE(m_network->path(5)->nodeList().at(1)->navAreaId(), -1);
    // Elements without content close at once.
    m_network->clear();
    m_areas->clear();
    QCOMPARE(m_network->save(), QByteArray("<root>\n <paths/>\n <areas/>\n</root>\n"));
}

void TestPathNetworkDocument::numbersAsPrintfWrites_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << 90.0 << "90";
    QTest::newRow("negative") << -2.25 << "-2.25";
    QTest::newRow("six digits") << 1.23456789 << "1.23457";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "-0";
    // Exact ties of the seventh digit go to the even neighbour.
    QTest::newRow("tie to even, plain") << 123456.5 << "123456";
    QTest::newRow("tie to even, up") << 123457.5 << "123458";
    QTest::newRow("tie to even, exponent") << 1234565.0 << "1.23456e+06";
    QTest::newRow("tie into the exponent form") << 999999.5 << "1e+06";
    QTest::newRow("negative tie") << -654321.5 << "-654322";
    QTest::newRow("just above a tie") << 123456.5000001 << "123457";
    QTest::newRow("a million") << 1e6 << "1e+06";
    QTest::newRow("smallest plain") << 0.0001 << "0.0001";
    QTest::newRow("below 1e-4") << 0.0000125 << "1.25e-05";
    QTest::newRow("huge") << 1.5e100 << "1.5e+100";
    QTest::newRow("denormal") << std::numeric_limits<double>::denorm_min() << "4.94066e-324";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "inf";
    QTest::newRow("negative infinity") << -std::numeric_limits<double>::infinity() << "-inf";
}

// The document's numbers are C's %g, whatever the locale of the desktop.
void TestPathNetworkDocument::numbersAsPrintfWrites()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "C");
    char printed[64];
    std::snprintf(printed, sizeof printed, "%g", value);
    std::setlocale(LC_NUMERIC, numeric.c_str());
    QCOMPARE(QString::fromLatin1(printed), text);

    QCOMPARE(PathNetworkDocument::number(value), text);
    QByteArray appended = "x";
    appendCReal(appended, value);
    QCOMPARE(appended, "x" + text.toLatin1());
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(PathNetworkDocument::number(value), text);
    QLocale::setDefault(QLocale::c());
}

void TestPathNetworkDocument::comparesByContent_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second"); // empty: what the console writes for the first
    QTest::addColumn<bool>("networkRebuilt");
    QTest::addColumn<bool>("areasRebuilt");
    const QByteArray nodes = "<nodes>" + nodeXml("1.5", "-2") + nodeXml("3", "4.25") + "</nodes>";
    const QByteArray base = document(pathXml("id=\"1\" direction=\"2\" width=\"1.5\"", nodes), areaXml(Square));
    QTest::newRow("same bytes") << base << base << false << false;
    QTest::newRow("other layout and attribute order")
        << base
        << "<root>\n  <paths>\n<path width=\"1.50\" direction=\"2\" id=\"1\">" + nodes + "</path></paths>\n"
               "<areas><area><point y=\"0\" x=\"0\"/><point x=\"2\" y=\"0\"/><point x=\"2\" y=\"2\"/>"
               "<point x=\"0\" y=\"2\"/></area></areas></root>"
        << false << false;
    QTest::newRow("six digits come back equal") << base << QByteArray() << false << false;
    QTest::newRow("more digits come back changed")
        << document(pathXml("id=\"1\"", "<nodes>" + nodeXml("1.23456789", "0") + nodeXml("2", "0") + "</nodes>"))
        << QByteArray() << true << false;
    QTest::newRow("a type only") << base << QByteArray(base).replace("direction=\"2\"", "direction=\"3\"") << true << false;
    QTest::newRow("a corner only") << base << QByteArray(base).replace("x=\"2\" y=\"2\"", "x=\"2\" y=\"2.5\"") << false
                                   << true;
}

void TestPathNetworkDocument::comparesByContent()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, networkRebuilt);
    QFETCH(bool, areasRebuilt);
    setDocument(first);
    if (second.isEmpty())
        second = m_network->save();
    QPointer<PathNode> node = m_network->paths().first()->nodeList().first();
    QPointer<NavArea> area = m_areas->areaList().isEmpty() ? nullptr : m_areas->areaList().first();
    QSignalSpy network(m_network, &PathNetwork::networkChanged);
    QSignalSpy areas(m_areas, &NavAreaContainer::areasChanged);
    setDocument(second);
    // The changed path is replaced, at once (one change of the network); so is the changed area,
    // at its place (one change of the areas).
    QCOMPARE(network.count(), networkRebuilt ? 1 : 0);
    QCOMPARE(areas.count(), areasRebuilt ? 1 : 0);
    // A replaced path leaves the network at once and is deleted on the turns after.
    QCOMPARE(m_network->paths().first()->nodeList().first() == node.data(), !networkRebuilt);
    QTRY_COMPARE(node.isNull(), networkRebuilt);
    if (!m_areas->areaList().isEmpty())
        QCOMPARE(area.isNull(), areasRebuilt);
    // The document is stored either way: the same bytes again change nothing.
    setDocument(second);
    QCOMPARE(network.count(), networkRebuilt ? 1 : 0);
    QCOMPARE(areas.count(), areasRebuilt ? 1 : 0);
}

void TestPathNetworkDocument::invalidXmlClearsBothAndIsStored_data()
{
    QTest::addColumn<QByteArray>("bad");
    QTest::newRow("unclosed") << QByteArray("<root><paths><path id=\"1\"><nodes></paths></root>");
    QTest::newRow("not XML") << QByteArray("{\"DATA\": []}");
    QTest::newRow("two roots") << QByteArray("<root/><root/>");
    QTest::newRow("undeclared entity") << QByteArray("<root><paths>&x;</paths></root>");
    QTest::newRow("document type") << QByteArray("<!DOCTYPE root [<!ENTITY a \"1\">]><root><paths><path id=\"1\">"
                                                 "<nodes><node><x>&a;</x></node></nodes></path></paths></root>");
}

void TestPathNetworkDocument::invalidXmlClearsBothAndIsStored()
{
    QFETCH(QByteArray, bad);
    setDocument(document(pathXml("id=\"1\"", "<nodes>" + nodeXml("1", "1") + nodeXml("2", "2") + "</nodes>"),
                         areaXml(Square)));
    m_areas->createNewArea();
    QPointer<NavArea> drawn = m_areas->newArea();
    QSignalSpy network(m_network, &PathNetwork::networkChanged);
    QSignalSpy areas(m_areas, &NavAreaContainer::areasChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^PathNetwork::setNetwork invalid XML data"));
    setDocument(bad);
    QVERIFY(m_network->paths().isEmpty());
    QVERIFY(m_areas->areaList().isEmpty());
    QVERIFY(drawn.isNull());
    QCOMPARE(network.count(), 1);
    QCOMPARE(areas.count(), 1);
    setDocument(bad);
    QCOMPARE(network.count(), 1);
    QCOMPARE(areas.count(), 1);
}

void TestPathNetworkDocument::entityExpansionIsRefused_data()
{
    QTest::addColumn<QByteArray>("xml");
    // A billion "lol"s if entities were expanded: general entities in the content, and
    // parameter entities inside the document type itself.
    QByteArray general = "<!DOCTYPE root [<!ENTITY l0 \"lol\">";
    QByteArray parameter = "<!DOCTYPE root [<!ENTITY % p0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
        general += "<!ENTITY l" + QByteArray::number(i) + " \"";
        parameter += "<!ENTITY % p" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k) {
            general += "&l" + QByteArray::number(i - 1) + ";";
            parameter += "%p" + QByteArray::number(i - 1) + ";";
        }
        general += "\">";
        parameter += "\">";
    }
    const QByteArray body = "<root><paths><path id=\"1\"><nodes><node><x>&l9;</x><y>1</y></node></nodes></path></paths>"
                            "<areas><area><point x=\"&l9;\"/></area></areas></root>";
    QTest::newRow("general entities") << general + "]>" + body;
    QTest::newRow("parameter entities") << parameter + "%p9;]>" + body;
}

void TestPathNetworkDocument::entityExpansionIsRefused()
{
    QFETCH(QByteArray, xml);
    setDocument(document(pathXml("id=\"1\"", "<nodes>" + nodeXml("1", "1") + nodeXml("2", "2") + "</nodes>")));
    const qint64 before = zel::test::peakMemory() / 1024;
    QVERIFY(before > 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^PathNetwork::setNetwork invalid XML data"));
    setDocument(xml);
    QVERIFY(m_network->paths().isEmpty());
    const qint64 grown = zel::test::peakMemory() / 1024 - before;
    QVERIFY2(grown < 16 * 1024, qPrintable(QStringLiteral("peak resident size grew by %1 kB").arg(grown)));
}

void TestPathNetworkDocument::capsRefuseAndKeepWhatWasHeld_data()
{
    QTest::addColumn<QByteArray>("atCap");
    QTest::addColumn<QByteArray>("beyond");
    QTest::addColumn<QString>("reason");
    const int paths = DocumentLimits::MaxNetworkPaths;
    const int nodes = DocumentLimits::MaxNetworkNodes;
    const int areas = DocumentLimits::MaxNavAreas;
    const int corners = DocumentLimits::MaxNavAreaCorners;
    QTest::newRow("paths") << networkOf(paths, 2) << networkOf(paths + 1, 2)
                           << QStringLiteral("more than %1 paths").arg(paths);
    QTest::newRow("nodes") << networkOf(paths, nodes / paths) << networkOf(paths, nodes / paths, 0, 3, 1)
                           << QStringLiteral("more than %1 path nodes").arg(nodes);
    QTest::newRow("areas") << networkOf(1, 2, areas) << networkOf(1, 2, areas + 1)
                           << QStringLiteral("more than %1 navigation areas").arg(areas);
    QTest::newRow("corners") << networkOf(1, 2, 2, corners) << networkOf(1, 2, 2, corners + 1)
                             << QStringLiteral("more than %1 corners in one navigation area").arg(corners);
    // A path writes three; the values hold what ends a tag elsewhere.
    const auto attributes = [](int n) {
        QByteArray more;
        for (int i = 3; i < n; ++i)
            more += " a" + QByteArray::number(i) + (i % 2 ? "='>=\"'" : "=\"/>'\"");
        return document(pathXml("id=\"1\" direction=\"2\" width=\"2\"" + more,
                                "<nodes>" + nodeXml("1", "1") + nodeXml("2", "2") + "</nodes>"));
    };
    const int most = zel::rpc::XmlScan::MaxAttributes;
    QTest::newRow("attributes") << attributes(most) << attributes(most + 1)
                                << QStringLiteral("a tag of more than %1 attributes").arg(most);
}

// A document beyond a cap is refused whole, as the other site documents are: the network and
// the areas held stay, the operator is told, and Accept sends nothing. At the cap it is taken.
void TestPathNetworkDocument::capsRefuseAndKeepWhatWasHeld()
{
    QFETCH(QByteArray, atCap);
    QFETCH(QByteArray, beyond);
    QFETCH(QString, reason);

    const QByteArray held = document(pathXml("id=\"3\"", "<nodes>" + nodeXml("1", "1") + nodeXml("2", "2") + "</nodes>"),
                                     areaXml(Square));
    setDocument(held);
    const QStringList heldPaths = describe(*m_network);
    QSignalSpy network(m_network, &PathNetwork::networkChanged);
    QSignalSpy areas(m_areas, &NavAreaContainer::areasChanged);
    QSignalSpy told(m_network, &PathNetwork::documentUnread);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Document refused: the path-network document holds "
                                                          + QRegularExpression::escape(reason) + "$"));
    setDocument(beyond);
    QCOMPARE(describe(*m_network), heldPaths);
    QCOMPARE(areasOf(*m_areas), QVector<Points>{Square});
    QCOMPARE(network.count(), 0);
    QCOMPARE(areas.count(), 0);
    QCOMPARE(told.count(), 1);
    QVERIFY2(told.first().first().toString().contains(reason), qPrintable(told.first().first().toString()));
    QVERIFY(!m_network->document().unsentNotice().isEmpty());
    // Cancel goes back to the network held, which the refused document left as it was.
    m_network->rejectChanges();
    m_areas->rejectChanges();
    runDeferredDeletes();
    QCOMPARE(describe(*m_network), heldPaths);
    QCOMPARE(areasOf(*m_areas), QVector<Points>{Square});

    setDocument(atCap);
    QVERIFY(m_network->document().unsentNotice().isEmpty());
    PathNetworkDocument::Content content;
    QString error;
    QVERIFY2(PathNetworkDocument::read(atCap, &content, &error), qPrintable(error));
    int nodes = 0;
    for (const PathNetworkDocument::PathRecord &path : content.paths)
        nodes += path.nodes.size();
    QCOMPARE(m_network->paths().size(), content.paths.size());
    QCOMPARE(nodeCount(*m_network), nodes);
    QCOMPARE(m_areas->areaList().size(), content.areas.size());
}

// The reader stops at the first entry beyond a cap, whatever follows: a document built to
// beat the cap by its size costs no more than its entries up to the cap.
void TestPathNetworkDocument::readerStopsAtTheFirstEntryBeyond()
{
    // Beyond the node cap, then bytes that do not parse: the cap is what refuses it.
    QByteArray xml = networkOf(1, DocumentLimits::MaxNetworkNodes + 1);
    xml.insert(xml.lastIndexOf("</nodes>"), "<<<");
    PathNetworkDocument::Content content;
    QString error;
    PathNetworkDocument::Fault fault = PathNetworkDocument::Fault::None;
    QVERIFY(!PathNetworkDocument::read(xml, &content, &error, &fault));
    QCOMPARE(fault, PathNetworkDocument::Fault::BeyondCap);
    QVERIFY(content.paths.isEmpty());
    QVERIFY(!PathNetworkDocument::read("<root><<</root>", &content, &error, &fault));
    QCOMPARE(fault, PathNetworkDocument::Fault::NotWellFormed);
}

void TestPathNetworkDocument::rejectChanges()
{
    // Before any document: the network stays empty, and nothing changed.
    QSignalSpy network(m_network, &PathNetwork::networkChanged);
    m_network->rejectChanges();
    QCOMPARE(network.count(), 0);
    QVERIFY(m_network->paths().isEmpty());

    const QByteArray xml = document(pathXml("id=\"3\"", "<nodes>" + nodeXml("1", "1") + nodeXml("2", "2") + "</nodes>"),
                                    areaXml(Square));
    setDocument(xml);
    const QStringList held = describe(*m_network);
    m_network->path(3)->nodeList().first()->setPosition(QPointF(5, 5));
    m_network->addNode(10, 10);
    m_network->addNode(11, 10);
    m_areas->areaList().first()->pointList().first()->setPosition(QPointF(-1, -1));
    m_areas->createNewArea();
    m_network->rejectChanges();
    m_areas->rejectChanges();
    runDeferredDeletes();
    QCOMPARE(describe(*m_network), held);
    QCOMPARE(m_network->newPathId(), -1);
    QCOMPARE(areasOf(*m_areas), QVector<Points>{Square});
    QVERIFY(!m_areas->newArea());
}

// Cancel ends with the network and the areas of the document, but what was not edited stays
// the same object (and the scene keeps its items); with nothing edited nothing changes at all.
void TestPathNetworkDocument::rejectKeepsWhatWasNotEdited()
{
    const QByteArray xml = document(pathXml("id=\"1\"", "<nodes>" + nodeXml("1", "1") + nodeXml("2", "2") + "</nodes>")
                                        + pathXml("id=\"2\" direction=\"2\"", "<nodes>" + nodeXml("5", "1") + nodeXml("6", "2")
                                                                                  + nodeXml("7", "2") + "</nodes>")
                                        + pathXml("id=\"4\"", "<nodes>" + nodeXml("8", "8") + nodeXml("9", "9") + "</nodes>"),
                                    areaXml(Square) + areaXml({QPointF(5, 5), QPointF(6, 5), QPointF(6, 6)}));
    setDocument(xml);
    const QStringList held = describe(*m_network);
    const QVector<Points> heldAreas = areasOf(*m_areas);
    QPointer<Path> one = m_network->path(1);
    QPointer<Path> two = m_network->path(2);
    QPointer<PathNode> oneFirst = one->nodeList().first();
    QPointer<NavArea> square = m_areas->areaList().first();
    QPointer<NavArea> triangle = m_areas->areaList().last();

    QSignalSpy network(m_network, &PathNetwork::networkChanged);
    QSignalSpy areas(m_areas, &NavAreaContainer::areasChanged);
    m_network->rejectChanges();
    m_areas->rejectChanges();
    QCOMPARE(network.count(), 0);
    QCOMPARE(areas.count(), 0);
    QCOMPARE(m_network->path(1), one.data());
    QCOMPARE(one->nodeList().first(), oneFirst.data());

    // Path 2 edited, path 4 removed, a path added; the second area's corner moved.
    two->nodeList().last()->setPosition(QPointF(0, 0));
    m_network->removePath(4);
    m_network->addNode(20, 20);
    m_network->addNode(21, 20);
    m_network->acceptNewPath();
    m_areas->areaList().last()->pointList().first()->setPosition(QPointF(-5, -5));
    runDeferredDeletes();
    network.clear();
    areas.clear();
    m_network->rejectChanges();
    m_areas->rejectChanges();
    runDeferredDeletes();
    QCOMPARE(describe(*m_network), held);
    QCOMPARE(areasOf(*m_areas), heldAreas);
    QCOMPARE(network.count(), 1);
    QCOMPARE(areas.count(), 1);
    QCOMPARE(m_network->path(1), one.data());
    QCOMPARE(one->nodeList().first(), oneFirst.data());
    QVERIFY(m_network->path(2) != two.data());
    QTRY_VERIFY(two.isNull());
    QCOMPARE(m_areas->areaList().first(), square.data());
    QVERIFY(triangle.isNull());
    // Node ids as a fresh reading numbers them.
    for (const Path *path : m_network->paths()) {
        for (int i = 0; i < path->count(); ++i)
            QCOMPARE(path->nodeList().at(i)->id(), i + 1);
    }
}

void TestPathNetworkDocument::acceptSendsToFleetMaster()
{
    const QString topic = QStringLiteral("pathnetwork_edited");
    setDocument(document(pathXml("id=\"1\" direction=\"2\"", "<nodes>" + nodeXml("1", "1") + nodeXml("3", "3") + "</nodes>"),
                         areaXml(Square)));
    m_network->path(1)->setCorridorWidth(1.25);
    m_network->addNode(1.02, 1.01); // snaps onto path 1's first node, which lies in the area
    m_network->addNode(7.5, -3);
    m_areas->createNewArea();
    for (const QPointF &p : Square)
        m_areas->newArea()->addPoint(p + QPointF(10, 10));
    m_fleet->clearFrames();
    m_network->acceptChanges();
    QCOMPARE(m_network->newPathId(), -1);
    QVERIFY(m_fleet->waitForFrames(topic, 1, kWait));
    const QByteArray sent = m_fleet->frames(topic).first().json;
    QCOMPARE(sent, m_network->save());
    QVERIFY(sent.contains("<path id=\"2\" direction=\"1\" width=\"1\">"));
    QVERIFY(sent.contains("<path id=\"1\" direction=\"2\" width=\"1.25\">"));
    QCOMPARE(sent.count("navArea=\"0\""), 2);
    // The area being drawn stays pending and does not travel.
    QCOMPARE(sent.count("<area "), 1);
    QVERIFY(m_areas->newArea());

    // The master publishes what it got; read back, it is the network the console holds.
    QTRY_COMPARE_WITH_TIMEOUT(m_fleet->document(QStringLiteral("pathnetwork")).json, sent, kWait);
    QSignalSpy network(m_network, &PathNetwork::networkChanged);
    QSignalSpy areas(m_areas, &NavAreaContainer::areasChanged);
    setDocument(m_fleet->document(QStringLiteral("pathnetwork")).json);
    QCOMPARE(network.count(), 0);
    QCOMPARE(areas.count(), 0);
}

QTEST_GUILESS_MAIN(TestPathNetworkDocument)
#include "tst_pathnetworkdocument.moc"
