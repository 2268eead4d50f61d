// How the path network and the navigation areas look in the window, read from its pixels: an
// area costs the same whatever its size and keeps a sharp outline when zoomed in; a site's
// areas at their caps are each filled once; areas that take long to cut are left to the areas'
// thread, whose triangles for an area changed since are dropped; a path's arrows stay crisp at
// any scale, with and without the corridor. A new network asks the window for one frame.

#include "tests/qml/scenemap.h"

#include "tests/common/peakmemory.h"

#include "simfleet/fleetmaster.h"
#include "simfleet/scenario.h"
#include "srcs/app/appsettings.h"
#include "srcs/items/navareapolygonsitem.h"
#include "srcs/site/navarea.h"
#include "srcs/site/navareacontainer.h"
#include "srcs/site/navareapoint.h"
#include "srcs/site/pathnetwork.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtMath>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace scenetesting;
using namespace scenemap;

namespace {

// A site of its own: one white map of 80 by 80 metres and a robot in its corner, so that
// nothing but what a test draws lies over the map where it reads the pixels.
QByteArray scenario()
{
    const auto pair = [](double x, double y) { return QJsonArray{x, y}; };
    const QJsonObject map{{"name", "Site"}, {"width", 80}, {"height", 80}, {"resolution", 0.1}, {"offset", pair(0, 0)}};
    const QJsonObject robot{{"id", 2}, {"loop", QJsonArray{pair(78, 78), pair(79, 78)}}, {"speed", 0.1}};
    return QJsonDocument(
               QJsonObject{{"maps", QJsonArray{map}}, {"defaultMap", "Site"}, {"myRobotId", 0}, {"robots", QJsonArray{robot}}})
        .toJson();
}

// Where the tests draw: on the map, clear of its edges.
constexpr double Origin = 5;

QVector<QPointF> square(const QPointF &corner, double side)
{
    return {corner, corner + QPointF(side, 0), corner + QPointF(side, side), corner + QPointF(0, side)};
}

double grey(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) / 255.0;
}

// A point at the angle (degrees, counter-clockwise from east) and distance from the centre.
QPointF polar(const QPointF &centre, double degrees, double radius)
{
    const double a = qDegreesToRadians(degrees);
    return centre + radius * QPointF(std::cos(a), std::sin(a));
}

// A regular polygon of `corners` corners on a circle, each joined to the one `step` corners on:
// a step of 1 makes a disc, a larger one a star whose edges cross one another.
QVector<QPointF> regular(const QPointF &centre, double radius, int corners, int step)
{
    QVector<QPointF> points;
    for (int k = 0; k < corners; ++k)
        points << polar(centre, 360.0 * step * k / corners, radius);
    return points;
}

// A square of the side about the centre, each edge of 16 corners, as many as a site's area
// holds: on whole metres, a side of 1 m puts them all on sixteenths, which the network's
// document writes exactly.
QVector<QPointF> edgedSquare(const QPointF &centre, double side)
{
    QVector<QPointF> points;
    QPointF p = centre - QPointF(side / 2, side / 2);
    for (const QPointF &along : {QPointF(1, 0), QPointF(0, 1), QPointF(-1, 0), QPointF(0, -1)}) {
        for (int i = 0; i < 16; ++i) {
            points << p;
            p += along * side / 16;
        }
    }
    return points;
}

// The pixels of the box that differ between two pictures by more than the tolerance.
int differing(const QImage &a, const QImage &b, const QRect &box, double tolerance)
{
    int differ = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            differ += qAbs(grey(a, x, y) - grey(b, x, y)) > tolerance;
    }
    return differ;
}

// A clock on which every reading comes a second after the last: far beyond the few
// milliseconds a build cuts areas itself, so that each build cuts one and leaves the others.
qint64 secondSteps()
{
    static qint64 now = 0;
    return now += 1'000'000'000;
}

// The threaded render loop's own account of each frame, from its debug messages: an item that
// asks for a frame while the window polishes ("update from item" between "polishAndSync" and
// "- lock for sync") has the window hand over that frame and begin another at once, whose
// handing over waits until the render thread has drawn the first. The wording is the toolkit's
// (5.15); it is read here alone.
class RenderLoopLog
{
public:
    RenderLoopLog()
    {
        s_log = this;
        m_previous = qInstallMessageHandler(&RenderLoopLog::handle);
        QLoggingCategory::setFilterRules(QStringLiteral("qt.scenegraph.renderloop.debug=true"));
    }
    ~RenderLoopLog()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(m_previous);
        s_log = nullptr;
    }
    // Whether any frame was polished in the threaded loop (another loop says nothing of it).
    bool sawPolish() const
    {
        QMutexLocker lock(&m_mutex);
        return m_polishes > 0;
    }
    int askedWhilePolishing() const
    {
        QMutexLocker lock(&m_mutex);
        return m_asked;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (qstrcmp(context.category, "qt.scenegraph.renderloop") != 0) {
            s_log->m_previous(type, context, message);
            return;
        }
        QMutexLocker lock(&s_log->m_mutex);
        if (message.startsWith(QLatin1String("polishAndSync"))) {
            s_log->m_polishing = true;
            ++s_log->m_polishes;
        } else if (message.startsWith(QLatin1String("- lock for sync"))) {
            s_log->m_polishing = false;
        } else if (s_log->m_polishing && message.startsWith(QLatin1String("update from item"))) {
            ++s_log->m_asked;
        }
    }

    static RenderLoopLog *s_log;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    bool m_polishing = false;
    int m_polishes = 0;
    int m_asked = 0;
};

RenderLoopLog *RenderLoopLog::s_log = nullptr;

} // namespace

class TestSceneNetworkDrawing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void areasCostByCornersNotBySize();
    void areaOutlineSharp_data();
    void areaOutlineSharp();
    void areasFillByNonZeroWinding();
    void areasAtTheCapsFilledOnce_data();
    void areasAtTheCapsFilledOnce();
    void areasLeftToTheirThread();
    void arrowsCrisp_data();
    void arrowsCrisp();
    void newNetworkAsksForOneFrame();

private:
    // Publishes the network and waits until the console holds it.
    void publish(const QVector<zel::simfleet::PathSpec> &paths, const QVector<QVector<QPointF>> &areas);
    // Publishes the network and waits until the window has drawn it.
    void show(const QVector<zel::simfleet::PathSpec> &paths, const QVector<QVector<QPointF>> &areas);
    // The window without the corners' discs, 0.4 m across, which would cover small areas and the
    // floor between them: the areas are drawn with them as always.
    QImage grabAreas();

    SceneFixture m_scene;
    QTemporaryDir m_dir;
};

void TestSceneNetworkDrawing::initTestCase()
{
    QVERIFY(m_scene.start());
    QVERIFY(QTest::qWaitForWindowExposed(m_scene.window(), zel::test::patience()));
    QFile file(m_dir.filePath(QStringLiteral("site.json")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(scenario()) > 0);
    file.close();
    zel::simfleet::SimFleet::Options options;
    options.scenarioFile = file.fileName();
    options.robots = 1;
    QString error;
    QVERIFY2(m_scene.connectToFleet(&error, options), qPrintable(error));
    m_scene.fleet()->holdMotion(true);
    // Grid lines would cross the pixels read.
    m_scene.console()->object<AppSettings>()->setGridVisible(false);
    // The map shown: white where the tests draw.
    content(m_scene)->setProperty("scaleFactor", 0.1);
    showAt(m_scene, QPointF(Origin, Origin), QPoint(300, 300));
    QTRY_VERIFY_WITH_TIMEOUT(grey(grab(m_scene), 300, 300) > 0.95, Wait);
}

void TestSceneNetworkDrawing::cleanup()
{
    m_scene.window()->setProperty("showPathCorridor", false);
    content(m_scene)->setProperty("scaleFactor", 1.0);
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

void TestSceneNetworkDrawing::publish(const QVector<zel::simfleet::PathSpec> &paths,
                                      const QVector<QVector<QPointF>> &areas)
{
    zel::simfleet::Document document = m_scene.fleet()->document(QStringLiteral("pathnetwork"));
    document.json = zel::simfleet::pathNetworkXml(paths, areas);
    QVERIFY(m_scene.fleet()->publish(document));
    QTRY_COMPARE_WITH_TIMEOUT(PathNetwork::instance()->document().last(), document.json, Wait);
}

void TestSceneNetworkDrawing::show(const QVector<zel::simfleet::PathSpec> &paths,
                                   const QVector<QVector<QPointF>> &areas)
{
    publish(paths, areas);
    if (QTest::currentTestFailed())
        return;
    QQuickItem *layer = m_scene.item(QStringLiteral("navAreaVis"));
    QVERIFY(layer);
    QTRY_VERIFY_WITH_TIMEOUT(!layer->property("pending").toBool()
                                 && layerCount(content(m_scene), QStringLiteral("navAreaBackgroundVis")) == areas.size(),
                             Wait);
    QQuickItem *network = m_scene.item(QStringLiteral("pathNetworkPainter"));
    QVERIFY(network);
    QTRY_VERIFY_WITH_TIMEOUT(!network->property("pending").toBool(), Wait);
}

QImage TestSceneNetworkDrawing::grabAreas()
{
    QQuickItem *cornerDiscs = m_scene.item(QStringLiteral("navAreaCornersPainter"));
    if (!cornerDiscs)
        return QImage();
    cornerDiscs->setVisible(false);
    const QImage image = grab(m_scene);
    cornerDiscs->setVisible(true);
    return image;
}

// Thirty-two areas of twenty metres a side cost no more than thirty-two of one metre: an area
// is drawn from its corners, not from an image of its size.
void TestSceneNetworkDrawing::areasCostByCornersNotBySize()
{
    content(m_scene)->setProperty("scaleFactor", 0.1);
    showAt(m_scene, QPointF(Origin, Origin), QPoint(100, 500));
    qint64 peak[2];
    for (const double side : {1.0, 20.0}) {
        QVERIFY(zel::test::resetPeakMemory());
        QVector<QVector<QPointF>> areas;
        for (int i = 0; i < 32; ++i)
            areas << square(QPointF(Origin + i % 8 + side / 100, Origin + i / 8), side);
        show({}, areas);
        if (QTest::currentTestFailed())
            return;
        // Drawn: the renderer holds what the areas need.
        grab(m_scene);
        peak[side > 1] = zel::test::peakMemory();
    }
    QVERIFY(peak[0] > 0 && peak[1] > 0);
    const qint64 more = peak[1] - peak[0];
    QVERIFY2(more < 32 << 20, qPrintable(QStringLiteral("the large areas took %1 MiB more").arg(more >> 20)));
}

void TestSceneNetworkDrawing::areaOutlineSharp_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("100 px a metre") << 1.0;
    QTest::newRow("400 px a metre") << 4.0;
}

// A twenty-metre square's left edge, read across: the background, the outline's outer half
// (as dark as the fill), its inner half over the fill (darker), then the fill. Each step is
// sharp, and the outline as wide as drawn (5 px on the map), whatever the zoom.
void TestSceneNetworkDrawing::areaOutlineSharp()
{
    QFETCH(double, scale);
    content(m_scene)->setProperty("scaleFactor", scale);
    const QPointF edge(Origin, Origin + 10);
    showAt(m_scene, edge, QPoint(300, 300));
    show({}, {square(QPointF(Origin, Origin), 20)});
    if (QTest::currentTestFailed())
        return;
    const QImage image = grab(m_scene);
    saveScreenshot(image, QStringLiteral("area-edge-%1").arg(qRound(scale * 100)));
    const QPoint at = windowPoint(m_scene, edge).toPoint();
    const int reach = qRound(12 * scale);
    QVERIFY(image.rect().contains(at - QPoint(reach, 0)) && image.rect().contains(at + QPoint(reach, 0)));
    const double background = grey(image, at.x() - reach, at.y());
    const double fill = grey(image, at.x() + reach, at.y());
    double darkest = 1;
    for (int x = at.x() - reach; x <= at.x() + reach; ++x)
        darkest = std::min(darkest, grey(image, x, at.y()));
    QString profile;
    for (int x = at.x() - reach; x <= at.x() + reach; ++x)
        profile += QString::number(grey(image, x, at.y()), 'f', 2) + QLatin1Char(' ');
    const QByteArray why = QStringLiteral("across the edge: %1").arg(profile).toUtf8();
    QVERIFY2(fill < background - 0.1, why.constData());
    QVERIFY2(darkest < fill - 0.08, why.constData());

    // Each pixel shows one of the three levels, but for at most one at each of the three steps.
    const double tolerance = 0.03;
    int outer = 0, inner = 0, between = 0;
    bool outside = true;
    for (int x = at.x() - reach; x <= at.x() + reach; ++x) {
        const double g = grey(image, x, at.y());
        if (qAbs(g - darkest) <= tolerance) {
            ++inner;
            outside = false;
        } else if (qAbs(g - fill) <= tolerance) {
            outer += outside;
        } else if (qAbs(g - background) > tolerance) {
            ++between;
        }
    }
    const double half = 2.5 * scale;
    QVERIFY2(between <= 3, why.constData());
    QVERIFY2(qAbs(inner - half) <= 1.5, why.constData());
    QVERIFY2(qAbs(outer - half) <= 1.5, why.constData());
}

// A pentagram crosses itself: its middle is wound twice, which the non-zero rule fills (the
// odd-even rule would leave it empty), and filled once, as light as its points. Where two of its
// edges cross, their outlines are drawn once too. A concave area leaves its notch empty; two
// areas over each other are darker where they overlap. An area far larger than the window
// (1000 km) is filled too.
void TestSceneNetworkDrawing::areasFillByNonZeroWinding()
{
    content(m_scene)->setProperty("scaleFactor", 1.0);
    showAt(m_scene, QPointF(Origin, Origin), QPoint(20, 680));
    // Its points 1.4 m from the middle; the edges of the middle pentagon cross at its corners,
    // 0.535 m from the middle, and the middles of its edges lie 0.433 m from it, towards the
    // points.
    const QPointF star(Origin + 1.5, Origin + 5);
    QVector<QPointF> pentagram;
    for (int i = 0; i < 5; ++i)
        pentagram << polar(star, 90 + 144 * i, 1.4);
    const QPointF u(Origin + 3.2, Origin + 3.6);
    QVector<QPointF> notched;
    for (const QPointF &p : {QPointF(0, 0), QPointF(2.4, 0), QPointF(2.4, 2.8), QPointF(1.6, 2.8), QPointF(1.6, 0.9),
                             QPointF(0.8, 0.9), QPointF(0.8, 2.8), QPointF(0, 2.8)})
        notched << u + p;
    const QPointF over(Origin + 0.5, Origin + 0.5);
    show({}, {pentagram, notched, square(over, 2), square(over + QPointF(1, 1), 2)});
    if (QTest::currentTestFailed())
        return;
    QImage image = grab(m_scene);
    saveScreenshot(image, QStringLiteral("areas-winding"));
    const auto at = [&](const QPointF &metres) {
        const QPoint p = windowPoint(m_scene, metres).toPoint();
        return image.rect().contains(p) ? grey(image, p.x(), p.y()) : -1.0;
    };
    const double background = at(QPointF(Origin + 4.5, Origin + 1));
    // Inside one of the star's points: filled once, no outline.
    const double fill = at(polar(star, 90, 0.916));
    const double middle = at(star);
    const double edge = at(polar(star, 90, 0.4326));
    const double crossing = at(polar(star, 126, 0.5348));
    const double notch = at(u + QPointF(1.2, 2));
    const double arm = at(u + QPointF(0.4, 1.8));
    const double one = at(over + QPointF(0.5, 0.5));
    const double both = at(over + QPointF(1.5, 1.5));
    const QByteArray why = QStringLiteral("background %1, a point %2, the middle %3, an edge %4, a crossing %5, "
                                          "the notch %6, an arm %7, one area %8, both %9")
                               .arg(background)
                               .arg(fill)
                               .arg(middle)
                               .arg(edge)
                               .arg(crossing)
                               .arg(notch)
                               .arg(arm)
                               .arg(one)
                               .arg(both)
                               .toUtf8();
    const double tolerance = 0.03;
    QVERIFY2(background > 0.9 && fill < background - 0.1, why.constData());
    QVERIFY2(qAbs(middle - fill) <= tolerance, why.constData());
    QVERIFY2(edge < fill - 0.08, why.constData());
    QVERIFY2(qAbs(crossing - edge) <= tolerance, why.constData());
    QVERIFY2(qAbs(notch - background) <= tolerance, why.constData());
    QVERIFY2(qAbs(arm - fill) <= tolerance, why.constData());
    QVERIFY2(qAbs(one - fill) <= tolerance, why.constData());
    QVERIFY2(both < fill - 0.08, why.constData());

    const double far = 1e6;
    show({}, {square(QPointF(-far, -far), 2 * far)});
    if (QTest::currentTestFailed())
        return;
    image = grab(m_scene);
    saveScreenshot(image, QStringLiteral("areas-huge"));
    QVERIFY2(qAbs(at(star) - fill) <= tolerance, qPrintable(QStringLiteral("%1 where %2 is filled").arg(at(star)).arg(fill)));
}

void TestSceneNetworkDrawing::areasAtTheCapsFilledOnce_data()
{
    QTest::addColumn<double>("diameter");
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("scale");
    // Outlines of 64 corners 3 m across are tiled, a piece a segment; those of discs under
    // 0.5 m are cut by their winding (their pieces reach past their neighbours), which makes
    // many more vertices; a star {64/31} is cut by its winding too.
    QTest::newRow("discs of 3 m") << 3.0 << 1 << 4.0 << 0.08;
    QTest::newRow("discs of 0.48 m") << 0.48 << 1 << 1.0 << 0.3;
    QTest::newRow("stars of 3 m") << 3.0 << 31 << 4.0 << 0.08;
}

// As many areas as a site may hold, of as many corners as it allows, far more vertices than a
// draw's 16-bit indices reach: the first and the last area look as each does alone (the first
// not filled twice, the last not left empty), a disc's middle is filled once, and the floor
// between the areas is as it was without them. A star's inside is a web of its outline's
// overlapping pieces, so it is compared with itself alone rather than read at its middle.
void TestSceneNetworkDrawing::areasAtTheCapsFilledOnce()
{
    QFETCH(double, diameter);
    QFETCH(int, step);
    QFETCH(double, pitch);
    QFETCH(double, scale);
    constexpr int side = 16; // 256 areas
    constexpr int corners = 64;
    QVERIFY(m_scene.item(QStringLiteral("navAreaCornersPainter")));
    content(m_scene)->setProperty("scaleFactor", scale);
    showAt(m_scene, QPointF(Origin, Origin + side * pitch), QPoint(20, 20));
    const auto centre = [&](int i) { return QPointF(Origin + (i % side + 0.5) * pitch, Origin + (i / side + 0.5) * pitch); };
    QVector<QVector<QPointF>> areas;
    for (int i = 0; i < side * side; ++i)
        areas << regular(centre(i), diameter / 2, corners, step);
    const int last = areas.size() - 1;
    // Out of sight, so that the pictures to compare with are not of no areas at all.
    const QVector<QPointF> away = square(QPointF(Origin - 40, Origin - 40), 1);

    show({}, {away});
    if (QTest::currentTestFailed())
        return;
    const QImage empty = grabAreas();
    QImage alone[2];
    for (const int i : {0, last}) {
        show({}, {away, areas[i]});
        if (QTest::currentTestFailed())
            return;
        alone[i == last] = grabAreas();
    }
    show({}, areas);
    if (QTest::currentTestFailed())
        return;
    const QImage image = grabAreas();
    saveScreenshot(image, QStringLiteral("areas-caps-%1")
                              .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
    const auto pixel = [&](const QImage &picture, const QPointF &metres) {
        const QPoint p = windowPoint(m_scene, metres).toPoint();
        return picture.rect().contains(p) ? grey(picture, p.x(), p.y()) : -1.0;
    };
    const double tolerance = 0.03;

    for (const int i : {0, last}) {
        // The area's box and its outline's reach, in the window.
        const QPointF reach(diameter / 2 + 0.05, diameter / 2 + 0.05);
        const QRect box = QRectF(windowPoint(m_scene, centre(i) - reach), windowPoint(m_scene, centre(i) + reach))
                              .normalized()
                              .toAlignedRect();
        QVERIFY(image.rect().contains(box));
        const int differ = differing(image, alone[i == last], box, tolerance);
        QVERIFY2(differ == 0, qPrintable(QStringLiteral("area %1: %2 of its %3 pixels not as it looks alone")
                                             .arg(i)
                                             .arg(differ)
                                             .arg(box.width() * box.height())));
    }
    if (step == 1) {
        // Black at alpha 0.3 over the floor, once.
        QStringList wrong;
        for (int i = 0; i < areas.size(); ++i) {
            const double floor = pixel(empty, centre(i)), shown = pixel(image, centre(i));
            QVERIFY2(floor > 0.9, qPrintable(QStringLiteral("area %1 lies off the white map").arg(i)));
            if (qAbs(shown - 0.7 * floor) > tolerance)
                wrong << QStringLiteral("area %1: %2").arg(i).arg(shown, 0, 'f', 2);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 of %2 discs not filled once (%3)")
                                                 .arg(wrong.size())
                                                 .arg(areas.size())
                                                 .arg(wrong.mid(0, 8).join(QStringLiteral(", ")))));
    }
    // Midway between two neighbours across, down and aslant.
    int floorsChanged = 0;
    QString firstFloor;
    for (int i = 0; i < areas.size(); ++i) {
        const int column = i % side, row = i / side;
        QVector<QPointF> between;
        if (column + 1 < side)
            between << centre(i) + QPointF(pitch / 2, 0);
        if (row + 1 < side)
            between << centre(i) + QPointF(0, pitch / 2);
        if (column + 1 < side && row + 1 < side)
            between << centre(i) + QPointF(pitch / 2, pitch / 2);
        for (const QPointF &at : between) {
            const double floor = pixel(empty, at), shown = pixel(image, at);
            if (qAbs(shown - floor) > tolerance && floorsChanged++ == 0)
                firstFloor = QStringLiteral("%1 where it was %2, beside area %3").arg(shown, 0, 'f', 2).arg(floor, 0, 'f', 2).arg(i);
        }
    }
    QVERIFY2(floorsChanged == 0, qPrintable(QStringLiteral("the floor changed at %1 places between areas, first %2")
                                                .arg(floorsChanged)
                                                .arg(firstFloor)));
}

// 256 stars {64/31}, each costing milliseconds to cut: the first build cuts some itself and
// leaves the others to the areas' thread, and the item is pending until they have come. On the
// item's clock here each build has spent its time once it has cut one area, however fast this
// machine cuts, so that what is cut where follows from the item alone.
//
// The first two areas left to the thread change once it has cut them all, before their
// triangles reach the item: the next build cuts the first itself, and asks the thread for the
// second again. Once the item is settled each looks as it does alone, not as the star it was:
// the thread's triangles for what they were are dropped, also those of the second, which come
// while it is asked for again. Both arrive before the others the thread cut, which the item
// waits for, so that no frame can be settled before them.
void TestSceneNetworkDrawing::areasLeftToTheirThread()
{
    constexpr int side = 16; // 256 areas
    constexpr double diameter = 3, pitch = 4;
    auto *polygons = qobject_cast<NavAreaPolygonsItem *>(m_scene.item(QStringLiteral("navAreaPolygonsPainter")));
    QVERIFY(polygons);
    QQuickItem *layer = m_scene.item(QStringLiteral("navAreaVis"));
    QVERIFY(layer);
    content(m_scene)->setProperty("scaleFactor", 0.08);
    showAt(m_scene, QPointF(Origin, Origin + side * pitch), QPoint(20, 20));
    const auto centre = [&](int i) { return QPointF(Origin + (i % side + 0.5) * pitch, Origin + (i / side + 0.5) * pitch); };
    QVector<QVector<QPointF>> stars;
    for (int i = 0; i < side * side; ++i)
        stars << regular(centre(i), diameter / 2, 64, 31);
    // What they change to: far from a star's picture, on the same centre.
    const auto changed = [&](int i) { return edgedSquare(centre(i), 1); };
    // None drawn before, so that the first build that draws stars tells its count.
    show({}, {});
    if (QTest::currentTestFailed())
        return;

    NavAreaPolygonsItem::setClock(&secondSteps);
    const auto steadyAgain = qScopeGuard([] { NavAreaPolygonsItem::setClock(nullptr); });
    // Right after that build, before the item's events that follow it: the thread's triangles
    // come through them. A context of its own drops what is queued for it when the test ends.
    bool built = false;
    bool pendingThen = false;
    int drawnThen = -1;
    bool threadDone = false;
    int first = -1;
    QObject context;
    connect(polygons, &NavAreaPolygonsItem::areaCountChanged, &context, [&] {
        if (std::exchange(built, true))
            return;
        pendingThen = polygons->pending();
        drawnThen = polygons->areaCount();
        // The areas are cut in their order: the thread has those from the first not drawn.
        first = drawnThen;
        if (!pendingThen || first + 1 >= stars.size())
            return;
        threadDone = polygons->waitForThread(Wait);
        const QList<NavArea *> areas = NavAreaContainer::instance()->areaList();
        if (!threadDone || areas.size() != stars.size())
            return;
        for (const int i : {first, first + 1}) {
            const QList<NavAreaPoint *> corners = areas.at(i)->pointList();
            const QVector<QPointF> square = changed(i);
            for (int c = 0; c < corners.size() && c < square.size(); ++c)
                corners.at(c)->setPosition(square.at(c));
        }
        // The next build now, while what the thread sent waits in the events to come.
        polygons->polish();
        grab(m_scene);
    }, Qt::QueuedConnection);
    publish({}, stars);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(built, Wait);
    QVERIFY2(pendingThen && drawnThen < stars.size(),
             qPrintable(QStringLiteral("after the first build: %1 of %2 areas drawn, %3")
                            .arg(drawnThen)
                            .arg(stars.size())
                            .arg(pendingThen ? QStringLiteral("pending") : QStringLiteral("not pending"))));
    QVERIFY2(first + 1 < stars.size(), "the first build left fewer than two areas to the thread");
    QVERIFY2(threadDone, "the areas' thread did not finish what it was given");
    QTRY_VERIFY_WITH_TIMEOUT(!layer->property("pending").toBool() && polygons->areaCount() == stars.size(), Wait);
    const QImage image = grabAreas();
    saveScreenshot(image, QStringLiteral("areas-changed-while-cut"));

    show({}, {changed(first), changed(first + 1)});
    if (QTest::currentTestFailed())
        return;
    const QImage alone = grabAreas();
    for (const int i : {first, first + 1}) {
        const QPointF reach(diameter / 2 + 0.05, diameter / 2 + 0.05);
        const QRect box = QRectF(windowPoint(m_scene, centre(i) - reach), windowPoint(m_scene, centre(i) + reach))
                              .normalized()
                              .toAlignedRect();
        QVERIFY(image.rect().contains(box));
        const int differ = differing(image, alone, box, 0.03);
        QVERIFY2(differ == 0, qPrintable(QStringLiteral("area %1, changed: %2 of its %3 pixels not as it looks alone")
                                             .arg(i)
                                             .arg(differ)
                                             .arg(box.width() * box.height())));
    }
}

void TestSceneNetworkDrawing::arrowsCrisp_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("corridor");
    for (const double scale : {0.25, 1.0, 4.0}) {
        for (const bool corridor : {false, true}) {
            QTest::addRow("%d px a metre, corridor %s", qRound(scale * 100), corridor ? "on" : "off")
                << scale << corridor;
        }
    }
}

// Along the middle line of a one-way and of a two-way segment the arrows and the gaps between
// them differ plainly: a smeared picture shows an even grey there.
void TestSceneNetworkDrawing::arrowsCrisp()
{
    QFETCH(double, scale);
    QFETCH(bool, corridor);
    m_scene.window()->setProperty("showPathCorridor", corridor);
    content(m_scene)->setProperty("scaleFactor", scale);
    // Direction 1 is one way, 2 both ways; 8 m long, 2 m apart, corridors 1 m wide.
    const double length = 8;
    zel::simfleet::PathSpec oneWay{1, 1.0, {QPointF(Origin, Origin), QPointF(Origin + length, Origin)}};
    zel::simfleet::PathSpec twoWay{2, 1.0, {QPointF(Origin, Origin + 2), QPointF(Origin + length, Origin + 2)}};
    show({oneWay, twoWay}, {});
    if (QTest::currentTestFailed())
        return;
    for (const zel::simfleet::PathSpec &path : {oneWay, twoWay}) {
        const QString kind = path.direction == 1 ? QStringLiteral("one-way") : QStringLiteral("two-way");
        showAt(m_scene, (path.nodes[0] + path.nodes[1]) / 2, QPoint(400, 300));
        const QImage image = grab(m_scene);
        saveScreenshot(image, QStringLiteral("arrows-%1-%2-%3").arg(kind).arg(qRound(scale * 100)).arg(corridor));
        // Clear of the ends and their margins, within the window.
        const QPointF from = windowPoint(m_scene, path.nodes[0]) + QPointF(30 * scale, 0);
        const QPointF to = windowPoint(m_scene, path.nodes[1]) - QPointF(30 * scale, 0);
        const int y = qRound(from.y());
        const int left = std::max(qRound(from.x()), 0), right = std::min(qRound(to.x()), image.width() - 1);
        QVERIFY(right - left > 40 && y >= 0 && y < image.height());
        double lightest = 0, darkest = 1;
        for (int x = left; x <= right; ++x) {
            lightest = std::max(lightest, grey(image, x, y));
            darkest = std::min(darkest, grey(image, x, y));
        }
        QVERIFY2(lightest - darkest >= 0.25,
                 qPrintable(QStringLiteral("%1 path: grey from %2 to %3").arg(kind).arg(darkest).arg(lightest)));
    }
}

// A new network with its areas is built while the window polishes and drawn in that frame: no
// item asks for another frame while the window polishes.
void TestSceneNetworkDrawing::newNetworkAsksForOneFrame()
{
    content(m_scene)->setProperty("scaleFactor", 0.1);
    showAt(m_scene, QPointF(Origin, Origin), QPoint(300, 300));
    QVector<zel::simfleet::PathSpec> paths;
    QVector<QVector<QPointF>> areas;
    for (int i = 0; i < 8; ++i) {
        zel::simfleet::PathSpec path;
        path.direction = i % 2 ? 1 : 2;
        path.nodes = {QPointF(Origin + i, Origin), QPointF(Origin + i, Origin + 6)};
        paths << path;
        areas << square(QPointF(Origin + 2 * i, Origin + 8), 1.5);
    }
    RenderLoopLog log;
    show(paths, areas);
    if (QTest::currentTestFailed())
        return;
    grab(m_scene);
    if (!log.sawPolish())
        QSKIP("the window does not render on a thread of its own here");
    QCOMPARE(log.askedWhilePolishing(), 0);
}

SCENE_TEST_MAIN(TestSceneNetworkDrawing)
#include "tst_scene_networkdrawing.moc"
